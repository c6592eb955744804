// The names the page gives the files it is handed.
#include "console/web/files.h"

namespace {

constexpr std::string_view kNoName = "unnamed";
// An extension longer than this is taken as part of the name when cutting.
constexpr size_t kLongestKeptExtension = 16;

bool IsUnsafeByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\'; }

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The name cut to `length` bytes or fewer, not inside a character.
std::string_view CutAtCharacter(std::string_view name, size_t length) {
  if (name.size() <= length) return name;
  while (length > 0 && IsContinuationByte(static_cast<unsigned char>(name[length]))) --length;
  return name.substr(0, length);
}

// The extensions at the name's end, within kLongestKeptExtension bytes:
// ".chars.bin" whole, where the format is named by both.
std::string_view ExtensionsOf(std::string_view name) {
  size_t start = name.size();
  for (size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0; dot = name.rfind('.', dot - 1)) {
    if (name.size() - dot > kLongestKeptExtension) break;
    start = dot;
  }
  return name.substr(start);
}

// A long name loses the end of its stem, never its extension: the
// extension says which format the file is.
std::string ShortenedName(const std::string& name) {
  if (name.size() <= kLongestPageFileName) return name;
  std::string_view extension = ExtensionsOf(name);
  std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
  return std::string(CutAtCharacter(stem, kLongestPageFileName - extension.size())) + std::string(extension);
}

}  // namespace

std::string PageFilePath(std::string_view browserName) {
  std::string name;
  for (char byte : browserName) name += IsUnsafeByte(static_cast<unsigned char>(byte)) ? '_' : byte;
  name = ShortenedName(name);
  if (name.empty() || name == "." || name == "..") name = kNoName;
  return std::string(kPageFilesFolder) + "/" + name;
}
