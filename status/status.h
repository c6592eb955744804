// Screen row 1, the status line, and the table of character sets it shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int kCharSetCount = 16;
constexpr int kCharSetEntries = 10;
constexpr int kCharSetTableBytes = kCharSetCount * kCharSetEntries;
constexpr int kMaxLineBytes = 255;  // the longest first line of ANSI.TAB that is read

// Set s (0 to 15), entry k (1 to 10) is bytes[10 * s + k - 1].
struct CharSetTable {
  uint8_t bytes[kCharSetTableBytes];
};
extern CharSetTable charSetTable;
extern const CharSetTable DefaultCharSets;

void DrawStatusLine();

// A line about what just happened (a file saved, or why not) shown on the
// status line's row in place of its fields until ClearStatusReport, which
// gives the row back as it was. Never written into the canvas.
void ShowStatusReport(const std::string& text);
void ClearStatusReport();
bool StatusReportShown();
std::string IntToText(int32_t value);
std::string RightAlign(const std::string& text, int n);

bool FileExists(const std::string& name);
void LoadCharSets(const std::string& name);

// The first line of an ANSI.TAB whose opening bytes are given: everything
// before the first carriage return or Ctrl-Z, at most kMaxLineBytes bytes.
// A line feed is an ordinary byte of the line.
std::string ReadFirstLine(std::string_view bytes);
