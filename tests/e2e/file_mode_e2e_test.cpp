// The file mode as a user at a terminal meets it: every way out keeps the
// pages changed since they were opened or saved, the terminal restored
// first and the files named after; a name that cannot be used is refused
// before the terminal is touched; without a name nothing is ever written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "../file_bytes.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPageBytes = 32000;

// A page of blanks with "Vm" in its top left corner, as BIN holds it.
std::vector<uint8_t> MarkedPage() {
  std::vector<uint8_t> bytes(kPageBytes);
  for (int i = 0; i < kPageBytes; i += 2) {
    bytes[i] = ' ';
    bytes[i + 1] = 7;
  }
  bytes[0] = 'V';
  bytes[2] = 'm';
  bytes[3] = 0x1E;
  return bytes;
}

// Each file of a folder with its size and time, to tell that nothing changed.
std::string DescribeFolder(const fs::path& dir) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::directory_iterator(dir)) {
    struct stat info{};
    lstat(entry.path().c_str(), &info);
    lines.push_back(entry.path().filename().string() + " " + std::to_string(info.st_size) + " " +
                    std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec));
  }
  std::sort(lines.begin(), lines.end());
  struct stat self{};
  stat(dir.c_str(), &self);
  std::string text = "folder " + std::to_string(self.st_mtim.tv_sec) + "." + std::to_string(self.st_mtim.tv_nsec);
  for (const std::string& line : lines) text += "\n" + line;
  return text;
}

class FileModeOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vellumark-e2e-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    EndPtySession(session);
    fs::remove_all(dir);
  }

  // Started on a file: its drawing shows, and the status line is up.
  void StartOn(const std::vector<std::string>& names) {
    EndPtySession(session);
    session = PtySession{};
    PtyOptions options;
    options.arguments = names;
    options.workingDirectory = dir.string();
    ASSERT_TRUE(StartOnPty(session, options));
    ASSERT_TRUE(WaitForScreenText(session, "set", 5000)) << ScreenText(session);
    WaitForQuiet(session, 150, 3000);
  }

  void ExpectEndedWith(int code) {
    ASSERT_TRUE(WaitForExit(session, 10000)) << "still running";
    EXPECT_EQ(KillingSignal(session), 0);
    EXPECT_EQ(ExitCode(session), code);
    EXPECT_EQ(CompareModes(session.modesAtStart, TerminalModes(session)), "") << "the terminal restored";
  }

  fs::path dir;
  PtySession session;
};

struct WayOut {
  const char* name;
  const char* keys;  // or nullptr: the signal
  int signalNumber;
  int exitCode;
};

const WayOut kWaysOut[] = {
    {"CtrlX", "\x18", 0, 0},          {"AltX", "\x1bx", 0, 0},          {"CtrlC", "\x03", 0, 255},
    {"Sighup", nullptr, SIGHUP, 129}, {"Sigterm", nullptr, SIGTERM, 143},
};

class FileModeWayOut : public FileModeOnPty, public ::testing::WithParamInterface<WayOut> {};

TEST_P(FileModeWayOut, KeepsTheChangedPageInItsOwnFormatAndSaysSoAfterTheTerminalIsBack) {
  WriteBytes(dir / "logo.bin", MarkedPage());
  StartOn({"logo.bin"});
  SendToPty(session, "abc");
  ASSERT_TRUE(WaitForScreenText(session, "abc", 3000)) << ScreenText(session);
  WaitForQuiet(session, 100, 2000);
  if (GetParam().keys != nullptr) {
    SendToPty(session, GetParam().keys);
  } else {
    SignalProgram(session, GetParam().signalNumber);
  }
  ExpectEndedWith(GetParam().exitCode);

  std::vector<uint8_t> kept = ReadBytes(dir / "logo.bin.save");
  ASSERT_GE(kept.size(), static_cast<size_t>(kPageBytes)) << "logo.bin.save kept";
  std::vector<uint8_t> expected = MarkedPage();
  expected[0] = 'a';
  expected[2] = 'b';
  expected[3] = 7;
  expected[4] = 'c';
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), kept.begin())) << "the page as it was";
  EXPECT_EQ(ReadBytes(dir / "logo.bin"), MarkedPage()) << "the file itself untouched";
  size_t said = session.output.find("kept in logo.bin.save");
  ASSERT_NE(said, std::string::npos) << session.output.substr(session.output.size() > 400 ? session.output.size() - 400 : 0);
  EXPECT_NE(session.output.rfind("\x1b[?25h", said), std::string::npos) << "said after the cursor was shown again";
}

INSTANTIATE_TEST_SUITE_P(Ways, FileModeWayOut, ::testing::ValuesIn(kWaysOut),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileModeOnPty, ASecondKeepTakesTheNextFreeNameAndAnUnchangedPageKeepsNothing) {
  WriteBytes(dir / "logo.bin", MarkedPage());
  WriteBytes(dir / "logo.bin.save", {'o', 'l', 'd'});
  StartOn({"logo.bin", "two.bin"});
  SendToPty(session, "z");
  ASSERT_TRUE(WaitForScreenText(session, "zm", 3000)) << ScreenText(session);
  SignalProgram(session, SIGTERM);
  ExpectEndedWith(143);
  EXPECT_EQ(ReadBytes(dir / "logo.bin.save"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(ReadBytes(dir / "logo.bin.save.1")[0], 'z');
  EXPECT_FALSE(fs::exists(dir / "two.bin")) << "page 2 was never changed";
  EXPECT_FALSE(fs::exists(dir / "two.bin.save"));

  std::string before = DescribeFolder(dir);
  StartOn({"logo.bin"});
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
  EXPECT_EQ(DescribeFolder(dir), before) << "nothing changed, nothing kept";
}

TEST_F(FileModeOnPty, WithoutANameNothingIsWrittenWhateverTheFormatScreenIsGiven) {
  WriteBytes(dir / "ANSI.TAB", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', '\r', '\n'});
  session = PtySession{};
  PtyOptions options;
  options.workingDirectory = dir.string();
  ASSERT_TRUE(StartOnPty(session, options));
  ASSERT_TRUE(WaitForScreenText(session, "Vellumark", 5000)) << ScreenText(session);
  WaitForQuiet(session, 150, 3000);
  std::string before = DescribeFolder(dir);
  SendToPty(session, "typed");
  for (char key : std::string("123456789ABCDEFabcdef")) {
    SendToPty(session, "\x1bs");
    ASSERT_TRUE(WaitForScreenText(session, "choose the file format", 3000)) << key;
    SendToPty(session, std::string(1, key));
    WaitForQuiet(session, 50, 2000);
  }
  SignalProgram(session, SIGHUP);
  ExpectEndedWith(129);
  EXPECT_EQ(DescribeFolder(dir), before);
}

TEST_F(FileModeOnPty, ANameThatCannotBeUsedIsOneLineAndTheTerminalIsNeverTouched) {
  ASSERT_EQ(mkfifo((dir / "pipe.ans").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.ans");
  {
    std::ofstream sparse(dir / "huge.bin");
  }
  fs::resize_file(dir / "huge.bin", 2ull << 30);
  const char* names[] = {"pipe.ans", "folder.ans", "huge.bin", "/dev/zero", "missing/new.ans", "notes.doc"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    session = PtySession{};
    PtyOptions options;
    options.arguments = {name};
    options.workingDirectory = dir.string();
    ASSERT_TRUE(StartOnPty(session, options));
    ASSERT_TRUE(WaitForExit(session, 3000));
    EXPECT_EQ(ExitCode(session), 2);
    std::string said = session.output;
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << "no byte for the terminal: " << said;
    EXPECT_EQ(said.rfind("vellumark: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(name), std::string::npos) << said;
    EndPtySession(session);
  }
}

}  // namespace
