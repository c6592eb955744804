// The keys as data: what each terminal form stands for and the PC keyboard
// BIOS code it becomes. The decoder only parses; everything a reader would
// check against the key table lives here.
#include "console/terminal.h"

namespace {

constexpr Keystroke Extended(ScanCode scanCode) { return {0, scanCode}; }

struct FinalLetter {
  uint8_t final;
  KeyId key;
};

// CSI and SS3 share these letters; P-S are F1-F4 in both.
constexpr FinalLetter kFinalLetters[] = {
    {'A', KeyId::kUp},   {'B', KeyId::kDown}, {'C', KeyId::kRight}, {'D', KeyId::kLeft},
    {'H', KeyId::kHome}, {'F', KeyId::kEnd},  {'P', KeyId::kF1},    {'Q', KeyId::kF2},
    {'R', KeyId::kF3},   {'S', KeyId::kF4},
};

struct TildeNumber {
  int number;
  KeyId key;
  bool shifted;
};

constexpr TildeNumber kTildeNumbers[] = {
    {1, KeyId::kHome, false},  {2, KeyId::kIns, false},  {3, KeyId::kDel, false},
    {4, KeyId::kEnd, false},   {5, KeyId::kPgUp, false}, {6, KeyId::kPgDn, false},
    {7, KeyId::kHome, false},  {8, KeyId::kEnd, false},  // rxvt's Home and End
    {11, KeyId::kF1, false},   {12, KeyId::kF2, false},  {13, KeyId::kF3, false},
    {14, KeyId::kF4, false},   {15, KeyId::kF5, false},  {17, KeyId::kF6, false},
    {18, KeyId::kF7, false},   {19, KeyId::kF8, false},  {20, KeyId::kF9, false},
    {21, KeyId::kF10, false},  {23, KeyId::kF11, false}, {24, KeyId::kF12, false},
    // The Linux console sends Shift+F1-F8 as F13-F20.
    {25, KeyId::kF1, true},    {26, KeyId::kF2, true},   {28, KeyId::kF3, true},
    {29, KeyId::kF4, true},    {31, KeyId::kF5, true},   {32, KeyId::kF6, true},
    {33, KeyId::kF7, true},    {34, KeyId::kF8, true},
};

// Scan codes of the PC's letter keys, A to Z.
constexpr ScanCode kLetterScanCodes[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};

}  // namespace

// Only the combinations a PC keyboard BIOS reports and the editor can see.
const ScanCodes kExtendedKeys[static_cast<int>(KeyId::kCount)] = {
    /* none  */ {0, 0, 0, 0},
    /* Up    */ {72, 0, 0, 0},
    /* Down  */ {80, 0, 0, 0},
    /* Left  */ {75, 0, 115, 0},
    /* Right */ {77, 0, 116, 0},
    /* Home  */ {71, 0, 119, 0},
    /* End   */ {79, 0, 117, 0},
    /* PgUp  */ {73, 0, 132, 0},
    /* PgDn  */ {81, 0, 118, 0},
    /* Ins   */ {82, 0, 0, 0},
    /* Del   */ {83, 0, 0, 0},
    /* F1    */ {59, 84, 94, 104},
    /* F2    */ {60, 85, 95, 105},
    /* F3    */ {61, 86, 96, 106},
    /* F4    */ {62, 87, 97, 107},
    /* F5    */ {63, 88, 98, 108},
    /* F6    */ {64, 89, 99, 109},
    /* F7    */ {65, 90, 100, 110},
    /* F8    */ {66, 91, 101, 111},
    /* F9    */ {67, 92, 102, 112},
    /* F10   */ {68, 93, 103, 113},
    /* F11   */ {133, 0, 0, 0},
    /* F12   */ {134, 0, 0, 0},
};

// kf13-kf22 are Shift+F1-F10, kf25-kf34 Ctrl+F1-F10 and kf49-kf58
// Alt+F1-F10, as ncurses numbers the modified function keys.
const DescriptionKey kDescriptionKeys[] = {
    {"kcuu1", Extended(72)},  {"kcud1", Extended(80)},  {"kcub1", Extended(75)},
    {"kcuf1", Extended(77)},  {"khome", Extended(71)},  {"kend", Extended(79)},
    {"kpp", Extended(73)},    {"knp", Extended(81)},    {"kich1", Extended(82)},
    {"kdch1", Extended(83)},  {"kcbt", Extended(15)},
    {"kf1", Extended(59)},    {"kf2", Extended(60)},    {"kf3", Extended(61)},
    {"kf4", Extended(62)},    {"kf5", Extended(63)},    {"kf6", Extended(64)},
    {"kf7", Extended(65)},    {"kf8", Extended(66)},    {"kf9", Extended(67)},
    {"kf10", Extended(68)},   {"kf11", Extended(133)},  {"kf12", Extended(134)},
    {"kf13", Extended(84)},   {"kf14", Extended(85)},   {"kf15", Extended(86)},
    {"kf16", Extended(87)},   {"kf17", Extended(88)},   {"kf18", Extended(89)},
    {"kf19", Extended(90)},   {"kf20", Extended(91)},   {"kf21", Extended(92)},
    {"kf22", Extended(93)},
    {"kf25", Extended(94)},   {"kf26", Extended(95)},   {"kf27", Extended(96)},
    {"kf28", Extended(97)},   {"kf29", Extended(98)},   {"kf30", Extended(99)},
    {"kf31", Extended(100)},  {"kf32", Extended(101)},  {"kf33", Extended(102)},
    {"kf34", Extended(103)},
    {"kf49", Extended(104)},  {"kf50", Extended(105)},  {"kf51", Extended(106)},
    {"kf52", Extended(107)},  {"kf53", Extended(108)},  {"kf54", Extended(109)},
    {"kf55", Extended(110)},  {"kf56", Extended(111)},  {"kf57", Extended(112)},
    {"kf58", Extended(113)},
    {"kLFT5", Extended(115)}, {"kRIT5", Extended(116)}, {"kEND5", Extended(117)},
    {"kNXT5", Extended(118)}, {"kHOM5", Extended(119)}, {"kPRV5", Extended(132)},
};
const size_t kDescriptionKeyCount = sizeof kDescriptionKeys / sizeof kDescriptionKeys[0];

KeyId KeyOfFinalLetter(uint8_t final) {
  for (const FinalLetter& entry : kFinalLetters) {
    if (entry.final == final) return entry.key;
  }
  return KeyId::kNone;
}

KeyId KeyOfTildeNumber(int number, bool& shifted) {
  for (const TildeNumber& entry : kTildeNumbers) {
    if (entry.number == number) {
      shifted = entry.shifted;
      return entry.key;
    }
  }
  shifted = false;
  return KeyId::kNone;
}

ScanCode AltScanCode(uint8_t character) {
  if (character >= 'a' && character <= 'z') return kLetterScanCodes[character - 'a'];
  if (character >= 'A' && character <= 'Z') return kLetterScanCodes[character - 'A'];
  if (character >= '1' && character <= '9') return static_cast<ScanCode>(120 + character - '1');
  if (character == '0') return 129;
  return 0;
}
