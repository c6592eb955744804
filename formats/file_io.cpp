// Files read within a bound and saved without harming what they replace.
#include "formats/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kMostLinksFollowed = 40;  // as the kernel itself gives up (ELOOP)
constexpr mode_t kNewFileMode = 0666;   // less the umask, as any editor's new file

std::string ErrorText(int error) { return std::strerror(error); }

// Closes a descriptor on every path out of a function.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at, which need not exist yet: a
// link to a file not made yet is written through too. Relative targets are
// taken from the link's own folder.
bool FollowLinks(const std::string& path, std::string& target, std::string& reason) {
  target = path;
  for (int hops = 0; hops <= kMostLinksFollowed; ++hops) {
    struct stat info{};
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    char next[4096];
    ssize_t length = readlink(target.c_str(), next, sizeof next - 1);
    if (length < 0) {
      reason = ErrorText(errno);
      return false;
    }
    next[length] = '\0';
    target = next[0] == '/' ? std::string(next) : FolderOf(target) + "/" + next;
  }
  reason = ErrorText(ELOOP);
  return false;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

// The mode a new file gets: what the old file had, or the umask's.
mode_t ModeForNewFile(const struct stat* old) {
  if (old != nullptr) return old->st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return kNewFileMode & ~mask;
}

// A name for the new file beside the target that no other file has.
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
  temporary = FolderOf(target) + "/." + BaseOf(target) + ".XXXXXX";
  return mkostemp(temporary.data(), O_CLOEXEC);
}

FileSaved Failed(int error) { return {false, ErrorText(error), {}}; }

// The new file takes the target's place: over it, or only where nothing is.
// A folder whose file system knows no hard links (FAT, the page's memory)
// is checked and renamed into instead: nothing else writes there meanwhile
// but by a rare race.
bool PutInPlace(const std::string& temporary, const std::string& target, bool replace) {
  if (replace) return rename(temporary.c_str(), target.c_str()) == 0;
  if (link(temporary.c_str(), target.c_str()) == 0) {
    unlink(temporary.c_str());
    return true;
  }
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  struct stat info{};
  if (lstat(target.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(temporary.c_str(), target.c_str()) == 0;
}

void FlushFolder(const std::string& folder) {
  Descriptor dir{open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) fsync(dir.fd);
}

}  // namespace

FileIdentity IdentityOf(const std::string& path) {
  struct stat info{};
  if (stat(path.c_str(), &info) != 0) return {};
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

FileRead ReadWholeFile(const std::string& path, size_t limit) {
  FileRead result{ReadOutcome::kRefused, {}, {}, {}};
  // Non-blocking, so that a FIFO or a terminal named by mistake cannot hang
  // the start; it is refused as not a regular file just below.
  Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT) result.outcome = ReadOutcome::kMissing;
    result.reason = ErrorText(errno);
    return result;
  }
  struct stat info{};
  if (fstat(file.fd, &info) != 0) {
    result.reason = ErrorText(errno);
    return result;
  }
  if (S_ISDIR(info.st_mode)) {
    result.reason = "is a folder, not a file";
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.reason = "not a regular file";
    return result;
  }
  if (static_cast<uint64_t>(info.st_size) > limit) {
    result.reason = "too large (" + std::to_string(info.st_size) + " bytes; at most " + std::to_string(limit) + ")";
    return result;
  }
  // One byte more than the bound tells a file that grew since fstat.
  result.bytes.resize(static_cast<size_t>(info.st_size) + 1);
  size_t filled = 0;
  while (filled < result.bytes.size()) {
    ssize_t got = read(file.fd, result.bytes.data() + filled, result.bytes.size() - filled);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) {
      result.reason = ErrorText(errno);
      result.bytes.clear();
      return result;
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
    if (filled > limit) {
      result.reason = "too large (it grew past " + std::to_string(limit) + " bytes while read)";
      result.bytes.clear();
      return result;
    }
  }
  result.bytes.resize(filled);
  result.outcome = ReadOutcome::kRead;
  result.identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return result;
}

bool FolderTakesNewFile(const std::string& path, std::string& reason) {
  std::string target;
  if (!FollowLinks(path, target, reason)) return false;
  std::string folder = FolderOf(target);
  struct stat info{};
  if (stat(folder.c_str(), &info) != 0) {
    reason = "its folder " + folder + ": " + ErrorText(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    reason = "its folder " + folder + " is not a folder";
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    reason = "its folder " + folder + " cannot be written: " + ErrorText(errno);
    return false;
  }
  return true;
}

FileSaved SaveFileSafely(const std::string& path, std::span<const uint8_t> bytes, bool replace) {
  std::string target;
  std::string reason;
  if (!FollowLinks(path, target, reason)) return {false, reason, {}};
  struct stat old{};
  bool oldExists = stat(target.c_str(), &old) == 0;
  if (oldExists && !replace) return Failed(EEXIST);
  if (oldExists && !S_ISREG(old.st_mode)) return {false, "not a regular file", {}};

  std::string temporary;
  Descriptor file{CreateTemporaryBeside(target, temporary)};
  if (file.fd < 0) return Failed(errno);
  bool written = fchmod(file.fd, ModeForNewFile(oldExists ? &old : nullptr)) == 0 && WriteAll(file.fd, bytes) &&
                 fsync(file.fd) == 0;
  int error = errno;
  // Another user's file saved by root stays theirs; anyone else cannot
  // give a file away, and the file is theirs anyway.
  if (written && oldExists && (old.st_uid != geteuid() || old.st_gid != getegid())) {
    if (fchown(file.fd, old.st_uid, old.st_gid) != 0) {
      // Only the group can differ for an ordinary user; the mode is kept.
    }
  }
  struct stat made{};
  if (written) fstat(file.fd, &made);
  if (written) {
    written = close(file.fd) == 0;
    error = errno;
    file.fd = -1;
  }
  if (!written || !PutInPlace(temporary, target, replace)) {
    if (written) error = errno;
    unlink(temporary.c_str());
    return Failed(error);
  }
  FlushFolder(FolderOf(target));
  return {true, "", {static_cast<uint64_t>(made.st_dev), static_cast<uint64_t>(made.st_ino)}};
}
