// ChooseColor: the panel slides in on the side away from the cursor, the
// foreground and then the background are picked on it, and it slides out
// leaving the six rows under it as they were.
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "app/app.h"
#include "colorpanel/colorpanel.h"
#include "console/console.h"
#include "status/status.h"

namespace {

constexpr int kOutOfMemoryError = 203;  // the platform's failed heap request

constexpr int kSlideSteps = 40;

// Rows of the panel, counted from 1 below the base row.
constexpr int kTitleRow = 1;
constexpr int kLabelRow = 3;
constexpr int kSampleRow = 4;

constexpr int kTitleColumn = 28;
constexpr std::string_view kBackgroundTitle = "choose background color";
constexpr std::string_view kSampleText = "tpy";
constexpr int kFirstBlockSample = kDarkGrey;  // samples 8 to 15 are blocks in their own colour
constexpr int8_t kLastColour = kPcColorCount - 1;

static_assert(kRetraceDivisor > 0, "the slide pacing divides by it");

enum class ColorPart { kForeground, kBackground };

// The chooser while it is open.
struct OpenPanel {
  int base;          // screen row just above the panel
  bool atBottom;     // placed under the cursor rather than above it
  uint8_t* saved;    // the six screen rows under the panel, as they were
  int8_t selection;  // colour being chosen; back in 0 to 15 every turn
  int marked;        // colour whose markers stand on the panel
};

OpenPanel panel;
bool failSavedAreaRequests = false;

// The panel never covers the cursor's row nor the status line.
void PlacePanel() {
  panel.atBottom = editor.cursorRow < editor.screenRows / 2;
  panel.base = panel.atBottom ? editor.screenRows - 9 : 3;
}

// The panel is laid byte by byte (the transparent copy), so it sees the
// screen as bytes.
uint8_t* PanelRowsOnScreen() { return ScreenBytesAt(1, panel.base + 1); }

uint8_t* ScreenCell(int k, int column) { return ScreenBytesAt(column, panel.base + k); }
const uint8_t* SavedCell(int k, int column) { return panel.saved + ScreenOffset(column, k); }
const uint8_t* ImageCell(int k, int column) { return ColorPanelImage.data() + ScreenOffset(column, k); }

// Transparent image cells show what the panel covers, taken from the saved
// rows, so a slide never leaves a trace of where it passed.
void ShowImageCell(int k, int imageColumn, int screenColumn) {
  const uint8_t* image = ImageCell(k, imageColumn);
  bool transparent = image[0] == kTransparentCharacter || image[1] == 0;
  const uint8_t* source = transparent ? SavedCell(k, screenColumn) : image;
  uint8_t* screen = ScreenCell(k, screenColumn);
  screen[0] = source[0];
  screen[1] = source[1];
}

void RestoreSavedCell(int k, int column) {
  const uint8_t* saved = SavedCell(k, column);
  uint8_t* screen = ScreenCell(k, column);
  screen[0] = saved[0];
  screen[1] = saved[1];
}

// w / kRetraceDivisor rounded, halves away from zero, equals w div the
// divisor exactly when the remainder is under half of it: with the divisor
// 2, after every even width. So a slide lasts about one frame a step.
void PaceStep(int width) {
  if (2 * (width % kRetraceDivisor) < kRetraceDivisor) WaitVerticalRetrace();
}

// At the top the last step is one column, so the panel ends at column 1.
int TopStepWidth(int step) { return step == kSlideSteps ? kColumns - 1 : 2 * step; }

// The panel's right end enters at the left edge and moves right.
void ShowBottomStep(int width) {
  for (int column = 1; column <= width; ++column) {
    for (int k = 1; k <= kPanelRows; ++k) ShowImageCell(k, column + kColumns - width, column);
  }
}

// The panel's left end enters at the right edge and moves left.
void ShowTopStep(int width) {
  for (int j = 0; j <= width; ++j) {
    for (int k = 1; k <= kPanelRows; ++k) ShowImageCell(k, width - j + 1, kColumns - j);
  }
}

void SlideInAtBottom() {
  for (int step = 1; step <= kSlideSteps; ++step) {
    ShowBottomStep(2 * step);
    PaceStep(2 * step);
  }
}

void SlideInAtTop() {
  for (int step = 0; step <= kSlideSteps; ++step) {
    ShowTopStep(TopStepWidth(step));
    PaceStep(TopStepWidth(step));
  }
}

// Column 80 is transparent in every row of the image, so it has only ever
// shown saved cells and needs no putting back.
void SlideOutAtBottom() {
  for (int step = kSlideSteps; step >= 0; --step) {
    int width = 2 * step;
    for (int k = 1; k <= kPanelRows; ++k) {
      for (int column = 1; column <= width; ++column) {
        ShowImageCell(k, column + kColumns - width, column);
      }
      if (width < 77) {
        RestoreSavedCell(k, width + 2);
        RestoreSavedCell(k, width + 3);
        RestoreSavedCell(k, width + 1);
      }
    }
    PaceStep(width);
  }
}

void SlideOutAtTop() {
  for (int step = kSlideSteps; step >= 0; --step) {
    int width = TopStepWidth(step);
    for (int k = 1; k <= kPanelRows; ++k) {
      for (int j = 0; j <= width; ++j) ShowImageCell(k, width - j + 1, kColumns - j);
      if (width < 77) {
        RestoreSavedCell(k, 79 - width);
        RestoreSavedCell(k, 78 - width);
      } else {
        RestoreSavedCell(k, 80 - width);
      }
      if (width == 0) RestoreSavedCell(k, kColumns);
    }
    PaceStep(width);
  }
}

// Without the slide the image is laid on in one byte copy, so its
// transparent cells keep the character but show black while it is open.
void ShowPanel(bool animate) {
  if (!animate) {
    CopyCellsTransparent(ColorPanelImage.data(), PanelRowsOnScreen(), kPanelBytes);
  } else if (panel.atBottom) {
    SlideInAtBottom();
  } else {
    SlideInAtTop();
  }
}

void HidePanel(bool animate) {
  if (!animate) {
    std::memcpy(PanelRowsOnScreen(), panel.saved, kPanelBytes);
  } else if (panel.atBottom) {
    SlideOutAtBottom();
  } else {
    SlideOutAtTop();
  }
}

int MarkerRow() { return panel.base + kLabelRow; }
int16_t OpeningMarkerColumn(int colour) { return static_cast<int16_t>(10 + 4 * colour); }
int16_t ClosingMarkerColumn(int colour) { return static_cast<int16_t>(12 + 4 * colour); }

void DrawMarkers(int colour) {
  WriteScreenText(OpeningMarkerColumn(colour), static_cast<int16_t>(MarkerRow()), kWhite, "[");
  WriteScreenText(ClosingMarkerColumn(colour), static_cast<int16_t>(MarkerRow()), kWhite, "]");
}

void ClearMarkers(int colour) {
  WriteScreenText(OpeningMarkerColumn(colour), static_cast<int16_t>(MarkerRow()), kWhite, " ");
  WriteScreenText(ClosingMarkerColumn(colour), static_cast<int16_t>(MarkerRow()), kWhite, " ");
}

void MoveMarkers() {
  ClearMarkers(panel.marked);
  DrawMarkers(panel.selection);
  panel.marked = panel.selection;
}

void ApplySelection(ColorPart part) {
  if (part == ColorPart::kForeground) {
    editor.color = MakeAttribute(panel.selection, BackgroundOf(static_cast<Attribute>(editor.color)));
  } else {
    editor.color = MakeAttribute(ForegroundOf(static_cast<Attribute>(editor.color)), panel.selection);
  }
  DrawStatusLine();
}

// The colour a key picks at once, or -1: "0" to "9", then "A" to "F" in
// either case.
int ColourOfChoiceKey(uint8_t key) {
  if (key >= '0' && key <= '9') return key - '0';
  if (key >= 'A' && key <= 'F') return key - 'A' + 10;
  if (key >= 'a' && key <= 'f') return key - 'a' + 10;
  return -1;
}

// Acts on the key byte in editor.lastKey; true when the phase ends. Esc is
// not a cancel: like Enter it keeps what the arrows did.
bool ActOnKey(ColorPart part) {
  uint8_t key = editor.lastKey;
  if (key == 0) {
    editor.lastKey = ReadKeyCode();
    if (editor.lastKey == kScanRight) panel.selection++;
    if (editor.lastKey == kScanLeft) panel.selection--;
    return false;
  }
  if (key == kKeyEnter || key == kKeyEsc) return true;
  int colour = ColourOfChoiceKey(key);
  if (colour < 0) return false;
  panel.selection = static_cast<int8_t>(colour);
  ApplySelection(part);
  return true;
}

void RunPhase(ColorPart part) {
  auto color = static_cast<Attribute>(editor.color);
  panel.selection = static_cast<int8_t>(part == ColorPart::kForeground ? ForegroundOf(color)
                                                                       : BackgroundOf(color));
  DrawMarkers(panel.selection);
  panel.marked = panel.selection;
  for (;;) {
    if (panel.selection > kLastColour) panel.selection = kLastColour;
    if (panel.selection < 0) panel.selection = 0;
    ApplySelection(part);
    if (panel.marked != panel.selection) MoveMarkers();
    while (!KeyAvailable()) {
    }
    editor.lastKey = ReadKeyCode();
    if (ActOnKey(part)) return;
  }
}

// The block samples now show the chosen foreground on each background, and
// every marker is cleared before the background's are drawn.
void PrepareBackgroundPhase() {
  WriteScreenText(kTitleColumn, static_cast<int16_t>(panel.base + kTitleRow), kWhite,
                  kBackgroundTitle);
  for (int colour = 0; colour < kPcColorCount; ++colour) {
    if (colour >= kFirstBlockSample) {
      Attribute attribute = MakeAttribute(ForegroundOf(static_cast<Attribute>(editor.color)), colour);
      WriteScreenText(OpeningMarkerColumn(colour), static_cast<int16_t>(panel.base + kSampleRow),
                      attribute, kSampleText);
    }
    ClearMarkers(colour);
  }
}

// The saved area is held only while the panel is open; owning it here also
// gives it back when the program is ended from inside the chooser.
std::unique_ptr<uint8_t[]> ObtainSavedArea() {
  if (failSavedAreaRequests) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kPanelBytes]);
}

}  // namespace

void FailSavedAreaRequestsForTesting(bool fail) { failSavedAreaRequests = fail; }

void ChooseColorAnimated(bool animate) {
  std::unique_ptr<uint8_t[]> saved = ObtainSavedArea();
  if (!saved) FailWithRunTimeError(kOutOfMemoryError, "out of memory");
  panel.saved = saved.get();
  PlacePanel();
  std::memcpy(panel.saved, PanelRowsOnScreen(), kPanelBytes);
  ShowPanel(animate);
  RunPhase(ColorPart::kForeground);
  PrepareBackgroundPhase();
  RunPhase(ColorPart::kBackground);
  HidePanel(animate);
  panel.saved = nullptr;
}

void ChooseColor() { ChooseColorAnimated(kAnimatePanel != 0); }
