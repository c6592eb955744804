// vellumark: the editor on the terminal it is started in. --help and
// --version answer and end; the names of files, when given, are the pages'
// (the file mode); without them the editor reads and writes no file.
#include "app/app.h"

namespace {

// At most 79 columns a line: it is read on an 80-column terminal.
constexpr const char kUsage[] =
    "Usage: vellumark [--help | --version] [FILE...]\n"
    "\n"
    "Vellumark is a full-screen editor for colour character art in the terminal\n"
    "it is started in: an 80-column, 16-colour text screen of code page 437\n"
    "glyphs in 25 or 50 rows, a 200-line canvas and ten pages.\n"
    "\n"
    "Without a FILE, drawings live in memory only: nothing is read or written,\n"
    "and they are gone at exit. With FILEs (at most ten) the k-th is page k's:\n"
    "its drawing is opened (a FILE not there yet starts blank), and Alt+S then\n"
    "2 (ANS), 3 (ASC), 4 (PCB), 5 (the characters alone, .chars.bin) or 6 (BIN)\n"
    "saves the page as FILE with that format's extension. A page without a name\n"
    "of its own is saved as the first FILE with -K added (logo-3.ans). Formats\n"
    "read: .ans, .asc (.txt, .nfo, .diz), .pcb, .bin, .chars.bin, .xb. Every way\n"
    "out keeps each page changed since it was opened or saved in FILE.save\n"
    "(or FILE.save.1, .2 ...) and names the files kept on standard error.\n"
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
    "  2              an option other than --help or --version, or a FILE\n"
    "                 that cannot be used (named on standard error)\n"
    "  255            Ctrl+Break (Ctrl+C, or SIGINT)\n"
    "  129, 131, 143  SIGHUP (the terminal closed), SIGQUIT, SIGTERM\n"
    "  other          a fatal error, named on standard error: the error number\n"
    "                 (ANSI.TAB exists but cannot be read; 203: no memory)\n";

constexpr const char kVersion[] = "vellumark " VELLUMARK_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  int status = AnswerCommandLine(argc, argv, {"vellumark", kUsage, kVersion}, names);
  if (status != kStartEditor) return status;
  return RunProgram();
}
