// Start states for the key and line scenarios: the real start-up on the
// headless console, then a canvas and a cursor of the test's choosing.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

// Reaches the spare line too, which PutCanvasCell cannot.
inline void WriteCanvasText(int line, const std::string& text, uint8_t attribute, int from = 1) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t* cell = CanvasCell(from + static_cast<int>(i), line);
    cell[0] = static_cast<uint8_t>(text[i]);
    cell[1] = attribute;
  }
}

inline std::string CanvasText(int line, int from = 1, int count = kColumns) {
  std::string text;
  for (int x = from; x < from + count; ++x) text.push_back(static_cast<char>(CanvasCell(x, line)[0]));
  return text;
}

inline uint8_t CanvasAttr(int x, int line) { return CanvasCell(x, line)[1]; }

// Every line tells which one it is, so a moved line can be recognised.
inline std::string LineLabel(int line) { return "line " + std::to_string(line); }

// The first nine cells of a labelled line: the label, then empty cells.
inline std::string LabelCells(int line) {
  std::string cells = LineLabel(line);
  cells.resize(9, '\0');
  return cells;
}

inline void LabelEveryLine() {
  for (int line = 1; line <= kSpareLine; ++line) WriteCanvasText(line, LineLabel(line), 7);
}

inline std::vector<uint8_t> CanvasSnapshot() {
  return std::vector<uint8_t>(canvas.bytes, canvas.bytes + sizeof canvas.bytes);
}

inline std::vector<uint8_t> ScreenSnapshot() {
  return std::vector<uint8_t>(ScreenBytesAt(1, 1), ScreenBytesAt(1, 1) + kScreenBytes);
}

// Field by field: the record has padding that a byte comparison would read.
inline void ExpectSameState(const EditorState& actual, const EditorState& expected) {
  EXPECT_EQ(actual.cursorCol, expected.cursorCol);
  EXPECT_EQ(actual.cursorRow, expected.cursorRow);
  EXPECT_EQ(actual.topLine, expected.topLine);
  EXPECT_EQ(actual.renderedTopLine, expected.renderedTopLine);
  EXPECT_EQ(actual.color, expected.color);
  EXPECT_EQ(actual.currentPage, expected.currentPage);
  EXPECT_EQ(actual.insertMode, expected.insertMode);
  EXPECT_EQ(actual.charSet, expected.charSet);
  EXPECT_EQ(actual.screenRows, expected.screenRows);
  EXPECT_EQ(actual.lastKey, expected.lastKey);
  for (int page = 0; page < kMaxPages; ++page) EXPECT_EQ(actual.pageLines[page], expected.pageLines[page]);
}

class EditingScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    StartEditor();
    ClearCanvas();
    RenderViewport(1);
  }
  void TearDown() override {
    HeadlessOnKeyTaken(nullptr);
    EndEditor();
  }

  // The first turn's ClampViewport sees this state; the window is rendered
  // for it here so that the turn finds nothing to redraw.
  static void PlaceCursor(int col, int row, int top = 1) {
    editor.cursorCol = static_cast<int16_t>(col);
    editor.cursorRow = static_cast<int16_t>(row);
    editor.topLine = static_cast<int16_t>(top);
    editor.renderedTopLine = static_cast<int16_t>(top);
    RenderViewport(editor.topLine);
  }

  static void UseFiftyRows() {
    editor.screenRows = 50;
    SetMode80x50();
    RenderViewport(editor.topLine);
  }
};
