// vellumark-window: the same editor in a window of its own. --help and
// --version answer and end without opening a window; everything else it
// does happens in the window.
#include "app/app.h"

namespace {

// At most 79 columns a line: it is read on an 80-column terminal.
constexpr const char kUsage[] =
    "Usage: vellumark-window [--help | --version] [FILE...]\n"
    "\n"
    "Vellumark is a full-screen editor for colour character art. This program\n"
    "shows it in a window of its own, as a VGA monitor showed the PC's text\n"
    "screen: 80 columns of code page 437 glyphs in 25 or 50 rows and 16\n"
    "colours, a 200-line canvas and ten pages.\n"
    "\n"
    "Without a FILE, drawings live in memory only: nothing is read or written,\n"
    "and they are gone when the window closes. With FILEs (at most ten), or a\n"
    "file dropped on the window (into the current page), the pages have names:\n"
    "Alt+S then 2 (ANS), 3 (ASC), 4 (PCB), 5 (.chars.bin) or 6 (BIN) saves the\n"
    "current page, and every way out keeps each page changed since it was\n"
    "opened or saved in FILE.save; vellumark(1) tells the whole file mode.\n"
    "\n"
    "The keys are listed in the README and in the manual page vellumark(1);\n"
    "vellumark-window(1) tells what the window adds, and the intro page shown\n"
    "at start-up names them in short (its Ctrl-1 to Ctrl-0 are Alt+1 to\n"
    "Alt+0). Ctrl-X or Alt+X quits at once, and so does closing the window.\n"
    "F1 to F10 type the ten characters of the set the status line shows.\n"
    "\n"
    "Options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit codes:\n"
    "  0              Ctrl-X, Alt+X or the window closed; --help and --version\n"
    "  1              no window can be opened (no display), or it was lost\n"
    "  2              an option other than --help or --version, or a FILE\n"
    "                 that cannot be used (named on standard error)\n"
    "  255            Ctrl+Break (Ctrl+C, Ctrl+Pause, or SIGINT)\n"
    "  129, 131, 143  SIGHUP, SIGQUIT, SIGTERM\n"
    "  other          a fatal error, named on standard error and in a message\n"
    "                 box: the error number (ANSI.TAB exists but cannot be\n"
    "                 read; 203: no memory)\n";

constexpr const char kVersion[] = "vellumark-window " VELLUMARK_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  int status = AnswerCommandLine(argc, argv, {"vellumark-window", kUsage, kVersion}, names);
  if (status != kStartEditor) return status;
  return RunProgram();
}
