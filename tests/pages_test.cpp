// The page store: blocks obtained in page order, blank pages, and the switch
// that keeps each page's drawing, cursor, window and colour.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harness.h"

namespace {

class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleasePages();
    editor = EditorState{};
    std::memset(&canvas, 0, sizeof canvas);
  }
  void TearDown() override {
    ReleasePages();
    SetPageBlockLimitForTesting(kMaxPages);
  }

  static void SetPageState(int col, int row, int top, int rendered, int color) {
    editor.cursorCol = static_cast<int16_t>(col);
    editor.cursorRow = static_cast<int16_t>(row);
    editor.topLine = static_cast<int16_t>(top);
    editor.renderedTopLine = static_cast<int16_t>(rendered);
    editor.color = static_cast<int16_t>(color);
  }
  static void ExpectPageState(int col, int row, int top, int rendered, int color) {
    EXPECT_EQ(editor.cursorCol, col);
    EXPECT_EQ(editor.cursorRow, row);
    EXPECT_EQ(editor.topLine, top);
    EXPECT_EQ(editor.renderedTopLine, rendered);
    EXPECT_EQ(editor.color, color);
  }
  static void FillDrawing(uint8_t seed) {
    for (int i = 0; i < kCanvasBytes; ++i) canvas.bytes[i] = static_cast<uint8_t>(seed + i * 7);
  }
};

TEST_F(PagesTest, ObtainsBlocksInPageOrderUpToWhatTheHeapGives) {
  for (int limit : {0, 1, 3, 9, 10, 12}) {
    SetPageBlockLimitForTesting(limit);
    AllocatePages();
    int expected = limit < kMaxPages ? limit : kMaxPages;
    EXPECT_EQ(pageStore.pageCount, expected) << "limit " << limit;
    for (int page = 1; page <= kMaxPages; ++page) {
      EXPECT_EQ(pageStore.pageBlocks[page - 1] != nullptr, page <= expected)
          << "limit " << limit << " page " << page;
    }
    ReleasePages();
    EXPECT_EQ(pageStore.pageCount, 0);
    for (Page* block : pageStore.pageBlocks) EXPECT_EQ(block, nullptr);
  }
}

TEST_F(PagesTest, EveryObtainedPageStartsBlankWithTheCursorOnTheStatusRow) {
  AllocatePages();
  ASSERT_EQ(pageStore.pageCount, kMaxPages);
  for (Page* block : pageStore.pageBlocks) std::memset(block->bytes, 0xAB, kPageBlockBytes);
  InitPages();
  for (int page = 1; page <= kMaxPages; ++page) {
    const uint8_t* bytes = pageStore.pageBlocks[page - 1]->bytes;
    int wrongCells = 0;
    for (int offset = 0; offset < kCanvasBytes; offset += 2) {
      if (bytes[offset] != 32 || bytes[offset + 1] != 7) wrongCells++;
    }
    EXPECT_EQ(wrongCells, 0) << "page " << page;
    const uint8_t expectedState[] = {1, 1, 1, 1, 7};
    EXPECT_EQ(std::memcmp(bytes + kSavedStateOffset, expectedState, 5), 0) << "page " << page;
  }
}

TEST_F(PagesTest, SwitchingAwayAndBackRestoresDrawingAndTheFiveFields) {
  AllocatePages();
  InitPages();
  editor.currentPage = 1;
  FillDrawing(3);
  std::vector<uint8_t> pageOne(canvas.bytes, canvas.bytes + kCanvasBytes);
  SetPageState(80, 50, 177, 152, 240);  // the top of every range; 240 must not come back negative

  SwitchPage(2);
  editor.currentPage = 2;
  // A first visit: the blank page and its start state.
  for (int offset = 0; offset < kCanvasBytes; offset += 2) {
    ASSERT_EQ(canvas.bytes[offset], 32) << offset;
    ASSERT_EQ(canvas.bytes[offset + 1], 7) << offset;
  }
  ExpectPageState(1, 1, 1, 1, 7);
  FillDrawing(99);
  std::vector<uint8_t> pageTwo(canvas.bytes, canvas.bytes + kCanvasBytes);
  SetPageState(5, 6, 7, 8, 31);

  SwitchPage(1);
  editor.currentPage = 1;
  EXPECT_EQ(std::memcmp(canvas.bytes, pageOne.data(), kCanvasBytes), 0);
  ExpectPageState(80, 50, 177, 152, 240);

  SwitchPage(2);
  editor.currentPage = 2;
  EXPECT_EQ(std::memcmp(canvas.bytes, pageTwo.data(), kCanvasBytes), 0);
  ExpectPageState(5, 6, 7, 8, 31);
}

TEST_F(PagesTest, SwitchLeavesTheSpareLineAndTheEditorsOwnFieldsAlone) {
  AllocatePages();
  InitPages();
  editor.currentPage = 1;
  for (int x = 1; x <= kColumns; ++x) CanvasCell(x, kSpareLine)[0] = static_cast<uint8_t>(x);
  std::vector<uint8_t> spare(CanvasCell(1, kSpareLine), CanvasCell(1, kSpareLine) + kLineBytes);
  editor.insertMode = 1;
  editor.charSet = 9;
  editor.screenRows = 50;
  editor.lastKey = 121;

  SwitchPage(3);
  EXPECT_EQ(std::memcmp(CanvasCell(1, kSpareLine), spare.data(), kLineBytes), 0);
  EXPECT_EQ(editor.insertMode, 1);
  EXPECT_EQ(editor.charSet, 9);
  EXPECT_EQ(editor.screenRows, 50);
  EXPECT_EQ(editor.lastKey, 121);
  EXPECT_EQ(editor.currentPage, 1);  // the page key sets it, after the switch
}

TEST_F(PagesTest, SwitchingToTheCurrentPageChangesNothing) {
  AllocatePages();
  InitPages();
  editor.currentPage = 4;
  FillDrawing(17);
  std::vector<uint8_t> before(canvas.bytes, canvas.bytes + sizeof canvas.bytes);
  SetPageState(12, 13, 14, 14, 0x4E);
  SwitchPage(4);
  EXPECT_EQ(std::memcmp(canvas.bytes, before.data(), sizeof canvas.bytes), 0);
  ExpectPageState(12, 13, 14, 14, 0x4E);
}

}  // namespace
