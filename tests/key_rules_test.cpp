// The key rules every backend shares: which keystroke is Ctrl+Break, which
// keys type a character, the US key a layout's letter stands for, Alt and a
// number on the keypad, which typed characters become key bytes, and how a
// translation's result is delivered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/alt_numpad.h"
#include "console/backend.h"
#include "console/glyphs.h"
#include "console/key_queue.h"
#include "console/keymap.h"

namespace {

using Event = AltNumpadEvent;

// Covers three rules between a backend's raw input and the core: the number typed with Alt held,
// the byte of a typed character, and the delivery of a translated key. An Alt case is a script of
// steps fed one by one to StepAltNumpad, which keeps what it has gathered in the AltNumpad passed
// in; a step that is no digit carries 0. Delivery ends either in the queue or in the shared
// console's breakPending flag, so that flag is cleared before the test starts.
struct Step {
  Event event;
  int digit;
};

struct AltNumpadCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> bytes;  // what each kAltReleased gave, in order (-1: nothing)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AltNumpadCase. Failures then print the name instead of the raw bytes.
void PrintTo(const AltNumpadCase& c, std::ostream* os) { *os << c.name; }

constexpr Step kAlt = {Event::kAltPressed, 0};
constexpr Step kRelease = {Event::kAltReleased, 0};
constexpr Step Digit(int digit) { return {Event::kDigit, digit}; }
constexpr Step Repeat(int digit) { return {Event::kDigitRepeated, digit}; }

class AltNumpadTable : public testing::TestWithParam<AltNumpadCase> {};

TEST_P(AltNumpadTable, GivesTheBytesWhenAltIsReleased) {
  // One entry serves the whole script, so digits left over from one number would show up in the
  // next.
  AltNumpad entry{};
  std::vector<int> released;
  for (const Step& step : GetParam().steps) {
    int byte = StepAltNumpad(entry, step.event, step.digit);
    if (step.event == Event::kAltReleased) {
      released.push_back(byte);
    } else {
      EXPECT_EQ(byte, kNoAltNumpadByte) << "only Alt's release gives a byte";
    }
  }
  EXPECT_EQ(released, GetParam().bytes);
}

// 219 is 0xDB, and 321 wraps to 321 - 256 = 65. 256 wraps to 0, which counts as no byte, just like
// a typed 0. With 9, another key and then 66 the result is 66; had the 9 been kept, 966 would wrap
// to 198.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AltNumpadTable,
    testing::Values(
        AltNumpadCase{"FullBlock", {kAlt, Digit(2), Digit(1), Digit(9), kRelease}, {0xDB}},
        AltNumpadCase{"Modulo256", {kAlt, Digit(3), Digit(2), Digit(1), kRelease}, {65}},
        AltNumpadCase{"LeadingZeros", {kAlt, Digit(0), Digit(0), Digit(6), Digit(5), kRelease}, {65}},
        AltNumpadCase{"ZeroGivesNothing", {kAlt, Digit(0), kRelease}, {-1}},
        AltNumpadCase{"256IsZeroAndGivesNothing", {kAlt, Digit(2), Digit(5), Digit(6), kRelease}, {-1}},
        AltNumpadCase{"NoDigitGivesNothing", {kAlt, kRelease}, {-1}},
        AltNumpadCase{"HeldDigitCountsOnce", {kAlt, Digit(6), Repeat(6), Repeat(6), Digit(5), kRelease}, {65}},
        AltNumpadCase{"OtherKeyEndsTheNumber", {kAlt, Digit(6), {Event::kOtherKey, 0}, kRelease}, {-1}},
        AltNumpadCase{"DigitsAfterAnOtherKeyStartAgain",
                      {kAlt, Digit(9), {Event::kOtherKey, 0}, Digit(6), Digit(6), kRelease}, {66}},
        AltNumpadCase{"FocusLossForgets", {kAlt, Digit(6), Digit(5), {Event::kFocusLost, 0}, kRelease}, {-1}},
        AltNumpadCase{"AltPressedAgainStartsAgain", {kAlt, Digit(9), kAlt, Digit(6), Digit(7), kRelease}, {67}},
        AltNumpadCase{"EachReleaseEndsItsNumber",
                      {kAlt, Digit(6), Digit(6), kRelease, kRelease, kAlt, Digit(6), Digit(7), kRelease},
                      {66, -1, 67}}),
    [](const testing::TestParamInfo<AltNumpadCase>& info) { return std::string(info.param.name); });

// Ctrl+Break is the Pause key with Ctrl, whatever else is held, and the
// terminal's interrupt key Ctrl+C, but not with Alt (Ctrl+Alt+C is Alt+C).
TEST(IsCtrlBreak, IsCtrlWithPauseOrWithCWithoutAlt) {
  struct Row {
    PcKey key;
    uint8_t modifiers;
    bool isBreak;
  };
  const Row rows[] = {
      {PcKey::kPause, kModCtrl, true},
      {PcKey::kPause, kModCtrl | kModAlt, true},
      {PcKey::kPause, kModCtrl | kModShift, true},
      {PcKey::kPause, kModCtrl | kModAlt | kModShift, true},
      {PcKey::kPause, 0, false},
      {PcKey::kPause, kModAlt, false},
      {PcKey::kPause, kModShift, false},
      {PcKey::kC, kModCtrl, true},
      {PcKey::kC, kModCtrl | kModShift, true},
      {PcKey::kC, kModCtrl | kModAlt, false},
      {PcKey::kC, 0, false},
      {PcKey::kC, kModAlt, false},
      {PcKey::kV, kModCtrl, false},
      {PcKey::kNone, kModCtrl, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IsCtrlBreak(row.key, row.modifiers), row.isBreak)
        << "key " << static_cast<int>(row.key) << " modifiers " << +row.modifiers;
  }
}

// Without Ctrl or Alt the letters, digits, punctuation and Space type what
// the layout puts on them, and so does a key the PC has not; the named keys
// and the keypad's own keys give their codes.
TEST(TypesCharacter, TheCharacterKeysSpaceAndKeysThePcHasNot) {
  const PcKey typing[] = {PcKey::kNone, PcKey::kSpace, PcKey::kA,     PcKey::kZ,
                          PcKey::k1,    PcKey::k0,     PcKey::kMinus, PcKey::kSlash};
  const PcKey giving[] = {PcKey::kEsc,     PcKey::kBackspace, PcKey::kTab,      PcKey::kEnter,
                          PcKey::kUp,      PcKey::kDel,       PcKey::kF1,       PcKey::kF12,
                          PcKey::kPadSlash, PcKey::kPadEnter, PcKey::kPad5,     PcKey::kPause};
  for (PcKey key : typing) EXPECT_TRUE(TypesCharacter(key)) << "key " << static_cast<int>(key);
  for (PcKey key : giving) EXPECT_FALSE(TypesCharacter(key)) << "key " << static_cast<int>(key);
}

// With Ctrl or Alt a character key is the US key whose unshifted character
// the layout gives it; where that is no US key's, or the key types no
// character, it is the key at its place.
TEST(KeyOfLayoutCharacter, IsTheUsKeyOfTheLayoutsCharacterElseThePlace) {
  struct Row {
    const char* what;
    PcKey place;
    char32_t character;
    PcKey key;
  };
  const Row rows[] = {
      {"German Z on the US Y", PcKey::kY, U'z', PcKey::kZ},
      {"Dvorak C on the US I", PcKey::kI, U'c', PcKey::kC},
      {"capital letter", PcKey::kI, U'C', PcKey::kC},
      {"AZERTY A on the US Q", PcKey::kQ, U'a', PcKey::kA},
      {"digit", PcKey::kA, U'1', PcKey::k1},
      {"punctuation", PcKey::kQ, U';', PcKey::kSemicolon},
      {"102nd key typing a US key's character", PcKey::kNone, U'\\', PcKey::kBackslash},
      {"102nd key typing a shifted character", PcKey::kNone, U'<', PcKey::kNone},
      {"Cyrillic letter", PcKey::kC, U'с', PcKey::kC},
      {"German umlaut", PcKey::kSemicolon, U'ö', PcKey::kSemicolon},
      {"a shifted character", PcKey::k1, U'!', PcKey::k1},
      {"nothing known", PcKey::kX, 0, PcKey::kX},
      {"Space", PcKey::kSpace, U' ', PcKey::kSpace},
      {"a control character", PcKey::kA, U'\t', PcKey::kA},
      {"DEL", PcKey::kA, 0x7F, PcKey::kA},
      {"a named key keeps its place", PcKey::kF1, U'q', PcKey::kF1},
      {"Esc keeps its place", PcKey::kEsc, U'x', PcKey::kEsc},
      {"the keypad's own keys keep theirs", PcKey::kPadSlash, U'/', PcKey::kPadSlash},
  };
  for (const Row& row : rows) EXPECT_EQ(KeyOfLayoutCharacter(row.place, row.character), row.key) << row.what;
}

// The gate before the Alt+keypad machine: with Alt held a keypad digit goes
// into the number and gives nothing else; any other key, or a digit
// without Alt, ends the number and is read as usual.
TEST(TakeAltNumpadKey, TakesKeypadDigitsWithAltAndEndsTheNumberOnAnythingElse) {
  struct Press {
    bool alt;
    int digit;
    bool repeat;
    bool taken;
  };
  struct Row {
    const char* what;
    std::vector<Press> presses;
    int byte;  // what Alt's release gives afterwards
  };
  const Row rows[] = {
      {"digits with Alt", {{true, 6, false, true}, {true, 5, false, true}}, 65},
      {"a repeat counts once", {{true, 6, false, true}, {true, 6, true, true}, {true, 5, false, true}}, 65},
      {"a digit without Alt ends it", {{true, 6, false, true}, {false, 5, false, false}}, kNoAltNumpadByte},
      {"another key ends it", {{true, 6, false, true}, {true, kNotAKeypadDigit, false, false}}, kNoAltNumpadByte},
      {"digits after another key start again",
       {{true, 9, false, true}, {true, kNotAKeypadDigit, false, false}, {true, 6, false, true}, {true, 6, false, true}},
       66},
      {"no digit above 9", {{true, 10, false, false}}, kNoAltNumpadByte},
  };
  for (const Row& row : rows) {
    AltNumpad entry{};
    StepAltNumpad(entry, AltNumpadEvent::kAltPressed);
    for (const Press& press : row.presses) {
      EXPECT_EQ(TakeAltNumpadKey(entry, press.alt, press.digit, press.repeat), press.taken) << row.what;
    }
    EXPECT_EQ(StepAltNumpad(entry, AltNumpadEvent::kAltReleased), row.byte) << row.what;
  }
}

// Typed, pasted and composed characters: their code page byte, never a
// control code.
TEST(TypedCharacterByte, IsTheCodePageByteAndNeverAControlCode) {
  struct Row {
    char32_t character;
    int byte;
  };
  // The house sign gives 0x7F, yet the character U+007F itself gives nothing. The smiley, the
  // triangle and the note have glyphs in code page 437, but at bytes below 32, which are control
  // codes. 0x110000 is one past the last Unicode code point.
  const Row rows[] = {
      {U'a', 'a'},        {U' ', ' '},        {U'~', '~'},        {U'é', 0x82},     {U'ä', 0x84},
      {U'┌', 0xDA},       {U'█', 0xDB},       {U'⌂', 0x7F},       {U'\u00A0', 0xFF},
      {U'↑', -1},  // the arrow's byte is Ctrl-X's: typing it must not end the editor
      {U'☺', -1},         {U'▼', -1},         {U'♪', -1},         {U'€', -1},         {U'日', -1},
      {U'\n', -1},        {U'\x1b', -1},      {0, -1},            {0x7F, -1},       {0x110000, -1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(TypedCharacterByte(row.character), row.byte) << "U+" << std::hex << static_cast<uint32_t>(row.character);
  }
}

// What a translation gave, delivered: keystrokes queued, a break reported
// to the core, nothing and "no code" dropped.
TEST(DeliverKey, QueuesKeystrokesReportsBreaksAndDropsNothing) {
  KeyQueue<4> queue{};
  console.breakPending = false;
  DeliverKey(queue, KeyGiven({'a', 0}));
  DeliverKey(queue, KeyGiven(kNoKeystroke));
  DeliverKey(queue, kNoKey);
  DeliverKey(queue, KeyGiven({0, 72}));
  // Four deliveries leave two keystrokes. The one with character 0 and scan code 72 is an extended
  // key and must not be dropped as empty.
  ASSERT_EQ(queue.count, 2);
  // Keystrokes come out in the order they went in. Taking both empties the queue, so the count
  // after the break shows whether the break added one.
  EXPECT_EQ(TakeQueuedKeystroke(queue).character, 'a');
  EXPECT_EQ(TakeQueuedKeystroke(queue).scanCode, 72);
  EXPECT_FALSE(console.breakPending);
  DeliverKey(queue, kBreakKey);
  EXPECT_TRUE(console.breakPending);
  EXPECT_EQ(queue.count, 0) << "a break is no keystroke";
}

// A ring of four holds four keystrokes and drops the fifth, also once its
// head has gone round; the oldest comes out first, and an empty ring gives
// no key.
TEST(KeyQueue, HoldsItsCapacityInOrderAndDropsTheRest) {
  KeyQueue<4> queue{};
  for (uint8_t c : {'a', 'b', 'c', 'd', 'e'}) QueueKeystroke(queue, {c, 0});
  ASSERT_EQ(queue.count, 4);
  EXPECT_EQ(TakeQueuedKeystroke(queue).character, 'a');
  EXPECT_EQ(TakeQueuedKeystroke(queue).character, 'b');
  for (uint8_t c : {'f', 'g', 'h'}) QueueKeystroke(queue, {c, 0});
  ASSERT_EQ(queue.count, 4) << "full again across the ring's end";
  std::string taken;
  while (queue.count > 0) taken += static_cast<char>(TakeQueuedKeystroke(queue).character);
  EXPECT_EQ(taken, "cdfg");
  EXPECT_FALSE(IsKeystroke(TakeQueuedKeystroke(queue)));
}

}  // namespace
