// vellumark: the editor on the terminal it is started in. --help and
// --version answer and end; the editor itself takes no argument, reads no
// environment of its own and writes no file.
#include "app/app.h"

namespace {

// At most 79 columns a line: it is read on an 80-column terminal.
constexpr const char kUsage[] =
    "Usage: vellumark [--help | --version]\n"
    "\n"
    "Vellumark is a full-screen editor for colour character art in the terminal\n"
    "it is started in: an 80-column, 16-colour text screen of code page 437\n"
    "glyphs in 25 or 50 rows, a 200-line canvas and ten pages. Drawings live in\n"
    "memory only: nothing is written to a file, and they are gone at exit.\n"
    "\n"
    "The keys are listed in the README and in the manual page vellumark(1); the\n"
    "intro page shown at start-up names them in short (its Ctrl-1 to Ctrl-0 are\n"
    "Alt+1 to Alt+0). Ctrl-X or Alt+X quits at once.\n"
    "F1 to F10 type the ten characters of the set the status line shows.\n"
    "\n"
    "Options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit codes:\n"
    "  0              Ctrl-X or Alt+X; --help and --version\n"
    "  1              standard input or output is not a terminal, or the\n"
    "                 terminal cannot place its cursor (TERM=dumb)\n"
    "  2              an argument other than --help or --version\n"
    "  255            Ctrl+Break (Ctrl+C, or SIGINT)\n"
    "  129, 131, 143  SIGHUP (the terminal closed), SIGQUIT, SIGTERM\n"
    "  other          a fatal error, named on standard error: the error number\n"
    "                 (ANSI.TAB exists but cannot be read; 203: no memory)\n";

constexpr const char kVersion[] = "vellumark " VELLUMARK_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
  int status = AnswerCommandLine(argc, argv, {"vellumark", kUsage, kVersion});
  if (status != kStartEditor) return status;
  return RunProgram();
}
