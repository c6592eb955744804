// SAUCE, the 128-byte record at the end of an art file: found and split off
// by the readers, appended by the writers. Numbers are little-endian, text
// fields padded with spaces, the font name with NULs.
#include <algorithm>
#include <cstring>

#include "formats/art_files.h"

namespace {

constexpr char kSauceId[] = "SAUCE00";
constexpr char kCommentId[] = "COMNT";
constexpr size_t kCommentLineBytes = 64;

// Where each field lies in the record.
constexpr size_t kTitleAt = 7, kTitleBytes = 35 + 20 + 20;  // title, author, group: all blank
constexpr size_t kDateAt = 82, kDateBytes = 8;
constexpr size_t kFileSizeAt = 90;
constexpr size_t kDataTypeAt = 94;
constexpr size_t kFileTypeAt = 95;
constexpr size_t kTInfo1At = 96;
constexpr size_t kTInfo2At = 98;
constexpr size_t kCommentsAt = 104;
constexpr size_t kFlagsAt = 105;
constexpr size_t kFontAt = 106, kFontBytes = 22;

// Letter spacing 9 dots (bits 1-2 = 10b), blink, no aspect asked for.
constexpr uint8_t kWrittenFlags = 0x04;

uint16_t Read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t Read32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}
void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value);
  Put16(at + 2, value >> 16);
}

}  // namespace

SauceSplit SplitSauce(std::span<const uint8_t> file) {
  SauceSplit split{file, SauceRecord{}};
  if (file.size() < kSauceBytes) return split;
  size_t recordAt = file.size() - kSauceBytes;
  const uint8_t* record = file.data() + recordAt;
  // The version is not checked: "SAUCE" marks the record, and a 1Ah before
  // it (or its comment block), or a size that says where the data ends,
  // tells it from a drawing that happens to hold the word.
  if (std::memcmp(record, kSauceId, 5) != 0) return split;
  size_t end = recordAt;
  size_t blockBytes = 5 + record[kCommentsAt] * kCommentLineBytes;
  // A comment block counts only where it is really there: a count that
  // reaches before the file's start, or lands on anything but its mark,
  // is ignored.
  if (record[kCommentsAt] > 0 && blockBytes <= recordAt &&
      std::memcmp(file.data() + recordAt - blockBytes, kCommentId, 5) == 0) {
    end = recordAt - blockBytes;
  }
  uint32_t fileSize = Read32(record + kFileSizeAt);
  bool separated = end > 0 && file[end - 1] == kEndOfText;
  if (!separated && fileSize != end) return split;
  split.sauce = {true,
                 record[kDataTypeAt],
                 record[kFileTypeAt],
                 Read16(record + kTInfo1At),
                 Read16(record + kTInfo2At),
                 record[kFlagsAt]};
  // The 1Ah is no part of the data, unless the record's own size says the
  // data runs up to it (a BIN whose last byte is 1Ah, with no separator).
  if (separated && fileSize != end) --end;
  split.data = file.first(end);
  return split;
}

void AppendSauce(std::vector<uint8_t>& out, size_t dataBytes, uint8_t dataType, uint8_t fileType, uint16_t width,
                 uint16_t lines, const SaveFacts& facts) {
  uint8_t record[kSauceBytes] = {};
  std::memcpy(record, kSauceId, 7);
  std::memset(record + kTitleAt, ' ', kTitleBytes);
  size_t dateLength = strnlen(facts.date, sizeof facts.date);
  std::memset(record + kDateAt, ' ', kDateBytes);
  std::memcpy(record + kDateAt, facts.date, std::min(dateLength, kDateBytes));
  Put32(record + kFileSizeAt, static_cast<uint32_t>(dataBytes));
  record[kDataTypeAt] = dataType;
  record[kFileTypeAt] = fileType;
  Put16(record + kTInfo1At, width);
  Put16(record + kTInfo2At, lines);
  record[kFlagsAt] = kWrittenFlags;
  const char* font = facts.screenRows == 50 ? "IBM VGA50" : "IBM VGA";
  std::memcpy(record + kFontAt, font, std::min(std::strlen(font), kFontBytes));
  out.push_back(kEndOfText);
  out.insert(out.end(), record, record + kSauceBytes);
}
