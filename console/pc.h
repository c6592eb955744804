// The PC's vocabulary, shared by the console, the editor and the tests:
// cells and attributes as video memory holds them, the sixteen text colours,
// and the key codes of the PC keyboard BIOS. Included by console/console.h.
#pragma once

#include <cstdint>

using Attribute = uint8_t;
using ScanCode = uint8_t;

constexpr int kColumns = 80;  // columns of the screen and of the canvas

// A cell as video memory holds it: the character byte, then its attribute.
struct Cell {
  uint8_t character;
  Attribute attribute;
};
static_assert(sizeof(Cell) == 2, "a cell is two bytes, character first");

constexpr bool operator==(Cell a, Cell b) {
  return a.character == b.character && a.attribute == b.attribute;
}

// A space in light grey on black: every cell an editing operation creates,
// other than a typed character.
constexpr Cell kBlankCell = {32, 7};

// The PC text palette's numbers: foreground in bits 0-3 of an attribute,
// background in bits 4-7.
enum PcColor : uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};
constexpr int kPcColorCount = 16;

// Attribute bit 7 blinks the character on a VGA (never a bright background).
constexpr Attribute kBlinkBit = 0x80;

constexpr Attribute MakeAttribute(int foreground, int background) {
  return static_cast<Attribute>(background * 16 + foreground);
}
constexpr int ForegroundOf(Attribute attribute) { return attribute & 0x0F; }
constexpr int BackgroundOf(Attribute attribute) { return attribute >> 4; }

// Plain key bytes with a meaning of their own: control codes as the PC
// keyboard BIOS gives them. Every other byte from 32 up is a character.
enum KeyByte : uint8_t {
  kKeyCtrlC = 3,          // also Ctrl+Break's keystroke as the BIOS gives it
  kKeyBackspace = 8,      // also Ctrl+H
  kKeyTab = 9,            // also Ctrl+I
  kKeyCtrlEnter = 10,     // also Ctrl+J
  kKeyCtrlL = 12,
  kKeyEnter = 13,         // also Ctrl+M
  kKeyCtrlQ = 17,
  kKeyCtrlS = 19,
  kKeyCtrlX = 24,
  kKeyCtrlY = 25,
  kKeyCtrlZ = 26,
  kKeyEsc = 27,           // also Ctrl+[
  kKeyCtrlBackslash = 28,
  kKeyCtrlRightBracket = 29,
  kKeyCtrl6 = 30,
  kKeyCtrlMinus = 31,
  kKeySpace = 32,
  kKeyCtrlBackspace = 127,  // as a plain key it is a character too: it types ⌂
};

// Ctrl+A is 1, Ctrl+Z is 26.
constexpr uint8_t CtrlByte(char letter) {
  return static_cast<uint8_t>((letter | 0x20) - 'a' + 1);
}

// Scan codes of the PC keyboard BIOS (its enhanced functions): the second
// byte of an extended key, after the 0.
enum PcScanCode : ScanCode {
  kScanAltEsc = 1,
  kScanCtrl2 = 3,  // Ctrl+2 and Ctrl+Space
  kScanAltBackspace = 14,
  kScanShiftTab = 15,
  kScanAltQ = 16, kScanAltW = 17, kScanAltE = 18, kScanAltR = 19, kScanAltT = 20,
  kScanAltY = 21, kScanAltU = 22, kScanAltI = 23, kScanAltO = 24, kScanAltP = 25,
  kScanAltLeftBracket = 26,
  kScanAltRightBracket = 27,
  kScanAltEnter = 28,
  kScanAltA = 30, kScanAltS = 31, kScanAltD = 32, kScanAltF = 33, kScanAltG = 34,
  kScanAltH = 35, kScanAltJ = 36, kScanAltK = 37, kScanAltL = 38,
  kScanAltSemicolon = 39,
  kScanAltQuote = 40,
  kScanAltBackquote = 41,
  kScanAltBackslash = 43,
  kScanAltZ = 44, kScanAltX = 45, kScanAltC = 46, kScanAltV = 47, kScanAltB = 48,
  kScanAltN = 49, kScanAltM = 50,
  kScanAltComma = 51,
  kScanAltPeriod = 52,
  kScanAltSlash = 53,
  kScanAltPadStar = 55,
  kScanF1 = 59, kScanF2 = 60, kScanF3 = 61, kScanF4 = 62, kScanF5 = 63,
  kScanF6 = 64, kScanF7 = 65, kScanF8 = 66, kScanF9 = 67, kScanF10 = 68,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanAltPadMinus = 74,
  kScanLeft = 75,
  kScanRight = 77,
  kScanAltPadPlus = 78,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
  kScanShiftF1 = 84,   // to Shift+F10, 93
  kScanShiftF10 = 93,
  kScanCtrlF1 = 94,    // to Ctrl+F10, 103
  kScanCtrlF5 = 98,
  kScanCtrlF6 = 99,
  kScanCtrlF10 = 103,
  kScanAltF1 = 104,    // to Alt+F10, 113
  kScanAltF10 = 113,
  kScanCtrlLeft = 115,
  kScanCtrlRight = 116,
  kScanCtrlEnd = 117,
  kScanCtrlPgDn = 118,
  kScanCtrlHome = 119,
  kScanAlt1 = 120,     // to Alt+9, 128
  kScanAlt9 = 128,
  kScanAlt0 = 129,     // after Alt+9, as the keys lie
  kScanAltMinus = 130,
  kScanAltEquals = 131,
  kScanCtrlPgUp = 132,
  kScanF11 = 133,
  kScanF12 = 134,
  kScanShiftF11 = 135,
  kScanShiftF12 = 136,
  kScanCtrlF11 = 137,
  kScanCtrlF12 = 138,
  kScanAltF11 = 139,
  kScanAltF12 = 140,
  kScanCtrlUp = 141,
  kScanCtrlPadMinus = 142,
  kScanCtrlPad5 = 143,
  kScanCtrlPadPlus = 144,
  kScanCtrlDown = 145,
  kScanCtrlIns = 146,
  kScanCtrlDel = 147,
  kScanCtrlTab = 148,
  kScanCtrlPadSlash = 149,
  kScanCtrlPadStar = 150,
  kScanAltHome = 151,
  kScanAltUp = 152,
  kScanAltPgUp = 153,
  kScanAltLeft = 155,
  kScanAltRight = 157,
  kScanAltEnd = 159,
  kScanAltDown = 160,
  kScanAltPgDn = 161,
  kScanAltIns = 162,
  kScanAltDel = 163,
  kScanAltPadSlash = 164,
  kScanAltTab = 165,
  kScanAltPadEnter = 166,
};

// Scan codes of runs whose keys follow each other.
constexpr ScanCode ScanOfShiftF(int n) { return static_cast<ScanCode>(kScanShiftF1 + n - 1); }
constexpr ScanCode ScanOfCtrlF(int n) { return static_cast<ScanCode>(kScanCtrlF1 + n - 1); }
constexpr ScanCode ScanOfAltF(int n) { return static_cast<ScanCode>(kScanAltF1 + n - 1); }
constexpr ScanCode ScanOfF(int n) { return static_cast<ScanCode>(kScanF1 + n - 1); }
