// Reading a file whole within a bound, and saving one so that the file it
// replaces is never harmed. Private to formats/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Which file a name leads to, symbolic links followed: two names of one
// file have the same identity. Zero for a name that leads nowhere.
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& path);

enum class ReadOutcome : uint8_t { kRead, kMissing, kRefused };

struct FileRead {
  ReadOutcome outcome;
  std::vector<uint8_t> bytes;  // when kRead
  std::string reason;          // when kRefused: "not a regular file", "too large (...)", strerror's text
  FileIdentity identity;       // when kRead
};

// Never blocks on a FIFO or a device, never reads more than limit bytes: a
// larger file is refused before any of it is read.
FileRead ReadWholeFile(const std::string& path, size_t limit);

// Whether a new file can be made beside path (its folder exists and can be
// written); reason says why not.
bool FolderTakesNewFile(const std::string& path, std::string& reason);

struct FileSaved {
  bool ok;
  std::string reason;     // when not ok: what the system said, such as "No space left on device"
  FileIdentity identity;  // the file as written
};

// Writes bytes as path: a new file beside it, flushed, then renamed over
// the old one and the folder flushed. The old file's mode (and, where the
// system lets us, its owner) is kept; a symbolic link stays a link and the
// file it leads to is written. On any failure the old file is left byte for
// byte and no temporary file stays behind. With replace false an existing
// path is never written over: the save fails with EEXIST's text.
FileSaved SaveFileSafely(const std::string& path, std::span<const uint8_t> bytes, bool replace);
