// Screen row 1, the status line, and the table of character sets it shows.
#pragma once

#include <cstdint>
#include <string>

constexpr int kCharSetCount = 16;
constexpr int kCharSetEntries = 10;

// Set s (0 to 15), entry k (1 to 10) is bytes[10 * s + k - 1].
struct CharSetTable {
  uint8_t bytes[kCharSetCount * kCharSetEntries];
};
extern CharSetTable charSetTable;
extern const CharSetTable DefaultCharSets;

void DrawStatusLine();
std::string IntToText(int32_t value);
std::string RightAlign(const std::string& text, int n);

bool FileExists(const std::string& name);
void LoadCharSets(const std::string& name);
