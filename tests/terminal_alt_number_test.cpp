// Alt held and a number typed on the keypad, where kitty reports the keypad
// keys as its own: the byte comes when Alt is let go, as on the PC. kitty
// tells Alt's release only while it reports every key, so the decoder says
// when a number is open and the terminal layer asks for that meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/terminal.h"

namespace {

// One run of bytes, decoded a key at a time: the bytes it typed and
// whether a number is open after it.
struct Step {
  std::string bytes;
  std::vector<int> characters;  // bytes typed by this step, in order
  bool openAfter;
};

struct NumberCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> scanCodes;  // extended keys given on the way, in order
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kAltRelease = "\x1b[57443;3:3u";
constexpr const char* kRightAltRelease = "\x1b[57449;3:3u";

// Alt with KP 0 to KP 9, Num Lock on (kitty adds 128) or off (the grey keys).
std::string AltPad(int digit, bool numLock = true) {
  if (numLock) return "\x1b[" + std::to_string(57399 + digit) + ";131u";
  // KP_INSERT KP_END KP_DOWN KP_PAGE_DOWN KP_LEFT KP_BEGIN KP_RIGHT KP_HOME KP_UP KP_PAGE_UP
  const int grey[10] = {57425, 57424, 57420, 57422, 57417, 57427, 57418, 57423, 57419, 57421};
  return "\x1b[" + std::to_string(grey[digit]) + ";3u";
}
std::string AltPadRelease(int digit) { return "\x1b[" + std::to_string(57399 + digit) + ";3:3u"; }

class AltNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(AltNumberTest, TypesTheNumbersByteWhenAltIsLetGo) {
  KeyDecoder decoder;
  std::vector<int> scanCodes;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE(testing::PrintToString(step.bytes));
    std::vector<int> typed;
    std::string bytes = step.bytes;
    while (!bytes.empty()) {
      std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      DecodeResult r = DecodeNextKey(span, 0, 0, decoder);
      ASSERT_NE(r.kind, DecodeKind::kNeedMore);
      ASSERT_GT(r.length, 0u);
      if (r.kind == DecodeKind::kKey && r.given.key.scanCode != 0) scanCodes.push_back(r.given.key.scanCode);
      else if (r.kind == DecodeKind::kKey) typed.push_back(r.given.key.character);
      bytes.erase(0, r.length);
    }
    EXPECT_EQ(typed, step.characters);
    EXPECT_EQ(decoder.altNumberOpen, step.openAfter);
  }
  EXPECT_EQ(scanCodes, GetParam().scanCodes);
}

// clang-format off
const NumberCase kNumbers[] = {
    {"TwoOneNine", {{AltPad(2), {}, true}, {AltPadRelease(2), {}, true}, {AltPad(1), {}, true},
                    {AltPad(9), {}, true}, {kAltRelease, {219}, false}}, {}},
    {"AllAtOnce", {{AltPad(2) + AltPad(1) + AltPad(9) + kAltRelease, {219}, false}}, {}},
    {"NumLockOff", {{AltPad(1, false) + AltPad(7, false) + AltPad(6, false), {}, true},
                    {kAltRelease, {176}, false}}, {}},
    {"RightAlt", {{AltPad(3) + AltPad(2), {}, true}, {kRightAltRelease, {' '}, false}}, {}},
    // The BIOS keeps the number modulo 256; a digit repeated by the desktop counts once.
    {"Modulo256", {{AltPad(4) + AltPad(6) + AltPad(5) + kAltRelease, {209}, false}}, {}},
    {"RepeatCountsOnce", {{AltPad(6) + "\x1b[57404;131:2u" + AltPad(5) + kAltRelease, {65}, false}}, {}},
    // A control byte is typed as that byte, as the PC gives it.
    {"ControlByte", {{AltPad(1) + kAltRelease, {1}, false}}, {}},
    // 0 gives nothing: it would read as the start of an extended key.
    {"Zero", {{AltPad(0) + AltPad(0) + kAltRelease, {}, false}}, {}},
    // Other modifiers and lock keys pressed or let go meanwhile change nothing.
    {"ModifiersMeanwhile", {{AltPad(6) + "\x1b[57441;4u" + "\x1b[57441;3:3u" + "\x1b[57360;131u" + AltPad(5) +
                             kAltRelease, {65}, false}}, {}},
    // Any other key ends the number unused, as on the PC, and acts itself.
    {"OtherKeyEndsIt", {{AltPad(6) + "\x1b[120;3u", {}, false}, {kAltRelease, {}, false}}, {45}},
    {"TypedTextEndsIt", {{AltPad(6) + "x", {'x'}, false}, {AltPad(5) + kAltRelease, {5}, false}}, {}},
    // Alt let go without a number, and Alt's release with none open: nothing.
    {"AltAloneTypesNothing", {{kAltRelease, {}, false}}, {}},
    // Without Alt the keypad types its digits.
    {"DigitWithoutAlt", {{"\x1b[57401;129u", {'2'}, false}}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Kitty, AltNumberTest, ::testing::ValuesIn(kNumbers),
                         [](const auto& info) { return std::string(info.param.name); });

// Flushed input (a suspend, a console switch) forgets a half-typed number.
TEST(AltNumberResetTest, ResetForgetsTheNumber) {
  KeyDecoder decoder;
  std::string digits = AltPad(6) + AltPad(5);
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(digits.data()), digits.size());
  while (!bytes.empty()) bytes = bytes.subspan(DecodeNextKey(bytes, 0, 0, decoder).length);
  ASSERT_TRUE(decoder.altNumberOpen);
  ResetKeyDecoder(decoder);
  EXPECT_FALSE(decoder.altNumberOpen);
  std::string release = kAltRelease;
  DecodeResult r = DecodeNextKey(std::span(reinterpret_cast<const uint8_t*>(release.data()), release.size()), 0, 0, decoder);
  EXPECT_EQ(r.kind, DecodeKind::kDrop);
}

}  // namespace
