// Hand-made art files for the readers' and writers' tests and benchmarks:
// pages to save, SAUCE records to end a file with, and the ANSI another
// editor writes (a full SGR before every cell), to compare with ours.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formats/art_files.h"

inline std::vector<uint8_t> ArtBytes(std::string_view text) { return {text.begin(), text.end()}; }

inline ArtPage BlankArtPage() {
  ArtPage page;
  FillWithBlanks(page);
  return page;
}

inline void SetArtCell(ArtPage& page, int column, int line, uint8_t character, uint8_t attribute) {
  CellCharacter(page, column, line) = character;
  CellAttribute(page, column, line) = attribute;
}

// A character that ANSI can hold, 1 to 255 without the controls, for cell n.
inline uint8_t HoldableCharacter(int n) {
  static const std::vector<uint8_t> holdable = [] {
    std::vector<uint8_t> all;
    for (int c = 1; c <= 255; ++c) {
      if (!IsTextControl(static_cast<uint8_t>(c))) all.push_back(static_cast<uint8_t>(c));
    }
    return all;
  }();
  return holdable[static_cast<size_t>(n) % holdable.size()];
}

// Every line full, every attribute 0-255 and every holdable character many
// times over, in an order that changes the pen at nearly every cell: the
// most colourful page there is.
inline ArtPage EveryAttributePage() {
  ArtPage page;
  for (int line = 1; line <= kArtLines; ++line) {
    for (int column = 1; column <= kArtColumns; ++column) {
      int n = (line - 1) * kArtColumns + column - 1;
      SetArtCell(page, column, line, HoldableCharacter(n * 7 + line), static_cast<uint8_t>(n * 37 + line));
    }
  }
  return page;
}

// A drawing as drawn: full lines of blocks in runs of one colour, a few
// cells long, as shading and lettering are.
inline ArtPage RunsOfColourPage() {
  ArtPage page;
  for (int line = 1; line <= kArtLines; ++line) {
    for (int column = 1; column <= kArtColumns; ++column) {
      int run = (column - 1) / 5 + line;
      SetArtCell(page, column, line, static_cast<uint8_t>(0xB0 + run % 4), static_cast<uint8_t>(1 + run * 17 % 0x7F));
    }
  }
  return page;
}

// The ANSI of another editor: SGR 0, the colours and bold before every
// cell, every line padded to 80 columns and ended with LF alone, no 1Ah,
// no SAUCE, blink dropped.
inline std::vector<uint8_t> WriteFullSgrAnsi(const ArtPage& page) {
  static constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string text;
  for (int line = 1; line <= kArtLines; ++line) {
    for (int column = 1; column <= kArtColumns; ++column) {
      uint8_t attribute = CellAttribute(page, column, line);
      text += "\x1b[0;";
      if (attribute & 8) text += "1;";
      text += std::to_string(30 + kAnsiOfPc[attribute & 7]) + ";" + std::to_string(40 + kAnsiOfPc[(attribute >> 4) & 7]) +
              "m";
      text += static_cast<char>(CellCharacter(page, column, line));
    }
    text += '\n';
  }
  return ArtBytes(text);
}

struct SauceFields {
  uint8_t dataType = kSauceCharacter;
  uint8_t fileType = kSauceAnsi;
  uint16_t tInfo1 = 80;
  uint16_t tInfo2 = 0;
  uint8_t comments = 0;
  uint8_t flags = 0;
  uint32_t fileSize = 0;
};

// A 128-byte record, to follow a file's 1Ah (and comment block).
inline std::vector<uint8_t> SauceRecordOf(const SauceFields& fields) {
  std::vector<uint8_t> record(kSauceBytes, ' ');
  std::memcpy(record.data(), "SAUCE00", 7);
  std::memcpy(record.data() + 82, "20270104", 8);
  for (int k = 0; k < 4; ++k) record[90 + k] = static_cast<uint8_t>(fields.fileSize >> (8 * k));
  record[94] = fields.dataType;
  record[95] = fields.fileType;
  record[96] = static_cast<uint8_t>(fields.tInfo1);
  record[97] = static_cast<uint8_t>(fields.tInfo1 >> 8);
  record[98] = static_cast<uint8_t>(fields.tInfo2);
  record[99] = static_cast<uint8_t>(fields.tInfo2 >> 8);
  std::memset(record.data() + 100, 0, 4);
  record[104] = fields.comments;
  record[105] = fields.flags;
  std::memset(record.data() + 106, 0, 22);
  return record;
}

inline std::vector<uint8_t> WithSauce(std::vector<uint8_t> data, const SauceFields& fields) {
  data.push_back(kEndOfText);
  std::vector<uint8_t> record = SauceRecordOf(fields);
  data.insert(data.end(), record.begin(), record.end());
  return data;
}

inline SaveFacts TestSaveFacts(uint8_t screenRows = 25) {
  SaveFacts facts{screenRows, 1, "20270104", "logo"};
  return facts;
}

// The first cell that differs, for a message a person can read; "" when none.
inline std::string FirstDifference(const ArtPage& got, const ArtPage& expected) {
  for (int line = 1; line <= kArtLines; ++line) {
    for (int column = 1; column <= kArtColumns; ++column) {
      if (CellCharacter(got, column, line) != CellCharacter(expected, column, line) ||
          CellAttribute(got, column, line) != CellAttribute(expected, column, line)) {
        return "column " + std::to_string(column) + " line " + std::to_string(line) + ": got (" +
               std::to_string(CellCharacter(got, column, line)) + ", " + std::to_string(CellAttribute(got, column, line)) +
               ") expected (" + std::to_string(CellCharacter(expected, column, line)) + ", " +
               std::to_string(CellAttribute(expected, column, line)) + ")";
      }
    }
  }
  return "";
}
