// What the program makes of a terminal, from real terminfo entries, the
// environment, the terminal's modes and its answers: the presenter's flags,
// the colour form, the cursor set-up and the questions it sends.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/terminal/terminal.h"
#include "terminal_description.h"

extern "C" {
// Feeds real terminfo entries, made-up environment facts and recorded answers to
// ReadTerminalAbilities, and checks the flags and questions that result. LoadEntry makes one
// description current, the lookup functions read from it, and AbilitiesOf joins both with the
// facts a test supplies. Answers first pass through the key decoder and the two report readers,
// which fill the report inside those facts. The current terminfo entry is global state, so a
// description must be loaded before any lookup.
int tigetnum(const char* capName);
int tigetflag(const char* capName);
}

namespace {

// tigetnum gives -1 for an absent number and -2 for a name that is no numeric capability; both
// become -1.
int LookupNumber(const char* capName) {
  int value = tigetnum(capName);
  return value < 0 ? -1 : value;
}
// tigetflag gives 0 for an absent flag and -1 for a name that is no boolean capability, so only a
// positive value counts as set.
bool LookupFlag(const char* capName) { return tigetflag(capName) > 0; }

// These lookups take no terminal argument: they answer for whichever entry LoadEntry loaded last.
constexpr TerminalDescription kLoaded = {LookupString, LookupNumber, LookupFlag};

void LoadEntry(const char* term) {
  // setupterm makes another entry current, so the old one is freed first, while cur_term still
  // points to it.
  if (cur_term != nullptr) del_curterm(cur_term);
  // With a status pointer setupterm returns an error; with a null one it would print a message and
  // end the whole test program.
  int status = 0;
  ASSERT_EQ(setupterm(term, -1, &status), 0) << term;
  // A status of 1 means the entry was found; 0 means there is no such entry and -1 that the
  // database was not found.
  ASSERT_EQ(status, 1) << term << " has no terminfo entry";
}

TerminalAbilities AbilitiesOf(const char* term, const TerminalFacts& base = TerminalFacts{}) {
  LoadEntry(term);
  TerminalFacts facts = base;
  // Overrides any name in base, so the name in the facts and the loaded description agree.
  facts.term = term;
  return ReadTerminalAbilities(kLoaded, facts);
}

// Gives failures a readable name, since a scoped enum has no text form of its own.
const char* ColorModeName(ColorMode mode) {
  switch (mode) {
    case ColorMode::kDirect: return "direct";
    case ColorMode::kIndexed: return "indexed";
    case ColorMode::kAnsi: return "ansi";
  }
  return "?";
}

// ---- Real descriptions ----

struct EntryCase {
  const char* term;
  bool placesCursor;
  ColorMode colorMode;
  bool asksColors;
  bool editCharacters;
  bool editLines;
  bool eraseInPen;
  bool underlineCursor;
  bool cursorColor;
};

// GoogleTest finds this by argument lookup and prints the terminal's name instead of the raw bytes
// of the struct.
void PrintTo(const EntryCase& test, std::ostream* os) { *os << test.term; }

// tmux and screen promise no bce; vt100 neither edits lines nor erases
// without padding; dumb cannot place its cursor at all.
const EntryCase kEntries[] = {
    // term              cup    colours             asks   chars  lines  bce    under  colour
    {"xterm",            true,  ColorMode::kAnsi,    true,  true,  true,  true,  true,  true},
    {"xterm-256color",   true,  ColorMode::kIndexed, false, true,  true,  true,  true,  true},
    {"tmux",             true,  ColorMode::kAnsi,    true,  true,  true,  false, true,  true},
    {"tmux-256color",    true,  ColorMode::kIndexed, false, true,  true,  false, true,  true},
    {"screen",           true,  ColorMode::kAnsi,    true,  true,  true,  false, true,  true},
    {"linux",            true,  ColorMode::kAnsi,    false, true,  true,  true,  false, false},
    {"rxvt-unicode",     true,  ColorMode::kAnsi,    true,  true,  true,  true,  true,  true},
    {"rxvt-unicode-256color", true, ColorMode::kIndexed, false, true, true, true, true,  true},
    {"st",               true,  ColorMode::kAnsi,    true,  true,  true,  true,  true,  true},
    {"st-256color",      true,  ColorMode::kIndexed, false, true,  true,  true,  true,  true},
    {"mlterm",           true,  ColorMode::kAnsi,    true,  true,  true,  true,  false, true},
    {"vt100",            true,  ColorMode::kAnsi,    true,  false, false, false, true,  true},
    {"dumb",             false, ColorMode::kAnsi,    true,  false, false, false, true,  true},
};

class TerminalEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(TerminalEntryTest, TheDescriptionGivesThePresentersFlags) {
  const EntryCase& test = GetParam();
  TerminalAbilities abilities = AbilitiesOf(test.term);
  EXPECT_EQ(abilities.placesCursor, test.placesCursor);
  EXPECT_EQ(abilities.linuxConsole, std::string(test.term) == "linux");
  EXPECT_STREQ(ColorModeName(abilities.colorMode), ColorModeName(test.colorMode));
  EXPECT_EQ(abilities.asksColors, test.asksColors);
  EXPECT_EQ(abilities.editCharacters, test.editCharacters);
  EXPECT_EQ(abilities.editLines, test.editLines);
  EXPECT_EQ(abilities.eraseInPen, test.eraseInPen);
  EXPECT_EQ(abilities.underlineCursor, test.underlineCursor);
  EXPECT_EQ(abilities.cursorColor, test.cursorColor);
  EXPECT_FALSE(abilities.synchronizedUpdates) << "never assumed";
}

INSTANTIATE_TEST_SUITE_P(Entries, TerminalEntryTest, ::testing::ValuesIn(kEntries), [](const auto& info) {
  std::string name = info.param.term;
  // Test names may hold only letters, digits and underscores, so "xterm-256color" becomes
  // "xterm_256color".
  for (char& c : name) if (c == '-') c = '_';
  return name;
});

// ---- The environment and the modes ----

TEST(TerminalAbilitiesTest, ColortermClaimsDirectColourOnlyByItsTwoNames) {
  const struct {
    const char* colorTerm;
    ColorMode mode;
  } cases[] = {
      {"truecolor", ColorMode::kDirect}, {"24bit", ColorMode::kDirect}, {"TrueColor", ColorMode::kDirect},
      {"yes", ColorMode::kIndexed},      {"", ColorMode::kIndexed},     {nullptr, ColorMode::kIndexed},
  };
  for (const auto& c : cases) {
    // A null pointer stands for an unset variable and cannot be streamed as text, so it gets a
    // word of its own.
    SCOPED_TRACE(c.colorTerm == nullptr ? "unset" : c.colorTerm);
    TerminalFacts facts;
    facts.colorTerm = c.colorTerm;
    EXPECT_STREQ(ColorModeName(AbilitiesOf("xterm-256color", facts).colorMode), ColorModeName(c.mode));
    // On an 8-colour description a claim also spares the questions.
    TerminalAbilities few = AbilitiesOf("st", facts);
    // With no claim st asks about its colours; "truecolor" settles the matter and the questions
    // are dropped, while "yes" leaves them in place.
    EXPECT_EQ(few.asksColors, c.mode != ColorMode::kDirect);
  }
}

// The erase character of the terminal's modes is Backspace as well as the
// description's key; a disabled one leaves DEL.
TEST(TerminalAbilitiesTest, TheModesEraseCharacterIsBackspace) {
  // The third value, 0x15, is neither of the usual Backspace bytes, which shows that the
  // configured byte is passed on as it is.
  for (int erase : {0x08, 0x7F, 0x15}) {
    TerminalFacts facts;
    facts.eraseCharacter = erase;
    EXPECT_EQ(AbilitiesOf("xterm-256color", facts).eraseByte, erase);
  }
  TerminalFacts disabled;
  disabled.eraseCharacter = -1;
  EXPECT_EQ(AbilitiesOf("xterm-256color", disabled).eraseByte, 0x7F);
}

// ---- The terminal's answers ----

// The answers as the terminal sends them, through the decoder that finds
// them among the keys and the readers that take them apart.
TerminalFacts FactsAfterAnswers(const std::string& answers) {
  TerminalFacts facts;
  KeyDecoder decoder;
  std::span<const uint8_t> bytes = Bytes(answers);
  while (!bytes.empty()) {
    DecodeResult result = DecodeNextKey(bytes, 0, 0, decoder);
    EXPECT_EQ(result.kind, DecodeKind::kReport) << "not taken as an answer";
    if (result.kind == DecodeKind::kNeedMore || result.length == 0) break;
    ReadTerminalReport(bytes.first(result.length), facts.report);
    ReadSettingAnswer(bytes.first(result.length), facts.report);
    bytes = bytes.subspan(result.length);
  }
  return facts;
}

// One terminal's answers and the two abilities they may change; the test compares other flags with
// a run that had no answers.
struct AnswerCase {
  const char* name;
  const char* term;
  std::string answers;
  ColorMode colorMode;
  bool synchronizedUpdates;
};

void PrintTo(const AnswerCase& test, std::ostream* os) { *os << test.name; }

const AnswerCase kAnswers[] = {
    {"NoAnswer", "xterm", "", ColorMode::kAnsi, false},
    // DECRQM: 1 set, 2 reset (both there to be used); 0 not recognised,
    // 4 permanently reset.
    {"SyncSet", "xterm", "\x1b[?2026;1$y", ColorMode::kAnsi, true},
    {"SyncReset", "xterm", "\x1b[?2026;2$y", ColorMode::kAnsi, true},
    {"SyncNotRecognised", "xterm", "\x1b[?2026;0$y", ColorMode::kAnsi, false},
    {"SyncPermanentlyReset", "xterm", "\x1b[?2026;4$y", ColorMode::kAnsi, false},
    {"AnotherModesAnswer", "xterm", "\x1b[?2027;1$y", ColorMode::kAnsi, false},
    {"SyncOnTheLinuxConsole", "linux", "\x1b[?2026;1$y", ColorMode::kAnsi, false},
    // XTGETTCAP, one name an answer.
    {"ColorsAnswered256", "xterm", "\x1bP1+r636f6c6f7273=323536\x1b\\", ColorMode::kIndexed, false},
    {"ColorsAnswered8", "xterm", "\x1bP1+r636f6c6f7273=38\x1b\\", ColorMode::kAnsi, false},
    {"ColorsAnsweredInEightBitControls", "xterm", "\x90" "1+r636f6c6f7273=323536\x9c", ColorMode::kIndexed, false},
    {"ColorsAnsweredInEightBitControlsInUtf8", "xterm", "\xc2\x90" "1+r636f6c6f7273=323536\xc2\x9c",
     ColorMode::kIndexed, false},
    {"RgbAnswered", "xterm", "\x1bP1+r524742=382f382f38\x1b\\", ColorMode::kDirect, false},
    {"RgbUnknownColors256", "mlterm", "\x1bP0+r524742\x1b\\\x1bP1+r636f6c6f7273=323536\x1b\\", ColorMode::kIndexed,
     false},
    // DECRQSS for the pen after a direct background: kept in either form.
    {"PenKeptWithColons", "xterm", "\x1bP1$r0;48:2::1:2:3m\x1b\\", ColorMode::kDirect, false},
    {"PenKeptWithoutColourSpace", "xterm", "\x1bP1$r48:2:1:2:3m\x1b\\", ColorMode::kDirect, false},
    {"PenKeptWithSemicolons", "xterm", "\x1bP1$r0;48;2;1;2;3m\x1b\\", ColorMode::kDirect, false},
    {"PenMadeAPaletteEntry", "xterm", "\x1bP1$r0;48;5;16m\x1b\\", ColorMode::kAnsi, false},
    {"PenOfAnotherColour", "xterm", "\x1bP1$r0;48:2::1:2:4m\x1b\\", ColorMode::kAnsi, false},
    {"PenAsAForeground", "xterm", "\x1bP1$r0;38:2::1:2:3m\x1b\\", ColorMode::kAnsi, false},
    // Some terminals count DECRQSS's Ps the other way: 0 with the pen.
    {"PenKeptUnderTheOtherCount", "xterm", "\x1bP0$r0;48:2::1:2:3m\x1b\\", ColorMode::kDirect, false},
    {"PenRequestInvalid", "xterm", "\x1bP0$r\x1b\\", ColorMode::kAnsi, false},
    {"PenKeptThenNoRgb", "xterm", "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1bP0+r524742\x1b\\", ColorMode::kDirect, false},
    // A description that promised 256 colours is not asked, and an answer
    // nobody asked for changes nothing.
    {"UnaskedOn256Colours", "xterm-256color", "\x1bP1$r0;48:2::1:2:3m\x1b\\", ColorMode::kIndexed, false},
    {"UnaskedOnTheLinuxConsole", "linux", "\x1bP1+r524742=382f382f38\x1b\\", ColorMode::kAnsi, false},
};

class TerminalAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TerminalAnswerTest, AnswersChangeOnlyWhatTheySay) {
  const AnswerCase& test = GetParam();
  // The same description read without answers is the baseline, so any difference in the later run
  // comes from the report alone.
  TerminalAbilities before = AbilitiesOf(test.term);
  TerminalAbilities after = AbilitiesOf(test.term, FactsAfterAnswers(test.answers));
  EXPECT_STREQ(ColorModeName(after.colorMode), ColorModeName(test.colorMode));
  EXPECT_EQ(after.synchronizedUpdates, test.synchronizedUpdates);
  EXPECT_EQ(after.editLines, before.editLines);
  EXPECT_EQ(after.eraseInPen, before.eraseInPen);
  // An answer may raise the colour mode, but whether the colours are asked about still follows
  // from the description.
  EXPECT_EQ(after.asksColors, before.asksColors);
}

INSTANTIATE_TEST_SUITE_P(Answers, TerminalAnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Questions and the cursor's colour ----

TEST(TerminalAbilitiesTest, TheQuestionsFollowWhatIsUnknown) {
  std::string xterm = TerminalQuestions(AbilitiesOf("xterm"));
  EXPECT_NE(xterm.find("\x1b[?2026$p"), std::string::npos);
  EXPECT_NE(xterm.find("\x1b[?u"), std::string::npos);
  // One name a request: mlterm answers no other way.
  EXPECT_NE(xterm.find("\x1bP+q636f6c6f7273\x1b\\"), std::string::npos);
  EXPECT_NE(xterm.find("\x1bP+q524742\x1b\\"), std::string::npos);
  for (size_t at = xterm.find("\x1bP+q"); at != std::string::npos; at = xterm.find("\x1bP+q", at + 1)) {
    std::string request = xterm.substr(at, xterm.find("\x1b\\", at) - at);
    EXPECT_EQ(request.find(';'), std::string::npos) << request.substr(1);
  }
  // The pen is asked for after a direct background and put back after.
  size_t set = xterm.find("\x1b[48;2;1;2;3m");
  ASSERT_NE(set, std::string::npos);
  EXPECT_LT(set, xterm.find("\x1bP$qm\x1b\\"));
  EXPECT_LT(xterm.find("\x1bP$qm\x1b\\"), xterm.rfind("\x1b[0m"));

  std::string indexed = TerminalQuestions(AbilitiesOf("xterm-256color"));
  EXPECT_EQ(indexed, "\x1b[?2026$p\x1b[?u\x1b]12;?\x1b\\\x1bP$q q\x1b\\")
      << "nothing asked of colours promised; the cursor's colour and shape, to give back";
  EXPECT_EQ(TerminalQuestions(AbilitiesOf("linux")), "") << "the Linux console would print questions";
}

// The colour is meant to be sent back to the terminal later, so the text must be one plain colour
// with nothing that could end the sequence early. Both endings, ESC backslash and BEL, are
// accepted, and the colour comes back without them.
TEST(TerminalAbilitiesTest, OnlyAPlainColourIsTakenFromTheCursorColourAnswer) {
  const struct {
    std::string answer;
    // Empty means the answer was refused. The sixty letters are refused for their length alone, as
    // the same letter passes in "#aaaaaa".
    std::string color;
  } cases[] = {
      {"\x1b]12;rgb:0000/0000/0000\x1b\\", "rgb:0000/0000/0000"},
      {"\x1b]12;rgb:ffff/ffff/ffff\x07", "rgb:ffff/ffff/ffff"},
      {"\x1b]12;#aaaaaa\x1b\\", "#aaaaaa"},
      {"\x1b]12;?\x1b\\", ""},                          // our own question echoed
      {"\x1b]11;rgb:0000/0000/0000\x1b\\", ""},         // the background's
      {"\x1b]12;\x1b\\", ""},
      {"\x1b]12;rgb:00/00/00\x1b[2J\x1b\\", ""},        // bytes no colour has
      {"\x1b]12;red;\x1b]0;title\x07", ""},
      {"\x1b]12;" + std::string(60, 'a') + "\x1b\\", ""},  // longer than any colour
      {"\x1b]12;rgb:0000/0000/0000", ""},              // unfinished
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CursorColorAnswer(Bytes(c.answer)), c.color) << c.answer.substr(1);
  }
}

}  // namespace

namespace {

// ---- The cursor given back ----

// The answers as the backend takes them: the decoder finds them among the
// keys, a setting's answer is read as a report, the colour's from the
// strings dropped as no key; then what the exit sends for the cursor.
std::string CursorGivenBackAfter(const char* term, const std::string& answers) {
  TerminalFacts facts;
  KeyDecoder decoder;
  std::string color;
  std::span<const uint8_t> bytes = Bytes(answers);
  while (!bytes.empty()) {
    DecodeResult result = DecodeNextKey(bytes, 0, 10000, decoder);
    if (result.kind == DecodeKind::kNeedMore || result.length == 0) break;
    std::span<const uint8_t> sequence = bytes.first(result.length);
    if (result.kind == DecodeKind::kReport) ReadSettingAnswer(sequence, facts.report);
    if (result.kind == DecodeKind::kDrop && !CursorColorAnswer(sequence).empty()) color = CursorColorAnswer(sequence);
    bytes = bytes.subspan(result.length);
  }
  return CursorGivenBack(AbilitiesOf(term, facts), facts.report, color);
}

struct GivenBackCase {
  const char* name;
  const char* term;
  std::string answers;
  std::string givenBack;
};

void PrintTo(const GivenBackCase& test, std::ostream* os) { *os << test.name; }

const std::string kDefaults = "\x1b[0 q\x1b]112\a";

const GivenBackCase kGivenBack[] = {
    {"NothingAnswered", "xterm-256color", "", kDefaults},
    {"ARedBar", "xterm-256color", "\x1b]12;rgb:ffff/0000/0000\x1b\\\x1bP1$r6 q\x1b\\",
     "\x1b[6 q\x1b]12;rgb:ffff/0000/0000\x1b\\"},
    {"OnlyTheShape", "xterm-kitty", "\x1bP1$r4 q\x1b\\", "\x1b[4 q\x1b]112\a"},
    {"OnlyTheColourEndedByBel", "st-256color", "\x1b]12;rgb:cccc/cccc/cccc\a",
     "\x1b[0 q\x1b]12;rgb:cccc/cccc/cccc\x1b\\"},
    {"TheOtherCountOfTheSettingsAnswer", "xterm", "\x1bP0$r3 q\x1b\\", "\x1b[3 q\x1b]112\a"},
    {"EightBitAnswers", "xterm-256color", "\x9d" "12;#ff0000\x9c" "\x90" "1$r5 q\x9c",
     "\x1b[5 q\x1b]12;#ff0000\x1b\\"},
    {"EightBitAnswersInUtf8", "xterm-256color", "\xc2\x9d" "12;#ff0000\xc2\x9c" "\xc2\x90" "1$r1 q\xc2\x9c",
     "\x1b[1 q\x1b]12;#ff0000\x1b\\"},
    // Whatever else an answer holds is no shape and no colour: nothing of it
    // is sent back.
    {"AShapeNoTerminalHas", "xterm-256color", "\x1bP1$r9 q\x1b\\", kDefaults},
    {"AShapeOfTwoDigits", "xterm-256color", "\x1bP1$r12 q\x1b\\", kDefaults},
    {"AShapeWithMoreParameters", "xterm-256color", "\x1bP1$r2;1 q\x1b\\", kDefaults},
    {"AShapeWithoutItsSpace", "xterm-256color", "\x1bP1$r2q\x1b\\", kDefaults},
    {"AShapeEndedByBel", "xterm-256color", "\x1bP1$r2 q\a", kDefaults},
    {"AShapeCarryingASequence", "xterm-256color", "\x1bP1$r2 q\x1b[2J\x1b\\", kDefaults},
    {"AColourCarryingASequence", "xterm-256color", "\x1b]12;red\x1b]0;title\a", kDefaults},
    {"AColourCarryingAnSgr", "xterm-256color", "\x1b]12;red\x1b[31m\a", kDefaults},
    {"AColourWithASemicolon", "xterm-256color", "\x1b]12;red;blue\x1b\\", kDefaults},
    {"TheLinuxConsole", "linux", "\x1b]12;rgb:ffff/0000/0000\x1b\\\x1bP1$r6 q\x1b\\", ""},
};

class CursorGivenBackTest : public ::testing::TestWithParam<GivenBackCase> {};

TEST_P(CursorGivenBackTest, TheCursorGoesBackAsAnswered) {
  const GivenBackCase& test = GetParam();
  EXPECT_EQ(CursorGivenBackAfter(test.term, test.answers), test.givenBack);
}

INSTANTIATE_TEST_SUITE_P(Answers, CursorGivenBackTest, ::testing::ValuesIn(kGivenBack),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
