// The start-up defaults and the intro and help text of page 1.
#include "app/app.h"
#include "intro/intro.h"
#include "status/status.h"

namespace {

// A piece of an intro line: a literal text, or a colour code (an entry of
// MarkupColorCodes); the unused slots of a line hold neither.
struct MarkupPiece {
  constexpr MarkupPiece() : text(nullptr), colorCode(-1) {}
  constexpr MarkupPiece(const char* literal) : text(literal), colorCode(-1) {}
  constexpr MarkupPiece(int code) : text(nullptr), colorCode(code) {}
  const char* text;
  int colorCode;
};

constexpr int kMaxPieces = 13;

struct IntroLine {
  int16_t canvasLine;
  MarkupPiece pieces[kMaxPieces];
};

// Light magenta names the keys.

// The texts stand as the program has always shown them, spelling included.
constexpr IntroLine kIntroLines[] = {
    {2, {"This is an ", kWhite, "ALPHA", kLightGrey, " v", kWhite, "0", kDarkGrey, ".", kWhite, "2",
         kLightGrey, " of the Vellumark drawer"}},
    {4, {kLightGrey, "Aviable options are:"}},
    {6, {kDarkGrey, "*", kLightMagenta, " Ctrl-X", kLightGrey, " to exit"}},
    {7, {kDarkGrey, "*", kLightMagenta, " Ctrl-1", kLightGrey, " to", kLightMagenta, " Ctrl-0 ", kLightGrey,
         "to swap between pages"}},
    {8, {kDarkGrey, "*", kLightMagenta, " Ctrl-Y", kLightGrey, " to delete a line"}},
    {9, {kDarkGrey, "*", kLightMagenta, " Ctrl-L", kLightGrey, " to insert a line"}},
    {10, {kDarkGrey, "*", kLightMagenta, " Alt+F1", kLightGrey, " to", kLightMagenta, " Alt+F10", kLightGrey,
          " to change the char set from 1 to 10"}},
    {11, {kDarkGrey, "*", kLightMagenta, " Ctrl+F1", kLightGrey, " to", kLightMagenta, " Ctrl+F5", kLightGrey,
          " to change the char set from 11 to 15"}},
    {12, {kDarkGrey, "*", kLightMagenta, " F1", kLightGrey, " to", kLightMagenta, " F10", kLightGrey,
          " to write the special char of the set"}},
    {13, {kDarkGrey, "*", kLightMagenta, " Alt+A", kLightGrey, " to change color"}},
    {14, {kDarkGrey, "*", kLightMagenta, " Alt+M", kLightGrey, " to switch between ", kWhite, "80x25",
          kLightGrey, " and ", kWhite, "80x50"}},
    {15, {kDarkGrey, "*", kLightMagenta, " Alt+C", kLightGrey, " to clear the screen"}},
    {16, {kDarkGrey, "*", kLightMagenta, " Ctrl+pgup/pgdn", kLightGrey,
          " to change quickly the background color"}},
    {17, {kDarkGrey, "*", kLightMagenta, " Ctrl+home/end", kLightGrey,
          " to change quickly the foreground color"}},
    {18, {kDarkGrey, "*", kLightGrey,
          " del,ins,home,end,pgup,pgdown,tab,shift+tab,backspace are working"}},
};

std::string JoinPieces(const IntroLine& line) {
  std::string markup;
  for (const MarkupPiece& piece : line.pieces) {
    if (piece.text != nullptr) {
      markup += piece.text;
    } else if (piece.colorCode >= 0) {
      markup += MarkupColorCodes[piece.colorCode];
    }
  }
  return markup;
}

void WriteIntroPage() {
  for (const IntroLine& line : kIntroLines) {
    WriteCanvasCells(1, line.canvasLine, ParseMarkup(JoinPieces(line)));
  }
}

}  // namespace

// insertMode, screenRows and the page count are left alone: start-up and
// the page store own them.
void SetStartValues() {
  editor.cursorCol = 1;
  editor.cursorRow = 2;
  editor.renderedTopLine = 1;
  editor.topLine = 1;
  editor.color = MakeAttribute(kLightGrey, kBlack);
  editor.currentPage = 1;
  for (uint8_t& lines : editor.pageLines) lines = kCanvasLines;
  editor.charSet = 0;
}

void InitEditor() {
  SetStartValues();
  LoadCharSets(kCharSetFileName);
  WriteIntroPage();
}
