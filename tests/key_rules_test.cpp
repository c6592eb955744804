// The key rules every backend shares: Alt and a number on the keypad, which
// typed characters become key bytes, and how a translation's result is
// delivered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/alt_numpad.h"
#include "console/backend.h"
#include "console/glyphs.h"
#include "console/key_queue.h"

namespace {

using Event = AltNumpadEvent;

struct Step {
  Event event;
  int digit;
};

struct AltNumpadCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> bytes;  // what each kAltReleased gave, in order (-1: nothing)
};

void PrintTo(const AltNumpadCase& c, std::ostream* os) { *os << c.name; }

constexpr Step kAlt = {Event::kAltPressed, 0};
constexpr Step kRelease = {Event::kAltReleased, 0};
constexpr Step Digit(int digit) { return {Event::kDigit, digit}; }
constexpr Step Repeat(int digit) { return {Event::kDigitRepeated, digit}; }

class AltNumpadTable : public testing::TestWithParam<AltNumpadCase> {};

TEST_P(AltNumpadTable, GivesTheBytesWhenAltIsReleased) {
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

// Typed, pasted and composed characters: their code page byte, never a
// control code.
TEST(TypedCharacterByte, IsTheCodePageByteAndNeverAControlCode) {
  struct Row {
    char32_t character;
    int byte;
  };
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
  ASSERT_EQ(queue.count, 2);
  EXPECT_EQ(TakeQueuedKeystroke(queue).character, 'a');
  EXPECT_EQ(TakeQueuedKeystroke(queue).scanCode, 72);
  EXPECT_FALSE(console.breakPending);
  DeliverKey(queue, kBreakKey);
  EXPECT_TRUE(console.breakPending);
  EXPECT_EQ(queue.count, 0) << "a break is no keystroke";
}

// A ring of four holds four keystrokes and drops the fifth, also once its
// head has gone round; the oldest comes out first, and an empty ring gives
// {0, 0}.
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
  Keystroke none = TakeQueuedKeystroke(queue);
  EXPECT_EQ(none.character, 0);
  EXPECT_EQ(none.scanCode, 0);
}

}  // namespace
