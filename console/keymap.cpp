// The PC keyboard BIOS's codes for every key and modifier, as its enhanced
// keyboard functions give them. Rows follow PcKey; a reader checks each one
// against the PC's scan code chart.
#include "console/keymap.h"

namespace {

constexpr Keystroke Byte(uint8_t character) { return {character, 0}; }
constexpr Keystroke Ext(ScanCode scanCode) { return {0, scanCode}; }
constexpr Keystroke kNo = kNoKeystroke;

// A letter: its byte, Shift's capital, Ctrl's control code, Alt's scan code.
constexpr PcKeyCodes Letter(char lower, ScanCode alt) {
  return {Byte(static_cast<uint8_t>(lower)), Byte(static_cast<uint8_t>(lower - 32)), Byte(CtrlByte(lower)), Ext(alt)};
}

// The grey keys: Shift gives the key's own code, as the BIOS does.
constexpr PcKeyCodes Grey(ScanCode plain, ScanCode ctrl, ScanCode alt) {
  return {Ext(plain), Ext(plain), Ext(ctrl), Ext(alt)};
}

}  // namespace

constexpr PcKeyCodes kPcKeyboard[static_cast<int>(PcKey::kCount)] = {
    /* none */ {kNo, kNo, kNo, kNo},
    /* Esc  */ {Byte(kKeyEsc), Byte(kKeyEsc), Byte(kKeyEsc), Ext(kScanAltEsc)},
    /* Backspace: Ctrl gives 127, the PC's Ctrl+Backspace */
    /* Bksp */ {Byte(kKeyBackspace), Byte(kKeyBackspace), Byte(kKeyCtrlBackspace), Ext(kScanAltBackspace)},
    /* Tab  */ {Byte(kKeyTab), Ext(kScanShiftTab), Ext(kScanCtrlTab), Ext(kScanAltTab)},
    /* Enter: Ctrl gives 10, the line feed */
    /* Entr */ {Byte(kKeyEnter), Byte(kKeyEnter), Byte(kKeyCtrlEnter), Ext(kScanAltEnter)},
    /* Ctrl+Space is the PC's Ctrl+2: an extended key, never a lone 0 */
    /* Spc  */ {Byte(kKeySpace), Byte(kKeySpace), Ext(kScanCtrl2), Byte(kKeySpace)},
    /* Up   */ Grey(kScanUp, kScanCtrlUp, kScanAltUp),
    /* Down */ Grey(kScanDown, kScanCtrlDown, kScanAltDown),
    /* Left */ Grey(kScanLeft, kScanCtrlLeft, kScanAltLeft),
    /* Rght */ Grey(kScanRight, kScanCtrlRight, kScanAltRight),
    /* Home */ Grey(kScanHome, kScanCtrlHome, kScanAltHome),
    /* End  */ Grey(kScanEnd, kScanCtrlEnd, kScanAltEnd),
    /* PgUp */ Grey(kScanPgUp, kScanCtrlPgUp, kScanAltPgUp),
    /* PgDn */ Grey(kScanPgDn, kScanCtrlPgDn, kScanAltPgDn),
    /* Ins  */ Grey(kScanIns, kScanCtrlIns, kScanAltIns),
    /* Del  */ Grey(kScanDel, kScanCtrlDel, kScanAltDel),
    /* F1   */ {Ext(ScanOfF(1)), Ext(ScanOfShiftF(1)), Ext(ScanOfCtrlF(1)), Ext(ScanOfAltF(1))},
    /* F2   */ {Ext(ScanOfF(2)), Ext(ScanOfShiftF(2)), Ext(ScanOfCtrlF(2)), Ext(ScanOfAltF(2))},
    /* F3   */ {Ext(ScanOfF(3)), Ext(ScanOfShiftF(3)), Ext(ScanOfCtrlF(3)), Ext(ScanOfAltF(3))},
    /* F4   */ {Ext(ScanOfF(4)), Ext(ScanOfShiftF(4)), Ext(ScanOfCtrlF(4)), Ext(ScanOfAltF(4))},
    /* F5   */ {Ext(ScanOfF(5)), Ext(ScanOfShiftF(5)), Ext(ScanOfCtrlF(5)), Ext(ScanOfAltF(5))},
    /* F6   */ {Ext(ScanOfF(6)), Ext(ScanOfShiftF(6)), Ext(ScanOfCtrlF(6)), Ext(ScanOfAltF(6))},
    /* F7   */ {Ext(ScanOfF(7)), Ext(ScanOfShiftF(7)), Ext(ScanOfCtrlF(7)), Ext(ScanOfAltF(7))},
    /* F8   */ {Ext(ScanOfF(8)), Ext(ScanOfShiftF(8)), Ext(ScanOfCtrlF(8)), Ext(ScanOfAltF(8))},
    /* F9   */ {Ext(ScanOfF(9)), Ext(ScanOfShiftF(9)), Ext(ScanOfCtrlF(9)), Ext(ScanOfAltF(9))},
    /* F10  */ {Ext(ScanOfF(10)), Ext(ScanOfShiftF(10)), Ext(ScanOfCtrlF(10)), Ext(ScanOfAltF(10))},
    /* F11  */ {Ext(kScanF11), Ext(kScanShiftF11), Ext(kScanCtrlF11), Ext(kScanAltF11)},
    /* F12  */ {Ext(kScanF12), Ext(kScanShiftF12), Ext(kScanCtrlF12), Ext(kScanAltF12)},
    Letter('a', kScanAltA), Letter('b', kScanAltB), Letter('c', kScanAltC), Letter('d', kScanAltD),
    Letter('e', kScanAltE), Letter('f', kScanAltF), Letter('g', kScanAltG), Letter('h', kScanAltH),
    Letter('i', kScanAltI), Letter('j', kScanAltJ), Letter('k', kScanAltK), Letter('l', kScanAltL),
    Letter('m', kScanAltM), Letter('n', kScanAltN), Letter('o', kScanAltO), Letter('p', kScanAltP),
    Letter('q', kScanAltQ), Letter('r', kScanAltR), Letter('s', kScanAltS), Letter('t', kScanAltT),
    Letter('u', kScanAltU), Letter('v', kScanAltV), Letter('w', kScanAltW), Letter('x', kScanAltX),
    Letter('y', kScanAltY), Letter('z', kScanAltZ),
    // The digit row, with the US layout's shifted characters. Of the Ctrl
    // forms only Ctrl+2 and Ctrl+6 give a code.
    /* 1 */ {Byte('1'), Byte('!'), kNo, Ext(kScanAlt1)},
    /* 2 */ {Byte('2'), Byte('@'), Ext(kScanCtrl2), Ext(kScanAlt1 + 1)},
    /* 3 */ {Byte('3'), Byte('#'), kNo, Ext(kScanAlt1 + 2)},
    /* 4 */ {Byte('4'), Byte('$'), kNo, Ext(kScanAlt1 + 3)},
    /* 5 */ {Byte('5'), Byte('%'), kNo, Ext(kScanAlt1 + 4)},
    /* 6 */ {Byte('6'), Byte('^'), Byte(kKeyCtrl6), Ext(kScanAlt1 + 5)},
    /* 7 */ {Byte('7'), Byte('&'), kNo, Ext(kScanAlt1 + 6)},
    /* 8 */ {Byte('8'), Byte('*'), kNo, Ext(kScanAlt1 + 7)},
    /* 9 */ {Byte('9'), Byte('('), kNo, Ext(kScanAlt9)},
    /* 0 */ {Byte('0'), Byte(')'), kNo, Ext(kScanAlt0)},
    /* - */ {Byte('-'), Byte('_'), Byte(kKeyCtrlMinus), Ext(kScanAltMinus)},
    /* = */ {Byte('='), Byte('+'), kNo, Ext(kScanAltEquals)},
    /* Ctrl+[ is Esc's byte */
    /* [ */ {Byte('['), Byte('{'), Byte(kKeyEsc), Ext(kScanAltLeftBracket)},
    /* ] */ {Byte(']'), Byte('}'), Byte(kKeyCtrlRightBracket), Ext(kScanAltRightBracket)},
    /* ; */ {Byte(';'), Byte(':'), kNo, Ext(kScanAltSemicolon)},
    /* ' */ {Byte('\''), Byte('"'), kNo, Ext(kScanAltQuote)},
    /* ` */ {Byte('`'), Byte('~'), kNo, Ext(kScanAltBackquote)},
    /* \ */ {Byte('\\'), Byte('|'), Byte(kKeyCtrlBackslash), Ext(kScanAltBackslash)},
    /* , */ {Byte(','), Byte('<'), kNo, Ext(kScanAltComma)},
    /* . */ {Byte('.'), Byte('>'), kNo, Ext(kScanAltPeriod)},
    /* / */ {Byte('/'), Byte('?'), kNo, Ext(kScanAltSlash)},
    // The keypad's own keys; its digits are the grey keys or typed digits.
    /* P/ */ {Byte('/'), Byte('/'), Ext(kScanCtrlPadSlash), Ext(kScanAltPadSlash)},
    /* P* */ {Byte('*'), Byte('*'), Ext(kScanCtrlPadStar), Ext(kScanAltPadStar)},
    /* P- */ {Byte('-'), Byte('-'), Ext(kScanCtrlPadMinus), Ext(kScanAltPadMinus)},
    /* P+ */ {Byte('+'), Byte('+'), Ext(kScanCtrlPadPlus), Ext(kScanAltPadPlus)},
    /* PEnter */ {Byte(kKeyEnter), Byte(kKeyEnter), Byte(kKeyCtrlEnter), Ext(kScanAltPadEnter)},
    /* keypad 5 with Num Lock off: only Ctrl gives a code */
    /* P5 */ {kNo, kNo, Ext(kScanCtrlPad5), kNo},
    /* Pause: the BIOS keeps it (it pauses), and Ctrl+Pause is Ctrl+Break */
    /* Paus */ {kNo, kNo, kNo, kNo},
};
// A row left out would shift every row after it.
static_assert(kPcKeyboard[static_cast<int>(PcKey::kPad5)].ctrl.scanCode == kScanCtrlPad5);
static_assert(kPcKeyboard[static_cast<int>(PcKey::kZ)].alt.scanCode == kScanAltZ);

PcKey KeypadGreyKey(char digit) {
  constexpr PcKey kGreyOfDigit[] = {PcKey::kIns,  PcKey::kEnd,   PcKey::kDown, PcKey::kPgDn, PcKey::kLeft,
                                    PcKey::kPad5, PcKey::kRight, PcKey::kHome, PcKey::kUp,   PcKey::kPgUp};
  if (digit == '.') return PcKey::kDel;
  if (digit < '0' || digit > '9') return PcKey::kNone;
  return kGreyOfDigit[digit - '0'];
}

Keystroke PcKeystroke(PcKey key, uint8_t modifiers) {
  if (key == PcKey::kNone || key >= PcKey::kCount) return kNoKeystroke;
  const PcKeyCodes& codes = kPcKeyboard[static_cast<int>(key)];
  if (modifiers & kModAlt) return codes.alt;
  if (modifiers & kModCtrl) return codes.ctrl;
  if (modifiers & kModShift) return codes.shift;
  return codes.plain;
}

namespace {

struct CharacterKey {
  char32_t character;
  PcKey key;
};

constexpr CharacterKey kCharacterKeys[] = {
    {27, PcKey::kEsc},          {8, PcKey::kBackspace},      {127, PcKey::kBackspace},
    {9, PcKey::kTab},           {13, PcKey::kEnter},         {' ', PcKey::kSpace},
    {'-', PcKey::kMinus},       {'=', PcKey::kEquals},       {'[', PcKey::kLeftBracket},
    {']', PcKey::kRightBracket}, {';', PcKey::kSemicolon},   {'\'', PcKey::kQuote},
    {'`', PcKey::kBackquote},   {'\\', PcKey::kBackslash},   {',', PcKey::kComma},
    {'.', PcKey::kPeriod},      {'/', PcKey::kSlash},
};

}  // namespace

PcKey PcKeyOfCharacter(char32_t character) {
  if (character >= 'A' && character <= 'Z') character += 32;
  if (character >= 'a' && character <= 'z') {
    return static_cast<PcKey>(static_cast<int>(PcKey::kA) + (character - 'a'));
  }
  if (character >= '1' && character <= '9') {
    return static_cast<PcKey>(static_cast<int>(PcKey::k1) + (character - '1'));
  }
  if (character == '0') return PcKey::k0;
  for (const CharacterKey& entry : kCharacterKeys) {
    if (entry.character == character) return entry.key;
  }
  return PcKey::kNone;
}

PcKey KeyOfLayoutCharacter(PcKey place, char32_t character) {
  if (!TypesCharacter(place) || character <= 0x20 || character >= 0x7F) return place;
  PcKey byLayout = PcKeyOfCharacter(character);
  return byLayout >= PcKey::kA && byLayout <= PcKey::kSlash ? byLayout : place;
}
