// The built programs on their command line, as a shell runs them: no
// terminal on any of their streams and no display to open a window on. A
// refused argument must be answered before the program looks for a
// terminal or a display, or the answer would be the "not a terminal" or "no
// window" exit code 1 instead of 2.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"

extern char** environ;

namespace {

struct Program {
  const char* name;
  const char* path;
};

const Program kTerminalProgram{"vellumark", VELLUMARK_PROGRAM};
#ifdef VELLUMARK_WINDOW_PROGRAM
const Program kPrograms[] = {kTerminalProgram, {"vellumark-window", VELLUMARK_WINDOW_PROGRAM}};
#else
const Program kPrograms[] = {kTerminalProgram};
#endif

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// The environment without a display, so that a program which wrongly goes
// on to start the editor fails at once instead of opening a window.
std::vector<char*> EnvironmentWithoutDisplay() {
  std::vector<char*> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view variable = *entry;
    if (variable.starts_with("DISPLAY=") || variable.starts_with("WAYLAND_DISPLAY=") ||
        variable.starts_with("SDL_VIDEODRIVER=")) {
      continue;
    }
    kept.push_back(*entry);
  }
  kept.push_back(nullptr);
  return kept;
}

struct Outcome {
  int status = -1;  // the exit code, or -1 when the program did not exit
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char block[4096];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
  return text;
}

// Runs the program with these arguments; standard input is /dev/null and
// standard output goes to `outPath` when one is given, else to a pipe.
Outcome RunProgram(const Program& which, const std::vector<std::string>& arguments,
                   const char* outPath = nullptr) {
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (outPath != nullptr) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath, O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);

  std::vector<char*> argv;
  std::string program = which.path;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid;
  std::vector<char*> environment = EnvironmentWithoutDisplay();
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  Outcome outcome;
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return outcome;
  }
  // The answers are a few hundred bytes, far below a pipe's capacity, so
  // reading one stream to its end before the other cannot stall the program.
  outcome.out = ReadAll(outPipe[0]);
  outcome.err = ReadAll(errPipe[0]);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  return outcome;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

class Cli : public ::testing::TestWithParam<Program> {};

TEST_P(Cli, VersionPrintsTheBuildVersion) {
  Outcome outcome = RunProgram(GetParam(), {"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, std::string(GetParam().name) + " " VELLUMARK_VERSION "\n");
  EXPECT_EQ(outcome.err, "");
}

TEST_P(Cli, HelpSaysWhatItIsWhereTheKeysAreAndTheExitCodes) {
  Outcome outcome = RunProgram(GetParam(), {"--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  const std::string& help = outcome.out;
  std::string usage = std::string("Usage: ") + GetParam().name + " [--help | --version] [FILE...]\n";
  EXPECT_EQ(help.rfind(usage, 0), 0u) << help;
  for (const char* promise : {"editor for colour character art", "memory only", "intro page", "README", "vellumark(1)",
                              "Exit codes:", "255", "Ctrl+Break", "SIGTERM", "FILE.save"}) {
    EXPECT_NE(help.find(promise), std::string::npos) << "missing: " << promise;
  }
  for (const std::string& line : LinesOf(help)) EXPECT_LT(line.size(), 80u) << line;
}

TEST_P(Cli, HelpWinsOverVersion) {
  Outcome outcome = RunProgram(GetParam(), {"--version", "--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, RunProgram(GetParam(), {"--help"}).out);
}

// An answer that cannot be written is an error, not a silent success.
TEST_P(Cli, AnswerThatCannotBeWrittenFails) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not writable here";
  for (const char* question : {"--version", "--help"}) {
    Outcome outcome = RunProgram(GetParam(), {question}, "/dev/full");
    EXPECT_EQ(outcome.status, 1) << question;
    EXPECT_NE(outcome.err.find(std::string(GetParam().name) + ": cannot write to standard output"),
              std::string::npos)
        << question << ": " << outcome.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Cli, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return TestNameOf(info.param.name); });

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* refused;  // the argument the message names
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedArgument : public ::testing::TestWithParam<RefusedCase> {};

// Every program refuses every case alike, with its own name in the line.
TEST_P(RefusedArgument, ExitsTwoWithOneLineAndNothingOnStandardOutput) {
  const RefusedCase& c = GetParam();
  for (const Program& program : kPrograms) {
    Outcome outcome = RunProgram(program, c.arguments);
    EXPECT_EQ(outcome.status, 2) << program.name;
    EXPECT_EQ(outcome.out, "") << program.name;
    EXPECT_EQ(outcome.err, std::string(program.name) + ": unexpected argument '" + c.refused + "' (try --help)\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, RefusedArgument,
    ::testing::Values(RefusedCase{"short help", {"-h"}, "-h"},
                      RefusedCase{"help in capitals", {"--HELP"}, "--HELP"},
                      RefusedCase{"version with a suffix", {"--versions"}, "--versions"},
                      RefusedCase{"empty argument", {""}, ""},
                      RefusedCase{"standard input as a name", {"-"}, "-"},
                      RefusedCase{"an option after a name", {"logo.ans", "-x"}, "-x"},
                      RefusedCase{"the first of two options", {"-a", "-b"}, "-a"}),
    NameOfCase());

// A FILE that cannot be used is refused the same way: one line naming it
// and why, before the terminal or the desktop is touched.
TEST(CliFiles, ANameThatCannotBeUsedExitsTwoWithOneLineNamingIt) {
  struct Case {
    std::vector<std::string> arguments;
    const char* says;
  };
  const Case cases[] = {
      {{"/nonexistent-folder/drawing.ans"}, "/nonexistent-folder/drawing.ans: its folder"},
      {{"drawing.doc"}, "drawing.doc: unknown format"},
      {{"/dev/null"}, "/dev/null: not a regular file"},
      {{"--", "-x.ans", "-x.ans"}, "-x.ans: named for pages 1 and 2"},
  };
  for (const Program& program : kPrograms) {
    for (const Case& c : cases) {
      Outcome outcome = RunProgram(program, c.arguments);
      EXPECT_EQ(outcome.status, 2) << program.name << " " << c.says;
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.err.rfind(std::string(program.name) + ": " + c.says, 0), 0u) << outcome.err;
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
  }
}

}  // namespace
