// The text console: the emulated PC colour text screen, its cell operations,
// retrace pacing, the hardware cursor, the keyboard and teletype output.
// The backend that shows it (a terminal, or the headless twin used by tests)
// is chosen at link time.
#pragma once

#include <cstdint>
#include <string_view>

using Attribute = uint8_t;
using ScanCode = uint8_t;

constexpr int kScreenBytes = 8000;     // 80 x 50 cells, character byte then attribute byte
constexpr int kRowBytes = 160;

// Video memory: row r, column c (from 1) at ((r - 1) * 80 + (c - 1)) * 2.
// The 25-row mode shows the first 4000 bytes, the 50-row mode all 8000.
extern uint8_t TextScreen[kScreenBytes];

// Byte offset of the cell at column x, row y (both from 1).
constexpr int ScreenOffset(int x, int y) { return ((y - 1) * 80 + (x - 1)) * 2; }

// Program operations.
void PutScreenCell(int16_t x, int16_t y, Attribute attribute, uint8_t character);
void WriteScreenText(int16_t x, int16_t y, Attribute attribute, std::string_view text);
void CopyCellsTransparent(const uint8_t* source, uint8_t* destination, int16_t count);
void WaitVerticalRetrace();
void SetMode80x25();
void SetMode80x50();

// Console layer operations.
void ClearScreen();
void SetCursorPos(uint8_t x, uint8_t y);
bool KeyAvailable();
uint8_t ReadKeyCode();

// Platform start-up: the console and keyboard made ready.
void StartConsole();
// The start-up mode set that bypasses the console layer: 80x25 colour text,
// blank, while the console's window and text attribute stay as found.
void SetStartupTextMode();
// Normal end: the user's terminal left as it was, the last screen visible.
void StopConsole();

// The program's standard text output, written teletype-fashion at the cursor.
void WriteStandardText(std::string_view text);

// The platform's fatal run-time error: console restored, one line on
// standard error naming the error and its number, that number as exit status.
[[noreturn]] void FailWithRunTimeError(int number, const char* what);
