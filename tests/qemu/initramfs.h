// An initramfs in the kernel's "newc" cpio format, made in memory: the
// folders each path needs come first, then the entries in the order added.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct InitramfsEntry {
  std::string path;      // absolute, inside the image
  uint32_t mode = 0;     // type and permission bits
  uint32_t owner = 0, group = 0;
  uint32_t deviceMajor = 0, deviceMinor = 0;
  std::string content;
};

struct Initramfs {
  std::vector<InitramfsEntry> entries;
};

void AddDirectory(Initramfs& image, const std::string& path, uint32_t permissions, uint32_t owner = 0,
                  uint32_t group = 0);
void AddDevice(Initramfs& image, const std::string& path, uint32_t mode, uint32_t major, uint32_t minor);
void AddText(Initramfs& image, const std::string& path, const std::string& text);
// A host file's bytes (links followed) at path; false when it cannot be read.
bool AddFile(Initramfs& image, const std::string& path, const std::string& hostFile, uint32_t permissions);

// The archive's bytes, and the archive written to a file.
std::string ArchiveInitramfs(const Initramfs& image);
bool WriteInitramfs(const Initramfs& image, const std::string& file);
