// Screen row 1: page, cursor column and canvas line, typing mode, the colour
// sample and the ten characters of the selected set. The row is never
// cleared; every item overwrites its own cells only.
#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "console/console.h"
#include "status/status.h"

namespace {

constexpr int16_t kStatusRow = 1;
constexpr int16_t kFirstEntryLabelColumn = 30;
constexpr int16_t kEntryWidth = 4;
constexpr Attribute kReportAttribute = MakeAttribute(kYellow, kBlue);

// The report shown on row 1, and the row as it was before it came: the row
// is never cleared, so what lay between the fields comes back with it.
struct StatusReport {
  std::string text;  // code page 437, at most 80 bytes; "" when none
  uint8_t rowUnder[kColumns * 2];
};
StatusReport report;

void DrawStatusReport() {
  std::string line = report.text;
  line.resize(kColumns, ' ');
  WriteScreenText(1, kStatusRow, kReportAttribute, line);
}

void WriteStatusText(int16_t column, Attribute attribute, const std::string& text) {
  WriteScreenText(column, kStatusRow, attribute, text);
}

// "Color" is itself a sample of the colour; black on black would show
// nothing, so colour 0 is named instead.
void DrawColorSample() {
  if (editor.color != 0) {
    WriteStatusText(22, static_cast<Attribute>(editor.color), "Color");
  } else {
    WriteStatusText(22, kLightGrey, "Black");
  }
}

// Entry k's label starts at column 4k + 26 and its character follows the
// label, so the three-wide "10:" pushes the tenth character to column 69.
void DrawCharSetEntries() {
  const uint8_t* set = charSetTable.bytes + kCharSetEntries * editor.charSet;
  for (int k = 1; k <= kCharSetEntries; ++k) {
    std::string label = IntToText(k) + ":";
    int16_t labelColumn = static_cast<int16_t>(kFirstEntryLabelColumn + kEntryWidth * (k - 1));
    WriteStatusText(labelColumn, kDarkGrey, label);
    std::string character(1, static_cast<char>(set[k - 1]));
    WriteStatusText(static_cast<int16_t>(labelColumn + label.size()), kWhite, character);
  }
}

// The number's last n characters, with spaces before it where it is shorter.
// Built by appending: g++ 12 mistakes a literal + std::string for an
// overlapping copy in optimised builds (-Wrestrict).
std::string NumberInColumns(int32_t value, int n) {
  std::string text(static_cast<size_t>(std::max(n, 0)), ' ');
  text += IntToText(value);
  return RightAlign(text, n);
}

}  // namespace

std::string IntToText(int32_t value) { return std::to_string(value); }

// Callers pad first; a shorter text is returned whole rather than read
// before its start.
std::string RightAlign(const std::string& text, int n) {
  if (n <= 0) return "";
  if (text.size() <= static_cast<size_t>(n)) return text;
  return text.substr(text.size() - static_cast<size_t>(n));
}

void ShowStatusReport(const std::string& text) {
  if (report.text.empty()) std::memcpy(report.rowUnder, ScreenBytesAt(1, kStatusRow), sizeof report.rowUnder);
  report.text.assign(text, 0, kColumns);
  if (report.text.empty()) report.text.push_back(' ');
  DrawStatusReport();
}

void ClearStatusReport() {
  if (report.text.empty()) return;
  report.text.clear();
  std::memcpy(ScreenBytesAt(1, kStatusRow), report.rowUnder, sizeof report.rowUnder);
}

bool StatusReportShown() { return !report.text.empty(); }

void DrawStatusLine() {
  if (!report.text.empty()) {
    DrawStatusReport();
    return;
  }
  WriteStatusText(2, kDarkGrey, "(");
  WriteStatusText(4, kLightGrey, "#");
  // One column only: page 10 shows its last digit.
  WriteStatusText(5, kWhite, NumberInColumns(editor.currentPage, 1));
  WriteStatusText(6, kLightGrey, ",");
  WriteStatusText(8, kWhite, NumberInColumns(editor.cursorCol, 2));
  WriteStatusText(10, kLightGrey, ",");
  WriteStatusText(11, kWhite, NumberInColumns(CursorLine(), 3));
  WriteStatusText(15, kDarkGrey, ")");
  WriteStatusText(18, kMagenta, editor.insertMode != 0 ? "Ins" : "   ");
  DrawColorSample();
  WriteStatusText(72, kLightGrey, "set");
  WriteStatusText(75, kWhite, NumberInColumns(editor.charSet + 1, 2));
  DrawCharSetEntries();
}
