// The page store: blocks obtained in page order, blank pages, and the switch
// that keeps each page's drawing, cursor, window and colour.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editing/editing.h"
#include "harness.h"

namespace {

// Calls the page store directly, without starting the editor. The editor state, the canvas and the
// blocks are globals that outlive a test, so SetUp clears all three before each one.
class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleasePages();
    editor = EditorState{};
    std::memset(&canvas, 0, sizeof canvas);
  }
  void TearDown() override {
    ReleasePages();
    // The limit also outlives the test; left low, it would cut the pages of whatever test runs
    // next.
    SetPageBlockLimitForTesting(kMaxPages);
  }

  // Sets the five fields that travel with a page; the rest of EditorState belongs to the editor as
  // a whole.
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
  // Gives each byte a value that depends on its offset, so shifted or partly copied drawings show
  // up. Seed 3 gives 3, 10, 17 and so on, wrapping at 256; seeds 3 and 99 differ at every offset.
  static void FillDrawing(uint8_t seed) {
    for (int i = 0; i < kCanvasBytes; ++i) canvas.bytes[i] = static_cast<uint8_t>(seed + i * 7);
  }
};

// The number of page blocks the heap has room for, as a test's name.
std::string BlocksName(const ::testing::TestParamInfo<int>& info) {
  // GoogleTest allows only letters, digits and underscores in these names, and each must be unique
  // within its suite.
  return "heap_of_" + std::to_string(info.param) + "_blocks";
}

class PageBlockLimitTest : public PagesTest, public ::testing::WithParamInterface<int> {};

TEST_P(PageBlockLimitTest, ObtainsBlocksInPageOrderUpToWhatTheHeapGives) {
  const int limit = GetParam();
  SetPageBlockLimitForTesting(limit);
  AllocatePages();
  // A limit above kMaxPages must still give kMaxPages.
  int expected = limit < kMaxPages ? limit : kMaxPages;
  EXPECT_EQ(pageStore.pageCount, expected);
  for (int page = 1; page <= kMaxPages; ++page) {
    // Pages count from 1 and blocks from 0. Comparing two truth values checks both sides at once:
    // with a limit of 3, pages 1 to 3 must have a block and page 4 onwards must not.
    EXPECT_EQ(pageStore.pageBlocks[page - 1] != nullptr, page <= expected) << "page " << page;
  }
  ReleasePages();
  EXPECT_EQ(pageStore.pageCount, 0);
  for (Page* block : pageStore.pageBlocks) EXPECT_EQ(block, nullptr);
}
INSTANTIATE_TEST_SUITE_P(Heaps, PageBlockLimitTest, ::testing::Values(0, 1, 3, 9, 10, 12), BlocksName);

// The pages end at the first block that cannot be had, even where the heap
// would give the ones after it: page numbers have no holes.
TEST_F(PagesTest, ARefusedBlockEndsThePagesThere) {
  for (int refused : {1, 4, 10}) {
    // The second argument picks the one page whose block is refused while the limit itself allows
    // them all. Refusing page 4 must leave pageCount at 3 and the blocks from page 4 on null.
    SetPageBlockLimitForTesting(kMaxPages, refused);
    AllocatePages();
    EXPECT_EQ(pageStore.pageCount, refused - 1) << "refused page " << refused;
    for (int page = 1; page <= kMaxPages; ++page) {
      EXPECT_EQ(pageStore.pageBlocks[page - 1] != nullptr, page < refused) << "refused " << refused << ", page " << page;
    }
    ReleasePages();
  }
  SetPageBlockLimitForTesting(kMaxPages);
}

TEST_F(PagesTest, EveryObtainedPageStartsBlankWithTheCursorOnTheStatusRow) {
  AllocatePages();
  ASSERT_EQ(pageStore.pageCount, kMaxPages);
  // Overwrites the fresh blocks with a value that is neither blank nor a start state, so the
  // checks below pass only if InitPages wrote every byte they look at.
  for (Page* block : pageStore.pageBlocks) std::memset(block->bytes, 0xAB, kPageBlockBytes);
  InitPages();
  for (int page = 1; page <= kMaxPages; ++page) {
    const uint8_t* bytes = pageStore.pageBlocks[page - 1]->bytes;
    int wrongCells = 0;
    for (int offset = 0; offset < kCanvasBytes; offset += 2) {
      if (bytes[offset] != 32 || bytes[offset + 1] != 7) wrongCells++;
    }
    EXPECT_EQ(wrongCells, 0) << "page " << page;
    // One byte for each of the five page fields, with the colour last.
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
  // SwitchPage leaves currentPage alone, so the test sets it as the page key would. Without this,
  // SwitchPage(1) below would count as a switch to the current page and change nothing.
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
  // Each field is kept in one byte. Read back as signed bytes, 177, 152 and 240 would become -79,
  // -104 and -16.
  ExpectPageState(80, 50, 177, 152, 240);

  // The second visit shows that leaving page 2 saved it too, instead of finding the blank page of
  // the first visit.
  SwitchPage(2);
  editor.currentPage = 2;
  EXPECT_EQ(std::memcmp(canvas.bytes, pageTwo.data(), kCanvasBytes), 0);
  ExpectPageState(5, 6, 7, 8, 31);
}

TEST_F(PagesTest, SwitchLeavesTheSpareLineAndTheEditorsOwnFieldsAlone) {
  AllocatePages();
  InitPages();
  editor.currentPage = 1;
  // Numbers the characters by column, so that a blanked or shifted spare line cannot compare
  // equal.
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
  // Page 4's block is still blank here. A switch that loaded it without saving the canvas first
  // would wipe the drawing and reset these fields.
  SetPageState(12, 13, 14, 14, 0x4E);
  SwitchPage(4);
  // Compares the whole array, spare line included, and not just the kCanvasBytes of the drawing.
  EXPECT_EQ(std::memcmp(canvas.bytes, before.data(), sizeof canvas.bytes), 0);
  ExpectPageState(12, 13, 14, 14, 0x4E);
}

// Scenarios through the edit loop and the page keys.


Key PageKey(int page) { return Extended(static_cast<uint8_t>(kScanAlt1 + page - 1)); }

// Copies characters and attributes of both end rows and all between. The start of row last + 1
// serves only as the end of the range.
std::vector<uint8_t> ScreenRows(int first, int last) {
  return std::vector<uint8_t>(ScreenBytesAt(1, first), ScreenBytesAt(1, last + 1));
}

std::string CanvasText(int line, int count) {
  std::string text;
  for (int x = 1; x <= count; ++x) text.push_back(static_cast<char>(CanvasCell(x, line)[0]));
  return text;
}

// A space in any attribute other than 7 counts as not empty, so leftover colour is caught as well
// as leftover text.
bool RowIsEmpty(int row) {
  for (int x = 1; x <= kColumns; ++x) {
    if (ScreenChar(x, row) != 32 || ScreenAttr(x, row) != 7) return false;
  }
  return true;
}

// Runs whole key scripts through the edit loop. Each test calls StartEditor itself, because a
// block limit has to be set before it.
class PageScenarioTest : public ::testing::Test {
 protected:
  void TearDown() override {
    HeadlessOnKeyTaken(nullptr);
    EndEditor();
    SetPageBlockLimitForTesting(kMaxPages);
  }
};

TEST_F(PageScenarioTest, AFirstVisitShowsAnEmptyWindowAndKeepsTheEditorsOwnSettings) {
  StartEditor();
  ASSERT_EQ(RunKeys({Extended(kScanIns), Extended(ScanOfAltF(3)), Extended(kScanAltM)}), kScriptEnded);
  // The page key's own redraw, before the next turn: the saved row 1 puts
  // the cursor on canvas line 0.
  editor.lastKey = kScanAlt1 + 1;
  // Called directly because RunKeys would go on to the next turn, which redraws the status row and
  // hides this state.
  HandleExtendedKey();
  EXPECT_EQ(editor.currentPage, 2);
  // Text starts on screen row 2, so the canvas line is topLine + cursorRow - 2, here 1 + 1 - 2 =
  // 0.
  EXPECT_EQ(ScreenText(11, 1, 3), "  0");
  for (int row = 2; row <= 50; ++row) EXPECT_TRUE(RowIsEmpty(row)) << "row " << row;

  ASSERT_EQ(RunKeys({}), kScriptEnded);  // one turn, waiting for the next key
  EXPECT_EQ(ScreenText(4, 1, 2), "#2");
  // The turn has moved the cursor off the status row to row 2, giving 1 + 2 - 2 = 1.
  EXPECT_EQ(ScreenText(11, 1, 3), "  1");
  EXPECT_EQ(HeadlessCursorX(), 1);
  EXPECT_EQ(HeadlessCursorY(), 2);
  EXPECT_EQ(editor.color, 7);
  EXPECT_EQ(editor.insertMode, 1);
  EXPECT_EQ(editor.charSet, 2);
  EXPECT_EQ(editor.screenRows, 50);
  EXPECT_EQ(ScreenText(18, 1, 3), "Ins");
}

TEST_F(PageScenarioTest, LeavingAPageAndComingBackRestoresItAsItWas) {
  StartEditor();
  std::vector<uint8_t> atStart = ScreenRows(1, 25);
  ASSERT_EQ(RunKeys({PageKey(1)}), kScriptEnded);  // the current page: nothing visible changes
  EXPECT_EQ(ScreenRows(1, 25), atStart);

  // Page 1, the intro, scrolled to top line 8, cursor moved, colour changed.
  ASSERT_EQ(RunKeys({Extended(kScanPgDn), Extended(kScanPgDn), Extended(kScanRight),
                     Extended(kScanRight), Extended(kScanCtrlPgUp)}),
            kScriptEnded);
  ASSERT_EQ(editor.topLine, 8);
  std::vector<uint8_t> pageOneScreen = ScreenRows(2, 25);
  std::vector<uint8_t> pageOneCanvas(canvas.bytes, canvas.bytes + kCanvasBytes);
  const int col = editor.cursorCol, row = editor.cursorRow, color = editor.color;

  ASSERT_EQ(RunKeys({PageKey(2)}), kScriptEnded);
  ASSERT_EQ(RunText("page two"), kScriptEnded);
  ASSERT_EQ(RunKeys({Extended(kScanCtrlPgUp), Extended(kScanCtrlPgUp), Extended(kScanDown),
                     PageKey(1)}),
            kScriptEnded);
  EXPECT_EQ(editor.currentPage, 1);
  EXPECT_EQ(ScreenRows(2, 25), pageOneScreen);
  EXPECT_EQ(std::memcmp(canvas.bytes, pageOneCanvas.data(), kCanvasBytes), 0);
  EXPECT_EQ(editor.cursorCol, col);
  EXPECT_EQ(editor.cursorRow, row);
  EXPECT_EQ(editor.topLine, 8);
  EXPECT_EQ(editor.color, color);

  ASSERT_EQ(RunKeys({PageKey(2)}), kScriptEnded);
  EXPECT_EQ(ScreenText(1, 2, 8), "page two");
  EXPECT_EQ(ScreenAttr(1, 2), 7);  // typed in a fresh page's colour, not page 1's
  // Two Ctrl+PgUp presses after the typing took the colour from 7 to 39, which is 7 + 2 * 16.
  EXPECT_EQ(editor.color, 39);
  // Eight characters typed from column 1 leave the cursor in column 9; Down then took it from row
  // 2 to row 3.
  EXPECT_EQ(editor.cursorCol, 9);
  EXPECT_EQ(editor.cursorRow, 3);
}

TEST_F(PageScenarioTest, APageLeftAtTheBottomIn25RowsComesBackThereIn50) {
  StartEditor();
  for (int i = 0; i < 14; ++i) ASSERT_EQ(RunKeys({Extended(kScanPgDn)}), kScriptEnded);
  ASSERT_EQ(editor.topLine, 177);
  ASSERT_EQ(CursorLine(), 200);
  // Line 200 pushed into the spare line, and a new text on line 200.
  ASSERT_EQ(RunText("spare"), kScriptEnded);
  // Home is needed because typing "spare" left the cursor in column 6.
  ASSERT_EQ(RunKeys({Plain(kKeyCtrlL), Extended(kScanHome)}), kScriptEnded);
  ASSERT_EQ(RunText("last"), kScriptEnded);
  // Alt+M is pressed while page 2 is shown, so page 1's saved window is not adjusted to 50 rows.
  ASSERT_EQ(RunKeys({PageKey(2), Extended(kScanAltM), PageKey(1)}), kScriptEnded);

  EXPECT_EQ(editor.topLine, 177);
  EXPECT_EQ(ScreenText(1, 25, 4), "last");   // line 200
  EXPECT_EQ(ScreenText(1, 26, 5), "spare");  // the spare line
  for (int row = 27; row <= 50; ++row) EXPECT_TRUE(RowIsEmpty(row)) << "row " << row;

  // Only moving below the last row brings the window back to its limit.
  ASSERT_EQ(RunKeys({Extended(kScanPgDn), Extended(kScanPgDn)}), kScriptEnded);
  EXPECT_EQ(editor.topLine, 152);
  EXPECT_EQ(editor.cursorRow, 50);
  EXPECT_EQ(ScreenText(1, 50, 4), "last");
}

TEST_F(PageScenarioTest, TheSpareLineIsSharedByAllPages) {
  StartEditor();
  for (int i = 0; i < 14; ++i) ASSERT_EQ(RunKeys({Extended(kScanPgDn)}), kScriptEnded);
  ASSERT_EQ(RunText("from page one"), kScriptEnded);
  ASSERT_EQ(RunKeys({Plain(kKeyCtrlL), PageKey(3)}), kScriptEnded);
  for (int i = 0; i < 14; ++i) ASSERT_EQ(RunKeys({Extended(kScanPgDn)}), kScriptEnded);
  ASSERT_EQ(CursorLine(), 200);
  ASSERT_EQ(RunKeys({Plain(kKeyCtrlY)}), kScriptEnded);
  EXPECT_EQ(CanvasText(200, 13), "from page one");
  // The spare line is copied up, not moved, and keeps its text.
  EXPECT_EQ(CanvasText(kSpareLine, 13), "from page one");
}

class PageKeyLimitTest : public PageScenarioTest, public ::testing::WithParamInterface<int> {};

TEST_P(PageKeyLimitTest, OnlyThePagesTheHeapGaveCanBeSelected) {
  const int blocks = GetParam();
  SetPageBlockLimitForTesting(blocks);
  // The limit must be in place first, because StartEditor obtains the blocks.
  StartEditor();
  ASSERT_EQ(pageStore.pageCount, blocks);
  int expectedPage = 1;
  for (int page = 1; page <= kMaxPages; ++page) {
    ASSERT_EQ(RunKeys({PageKey(page)}), kScriptEnded);
    // A key for a page without a block is ignored. With 3 blocks, Alt+4 to Alt+0 stay on page 3;
    // with none, the editor still runs and stays on page 1.
    if (page <= blocks) expectedPage = page;
    EXPECT_EQ(editor.currentPage, expectedPage) << "Alt+" << page % 10;
    // The status row shows only the last digit, so page 10 appears as 0.
    EXPECT_EQ(ScreenChar(5, 1), '0' + expectedPage % 10) << "Alt+" << page % 10;
  }
  ASSERT_EQ(RunKeys({Extended(kScanAlt0), PageKey(1)}), kScriptEnded);
  EXPECT_EQ(editor.currentPage, 1);
}
// No value exceeds kMaxPages here, because the test expects pageCount to equal the value itself.
INSTANTIATE_TEST_SUITE_P(Heaps, PageKeyLimitTest, ::testing::Values(0, 1, 3, 10), BlocksName);

}  // namespace

namespace {

// The fingerprint the page's "leave page?" question compares: it follows a
// drawing wherever it lies, in the canvas or in its block.
TEST_F(PageScenarioTest, DrawingsFingerprintChangesWithADrawingAndNotWithASwitch) {
  StartEditor();
  ASSERT_EQ(RunKeys({}), kScriptEnded);
  uint64_t atStart = EditorDrawingsFingerprint();
  ASSERT_EQ(RunKeys({PageKey(2), PageKey(3), PageKey(1)}), kScriptEnded);
  // Visiting page 2 moved its saved cursor from row 1 to row 2, so an equal fingerprint also means
  // the saved fields are not part of it.
  EXPECT_EQ(EditorDrawingsFingerprint(), atStart) << "switching pages moves drawings but changes none";
  ASSERT_EQ(RunKeys({PageKey(2), Plain('x')}), kScriptEnded);
  uint64_t drawnOnTwo = EditorDrawingsFingerprint();
  EXPECT_NE(drawnOnTwo, atStart) << "a character typed on the current page";
  ASSERT_EQ(RunKeys({PageKey(1)}), kScriptEnded);
  EXPECT_EQ(EditorDrawingsFingerprint(), drawnOnTwo) << "page 2's drawing, now in its block";
  // Left steps back onto the x so that Del removes it.
  ASSERT_EQ(RunKeys({PageKey(2), Extended(kScanLeft), Extended(kScanDel), PageKey(1)}), kScriptEnded);
  EXPECT_EQ(EditorDrawingsFingerprint(), atStart) << "the character taken out again";
}

}  // namespace
