// The character sets shown on the status line: the built-in table, and the
// first line of ANSI.TAB that replaces it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "status/status.h"

CharSetTable charSetTable;

// One row per set, entries 1 to 10.
const CharSetTable DefaultCharSets = {{
    0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 0xC3, 0xB4, 0xC1, 0xC2,  // 0: ┌ ┐ └ ┘ ─ │ ├ ┤ ┴ ┬
    0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA, 0xCC, 0xB9, 0xCA, 0xCB,  // 1: ╔ ╗ ╚ ╝ ═ ║ ╠ ╣ ╩ ╦
    0xD5, 0xB8, 0xD4, 0xBE, 0x1E, 0x20, 0x1E, 0x20, 0xCF, 0xD1,  // 2: ╒ ╕ ╘ ╛ ▲ _ ▲ _ ╧ ╤
    0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA, 0xC7, 0xB6, 0xD0, 0xD2,  // 3: ╓ ╖ ╙ ╜ ─ ║ ╟ ╢ ╨ ╥
    0xC5, 0xCE, 0xD8, 0xD7, 0xE8, 0xE9, 0x9B, 0x9C, 0x99, 0xEF,  // 4: ┼ ╬ ╪ ╫ Φ Θ ¢ £ Ö ∩
    0xB0, 0xB1, 0xB2, 0xDB, 0xDF, 0xDC, 0xDD, 0xDE, 0xFE, 0xFA,  // 5: ░ ▒ ▓ █ ▀ ▄ ▌ ▐ ■ ·
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xF0, 0x7F, 0x0E, 0x0F,  // 6: ☺ ☻ ♥ ♦ ♣ ♠ ≡ ⌂ ♫ ☼
    0x18, 0x19, 0x1E, 0x1F, 0x10, 0x11, 0x12, 0x1D, 0x14, 0x15,  // 7: ↑ ↓ ▲ ▼ ► ◄ ↕ ↔ ¶ §
    0xAE, 0xAF, 0xF2, 0xF3, 0xA9, 0xAA, 0xFD, 0xF6, 0xAB, 0xAC,  // 8: « » ≥ ≤ ⌐ ¬ ² ÷ ½ ¼
    0xE3, 0xF1, 0xF4, 0xF5, 0xEA, 0x9D, 0xE4, 0xF8, 0xFB, 0xFC,  // 9: π ± ⌠ ⌡ Ω ¥ Σ ° √ ⁿ
    0xE0, 0xE1, 0xE2, 0xE5, 0xE6, 0xE7, 0xEB, 0xEC, 0xED, 0xEE,  // 10: α ß Γ σ µ τ δ ∞ φ ε
    0x80, 0x87, 0xA5, 0xA4, 0x98, 0x9F, 0xF7, 0xF9, 0xAD, 0xA8,  // 11: Ç ç Ñ ñ ÿ ƒ ≈ ∙ ¡ ¿
    0x83, 0x84, 0x85, 0xA0, 0xA6, 0x86, 0x8E, 0x8F, 0x91, 0x92,  // 12: â ä à á ª å Ä Å æ Æ
    0x88, 0x89, 0x8A, 0x82, 0x90, 0x8C, 0x8B, 0x8D, 0xA1, 0x9E,  // 13: ê ë è é É î ï ì í ₧
    0x93, 0x94, 0x95, 0xA2, 0xA7, 0x96, 0x81, 0x97, 0xA3, 0x9A,  // 14: ô ö ò ó º û ü ù ú Ü
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  // 15: never shown
}};

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kCtrlZ = 26;  // the end-of-file mark of a DOS text file

bool EndsLine(char byte) { return byte == kCarriageReturn || byte == kCtrlZ; }

// O_NONBLOCK because an ANSI.TAB that is a FIFO or a terminal must not hold
// start-up: its open returns at once, and so does its read. O_NOCTTY because
// opening a terminal here must never make it ours.
int OpenForReading(const std::string& name) {
  return open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

[[noreturn]] void FailToRead(const std::string& name, int number) {
  std::string what = "cannot read " + name + ": " + std::strerror(number);
  FailWithRunTimeError(number, what.c_str());
}

// Reads until the first line is complete or kMaxLineBytes are in; what
// lies after the line is never looked at.
std::string ReadOpeningBytes(int fd, const std::string& name) {
  char bytes[kMaxLineBytes];
  size_t count = 0;
  while (count < sizeof bytes) {
    ssize_t got = read(fd, bytes + count, sizeof bytes - count);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int number = errno;
      close(fd);
      FailToRead(name, number);
    }
    if (got == 0) break;
    bool lineEnded = std::any_of(bytes + count, bytes + count + got, EndsLine);
    count += static_cast<size_t>(got);
    if (lineEnded) break;
  }
  return std::string(bytes, count);
}

}  // namespace

std::string ReadFirstLine(std::string_view bytes) {
  bytes = bytes.substr(0, kMaxLineBytes);
  size_t end = 0;
  while (end < bytes.size() && !EndsLine(bytes[end])) ++end;
  return std::string(bytes.substr(0, end));
}

bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  int fd = OpenForReading(name);
  if (fd < 0) return false;
  return close(fd) == 0;
}

// A line shorter than the table leaves the positions it does not reach with
// the built-in characters, so a short file changes only the sets it covers.
void LoadCharSets(const std::string& name) {
  charSetTable = DefaultCharSets;
  if (!FileExists(name)) return;
  int fd = OpenForReading(name);
  if (fd < 0) FailToRead(name, errno);
  std::string line = ReadFirstLine(ReadOpeningBytes(fd, name));
  close(fd);
  size_t used = std::min(line.size(), sizeof charSetTable.bytes);
  std::memcpy(charSetTable.bytes, line.data(), used);
}
