// The application shell: the one editor state, the fixed settings, start-up,
// the edit loop and shutdown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/pc.h"

// Fixed settings of the build; nothing changes them at run time.
constexpr int kCanvasLines = 200;      // lines of a drawing; the canvas has one spare line more
constexpr int kMaxPages = 10;          // page slots
constexpr uint16_t kPageStep = 15;     // screen rows moved by PgUp and PgDn
constexpr uint8_t kTabWidth = 8;       // columns moved or inserted by Tab and Shift+Tab
constexpr int32_t kCanvasBytes = 32000;  // bytes of canvas lines 1 to 200, what a page holds
constexpr int kPageBlockBytes = 32767;   // size of each page block
constexpr uint8_t kAnimatePanel = 1;     // the colour chooser slides in and out
constexpr int16_t kRetraceDivisor = 2;   // which slide steps wait for the display
constexpr const char kCharSetFileName[] = "ANSI.TAB";

struct EditorState {
  int16_t cursorCol;        // cursor column, 1 to 80 after ClampViewport
  int16_t cursorRow;        // cursor screen row, 2 to screenRows after ClampViewport
  int16_t topLine;          // canvas line shown on screen row 2, 1 to 177
  int16_t renderedTopLine;  // the topLine the window was last rendered for
  int16_t color;            // typing attribute, background * 16 + foreground, 0 to 255
  int16_t currentPage;      // page whose drawing is in the canvas, 1 to 10
  uint8_t insertMode;       // 1 insert, 0 overwrite
  int16_t charSet;          // character set shown on the status line, 0 to 14
  uint8_t screenRows;       // rows of the text screen, 25 or 50
  uint8_t lastKey;          // last key byte read, or an extended key's scan code
  uint8_t pageLines[kMaxPages];  // lines of each page's drawing, the scroll range's bottom
};

// The one editor state; every field is zero before start-up.
extern EditorState editor;

// Set by the quit keys (Ctrl-X, Alt+X); the edit loop ends after that turn.
extern int16_t quitRequested;

// The canvas line under the cursor.
inline int16_t CursorLine() {
  return static_cast<int16_t>(editor.cursorRow + editor.topLine - 2);
}

// Start-up steps 1 to 8: console ready, 80x25 set, pages obtained and filled,
// defaults and intro written, window and status line drawn.
void StartUp();

// The only main loop: one key per turn until quitRequested is set.
void EditLoop();

// Gives the page blocks back and leaves the console as the user should find it.
void ShutDown();

// The whole program: StartUp, EditLoop, ShutDown. Returns the exit code.
int RunProgram();

// What a program says on its command line.
struct CommandLineTexts {
  const char* programName;  // the name its messages begin with
  const char* usage;        // the answer to --help
  const char* version;      // the answer to --version
};

// AnswerCommandLine's result when the editor is to start.
constexpr int kStartEditor = -1;

// --help and --version answer (--help first) and give the exit code 0, or 1
// when the answer cannot be written; any other option is refused with one
// line on standard error and 2. The other arguments name the pages' files
// (names); they are checked and read here, and one that cannot be used is
// refused the same way. Otherwise kStartEditor.
int AnswerCommandLine(int argc, char** argv, const CommandLineTexts& texts, std::vector<std::string>& names);
