// The decoder's waits, with the time injected: bytes arrive by a script, the
// decoder is asked again at each arrival and at each deadline it names, as
// the terminal backend does, and what it gave is written out. Nothing a
// terminal sends is typed unless it is a key, however slowly it comes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/terminal.h"
#include "terminal_description.h"

namespace {

struct Arrival {
  int64_t atMs;
  std::string bytes;
};
using Script = std::vector<Arrival>;

// One arrival per byte, `gapMs` apart, from `startMs` on.
Script ByteByByte(const std::string& bytes, int64_t gapMs, int64_t startMs = 0) {
  Script script;
  for (size_t i = 0; i < bytes.size(); ++i) script.push_back({startMs + static_cast<int64_t>(i) * gapMs, bytes.substr(i, 1)});
  return script;
}

Script Then(Script script, const Script& more) {
  script.insert(script.end(), more.begin(), more.end());
  return script;
}

// Appended rather than a literal + std::string, which g++ 12 mistakes for an
// overlapping copy in optimised builds (-Wrestrict).
std::string Tagged(const char* tag, int value) {
  std::string word = tag;
  word += std::to_string(value);
  return word;
}

// What the decoder gave, one word each: a typed character as itself, other
// plain bytes as #n, extended keys as 0:n, BREAK, REPORT; drops leave no word.
std::string Word(const DecodeResult& r) {
  switch (r.kind) {
    case DecodeKind::kKey:
      if (r.given.kind == KeyResultKind::kBreak) return "BREAK";
      if (r.given.key.character == 0) return Tagged("0:", r.given.key.scanCode);
      if (r.given.key.character > 32 && r.given.key.character < 127) return std::string(1, static_cast<char>(r.given.key.character));
      return Tagged("#", r.given.key.character);
    case DecodeKind::kReport: return "REPORT";
    default: return "";
  }
}

// A decoder asked this often without an end has stopped making progress.
constexpr int kMostDecodeCalls = 10000;

std::string PlayScript(const Script& script, KeyDecoder& decoder) {
  std::string pending, out;
  std::vector<int64_t> arrivals;  // when each pending byte came
  size_t next = 0;
  int64_t now = 0, deadline = -1;
  int calls = 0;
  for (;;) {
    while (!pending.empty()) {
      std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(pending.data()), pending.size());
      DecodeResult r = DecodeNextKey(bytes, arrivals, now, decoder);
      if (++calls > kMostDecodeCalls) {
        ADD_FAILURE() << "the decoder never finished the script";
        return out;
      }
      if (r.kind == DecodeKind::kNeedMore) {
        // Asked again at a deadline that is already here, it would be
        // asked again at the same moment for ever.
        if (r.deadlineMs <= now) {
          ADD_FAILURE() << "a wait that is already over, at " << now << " ms";
          return out;
        }
        deadline = r.deadlineMs;
        break;
      }
      if (r.length == 0 || r.length > pending.size()) {
        ADD_FAILURE() << "a result that takes " << r.length << " of " << pending.size() << " bytes";
        return out;
      }
      deadline = -1;
      std::string word = Word(r);
      if (!word.empty()) out += (out.empty() ? "" : " ") + word;
      pending.erase(0, r.length);
      arrivals.erase(arrivals.begin(), arrivals.begin() + static_cast<std::ptrdiff_t>(r.length));
    }
    bool arrivalFirst = next < script.size() && (deadline < 0 || script[next].atMs < deadline);
    if (arrivalFirst) {
      now = script[next].atMs;
      arrivals.insert(arrivals.end(), script[next].bytes.size(), now);
      pending += script[next++].bytes;
    } else if (deadline >= 0) {
      now = deadline;
    } else {
      return out;
    }
  }
}

struct TimingCase {
  const char* name;
  Script script;
  const char* expected;
};

void PrintTo(const TimingCase& row, std::ostream* out) { *out << row.name; }

const std::string kCtrlRight = "\x1b[1;5C";
const std::string kDecrqmAnswer = "\x1b[?2026;2$y";
const std::string kColorAnswer = "\x1b]11;rgb:0000/0000/0000\x1b\\";

std::vector<TimingCase> TimingCases() {
  return {
      // A sequence that arrives slowly is still one key.
      {"CtrlRightAt5msAByte", ByteByByte(kCtrlRight, 5), "0:116"},
      {"CtrlRightAt10msAByte", ByteByByte(kCtrlRight, 10), "0:116"},
      {"UpAt15msAByte", ByteByByte("\x1b[A", 15), "0:72"},
      {"CtrlRightAt100msAByteOnceBegun", Then({{0, "\x1b[1"}}, ByteByByte(";5C", 100, 100)), "0:116"},
      {"DecrqmAnswerSplitBy40msAfterEsc", {{0, "\x1b"}, {40, "[?2026;2$y"}}, "REPORT"},
      {"DecrqmAnswerSplitBy40msAfterCsi", {{0, "\x1b["}, {40, "?2026;2$y"}}, "REPORT"},
      {"DecrqmAnswerSplitBy40msBeforeItsTail", {{0, "\x1b[?2026;"}, {40, "2$y"}}, "REPORT"},
      {"DecrqmAnswerSplitBy400ms", {{0, "\x1b[?2026;"}, {400, "2$y"}}, "REPORT"},
      {"ColourAnswerSplitBy300ms", {{0, kColorAnswer.substr(0, 9)}, {300, kColorAnswer.substr(9)}}, ""},
      {"CapabilityAnswerSplitBy40ms", {{0, "\x1bP1+r636f"}, {40, "6c6f7273=323536\x1b\\"}}, "REPORT"},
      // The short wait counts from the ESC and is not renewed.
      {"LoneEscIsEsc", {{0, "\x1b"}}, "#27"},
      {"EscThenALetterLateIsEscAndTheLetter", {{0, "\x1b"}, {60, "x"}}, "#27 x"},
      {"EscThenALetterInTimeIsAlt", {{0, "\x1b"}, {30, "x"}}, "0:45"},
      {"EscAfterItsWaitThenAnIntroducerAreEscAndATypedByte", {{0, "\x1b"}, {60, "[A"}}, "#27 [ A"},
      {"EscOIsAltShiftO", {{0, "\x1bO"}}, "0:24"},
      // A slow line: once ESC [ or ESC O has come within the short wait, the
      // long one applies from then on, and a lone introducer is still Alt.
      {"CtrlRightAt30msAByte", ByteByByte(kCtrlRight, 30), "0:116"},
      {"CtrlRightAt45msAByte", ByteByByte(kCtrlRight, 45), "0:116"},
      {"Ss3DownAt45msAByte", ByteByByte("\x1bOB", 45), "0:80"},
      {"F5At45msAByte", ByteByByte("\x1b[15~", 45), "0:63"},
      {"EscAndAnIntroducerThenTheRestLateIsOneKey", {{0, "\x1b"}, {20, "["}, {400, "1;5C"}}, "0:116"},
      {"EscBracketAloneIsAltBracketAfterTheLongWait", {{0, "\x1b["}, {kSequenceTimeoutMs + 10, "x"}}, "0:26 x"},
      {"EscOAloneIsAltShiftOAfterTheLongWait", {{0, "\x1bO"}, {kSequenceTimeoutMs + 10, "x"}}, "0:24 x"},
      {"EscEscBracketTogetherIsAltBracket", {{0, "\x1b\x1b["}}, "0:26"},
      {"EscEscBracketThenTheRestLateIsAltUp", {{0, "\x1b\x1b["}, {300, "A"}}, "0:152"},
      // An 8-bit CSI is a sequence from its first byte: never typed.
      {"EightBitKittyAnswer", {{0, "\x9b?0u"}, {5, "k"}}, "REPORT k"},
      {"EightBitKittyAnswerByteByByte", ByteByByte("\x9b?0uk", 200), "REPORT k"},
      {"EightBitCsiStalledIsDroppedToItsEnd", {{0, "\x9b?0"}, {900, "u"}, {1000, "k"}}, "k"},
      {"EightBitCsiAloneStalledIsDroppedToItsEnd", {{0, "\x9b"}, {900, "?0u"}, {1000, "k"}}, "k"},
      {"EightBitCsiBeforeAControlByte", {{0, "\x9b\r"}}, "#13"},
      {"EightBitKittyAnswerInUtf8", {{0, "\xc2\x9b?0u"}, {5, "k"}}, "REPORT k"},
      {"EightBitCsiInUtf8SplitInItsCharacter", {{0, "\xc2"}, {10, "\x9b?0u"}, {20, "k"}}, "REPORT k"},
      {"EightBitCsiInUtf8BeforeAControlByte", {{0, "\xc2\x9b\r"}}, "#13"},
      {"EscXIsAltShiftXWhichQuits", {{0, "\x1bX"}}, "0:45"},
      {"EscEscIsAltEsc", {{0, "\x1b\x1b"}}, "0:1"},
      {"EscEscLateIsAltEsc", {{0, "\x1b"}, {30, "\x1b"}}, "0:1"},
      {"EscThenEscLateIsTwoEscs", {{0, "\x1b"}, {60, "\x1b"}}, "#27 #27"},
      {"KittyEscIsEscAtOnce", {{0, "\x1b[27u"}, {1, "x"}}, "#27 x"},
      // A sequence that stops half way is dropped up to its end, however late
      // the rest comes; what follows it is typed.
      {"CtrlRightStalledPastItsWait", {{0, "\x1b[1;5"}, {700, "C"}, {800, "x"}}, "x"},
      {"CtrlRightStalledEndsAtTheNextEsc", {{0, "\x1b[1;5"}, {700, "\x1b[A"}}, "0:72"},
      {"Ss3StalledAfterItsDigit", {{0, "\x1bO5"}, {700, "A"}, {800, "y"}}, "y"},
      {"MouseReportStalled", {{0, "\x1b[M "}, {700, "!!"}, {800, "z"}}, "z"},
      {"EndlessCsiDroppedAtItsLimit",
       {{0, "\x1b[" + std::string(kMaxSequenceBytes, '1')}, {10, "111A"}, {20, "x"}}, "x"},
      {"EndlessStringDroppedAtItsLimit",
       {{0, "\x1b]" + std::string(kMaxSequenceBytes, 'a')}, {10, "aaa\x1b\\"}, {20, "x"}}, "x"},
      {"EndlessStringDroppedToItsEightBitSt",
       {{0, "\x1b]" + std::string(kMaxSequenceBytes, 'a')}, {10, "aaa\x9c"}, {20, "x"}}, "x"},
      // A string has no end to wait for: one that stops for the long wait is
      // over, and whatever comes after it is keys again (Alt+] and a letter
      // typed quickly begin one; so does an answer cut by the line).
      {"StringStalledIsOverAndTheKeysAfterItAreTyped",
       Then({{0, "\x1b]"}, {10, "a"}}, ByteByByte("bcdefgh\r\x7f", 1000, 1000)), "b c d e f g h #13 #8"},
      {"DeviceStringStalledIsOver", Then({{0, "\x1bPa"}}, ByteByByte("bc\r", 1000, 1000)), "b c #13"},
      {"ApplicationStringStalledIsOver", Then({{0, "\x1b_a"}}, ByteByByte("bc\r", 1000, 1000)), "b c #13"},
      {"PrivacyStringStalledIsOver", Then({{0, "\x1b^a"}}, ByteByByte("bc\r", 1000, 1000)), "b c #13"},
      {"StringStalledOnItsEscIsOver", {{0, kColorAnswer.substr(0, kColorAnswer.size() - 1)}, {900, "\\k"}}, "\\ k"},
      {"StringStalledThenEnter", {{0, "\x1b]52;c;aGVs"}, {900, "typed\r"}}, "t y p e d #13"},
      {"EndlessStringsRestStalledIsOver",
       {{0, "\x1b]" + std::string(kMaxSequenceBytes, 'a')}, {10, "aaa"}, {900, "bc"}}, "b c"},
      {"EndlessStringsRestStalledOnItsEscIsOver",
       {{0, "\x1b]" + std::string(kMaxSequenceBytes, 'a')}, {10, "aaa\x1b"}, {900, "\\"}}, "\\"},
      // The 8-bit ST ends a string, alone or as the character U+009C; inside
      // another character (many CJK ones hold 9Ch) it is that character's.
      {"StringEndedByEightBitSt", {{0, "\x1b]11;rgb:0000/0000/0000\x9c" "k"}}, "k"},
      {"StringEndedByEightBitStInUtf8", {{0, "\x1b]11;rgb:0000/0000/0000\xc2\x9c" "k"}}, "k"},
      {"EightBitStInsideACharacterEndsNothing", {{0, "\x1b]2;\xe6\x9c\xac\x1b\\k"}}, "k"},
      {"StringEndedByEightBitStByteByByte", ByteByByte("\x1b]11;rgb:0000/0000/0000\x9ck", 30), "k"},
      // ESC ] and ESC P begin answers: from their second byte they wait as
      // ESC [ does, so that a slow line's answer is not typed; alone they are
      // Alt+] and Alt+P after the long wait. ESC _ and ESC ^ begin nothing we
      // ask for, and keep the short wait.
      {"CursorColourAnswerAt30msAByte", ByteByByte("\x1b]12;rgb:1111/2222/3333\x1b\\k", 30), "k"},
      {"CursorShapeAnswerAt30msAByte", ByteByByte("\x1bP1$r2 q\x1b\\k", 30), "REPORT k"},
      {"EscBracketRightAloneIsAltBracketRightAfterTheLongWait", {{0, "\x1b]"}, {kSequenceTimeoutMs + 10, "x"}},
       "0:27 x"},
      {"EscPAloneIsAltPAfterTheLongWait", {{0, "\x1bP"}, {kSequenceTimeoutMs + 10, "x"}}, "0:25 x"},
      {"EscUnderscoreAloneIsAltUnderscoreAfterTheShortWait", {{0, "\x1b_"}, {kEscTimeoutMs + 10, "x"}}, "0:130 x"},
      // The 8-bit SS3, DCS, OSC, PM and APC, alone or in UTF-8, are read as
      // their 7-bit forms: never typed.
      {"EightBitSs3Down", {{0, "\x8f" "B"}, {5, "k"}}, "0:80 k"},
      {"EightBitSs3DownInUtf8", {{0, "\xc2\x8f" "B"}, {5, "k"}}, "0:80 k"},
      {"EightBitSs3ByteByByte", ByteByByte("\x8f" "Bk", 200), "0:80 k"},
      {"EightBitSs3StalledIsDroppedToItsEnd", {{0, "\x8f"}, {900, "A"}, {1000, "k"}}, "k"},
      {"EightBitOscColourAnswer", {{0, "\x9d" "12;rgb:1111/2222/3333\x9c" "k"}}, "k"},
      {"EightBitOscColourAnswerInUtf8", {{0, "\xc2\x9d" "12;rgb:1111/2222/3333\xc2\x9c" "k"}}, "k"},
      {"EightBitOscColourAnswerByteByByte", ByteByByte("\x9d" "12;rgb:1111/2222/3333\x9c" "k", 200), "k"},
      {"EightBitOscEndedBySevenBitSt", {{0, "\x9d" "12;rgb:1111/2222/3333\x1b\\k"}}, "k"},
      {"EightBitDcsAnswer", {{0, "\x90" "1$r2 q\x9c" "k"}}, "REPORT k"},
      {"EightBitDcsAnswerInUtf8", {{0, "\xc2\x90" "1$r2 q\xc2\x9c" "k"}}, "REPORT k"},
      {"EightBitPrivacyString", {{0, "\x9e" "x\x9c" "k"}}, "k"},
      {"EightBitApplicationString", {{0, "\x9f" "Gi=1;OK\x9c" "k"}}, "k"},
      {"EightBitOscAloneStalledIsOver", {{0, "\x9d"}, {900, "xy"}}, "x y"},
      {"EightBitOscBeforeAControlByte", {{0, "\x9d\r"}}, "#13"},
      // Strings and mouse reports that come whole are dropped whole.
      {"ColourAnswerWhole", {{0, kColorAnswer + "k"}}, "k"},
      {"GraphicsAnswerWhole", {{0, "\x1b_Gi=1;OK\x1b\\k"}}, "k"},
      {"MouseReportWhole", {{0, "\x1b[M !!k"}}, "k"},
      // kitty's key releases are no keys.
      {"KittyPressAndRelease", {{0, "\x1b[97u"}, {80, "\x1b[97;1:3u"}}, "a"},
      {"KittyCtrlCReleaseAlone", {{0, "\x1b[99;5:3u"}}, ""},
      {"KittyCtrlCPressAndRelease", {{0, "\x1b[99;5u"}, {80, "\x1b[99;5:3u"}}, "BREAK"},
  };
}

class DecoderTimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(DecoderTimingTest, GivesTheKeysOfTheScript) {
  KeyDecoder decoder;
  EXPECT_EQ(PlayScript(GetParam().script, decoder), GetParam().expected);
}

// The editor behind (a paste, a slide of the colour chooser): every byte
// came as the script says, but nothing is decoded until all of it is
// there. The waits are judged by when the bytes came, so the keys are the
// same: an Esc and a key typed a second apart stay two keys.
std::string PlayScriptLate(const Script& script, KeyDecoder& decoder) {
  std::string pending, out;
  std::vector<int64_t> arrivals;
  for (const Arrival& arrival : script) {
    pending += arrival.bytes;
    arrivals.insert(arrivals.end(), arrival.bytes.size(), arrival.atMs);
  }
  int64_t now = (script.empty() ? 0 : script.back().atMs) + 10 * kSequenceTimeoutMs;
  size_t at = 0;
  while (at < pending.size()) {
    std::span<const uint8_t> bytes = Bytes(pending).subspan(at);
    DecodeResult r = DecodeNextKey(bytes, std::span<const int64_t>(arrivals).subspan(at), now, decoder);
    if (r.kind == DecodeKind::kNeedMore || r.length == 0 || r.length > bytes.size()) {
      ADD_FAILURE() << "no progress at byte " << at << " long after every wait";
      return out;
    }
    std::string word = Word(r);
    if (!word.empty()) out += (out.empty() ? "" : " ") + word;
    at += r.length;
  }
  return out;
}

TEST_P(DecoderTimingTest, GivesTheSameKeysWhenDecodedLongAfter) {
  KeyDecoder decoder;
  EXPECT_EQ(PlayScriptLate(GetParam().script, decoder), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, DecoderTimingTest, ::testing::ValuesIn(TimingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The deadlines themselves: the short one from the first byte, the long one
// from the latest byte once introduced.
TEST(DecoderDeadlineTest, ShortUntilBegunThenRenewedByEachByte) {
  KeyDecoder decoder;
  EXPECT_EQ(DecodeNextKey(Bytes("\x1b"), 100, 100, decoder).deadlineMs, 100 + kEscTimeoutMs);
  std::vector<int64_t> arrivals = {100, 130};
  EXPECT_EQ(DecodeNextKey(Bytes("\x1b["), arrivals, 130, decoder).deadlineMs, 130 + kSequenceTimeoutMs)
      << "an introducer within the short wait gets the long one";
  arrivals.push_back(140);
  EXPECT_EQ(DecodeNextKey(Bytes("\x1b[1"), arrivals, 140, decoder).deadlineMs, 140 + kSequenceTimeoutMs);
  EXPECT_EQ(DecodeNextKey(Bytes("\x1b[1"), arrivals, 200, decoder).deadlineMs, 140 + kSequenceTimeoutMs)
      << "asked again with nothing new, the wait is not renewed";
  arrivals.push_back(600);
  EXPECT_EQ(DecodeNextKey(Bytes("\x1b[1;"), arrivals, 600, decoder).deadlineMs, 600 + kSequenceTimeoutMs);
}

TEST(DecoderDeadlineTest, AFlushForgetsTheTailOfADroppedSequence) {
  KeyDecoder decoder;
  DecodeResult r = DecodeNextKey(Bytes("\x1b[1;5"), 0, 0, decoder);
  r = DecodeNextKey(Bytes("\x1b[1;5"), 0, r.deadlineMs, decoder);
  ASSERT_EQ(r.kind, DecodeKind::kDrop);
  ResetKeyDecoder(decoder);
  r = DecodeNextKey(Bytes("C"), 1000, 1000, decoder);
  ASSERT_EQ(r.kind, DecodeKind::kKey);
  EXPECT_EQ(r.given.key.character, 'C');
}

}  // namespace
