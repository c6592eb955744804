// The README's HELLO box, drawn with the editor's keys alone from the
// picture the README shows: the box and the word through F1 to F10 of the
// sets that hold them, the colours through the colour chooser, blank cells
// of the box with Space, the cells before a row's first glyph passed with
// Right. What the keys leave on the screen must be the picture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/glyphs.h"
#include "editing_scenario.h"
#include "status/status.h"

namespace {

constexpr uint8_t kBoxColour = 0x1B;     // light cyan on blue
constexpr uint8_t kShadowColour = 0x08;  // dark grey on black
constexpr uint8_t kShade = 0xB0;         // ░

std::vector<char32_t> DecodeUtf8(const std::string& text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<uint8_t>(text[i]);
    int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) codePoint = codePoint << 6 | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    out.push_back(codePoint);
    i += static_cast<size_t>(length);
  }
  return out;
}

// The indented block under "### The HELLO box", as code page 437 bytes.
std::vector<std::vector<uint8_t>> ReadmePicture() {
  std::ifstream readme(VELLUMARK_README);
  std::string line;
  std::vector<std::vector<uint8_t>> rows;
  bool inSection = false;
  while (std::getline(readme, line)) {
    if (line == "### The HELLO box") inSection = true;
    else if (inSection && line.starts_with("    ")) {
      std::vector<uint8_t> row;
      for (char32_t c : DecodeUtf8(line.substr(4))) row.push_back(static_cast<uint8_t>(CodePageByte(c)));
      rows.push_back(row);
    } else if (inSection && !rows.empty()) {
      break;
    }
  }
  return rows;
}

class HelloBoxTest : public EditingScenario {};

struct Drawer {
  std::vector<Key> keys;
  int set = 0;
  uint8_t colour = 7;

  void UseColour(uint8_t wanted) {
    if (wanted == colour) return;
    const char* hex = "0123456789ABCDEF";
    keys.insert(keys.end(), {Extended(kScanAltA), Plain(static_cast<uint8_t>(hex[wanted % 16])),
                             Plain(static_cast<uint8_t>(hex[wanted / 16]))});
    colour = wanted;
  }

  // The F-key of the glyph in the current set, or in the first set (1 to
  // 15) that holds it, selected first.
  bool Type(uint8_t glyph) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int s = 0; s < 15; ++s) {
        if (pass == 0 && s != set) continue;
        for (int entry = 1; entry <= kCharSetEntries; ++entry) {
          if (charSetTable.bytes[s * kCharSetEntries + entry - 1] != glyph) continue;
          if (s != set) keys.push_back(Extended(s < 10 ? ScanOfAltF(s + 1) : ScanOfCtrlF(s - 9)));
          set = s;
          keys.push_back(Extended(ScanOfF(entry)));
          return true;
        }
      }
    }
    return false;
  }
};

TEST_F(HelloBoxTest, TheReadmesBoxIsDrawnWithTheEditorsKeys) {
  std::vector<std::vector<uint8_t>> picture = ReadmePicture();
  ASSERT_EQ(picture.size(), 6u) << "the README's HELLO box is not six rows";
  Drawer drawer;
  drawer.keys.push_back(Extended(kScanAltC));
  for (const std::vector<uint8_t>& row : picture) {
    bool begun = false;
    for (uint8_t cell : row) {
      if (cell == ' ' && !begun) {
        drawer.keys.push_back(Extended(kScanRight));
        continue;
      }
      begun = true;
      drawer.UseColour(cell == kShade ? kShadowColour : kBoxColour);
      if (cell == ' ') {
        drawer.keys.push_back(Plain(' '));
      } else {
        ASSERT_TRUE(drawer.Type(cell)) << "no set holds " << int{cell};
      }
    }
    drawer.keys.push_back(Plain(kKeyEnter));
  }
  PlaceCursor(1, 2, 1);
  ASSERT_EQ(RunKeys(drawer.keys), kScriptEnded);

  for (size_t r = 0; r < picture.size(); ++r) {
    const int screenRow = static_cast<int>(r) + 2;
    for (size_t c = 0; c < picture[r].size(); ++c) {
      const int column = static_cast<int>(c) + 1;
      const uint8_t glyph = picture[r][c];
      SCOPED_TRACE("row " + std::to_string(screenRow) + " column " + std::to_string(column));
      if (glyph == ' ' && c == 0) {
        EXPECT_EQ(CanvasCell(column, screenRow - 1)[0], 0) << "a cell before the shadow was written";
        continue;
      }
      EXPECT_EQ(ScreenBytesAt(column, screenRow)[0], glyph);
      EXPECT_EQ(ScreenAttr(column, screenRow), glyph == kShade ? kShadowColour : kBoxColour);
    }
  }
  EXPECT_EQ(HeadlessTeletypeLog(), "") << "a key was echoed";
}

}  // namespace
