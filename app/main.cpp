// The command line: --help and --version answer and end; the editor itself
// takes no argument, reads no environment of its own and writes no file.
// Arguments are looked at before the terminal is touched, so a refused one
// leaves the terminal exactly as it was.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/app.h"

namespace {

constexpr int kUsageStatus = 2;       // an argument the program does not take
constexpr int kWriteErrorStatus = 1;  // the answer to --help or --version was lost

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

// The answer goes to standard output; one that cannot be written (a full
// disk, a closed pipe) is an error, not a silent success.
int PrintAnswer(const char* text) {
  if (std::fputs(text, stdout) == EOF || std::fflush(stdout) == EOF) {
    std::fprintf(stderr, "vellumark: cannot write to standard output: %s\n", std::strerror(errno));
    return kWriteErrorStatus;
  }
  return 0;
}

int RefuseArgument(const char* argument) {
  std::fprintf(stderr, "vellumark: unexpected argument '%s' (try --help)\n", argument);
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  bool helpAsked = false;
  bool versionAsked = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--help") {
      helpAsked = true;
    } else if (argument == "--version") {
      versionAsked = true;
    } else {
      return RefuseArgument(argv[i]);
    }
  }
  if (helpAsked) return PrintAnswer(kUsage);
  if (versionAsked) return PrintAnswer(kVersion);
  return RunProgram();
}
