/*
 * Builds the initial root file system that a Linux kernel unpacks at boot, as a cpio archive in
 * the "newc" format. The Add functions only queue entries, ArchiveInitramfs turns the queue into
 * bytes, and WriteInitramfs stores those in a file. Entries keep the order they were added in,
 * after any parent folders that had to be made up, and the first entry for a path wins.
 */
#include "initramfs.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace {

constexpr uint32_t kDirectory = 0040000;
constexpr uint32_t kRegularFile = 0100000;
constexpr uint32_t kAlignment = 4;  // the format pads names and contents to 4 bytes

// Every folder above path, outermost first: "/usr/share/x" gives "/usr"
// and "/usr/share".
std::vector<std::string> Parents(const std::string& path) {
  std::vector<std::string> parents;
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    parents.push_back(path.substr(0, slash));
  }
  return parents;
}

void Pad(std::string& archive) {
  while (archive.size() % kAlignment != 0) archive += '\0';
}

// The path must hold something besides slashes, since substr throws when none is found.
void AppendEntry(std::string& archive, uint32_t inode, const InitramfsEntry& entry) {
  // Names in the archive are relative to the root.
  std::string name = entry.path.substr(entry.path.find_first_not_of('/'));
  // 6 characters of magic and 13 fields of 8 hex digits make 110, plus the terminator, which is
  // not archived.
  char header[111];
  std::snprintf(header, sizeof header, "070701%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X", inode,
                entry.mode, entry.owner, entry.group, (entry.mode & kDirectory) != 0 ? 2u : 1u, 0u,
                static_cast<uint32_t>(entry.content.size()), 0u, 0u, entry.deviceMajor, entry.deviceMinor,
                static_cast<uint32_t>(name.size() + 1), 0u);
  archive.append(header, 110);
  archive += name;
  archive += '\0';
  // Padding counts from the archive's start: after a first entry "dev", 110 + 4 = 114 grows to
  // 116.
  Pad(archive);
  archive += entry.content;
  Pad(archive);
}

}  // namespace

void AddDirectory(Initramfs& image, const std::string& path, uint32_t permissions, uint32_t owner,
                  uint32_t group) {
  image.entries.push_back({path, kDirectory | permissions, owner, group, 0, 0, ""});
}

// The mode must include the device type bits; nothing adds them here.
void AddDevice(Initramfs& image, const std::string& path, uint32_t mode, uint32_t major, uint32_t minor) {
  image.entries.push_back({path, mode, 0, 0, major, minor, ""});
}

void AddText(Initramfs& image, const std::string& path, const std::string& text) {
  image.entries.push_back({path, kRegularFile | 0644, 0, 0, 0, 0, text});
}

bool AddFile(Initramfs& image, const std::string& path, const std::string& hostFile, uint32_t permissions) {
  std::ifstream file(hostFile, std::ios::binary);
  if (!file) return false;
  std::string content((std::istreambuf_iterator<char>(file)), {});
  if (file.bad()) return false;
  image.entries.push_back({path, kRegularFile | permissions, 0, 0, 0, 0, std::move(content)});
  return true;
}

std::string ArchiveInitramfs(const Initramfs& image) {
  std::string archive;
  uint32_t inode = 1;
  std::set<std::string> made;
  for (const InitramfsEntry& entry : image.entries) {
    // Noted beforehand so that an added folder keeps its own mode and owner. It is written in its
    // turn, so add it before its contents.
    if ((entry.mode & kDirectory) != 0) made.insert(entry.path);
  }
  // Folders nobody added are made plainly, before what lies in them.
  for (const InitramfsEntry& entry : image.entries) {
    for (const std::string& parent : Parents(entry.path)) {
      if (made.insert(parent).second) {
        AppendEntry(archive, inode++, {parent, kDirectory | 0755, 0, 0, 0, 0, ""});
      }
    }
  }
  std::set<std::string> written;
  for (const InitramfsEntry& entry : image.entries) {
    if (!written.insert(entry.path).second) continue;  // a library ldd named twice
    AppendEntry(archive, inode++, entry);
  }
  // AppendEntry strips the slash, leaving the name that ends a cpio archive.
  AppendEntry(archive, inode, {"/TRAILER!!!", 0, 0, 0, 0, 0, ""});
  return archive;
}

bool WriteInitramfs(const Initramfs& image, const std::string& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::string archive = ArchiveInitramfs(image);
  out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
  // Flushing first lets a failed write, such as on a full disk, show in the result.
  return static_cast<bool>(out.flush());
}
