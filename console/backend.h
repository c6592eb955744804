// The seam between the console core and the backend that shows the screen
// and delivers keystrokes. Exactly one backend is linked into each program,
// chosen at link time, each in a folder of its own: terminal/ (vellumark,
// with vt/ where it runs on a Linux console of its own), window/
// (vellumark-window), web/ (the page) and headless/ (the tests' twin). A backend defines the Backend functions below; the core defines the
// rest, and only the core writes the shared console record. Private to
// console/.
#pragma once

#include <cstdint>
#include <string_view>

// A keystroke as the PC keyboard BIOS gives it: a character code, and the
// scan code that matters when the character code is 0 (an extended key).
struct Keystroke {
  uint8_t character;
  uint8_t scanCode;
};

// No key: the BIOS gives no code for this combination (the key is
// dropped), or no keystroke is waiting. An extended key with scan code 255,
// which no PC key has.
constexpr Keystroke kNoKeystroke = {0, 0xFF};
constexpr bool IsKeystroke(Keystroke key) { return !(key.character == 0 && key.scanCode == 0xFF); }

// The keystroke the BIOS puts in its buffer for Ctrl+Break, read as Ctrl+C.
// No backend gives it: Ctrl+Break comes as a KeyResult of its own kind.
constexpr Keystroke kBreakKeystroke = {0, 0};

// What one input event gives the program, in every backend: a keystroke to
// queue, Ctrl+Break, or nothing at all. The one result for a key.
enum class KeyResultKind : uint8_t { kNothing, kKeystroke, kBreak };

struct KeyResult {
  KeyResultKind kind;
  Keystroke key;  // for kKeystroke
};

constexpr KeyResult kNoKey = {KeyResultKind::kNothing, kNoKeystroke};
constexpr KeyResult kBreakKey = {KeyResultKind::kBreak, kNoKeystroke};

// A keystroke given; "no code" gives nothing.
constexpr KeyResult KeyGiven(Keystroke key) {
  return IsKeystroke(key) ? KeyResult{KeyResultKind::kKeystroke, key} : kNoKey;
}

// Console state shared by the console's own files. The core writes it; a
// backend reads it and reports a break through ReportBreak.
struct ConsoleState {
  int cursorX;           // hardware cursor column, 1 to 80
  int cursorY;           // hardware cursor row, 1 to windowRows
  int windowRows;        // rows of the console layer's window: 25 or 50
  int displayRows;       // rows the display shows: 25 or 50, set by every mode selection
  uint8_t heldScanCode;  // an extended key's scan code between its two reads, 0 = none
  bool breakPending;     // Ctrl+Break noted, acted on at the next key read
  bool ending;           // EndProgram has begun: the editor had its last word
  char fatalError[160];  // the fatal run-time error's line, for a backend that shows it too
};

extern ConsoleState console;

// The exit status after Ctrl+Break, and after the interrupt signal, which is
// Ctrl+Break from outside.
constexpr int kBreakStatus = 255;

// Ctrl+Break was pressed (or the interrupt signal came): the core acts on it
// at the next key read. Defined by the core, called by the backends.
void ReportBreak();

// Every way out but the quit keys': the console given back, the editor's
// last word (EditorBeforeExit), then BackendExit. Defined by the core,
// called by the backends too.
[[noreturn]] void EndProgram(int code);

void BackendStart();
// The user's terminal put back; the last screen stays visible.
void BackendRestore();
// True when a keystroke can be read at once. May sleep until one arrives (or
// a break is noted), showing the screen first: callers poll it until true.
bool BackendKeystrokeWaiting();
// Takes the next keystroke; called only after BackendKeystrokeWaiting said true.
Keystroke BackendTakeKeystroke();
// Drops every keystroke waiting (Ctrl+Break empties the keyboard buffer).
void BackendFlushKeystrokes();
// Shows the screen and returns once per displayed frame.
void BackendWaitFrame();
// A mode selection blanked the screen and may have changed displayRows.
void BackendModeSelected();
void BackendBell();
// Standard text output went to the screen (the test twin keeps a log of it).
void BackendTextWritten(std::string_view text);
// Ends the program with this exit code, after the console was restored.
[[noreturn]] void BackendExit(int code);
// The editor wrote a file for the user; only the page does anything with it.
void BackendFileSaved(const char* path);
