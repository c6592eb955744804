// The programs' command line: --help and --version answer and end, other
// options are refused, and the rest are the names of the pages' files.
// Arguments are looked at before the console is touched, so a refused one
// leaves the terminal (or the desktop) exactly as it was.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/app.h"
#include "formats/formats.h"

namespace {

constexpr int kUsageStatus = 2;       // an argument the program does not take
constexpr int kWriteErrorStatus = 1;  // the answer to --help or --version was lost

// The answer goes to standard output; one that cannot be written (a full
// disk, a closed pipe) is an error, not a silent success.
int PrintAnswer(const char* programName, const char* text) {
  if (std::fputs(text, stdout) == EOF || std::fflush(stdout) == EOF) {
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", programName, std::strerror(errno));
    return kWriteErrorStatus;
  }
  return 0;
}

int RefuseArgument(const char* programName, const char* argument) {
  std::fprintf(stderr, "%s: unexpected argument '%s' (try --help)\n", programName, argument);
  return kUsageStatus;
}

}  // namespace

// After "--" every argument is a name, so that a file called -x.ans can
// be named too.
int AnswerCommandLine(int argc, char** argv, const CommandLineTexts& texts, std::vector<std::string>& names) {
  bool helpAsked = false;
  bool versionAsked = false;
  bool optionsEnded = false;
  names.clear();
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      names.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help") {
      helpAsked = true;
    } else if (argument == "--version") {
      versionAsked = true;
    } else {
      return RefuseArgument(texts.programName, argv[i]);
    }
  }
  if (helpAsked) return PrintAnswer(texts.programName, texts.usage);
  if (versionAsked) return PrintAnswer(texts.programName, texts.version);
  for (const std::string& name : names) {
    if (name.empty() || name == "-") return RefuseArgument(texts.programName, name.c_str());
  }
  std::string error;
  if (!PrepareNamedPages(names, error)) {
    std::fprintf(stderr, "%s: %s\n", texts.programName, error.c_str());
    return kUsageStatus;
  }
  return kStartEditor;
}
