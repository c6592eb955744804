// The key decoder over the terminal key table, for three real terminal
// descriptions, with the time injected. The rest of the PC keyboard has its
// own table in terminal_decode_keyboard_test.cpp, the waits theirs in
// terminal_decode_timing_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/terminal.h"
#include "terminal_description.h"

namespace {

// The linux descriptions are read as the terminal backend reads them there.
KeyDecoder DecoderFor(const char* term) {
  return DescribedDecoder(term);
}

// Everything in the queue decoded as one caller would, at one moment.
struct Decoded {
  std::vector<DecodeResult> results;
  size_t left;  // bytes still waiting for more
};

Decoded DecodeAll(const std::string& text, int64_t nowMs, KeyDecoder& decoder) {
  Decoded out{{}, 0};
  size_t at = 0;
  while (at < text.size()) {
    DecodeResult r = DecodeNextKey(Bytes(text).subspan(at), nowMs, nowMs, decoder);
    out.results.push_back(r);
    if (r.kind == DecodeKind::kNeedMore) break;
    at += r.length;
  }
  out.left = text.size() - at;
  return out;
}

constexpr Keystroke Plain(uint8_t c) { return {c, 0}; }
constexpr Keystroke Ext(uint8_t s) { return {0, s}; }
constexpr Keystroke kBreakRow = {0xFF, 0xFF};  // marks a row that must decode as Ctrl+Break
constexpr Keystroke kIgnored = {0xFE, 0xFE};   // marks a row that must be dropped whole

struct KeyCase {
  std::string key;
  std::string bytes;
  Keystroke expected;
};

// The forms every xterm-compatible terminal sends, row by row as the key
// table gives them. The function keys follow in their own table.
std::vector<KeyCase> TableRows() {
  std::vector<KeyCase> rows = {
      {"a", "a", Plain('a')},
      {"Z", "Z", Plain('Z')},
      {"~", "~", Plain('~')},
      {"é", "\xc3\xa9", Plain(0x82)},
      {"┌", "\xe2\x94\x8c", Plain(0xDA)},
      {"no-break space", "\xc2\xa0", Plain(0xFF)},
      {"⌂", "\xe2\x8c\x82", Plain(0x7F)},
      {"€ has no glyph", "\xe2\x82\xac", kIgnored},
      {"emoji has no glyph", "\xf0\x9f\x98\x80", kIgnored},
      {"↑ would be Ctrl-X", "\xe2\x86\x91", kIgnored},
      {"Enter", "\r", Plain(13)},
      {"Ctrl+J", "\n", Plain(10)},
      {"Ctrl+Space", std::string(1, '\0'), Ext(3)},
      {"Backspace", "\x7f", Plain(8)},
      {"Ctrl+H", "\x08", Plain(8)},
      {"Tab", "\t", Plain(9)},
      {"Ctrl+A", "\x01", Plain(1)},
      {"Ctrl+Z", "\x1a", Plain(26)},
      {"Ctrl+S", "\x13", Plain(19)},
      {"Ctrl+Q", "\x11", Plain(17)},
      {"Ctrl+Y", "\x19", Plain(25)},
      {"Ctrl+\\", "\x1c", Plain(28)},
      {"Ctrl+C", "\x03", kBreakRow},
      {"kitty Ctrl+C", "\x1b[99;5u", kBreakRow},
      {"Alt+Q", "\x1bq", Ext(16)},
      {"Alt+A", "\x1b" "a", Ext(30)},
      {"Alt+M", "\x1bm", Ext(50)},
      {"Alt+X", "\x1bx", Ext(45)},
      {"Alt+Shift+X", "\x1bX", Ext(45)},
      {"Alt+Z", "\x1bz", Ext(44)},
      {"Alt+1", "\x1b" "1", Ext(120)},
      {"Alt+9", "\x1b" "9", Ext(128)},
      {"Alt+0", "\x1b" "0", Ext(129)},
      {"CSI u Alt+X", "\x1b[120;3u", Ext(45)},
      {"CSI u Alt+0", "\x1b[48;3u", Ext(129)},
      {"Up", "\x1b[A", Ext(72)},
      {"Down", "\x1b[B", Ext(80)},
      {"Left", "\x1b[D", Ext(75)},
      {"Right", "\x1b[C", Ext(77)},
      {"SS3 Up", "\x1bOA", Ext(72)},
      {"SS3 Down", "\x1bOB", Ext(80)},
      {"SS3 Left", "\x1bOD", Ext(75)},
      {"SS3 Right", "\x1bOC", Ext(77)},
      {"Home", "\x1b[H", Ext(71)},
      {"End", "\x1b[F", Ext(79)},
      {"SS3 Home", "\x1bOH", Ext(71)},
      {"SS3 End", "\x1bOF", Ext(79)},
      {"CSI 1~ Home", "\x1b[1~", Ext(71)},
      {"CSI 4~ End", "\x1b[4~", Ext(79)},
      {"CSI 7~ Home", "\x1b[7~", Ext(71)},
      {"CSI 8~ End", "\x1b[8~", Ext(79)},
      {"PgUp", "\x1b[5~", Ext(73)},
      {"PgDn", "\x1b[6~", Ext(81)},
      {"Ins", "\x1b[2~", Ext(82)},
      {"Del", "\x1b[3~", Ext(83)},
      {"Shift+Tab", "\x1b[Z", Ext(15)},
      {"F11", "\x1b[23~", Ext(133)},
      {"F12", "\x1b[24~", Ext(134)},
      {"Ctrl+Left", "\x1b[1;5D", Ext(115)},
      {"Ctrl+Right", "\x1b[1;5C", Ext(116)},
      {"Ctrl+End", "\x1b[1;5F", Ext(117)},
      {"Ctrl+PgDn", "\x1b[6;5~", Ext(118)},
      {"Ctrl+Home", "\x1b[1;5H", Ext(119)},
      {"Ctrl+PgUp", "\x1b[5;5~", Ext(132)},
      {"Linux F1", "\x1b[[A", Ext(59)},
      {"Linux F5", "\x1b[[E", Ext(63)},
      {"CSI 25~ Shift+F3", "\x1b[25~", Ext(86)},
      {"CSI 34~ Shift+F10", "\x1b[34~", Ext(93)},
  };
  // F1-F10: the plain form, and the xterm form with modifier 2, 5 or 3.
  struct FunctionKey {
    int number;
    const char* plain;
    const char* modified;  // %d is the modifier
  };
  const FunctionKey keys[] = {
      {1, "\x1bOP", "\x1b[1;%dP"},    {2, "\x1bOQ", "\x1b[1;%dQ"},    {3, "\x1bOR", "\x1b[1;%dR"},
      {4, "\x1bOS", "\x1b[1;%dS"},    {5, "\x1b[15~", "\x1b[15;%d~"}, {6, "\x1b[17~", "\x1b[17;%d~"},
      {7, "\x1b[18~", "\x1b[18;%d~"}, {8, "\x1b[19~", "\x1b[19;%d~"}, {9, "\x1b[20~", "\x1b[20;%d~"},
      {10, "\x1b[21~", "\x1b[21;%d~"},
  };
  const char* oldForms[] = {"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~"};
  for (const FunctionKey& f : keys) {
    auto name = [&](const char* prefix) { return std::string(prefix) + "F" + std::to_string(f.number); };
    auto modified = [&](int modifier) {
      char text[16];
      std::snprintf(text, sizeof text, f.modified, modifier);
      return std::string(text);
    };
    uint8_t n = static_cast<uint8_t>(f.number - 1);
    rows.push_back({name(""), f.plain, Ext(59 + n)});
    rows.push_back({name("Shift+"), modified(2), Ext(84 + n)});
    rows.push_back({name("Ctrl+"), modified(5), Ext(94 + n)});
    rows.push_back({name("Alt+"), modified(3), Ext(104 + n)});
    if (f.number <= 4) rows.push_back({name("CSI ~ "), oldForms[n], Ext(59 + n)});
  }
  return rows;
}

void ExpectDecodesTo(const KeyCase& row, const DecodeResult& r, const std::string& where) {
  if (row.expected.character == kBreakRow.character && row.expected.scanCode == kBreakRow.scanCode) {
    EXPECT_EQ(r.kind, DecodeKind::kKey) << where;
    EXPECT_EQ(r.given.kind, KeyResultKind::kBreak) << where;
  } else if (row.expected.character == kIgnored.character && row.expected.scanCode == kIgnored.scanCode) {
    EXPECT_EQ(r.kind, DecodeKind::kDrop) << where;
  } else {
    ASSERT_EQ(r.kind, DecodeKind::kKey) << where;
    ASSERT_EQ(r.given.kind, KeyResultKind::kKeystroke) << where;
    EXPECT_EQ(r.given.key.character, row.expected.character) << where;
    EXPECT_EQ(r.given.key.scanCode, row.expected.scanCode) << where;
  }
  EXPECT_EQ(r.length, row.bytes.size()) << where << ": the whole sequence is one key";
}

class KeyTableTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyTableTest, EveryRowOfTheKeyTableArrivesAsItsPcCode) {
  KeyDecoder decoder = DecoderFor(GetParam());
  for (const KeyCase& row : TableRows()) {
    std::string where = std::string(GetParam()) + " " + row.key;
    ExpectDecodesTo(row, DecodeAlone(row.bytes, decoder), where);
  }
}

// Split across reads: every proper prefix waits, within Esc's delay until
// the sequence has an introducer (ESC [ or ESC O) or has clearly begun, and
// within the longer wait after, and the completed sequence is still one key.
TEST_P(KeyTableTest, SequencesSplitAcrossReadsWaitAndThenDecodeWhole) {
  KeyDecoder decoder = DecoderFor(GetParam());
  for (const KeyCase& row : TableRows()) {
    if (row.bytes == "\x1bX") continue;  // waits even when whole, see above
    for (size_t cut = 1; cut < row.bytes.size(); ++cut) {
      std::string where = std::string(GetParam()) + " " + row.key + " cut at " + std::to_string(cut);
      bool introduced = row.bytes[1] == '[' || row.bytes[1] == 'O';
      bool begun = row.bytes[0] == '\x1b' && (cut >= 3 || (cut == 2 && introduced));
      int64_t wait = begun ? kSequenceTimeoutMs : kEscTimeoutMs;
      DecodeResult first = DecodeNextKey(Bytes(row.bytes.substr(0, cut)), 1000, 1000, decoder);
      ASSERT_EQ(first.kind, DecodeKind::kNeedMore) << where;
      EXPECT_EQ(first.deadlineMs, 1000 + wait) << where;
      // The rest comes just before that deadline.
      std::vector<int64_t> arrivals(row.bytes.size(), 1000 + wait - 1);
      std::fill_n(arrivals.begin(), cut, 1000);
      ExpectDecodesTo(row, DecodeNextKey(Bytes(row.bytes), arrivals, 1000 + wait - 1, decoder), where);
    }
  }
}

// What the description itself names: each string terminfo gives for a key
// of the table decodes to that key's PC code.
TEST_P(KeyTableTest, TheDescriptionsOwnKeyStringsDecodeToTheirPcCodes) {
  KeyDecoder decoder = DecoderFor(GetParam());
  const struct {
    const char* capName;
    Keystroke expected;
  } named[] = {
      {"kcuu1", Ext(72)}, {"kcud1", Ext(80)}, {"kcub1", Ext(75)}, {"kcuf1", Ext(77)},
      {"khome", Ext(71)}, {"kend", Ext(79)},  {"kpp", Ext(73)},   {"knp", Ext(81)},
      {"kich1", Ext(82)}, {"kdch1", Ext(83)}, {"kcbt", Ext(15)},  {"kbs", Plain(8)},
      {"kf1", Ext(59)},   {"kf5", Ext(63)},   {"kf10", Ext(68)},  {"kf11", Ext(133)},
      {"kf12", Ext(134)}, {"kf13", Ext(84)},  {"kf17", Ext(88)},  {"kf20", Ext(91)},
      {"kf22", Ext(93)},  {"kf25", Ext(94)},  {"kf34", Ext(103)}, {"kf49", Ext(104)},
      {"kf58", Ext(113)}, {"kf23", Ext(135)}, {"kf24", Ext(136)}, {"kf35", Ext(137)},
      {"kf36", Ext(138)}, {"kf59", Ext(139)}, {"kf60", Ext(140)}, {"kf47", Ext(137)},
      {"kf61", Ext(104)}, {"kUP3", Ext(152)}, {"kUP5", Ext(141)}, {"kDN3", Ext(160)},
      {"kDN5", Ext(145)}, {"kLFT3", Ext(155)}, {"kRIT3", Ext(157)}, {"kHOM3", Ext(151)},
      {"kEND3", Ext(159)}, {"kPRV3", Ext(153)}, {"kNXT3", Ext(161)}, {"kIC3", Ext(162)},
      {"kIC5", Ext(146)}, {"kDC3", Ext(163)}, {"kDC5", Ext(147)}, {"kUP7", Ext(152)},
      {"kri", Ext(72)},   {"kind", Ext(80)},  {"kLFT", Ext(75)},  {"kDC", Ext(83)},
  };
  // The Linux console's F11-F20 are not ncurses' Shift+F1-F10: its own
  // test is in terminal_decode_keyboard_test.cpp.
  bool linuxConsole = std::string(GetParam()).starts_with("linux");
  int found = 0;
  for (const auto& entry : named) {
    std::string capName = entry.capName;
    if (linuxConsole && capName.starts_with("kf") && std::stoi(capName.substr(2)) > 12) continue;
    const char* value = LookupString(entry.capName);
    if (value == nullptr) continue;
    found++;
    std::string where = std::string(GetParam()) + " " + entry.capName;
    Decoded d = DecodeAll(value, 1000, decoder);
    ASSERT_EQ(d.results.size(), 1u) << where;
    ASSERT_EQ(d.results[0].kind, DecodeKind::kKey) << where;
    EXPECT_EQ(d.results[0].given.key.character, entry.expected.character) << where;
    EXPECT_EQ(d.results[0].given.key.scanCode, entry.expected.scanCode) << where;
  }
  EXPECT_GE(found, 15) << "the description lacks most keys: wrong entry loaded?";
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyTableTest,
                         ::testing::Values("xterm-256color", "tmux-256color", "linux"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) if (c == '-') c = '_';
                           return name;
                         });

TEST(KeyDecoderTest, UnknownSequencesAreDroppedWholeAndTheNextKeyStillArrives) {
  KeyDecoder decoder;
  const std::string unknown[] = {
      "\x1b[99;5x",       // a CSI final nobody sends
      "\x1b[1;9A",        // Super+Up: the PC keyboard has no Super
      "\x1b[?1;2c",       // a device attributes answer
      "\x1b[<0;10;5M",    // a mouse report
      "\x1b[200~",        // bracketed paste start
      "\x1bOx",           // SS3 with an unknown final
      "\x1b[[Z",          // Linux form outside F1-F5
      "\x1b\xc3\xa9",     // Alt+é
      "\x1b]11;rgb:0000/0000/0000\x1b\\",  // a late colour answer
      "\x1b]52;c;aGVsbG8=\x07",             // a clipboard string, ended by BEL
      "\x1b_Gi=1;OK\x1b\\",                 // a graphics answer
      "\x1bXsos\x1b\\", "\x1b^pm\x1b\\",    // start-of-string and privacy message
      "\x1b[M !!",                           // an X10 mouse report
      "\x1b[M\xe0\xff\x80",                  // ... whose bytes are no UTF-8
      "\x1b[97;1:3u",                        // kitty: a let go
      "\x1b[99;5:3u",                        // kitty: Ctrl+C let go, which is no break
      "\x1b[1;5:3A",                         // kitty: Ctrl+Up let go
  };
  for (const std::string& sequence : unknown) {
    Decoded d = DecodeAll(sequence + "k", 0, decoder);
    ASSERT_EQ(d.results.size(), 2u) << sequence.substr(1);
    EXPECT_EQ(d.results[0].kind, DecodeKind::kDrop) << sequence.substr(1);
    EXPECT_EQ(d.results[0].length, sequence.size()) << sequence.substr(1);
    EXPECT_EQ(d.results[1].kind, DecodeKind::kKey);
    EXPECT_EQ(d.results[1].given.key.character, 'k') << "after " << sequence.substr(1);
  }
}

TEST(KeyDecoderTest, BrokenSequenceGivesWayToTheEscapeThatInterruptsIt) {
  KeyDecoder decoder;
  Decoded d = DecodeAll("\x1b[1;\x1b[A", 0, decoder);
  ASSERT_EQ(d.results.size(), 2u);
  EXPECT_EQ(d.results[0].kind, DecodeKind::kDrop);
  EXPECT_EQ(d.results[0].length, 4u);
  EXPECT_EQ(d.results[1].given.key.scanCode, 72);
}

TEST(KeyDecoderTest, TextMixesGlyphsAndCharactersWithoutOne) {
  KeyDecoder decoder;
  // "é€┌" then a stray continuation byte, a non-UTF-8 byte, and "A".
  Decoded d = DecodeAll("\xc3\xa9\xe2\x82\xac\xe2\x94\x8c\x80\xff" "A", 0, decoder);
  ASSERT_EQ(d.results.size(), 6u);
  EXPECT_EQ(d.results[0].given.key.character, 0x82);
  EXPECT_EQ(d.results[1].kind, DecodeKind::kDrop);
  EXPECT_EQ(d.results[1].length, 3u);
  EXPECT_EQ(d.results[2].given.key.character, 0xDA);
  EXPECT_EQ(d.results[3].kind, DecodeKind::kDrop);
  EXPECT_EQ(d.results[4].kind, DecodeKind::kDrop);
  EXPECT_EQ(d.results[5].given.key.character, 'A');
  // An overlong form and a surrogate are not characters: dropped up to the fault.
  d = DecodeAll("\xe0\x80\xaf" "B", 0, decoder);
  EXPECT_EQ(d.results[0].kind, DecodeKind::kDrop);
  EXPECT_EQ(d.results.back().given.key.character, 'B');
  d = DecodeAll("\xed\xa0\x80" "C", 0, decoder);
  EXPECT_EQ(d.results[0].kind, DecodeKind::kDrop);
  EXPECT_EQ(d.results.back().given.key.character, 'C');
}

// C0h and C1h could only begin an overlong form of ASCII (C1 81 would be
// "A"), which no terminal sends: the lead is dropped by itself, its
// continuation then as a stray one, and the byte after a lone lead is read
// anew.
TEST(KeyDecoderTest, OverlongLeadsTypeNothing) {
  const struct {
    std::string bytes;
    size_t drops;
  } cases[] = {
      {"\xc1\x81", 2}, {"\xc0\x80", 2}, {"\xc1\xbf", 2}, {"\xc0\xaf", 2}, {"\xc1", 1}, {"\xc0", 1},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    Decoded d = DecodeAll(c.bytes + "k", 0, decoder);
    ASSERT_EQ(d.results.size(), c.drops + 1) << testing::PrintToString(c.bytes);
    for (size_t i = 0; i < c.drops; ++i) {
      EXPECT_EQ(d.results[i].kind, DecodeKind::kDrop) << testing::PrintToString(c.bytes);
      EXPECT_EQ(d.results[i].length, 1u) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(d.results.back().kind, DecodeKind::kKey);
    EXPECT_EQ(d.results.back().given.key.character, 'k') << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoderTest, BackspaceIsTheByteTheTerminalNamesAndTheOtherIsCtrlBackspace) {
  KeyDecoder decoder;
  decoder.backspaceByte = 0x08;
  decoder.eraseByte = 0x08;
  Decoded d = DecodeAll("\x08\x7f", 0, decoder);
  EXPECT_EQ(d.results[0].given.key.character, 8);
  EXPECT_EQ(d.results[1].given.key.character, 127);
}

TEST(KeyDecoderTest, AnswersToOurQueriesAreReportsNotKeys) {
  const struct {
    std::string bytes;
    TerminalReport expected;
  } cases[] = {
      {"\x1b[?2026;2$y", {1, -1, -1}},
      {"\x1b[?2026;0$y", {0, -1, -1}},
      {"\x1b[?2026;4$y", {0, -1, -1}},
      {"\x1bP1+r636f6c6f7273=323536\x1b\\", {-1, 256, -1}},
      {"\x1bP1+r524742=382f382f38\x1b\\", {-1, -1, 1}},
      {"\x1bP0+r524742\x1b\\", {-1, -1, 0}},
      {"\x1bP1+r636f6c6f7273=38;524742\x1b\\", {-1, 8, 1}},
      {"\x1b[?1u", {-1, -1, -1, 1}},   // the kitty keyboard protocol, flag 1 pushed
      {"\x1b[?0u", {-1, -1, -1, 0}},   // offered, nothing pushed yet
      {"\x1b[?31u", {-1, -1, -1, 31}},
      // The same answers from a terminal that sends 8-bit controls.
      {"\x9b?2026;2$y", {1, -1, -1}},
      {"\x9b?0u", {-1, -1, -1, 0}},
      {"\xc2\x9b?1u", {-1, -1, -1, 1}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    Decoded d = DecodeAll(c.bytes + "q", 0, decoder);
    ASSERT_EQ(d.results.size(), 2u) << c.bytes.substr(1);
    ASSERT_EQ(d.results[0].kind, DecodeKind::kReport) << c.bytes.substr(1);
    EXPECT_EQ(d.results[0].length, c.bytes.size());
    EXPECT_EQ(d.results[1].given.key.character, 'q');
    TerminalReport report;
    ReadTerminalReport(Bytes(c.bytes), report);
    EXPECT_EQ(report.synchronizedUpdates, c.expected.synchronizedUpdates) << c.bytes.substr(1);
    EXPECT_EQ(report.colors, c.expected.colors) << c.bytes.substr(1);
    EXPECT_EQ(report.directColor, c.expected.directColor) << c.bytes.substr(1);
    EXPECT_EQ(report.kittyKeyboard, c.expected.kittyKeyboard) << c.bytes.substr(1);
  }
}

// Longer than any sequence we take: dropped, all of it, and what follows
// is a key again.
TEST(KeyDecoderTest, AnEndlessSequenceIsDroppedAtItsLimit) {
  const std::pair<std::string, std::string> kSequences[] = {{"\x1b[", "A"}, {"\x1bP1+r", "\x1b\\"}};
  for (const auto& [introducer, end] : kSequences) {
    KeyDecoder decoder;
    std::string endless = introducer + std::string(kMaxSequenceBytes, '1') + end;
    Decoded d = DecodeAll(endless + "k", 0, decoder);
    ASSERT_FALSE(d.results.empty());
    for (size_t i = 0; i + 1 < d.results.size(); ++i) {
      EXPECT_EQ(d.results[i].kind, DecodeKind::kDrop) << introducer.substr(1) << " result " << i;
    }
    EXPECT_EQ(d.results.back().kind, DecodeKind::kKey) << introducer.substr(1);
    EXPECT_EQ(d.results.back().given.key.character, 'k') << introducer.substr(1);
  }
}

}  // namespace
