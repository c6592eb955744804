// ANSI.TAB files that are not what a user would put there: devices behind
// symlinks, a file only its owner may read, a file far larger than a line,
// a pipe that never ends, and a line of control and escape bytes. Start-up
// must neither hang nor read more than one line's 255 bytes, and whatever
// bytes the line holds are characters of the table, shown as glyphs.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>
#include <string>

#include "case_names.h"
#include "charset_files.h"
#include "harness.h"
#include "status/status.h"

namespace {

constexpr int kNobody = 65534;

class HostileCharSetTest : public CharSetFileFixture {};

// An endless device must give one line's worth and stop; an empty one is an
// empty line; a link to nothing is a missing file.
struct SymlinkCase {
  const char* name;  // the link's target
  std::string line;
};

class CharSetSymlinkTest : public CharSetFileFixture, public ::testing::WithParamInterface<SymlinkCase> {};

TEST_P(CharSetSymlinkTest, SymlinksToDevicesNeverHoldStartUp) {
  const SymlinkCase& c = GetParam();
  ASSERT_EQ(symlink(c.name, path.c_str()), 0);
  EXPECT_EQ(HeadlessRun([&] { LoadCharSets(path); return 0; }), 0);
  ExpectTable(c.line, c.name);
}

const SymlinkCase kSymlinks[] = {
    {"/dev/zero", std::string(kCharSetTableBytes, '\0')},
    {"/dev/null", ""},
    {"/nonexistent/ANSI.TAB", ""},
};
INSTANTIATE_TEST_SUITE_P(Targets, CharSetSymlinkTest, ::testing::ValuesIn(kSymlinks), NameOfCase());

// Root reads a file whatever its mode, so the load runs in a child that has
// given up root first, as a user without the right to read would.
TEST_F(HostileCharSetTest, FileTheUserMayNotReadGivesTheBuiltInTable) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as root only; charsets_test covers an unprivileged user";
  WriteFile(std::string(kCharSetTableBytes, 'Q'));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
    if (access(path.c_str(), R_OK) == 0) _exit(101);  // the privilege was not given up
    if (FileExists(path)) _exit(102);
    int code = HeadlessRun([&] { LoadCharSets(path); return 0; });
    bool builtIn = std::memcmp(&charSetTable, &DefaultCharSets, sizeof charSetTable) == 0;
    _exit(code == 0 && builtIn ? 0 : 103);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "100 setuid failed, 101 still readable, 102 counted as existing, "
                                       "103 not the built-in table";
}

TEST_F(HostileCharSetTest, TenMegabytesWithoutALineEndGiveTheFirst160Bytes) {
  std::string contents(10 * 1024 * 1024, 'y');
  for (size_t p = 0; p < 300; ++p) contents[p] = static_cast<char>('!' + p % 90);
  WriteFile(contents);
  LoadCharSets(path);
  ExpectTable(contents.substr(0, kCharSetTableBytes), "10 MB");
}

// A pipe shows how much was taken: of a full pipe buffer without a line
// end, exactly the 255 bytes of one line are gone and the rest is left.
TEST_F(HostileCharSetTest, PipeWithoutALineEndLosesOnlyOneLinesBytes) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  int writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  std::string chunk(4096, 'p');
  size_t written = 0;
  for (ssize_t n; (n = write(writer, chunk.data(), chunk.size())) > 0;) written += static_cast<size_t>(n);
  ASSERT_GT(written, static_cast<size_t>(kMaxLineBytes));

  EXPECT_EQ(HeadlessRun([&] { LoadCharSets(path); return 0; }), 0);
  ExpectTable(std::string(kCharSetTableBytes, 'p'), "full pipe");
  int left = 0;
  ASSERT_EQ(ioctl(writer, FIONREAD, &left), 0);
  EXPECT_EQ(static_cast<size_t>(left), written - kMaxLineBytes);
  close(writer);
}

// Every byte but the two line ends, escapes that would clear or retitle a
// terminal among them, ends up in the table and on the status line.
std::string ControlLine() {
  std::string line = "\x1b[2J\x1b]0;owned\x07\x1b" "c\x1b[6n\x9b" "31m";
  for (int byte = 0; byte < 256 && line.size() < kCharSetTableBytes; ++byte) {
    if (byte != 13 && byte != 26 && (byte < 0x20 || byte == 0x7F || byte >= 0x80)) line.push_back(static_cast<char>(byte));
  }
  line.resize(kCharSetTableBytes, '\0');
  return line;
}

int EntryColumn(int k) { return k < 10 ? 4 * k + 28 : 69; }

TEST_F(HostileCharSetTest, ControlBytesOfTheLineShowOnTheStatusLineAsGlyphs) {
  std::string line = ControlLine();
  WriteFile(line + "\r\n");
  std::string previous = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.c_str()), 0);

  ReleasePages();
  HeadlessReset();
  std::vector<Key> keys;
  for (int n = 1; n <= 10; ++n) keys.push_back(Extended(ScanOfAltF(n)));
  for (int n = 1; n <= 5; ++n) keys.push_back(Extended(ScanOfCtrlF(n)));
  keys.push_back(Plain(kKeyCtrlX));
  QueueKeys(keys);
  std::set<int> setsSeen;
  HeadlessOnKeyTaken([&] {
    int set = editor.charSet;
    setsSeen.insert(set);
    for (int k = 1; k <= kCharSetEntries; ++k) {
      EXPECT_EQ(ScreenChar(EntryColumn(k), 1), static_cast<uint8_t>(line[10 * set + k - 1]))
          << "set " << set << ", entry " << k;
    }
  });
  int code = HeadlessRun(RunProgram);
  ASSERT_EQ(chdir(previous.c_str()), 0);
  EXPECT_EQ(code, 0);
  ExpectTable(line, "control bytes");
  EXPECT_EQ(setsSeen.size(), 15u);
  ReleasePages();
}

}  // namespace
