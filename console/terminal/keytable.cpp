// The terminal's keys as data: which bytes, letters and numbers of the
// terminal forms name which key of the PC keyboard. The code each key gives
// comes from the one PC keyboard table (console/keymap.h); the decoder only
// parses. Everything a reader would check against a chart of the keys
// lives here.
#include <algorithm>

#include "console/terminal/terminal.h"

namespace {

constexpr TerminalKey Key(PcKey key, uint8_t modifiers = 0) { return {key, modifiers}; }
constexpr TerminalKey Ctrl(PcKey key) { return {key, kModCtrl}; }
constexpr TerminalKey Shift(PcKey key) { return {key, kModShift}; }

struct FinalLetter {
  uint8_t final;
  PcKey key;
};

// CSI and SS3 share these letters; P-S are F1-F4 in both. j-o and M are the
// keypad's own keys in its application mode.
constexpr FinalLetter kFinalLetters[] = {
    {'A', PcKey::kUp},      {'B', PcKey::kDown},    {'C', PcKey::kRight},   {'D', PcKey::kLeft},
    {'H', PcKey::kHome},    {'F', PcKey::kEnd},     {'P', PcKey::kF1},      {'Q', PcKey::kF2},
    {'R', PcKey::kF3},      {'S', PcKey::kF4},
    {'E', PcKey::kPad5},    // keypad 5 with Num Lock off ("CSI 1;5E" is Ctrl+keypad 5)
    {'G', PcKey::kPad5},    // the Linux console's keypad 5
    {'M', PcKey::kPadEnter}, {'j', PcKey::kPadStar}, {'k', PcKey::kPadPlus},
    {'m', PcKey::kPadMinus}, {'o', PcKey::kPadSlash},
};

struct TildeNumber {
  int number;
  TerminalKey key;
};

constexpr TildeNumber kTildeNumbers[] = {
    {1, Key(PcKey::kHome)},   {2, Key(PcKey::kIns)},    {3, Key(PcKey::kDel)},
    {4, Key(PcKey::kEnd)},    {5, Key(PcKey::kPgUp)},   {6, Key(PcKey::kPgDn)},
    {7, Key(PcKey::kHome)},   {8, Key(PcKey::kEnd)},    // rxvt's Home and End
    {11, Key(PcKey::kF1)},    {12, Key(PcKey::kF2)},    {13, Key(PcKey::kF3)},
    {14, Key(PcKey::kF4)},    {15, Key(PcKey::kF5)},    {17, Key(PcKey::kF6)},
    {18, Key(PcKey::kF7)},    {19, Key(PcKey::kF8)},    {20, Key(PcKey::kF9)},
    {21, Key(PcKey::kF10)},
    // F11 and F12. The Linux console sends Shift+F1 and Shift+F2 as these
    // too; they are read as F11 and F12, the keys every terminal sends so.
    {23, Key(PcKey::kF11)},   {24, Key(PcKey::kF12)},
    // F13-F20: the Linux console (and rxvt) send Shift+F3-F10 as these.
    {25, Shift(PcKey::kF3)},  {26, Shift(PcKey::kF4)},  {28, Shift(PcKey::kF5)},
    {29, Shift(PcKey::kF6)},  {31, Shift(PcKey::kF7)},  {32, Shift(PcKey::kF8)},
    {33, Shift(PcKey::kF9)},  {34, Shift(PcKey::kF10)},
};

// rxvt ends a key's number with its modifiers: "CSI 11^" is Ctrl+F1,
// "CSI 23$" Shift+F11, "CSI 3@" Ctrl+Shift+Del.
struct NumberFinal {
  uint8_t final;
  uint8_t modifiers;
};

constexpr NumberFinal kNumberFinals[] = {
    {'~', 0}, {'^', kModCtrl}, {'$', kModShift}, {'@', kModCtrl | kModShift},
};

// st's editing keys outside its keypad mode, which are the sequences that
// would edit its own screen. Ctrl+Home sends Home's bytes, and Alt with
// these keys sends the key alone.
struct StForm {
  const char* bytes;
  TerminalKey key;
};

constexpr StForm kStForms[] = {
    {"\x1b[4h", Key(PcKey::kIns)},     {"\x1b[P", Key(PcKey::kDel)},
    {"\x1b[4l", Shift(PcKey::kIns)},   {"\x1b[2K", Shift(PcKey::kDel)},
    {"\x1b[L", Ctrl(PcKey::kIns)},     {"\x1b[M", Ctrl(PcKey::kDel)},  // never a mouse report: none is asked for
    {"\x1b[2J", Shift(PcKey::kHome)},  {"\x1b[K", Shift(PcKey::kEnd)},
    {"\x1b[J", Ctrl(PcKey::kEnd)},
};

// 00h-1Fh, the bytes the terminal sends for Ctrl with a key. Several keys
// share one: Ctrl+I is Tab, Ctrl+M is Enter, Ctrl+[ is Esc; the key named
// is the one whose Alt form (ESC and the byte) terminals send.
constexpr TerminalKey kControlBytes[32] = {
    /* 00 */ Ctrl(PcKey::kSpace),  // also Ctrl+2 and Ctrl+@
    Ctrl(PcKey::kA), Ctrl(PcKey::kB), Ctrl(PcKey::kC), Ctrl(PcKey::kD),
    Ctrl(PcKey::kE), Ctrl(PcKey::kF), Ctrl(PcKey::kG),
    /* 08 */ Ctrl(PcKey::kH),      // Backspace where the terminal says so
    /* 09 */ Key(PcKey::kTab),     // also Ctrl+I
    /* 0A */ Ctrl(PcKey::kJ),      // also Ctrl+Enter where a terminal sends LF
    Ctrl(PcKey::kK), Ctrl(PcKey::kL),
    /* 0D */ Key(PcKey::kEnter),   // also Ctrl+M
    Ctrl(PcKey::kN), Ctrl(PcKey::kO), Ctrl(PcKey::kP), Ctrl(PcKey::kQ),
    Ctrl(PcKey::kR), Ctrl(PcKey::kS), Ctrl(PcKey::kT), Ctrl(PcKey::kU),
    Ctrl(PcKey::kV), Ctrl(PcKey::kW), Ctrl(PcKey::kX), Ctrl(PcKey::kY),
    Ctrl(PcKey::kZ),
    /* 1B */ Key(PcKey::kEsc),     // also Ctrl+[
    /* 1C */ Ctrl(PcKey::kBackslash),
    /* 1D */ Ctrl(PcKey::kRightBracket),
    /* 1E */ Ctrl(PcKey::k6),      // Ctrl+^
    /* 1F */ Ctrl(PcKey::kMinus),  // Ctrl+_; kitty's Ctrl+keypad / and Ctrl+7 too
};
// A row left out would shift every row after it.
static_assert(kControlBytes[0x1A].key == PcKey::kZ && kControlBytes[0x1F].key == PcKey::kMinus);

struct ShiftedCharacter {
  char character;
  PcKey key;
};

// The US layout's shifted characters and the keys that carry them.
constexpr ShiftedCharacter kShiftedCharacters[] = {
    {'!', PcKey::k1},          {'@', PcKey::k2},        {'#', PcKey::k3},      {'$', PcKey::k4},
    {'%', PcKey::k5},          {'^', PcKey::k6},        {'&', PcKey::k7},      {'*', PcKey::k8},
    {'(', PcKey::k9},          {')', PcKey::k0},        {'_', PcKey::kMinus},  {'+', PcKey::kEquals},
    {'{', PcKey::kLeftBracket}, {'}', PcKey::kRightBracket}, {':', PcKey::kSemicolon},
    {'"', PcKey::kQuote},      {'~', PcKey::kBackquote}, {'|', PcKey::kBackslash},
    {'<', PcKey::kComma},      {'>', PcKey::kPeriod},   {'?', PcKey::kSlash},
};

struct KittyKeypadKey {
  PcKey key;
  bool typed;
};

// kitty's keypad codes from 57399 on, in its order. With Num Lock off it
// sends the grey keys' twins (KP_LEFT ...), with Num Lock on the digits.
constexpr int kFirstKittyKeypadCode = 57399;
constexpr KittyKeypadKey kKittyKeypad[] = {
    {PcKey::k0, true},  {PcKey::k1, true},  {PcKey::k2, true},  {PcKey::k3, true},
    {PcKey::k4, true},  {PcKey::k5, true},  {PcKey::k6, true},  {PcKey::k7, true},
    {PcKey::k8, true},  {PcKey::k9, true},
    /* 57409 KP_DECIMAL   */ {PcKey::kPeriod, true},
    /* 57410 KP_DIVIDE    */ {PcKey::kPadSlash, false},
    /* 57411 KP_MULTIPLY  */ {PcKey::kPadStar, false},
    /* 57412 KP_SUBTRACT  */ {PcKey::kPadMinus, false},
    /* 57413 KP_ADD       */ {PcKey::kPadPlus, false},
    /* 57414 KP_ENTER     */ {PcKey::kPadEnter, false},
    /* 57415 KP_EQUAL     */ {PcKey::kEquals, true},
    /* 57416 KP_SEPARATOR */ {PcKey::kComma, true},
    /* 57417 KP_LEFT      */ {PcKey::kLeft, false},
    /* 57418 KP_RIGHT     */ {PcKey::kRight, false},
    /* 57419 KP_UP        */ {PcKey::kUp, false},
    /* 57420 KP_DOWN      */ {PcKey::kDown, false},
    /* 57421 KP_PAGE_UP   */ {PcKey::kPgUp, false},
    /* 57422 KP_PAGE_DOWN */ {PcKey::kPgDn, false},
    /* 57423 KP_HOME      */ {PcKey::kHome, false},
    /* 57424 KP_END       */ {PcKey::kEnd, false},
    /* 57425 KP_INSERT    */ {PcKey::kIns, false},
    /* 57426 KP_DELETE    */ {PcKey::kDel, false},
    /* 57427 KP_BEGIN     */ {PcKey::kPad5, false},
};
static_assert(sizeof kKittyKeypad / sizeof kKittyKeypad[0] == 57427 - kFirstKittyKeypadCode + 1);

// ---- Terminfo ----

struct NamedKey {
  const char* capName;
  TerminalKey key;
};

// The capabilities with names of their own. kri and kind are xterm's
// Shift+Up and Shift+Down; kcbt is Shift+Tab (ESC HT on the Linux console).
constexpr NamedKey kNamedDescriptionKeys[] = {
    {"kcbt", Shift(PcKey::kTab)},   {"kri", Shift(PcKey::kUp)},   {"kind", Shift(PcKey::kDown)},
    {"kent", Key(PcKey::kPadEnter)}, {"kb2", Key(PcKey::kPad5)},  {"kp5", Key(PcKey::kPad5)},
    {"kpADD", Key(PcKey::kPadPlus)}, {"kpSUB", Key(PcKey::kPadMinus)},
    {"kpMUL", Key(PcKey::kPadStar)}, {"kpDIV", Key(PcKey::kPadSlash)},
};

// The grey keys: the standard name alone, the shifted one (kLFT), and the
// modified ones ncurses builds from it with a digit (kLFT5 is Ctrl+Left).
struct GreyKeyNames {
  const char* plain;
  const char* modified;
  PcKey key;
};

constexpr GreyKeyNames kGreyKeyNames[] = {
    {"kcuu1", "kUP", PcKey::kUp},     {"kcud1", "kDN", PcKey::kDown},
    {"kcub1", "kLFT", PcKey::kLeft},  {"kcuf1", "kRIT", PcKey::kRight},
    {"khome", "kHOM", PcKey::kHome},  {"kend", "kEND", PcKey::kEnd},
    {"kpp", "kPRV", PcKey::kPgUp},    {"knp", "kNXT", PcKey::kPgDn},
    {"kich1", "kIC", PcKey::kIns},    {"kdch1", "kDC", PcKey::kDel},
};

struct ModifierSuffix {
  const char* suffix;
  uint8_t modifiers;
};

// ncurses' digit is xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4.
constexpr ModifierSuffix kModifierSuffixes[] = {
    {"", kModShift},           {"3", kModAlt},  {"4", kModAlt | kModShift}, {"5", kModCtrl},
    {"6", kModCtrl | kModShift}, {"7", kModCtrl | kModAlt},
};

// ncurses numbers the function keys in groups of twelve: kf1-kf12 alone,
// kf13-kf24 with Shift, kf25-kf36 Ctrl, kf37-kf48 Ctrl+Shift, kf49-kf60
// Alt, kf61-kf63 Alt+Shift (F1-F3 only: terminfo stops at kf63).
constexpr uint8_t kFunctionKeyGroups[] = {
    0, kModShift, kModCtrl, kModCtrl | kModShift, kModAlt, kModAlt | kModShift,
};
constexpr int kLastNumberedFunctionKey = 63;

std::vector<DescriptionKey> BuildDescriptionKeys() {
  std::vector<DescriptionKey> keys;
  for (const NamedKey& named : kNamedDescriptionKeys) keys.push_back({named.capName, named.key});
  for (const GreyKeyNames& grey : kGreyKeyNames) {
    keys.push_back({grey.plain, Key(grey.key)});
    for (const ModifierSuffix& modifier : kModifierSuffixes) {
      keys.push_back({std::string(grey.modified) + modifier.suffix, Key(grey.key, modifier.modifiers)});
    }
  }
  for (int number = 1; number <= kLastNumberedFunctionKey; ++number) {
    int index = (number - 1) % 12;
    PcKey key = static_cast<PcKey>(static_cast<int>(PcKey::kF1) + index);
    keys.push_back({"kf" + std::to_string(number), Key(key, kFunctionKeyGroups[(number - 1) / 12])});
  }
  return keys;
}

}  // namespace

PcKey KeyOfFinalLetter(uint8_t final) {
  for (const FinalLetter& entry : kFinalLetters) {
    if (entry.final == final) return entry.key;
  }
  return PcKey::kNone;
}

TerminalKey KeyOfTildeNumber(int number) {
  for (const TildeNumber& entry : kTildeNumbers) {
    if (entry.number == number) return entry.key;
  }
  return kNoTerminalKey;
}

int ModifiersOfNumberFinal(uint8_t final) {
  for (const NumberFinal& entry : kNumberFinals) {
    if (entry.final == final) return entry.modifiers;
  }
  return -1;
}

// Every form ends in a final byte, so none is the beginning of another
// sequence and the first that the bytes begin with is the key.
TerminalKey KeyOfStForm(std::span<const uint8_t> bytes, size_t& length) {
  for (const StForm& entry : kStForms) {
    std::string_view form = entry.bytes;
    if (bytes.size() >= form.size() && std::equal(form.begin(), form.end(), bytes.begin())) {
      length = form.size();
      return entry.key;
    }
  }
  length = 0;
  return kNoTerminalKey;
}

TerminalKey KeyOfControlByte(uint8_t byte) {
  if (byte < 0x20) return kControlBytes[byte];
  if (byte == 0x7F) return Ctrl(PcKey::kBackspace);  // where DEL is not the Backspace byte
  return kNoTerminalKey;
}

TerminalKey KeyOfCharacter(char32_t character) {
  if (character < 0x20 || character > 0x7E) return kNoTerminalKey;
  if (character >= 'A' && character <= 'Z') return Shift(PcKeyOfCharacter(character));
  PcKey key = PcKeyOfCharacter(character);
  if (key != PcKey::kNone) return Key(key);
  for (const ShiftedCharacter& entry : kShiftedCharacters) {
    if (static_cast<char32_t>(entry.character) == character) return Shift(entry.key);
  }
  return kNoTerminalKey;
}

// kitty and Alacritty send Alt+keypad * and + as ESC * and ESC +, which is
// what they send for Alt+Shift+8 and Alt+Shift+= too; the keypad's codes
// are taken, since the PC gives Alt+8 and Alt+= for the other two anyway
// through ESC 8 and ESC =.
TerminalKey KeyOfAltCharacter(uint8_t character) {
  if (character == '*') return Key(PcKey::kPadStar);
  if (character == '+') return Key(PcKey::kPadPlus);
  return KeyOfCharacter(character);
}

PcKey KeyOfKittyKeypadCode(int code, bool& typed) {
  int index = code - kFirstKittyKeypadCode;
  typed = false;
  if (index < 0 || index >= static_cast<int>(sizeof kKittyKeypad / sizeof kKittyKeypad[0])) return PcKey::kNone;
  typed = kKittyKeypad[index].typed;
  return kKittyKeypad[index].key;
}

const std::vector<DescriptionKey>& DescriptionKeys() {
  static const std::vector<DescriptionKey> keys = BuildDescriptionKeys();
  return keys;
}
