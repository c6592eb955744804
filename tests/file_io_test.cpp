// Saving never harms the file it replaces: the mode kept, a symbolic link
// kept and its target written, and on a full disk, a read-only or a
// vanished folder the old file byte for byte and no temporary file left.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "formats/file_io.h"
#include "file_bytes.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<uint8_t> kOld = {'o', 'l', 'd', '\n'};
const std::vector<uint8_t> kNew(32000, 0xDB);

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vellumark-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
    fs::remove_all(dir);
  }

  // A small file system of its own over the folder, where the system lets
  // the test make one.
  bool MountSmallFileSystem(const char* options) {
    if (mount("vellumark-test", dir.c_str(), "tmpfs", 0, options) != 0) return false;
    mounted = true;
    return true;
  }

  fs::path dir;
  bool mounted = false;
};

TEST_F(SaveTest, ReplacesTheFileKeepingItsModeAndLeavesNothingElse) {
  fs::path file = dir / "logo.bin";
  WriteBytes(file, kOld);
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  FileSaved saved = SaveFileSafely(file.string(), kNew, true);
  ASSERT_TRUE(saved.ok) << saved.reason;
  EXPECT_EQ(ReadBytes(file), kNew);
  struct stat info{};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(saved.identity, IdentityOf(file.string()));
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"logo.bin"});
}

TEST_F(SaveTest, ASymbolicLinkStaysALinkAndTheFileItLeadsToIsWritten) {
  fs::create_directory(dir / "real");
  WriteBytes(dir / "real" / "logo.bin", kOld);
  fs::create_symlink("real/logo.bin", dir / "logo.bin");
  ASSERT_TRUE(SaveFileSafely((dir / "logo.bin").string(), kNew, true).ok);
  EXPECT_TRUE(fs::is_symlink(dir / "logo.bin"));
  EXPECT_EQ(ReadBytes(dir / "real" / "logo.bin"), kNew);
  EXPECT_EQ(Listing(dir / "real"), std::vector<std::string>{"logo.bin"});
}

TEST_F(SaveTest, WithoutReplacingAFileThatIsThereStaysAsItWas) {
  WriteBytes(dir / "logo.bin.save", kOld);
  FileSaved saved = SaveFileSafely((dir / "logo.bin.save").string(), kNew, false);
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.reason, std::strerror(EEXIST));
  EXPECT_EQ(ReadBytes(dir / "logo.bin.save"), kOld);
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"logo.bin.save"});
}

TEST_F(SaveTest, AVanishedFolderFailsWithItsReason) {
  fs::path gone = dir / "gone";
  fs::create_directory(gone);
  fs::remove(gone);
  FileSaved saved = SaveFileSafely((gone / "logo.bin").string(), kNew, true);
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.reason, std::strerror(ENOENT));
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SaveTest, AFullDiskLeavesTheOldFileByteForByte) {
  if (!MountSmallFileSystem("size=16k")) GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  WriteBytes(dir / "logo.bin", kOld);
  FileSaved saved = SaveFileSafely((dir / "logo.bin").string(), kNew, true);
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.reason, std::strerror(ENOSPC));
  EXPECT_EQ(ReadBytes(dir / "logo.bin"), kOld);
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"logo.bin"}) << "no temporary file behind";
}

TEST_F(SaveTest, AReadOnlyFolderLeavesTheOldFileByteForByte) {
  if (!MountSmallFileSystem("size=64k")) GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  WriteBytes(dir / "logo.bin", kOld);
  ASSERT_EQ(mount("vellumark-test", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
  FileSaved saved = SaveFileSafely((dir / "logo.bin").string(), kNew, true);
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.reason, std::strerror(EROFS));
  EXPECT_EQ(ReadBytes(dir / "logo.bin"), kOld);
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"logo.bin"});
}

TEST_F(SaveTest, ReadingRefusesWhatIsNotARegularFileWithoutWaiting) {
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    ReadOutcome outcome;
    const char* says;
  };
  const Case cases[] = {
      {(dir / "pipe").string(), ReadOutcome::kRefused, "not a regular file"},
      {"/dev/zero", ReadOutcome::kRefused, "not a regular file"},
      {dir.string(), ReadOutcome::kRefused, "folder"},
      {(dir / "missing").string(), ReadOutcome::kMissing, ""},
  };
  for (const Case& c : cases) {
    FileRead read = ReadWholeFile(c.path, 1000);
    EXPECT_EQ(read.outcome, c.outcome) << c.path;
    EXPECT_NE(read.reason.find(c.says), std::string::npos) << read.reason;
    EXPECT_TRUE(read.bytes.empty());
  }
  WriteBytes(dir / "big", std::vector<uint8_t>(1001, 'x'));
  FileRead big = ReadWholeFile((dir / "big").string(), 1000);
  EXPECT_EQ(big.outcome, ReadOutcome::kRefused);
  EXPECT_NE(big.reason.find("too large"), std::string::npos) << big.reason;
  WriteBytes(dir / "fits", std::vector<uint8_t>(1000, 'x'));
  EXPECT_EQ(ReadWholeFile((dir / "fits").string(), 1000).bytes.size(), 1000u);
}

}  // namespace
