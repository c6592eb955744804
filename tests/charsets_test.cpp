// Loading the character sets from ANSI.TAB files on disk, and the fatal stop
// when an existing one cannot be read.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "case_names.h"
#include "charset_files.h"
#include "harness.h"
#include "status/status.h"

namespace {

class CharSetFileTest : public CharSetFileFixture {};

// Printable bytes that differ from the built-in table at every position.
std::string Pattern(size_t length) {
  std::string bytes;
  for (size_t p = 0; p < length; ++p) bytes.push_back(static_cast<char>('!' + p % 90));
  return bytes;
}

struct FirstLineCase {
  const char* name;
  std::string contents;
  size_t fromFile;
};

class CharSetLineTest : public CharSetFileFixture, public ::testing::WithParamInterface<FirstLineCase> {};

TEST_P(CharSetLineTest, FirstLineFillsTheTableAndShortLinesKeepTheBuiltInRest) {
  const FirstLineCase& c = GetParam();
  WriteFile(c.contents);
  LoadCharSets(path);
  ExpectTable(c.contents, c.fromFile, c.name);
}

const FirstLineCase kFirstLines[] = {
    {"exactly 160 bytes", Pattern(160), 160},
    {"200 bytes: 161 to 200 ignored", Pattern(200), 160},
    {"300 bytes without a line end", Pattern(300), 160},
    {"a carriage return at 170", Pattern(169) + "\r" + Pattern(50), 160},
    {"line feeds are ordinary bytes", "abc\ndef\nghi\r\nrest", 11},
    {"Ctrl-Z at 50 ends the line", Pattern(49) + "\x1A" + Pattern(200), 49},
    {"a carriage return at 50 likewise", Pattern(49) + "\r\n" + Pattern(200), 49},
    {"20 bytes, no line end", Pattern(20), 20},
    {"an empty first line", "\r\n" + Pattern(200), 0},
    {"an empty file", "", 0},
    {"bytes 0 and 255 are characters", std::string("\0\xFF\x01", 3), 3},
};
INSTANTIATE_TEST_SUITE_P(Files, CharSetLineTest, ::testing::ValuesIn(kFirstLines), NameOfCase());

TEST_F(CharSetFileTest, ReadOnlyFileIsLoaded) {
  WriteFile(Pattern(160));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_TRUE(FileExists(path));
  LoadCharSets(path);
  ExpectTable(Pattern(160), 160, "read-only");
}

TEST_F(CharSetFileTest, MissingOrUnopenableFileGivesTheBuiltInTable) {
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(FileExists(""));
  LoadCharSets(path);
  ExpectTable("", 0, "missing");

  // A socket cannot be opened for reading, even by root.
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_FALSE(FileExists(path));
  std::memset(&charSetTable, 0, sizeof charSetTable);
  LoadCharSets(path);
  ExpectTable("", 0, "socket");
  close(listener);
}

TEST_F(CharSetFileTest, FileWithoutReadPermissionGivesTheBuiltInTable) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its mode";
  WriteFile(Pattern(160));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  EXPECT_FALSE(FileExists(path));
  LoadCharSets(path);
  ExpectTable("", 0, "unreadable");
}

TEST_F(CharSetFileTest, FifoNeverHoldsStartUp) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // No writer: the open returns at once and the line is empty.
  EXPECT_EQ(HeadlessRun([&] { LoadCharSets(path); return 0; }), 0);
  ExpectTable("", 0, "fifo without a writer");

  // A writer with a line waiting: it is read.
  int writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "XYZ\r", 4), 4);
  EXPECT_EQ(HeadlessRun([&] { LoadCharSets(path); return 0; }), 0);
  ExpectTable("XYZ", 3, "fifo with a line");

  // A writer that has sent nothing: the read would have to wait, so it fails
  // at once as the fatal error.
  EXPECT_EQ(HeadlessRun([&] { LoadCharSets(path); return 0; }), EAGAIN);
  close(writer);
}

TEST_F(CharSetFileTest, FirstLineRuleOverBytes) {
  EXPECT_EQ(ReadFirstLine(""), "");
  EXPECT_EQ(ReadFirstLine("ab\rcd"), "ab");
  EXPECT_EQ(ReadFirstLine("a\nb\x1A" "c\rd"), "a\nb");
  EXPECT_EQ(ReadFirstLine(std::string(300, 'x')), std::string(255, 'x'));
  EXPECT_EQ(ReadFirstLine(std::string(254, 'x') + "\r"), std::string(254, 'x'));
  EXPECT_EQ(ReadFirstLine(std::string(255, 'x') + "\r"), std::string(255, 'x'));
}

// The fatal path ends the process, so it runs in a child of its own, as
// the program would from a directory where ANSI.TAB is a directory.
TEST_F(CharSetFileTest, DirectoryNamedAnsiTabEndsTheProgramWithError21) {
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  int messages[2];
  ASSERT_EQ(pipe(messages), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(messages[1], STDERR_FILENO);
    close(messages[0]);
    if (chdir(dir.c_str()) != 0) _exit(100);
    ReleasePages();
    HeadlessReset();
    QueueKeys({Plain(kKeyCtrlX)});  // never reached
    int code = HeadlessRun(RunProgram);
    // Nothing of the editor may have been drawn: no status line, no intro.
    bool untouched = ScreenChar(2, 1) == ' ' && ScreenChar(1, 3) == ' ' && HeadlessKeysLeft() == 1;
    _exit(untouched ? code : 101);
  }
  close(messages[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::string stderrText;
  char chunk[256];
  for (ssize_t got; (got = read(messages[0], chunk, sizeof chunk)) > 0;) stderrText.append(chunk, got);
  close(messages[0]);

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 21);
  EXPECT_EQ(stderrText, "vellumark: cannot read ANSI.TAB: " + std::string(std::strerror(21)) +
                            " (error 21)\n");
}

}  // namespace
