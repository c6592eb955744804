// The terminal's abilities: what its name, its description, COLORTERM, its
// modes and its answers together say about how to draw on it. One place
// decides each, so that a terminal's behaviour can be read off a table of
// real descriptions without a terminal.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/terminal.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr size_t kMaxColorName = 48;
constexpr int kLastCursorShape = 6;  // DECSCUSR: 0-6, blinking or steady block, underline, bar

bool NameStartsWith(const char* term, const char* prefix) {
  return term != nullptr && std::strncmp(term, prefix, std::strlen(prefix)) == 0;
}

bool DirectColorClaimed(const TerminalDescription& description, const char* colorTerm) {
  if (colorTerm != nullptr && (strcasecmp(colorTerm, "truecolor") == 0 || strcasecmp(colorTerm, "24bit") == 0)) {
    return true;
  }
  return description.flag("RGB") || description.flag("Tc") || description.number("RGB") > 0 ||
         description.string("RGB") != nullptr;
}

// The presenter sends xterm's forms of the line and character editing
// capabilities: only where the description names those very forms, or
// names none and the terminal calls itself an xterm.
bool Offers(const TerminalDescription& description, const char* capName, const char* xtermForm, bool xtermLike) {
  const char* form = description.string(capName);
  return form != nullptr ? std::strcmp(form, xtermForm) == 0 : xtermLike;
}

// Terminals whose cursor needs more than the common set-up, as measured:
// mlterm shows no underline cursor, only its block.
struct CursorQuirk {
  const char* termPrefix;
  bool underline;
};
constexpr CursorQuirk kCursorQuirks[] = {
    {"mlterm", false},
};

const CursorQuirk* CursorQuirkOf(const char* term) {
  for (const CursorQuirk& quirk : kCursorQuirks) {
    if (NameStartsWith(term, quirk.termPrefix)) return &quirk;
  }
  return nullptr;
}

// The fields of a DECRQSS answer, split at both separators (';' and the
// sub-parameters' ':').
std::vector<std::string_view> SplitFields(std::string_view text, std::vector<char>& separators) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ';' || text[i] == ':') {
      fields.push_back(text.substr(start, i - start));
      separators.push_back(i == text.size() ? ';' : text[i]);
      start = i + 1;
    }
  }
  return fields;
}

// Whether the answered pen holds the background 1;2;3 as set, in either
// form: 48;2;1;2;3 or 48:2::1:2:3 (an empty colour space, or none).
bool KeptDirectBackground(std::string_view pen) {
  std::vector<char> separators;
  std::vector<std::string_view> fields = SplitFields(pen, separators);
  for (size_t i = 0; i + 1 < fields.size(); ++i) {
    if (fields[i] != "48" || fields[i + 1] != "2") continue;
    size_t next = i + 2;
    // A colour space only ever comes in the sub-parameter form.
    if (separators[i + 1] == ':' && next < fields.size() && fields[next].empty()) ++next;
    if (next + 2 < fields.size() && fields[next] == "1" && fields[next + 1] == "2" && fields[next + 2] == "3") {
      return true;
    }
  }
  return false;
}

bool IsColorNameByte(uint8_t byte) {
  return std::isalnum(byte) || byte == ':' || byte == '/' || byte == '#' || byte == '.';
}

}  // namespace

TerminalAbilities ReadTerminalAbilities(const TerminalDescription& description, const TerminalFacts& facts) {
  TerminalAbilities abilities;
  const char* term = facts.term;
  abilities.placesCursor = description.string("cup") != nullptr;
  abilities.linuxConsole = NameStartsWith(term, "linux");
  bool xtermLike = term == nullptr || NameStartsWith(term, "xterm");

  if (DirectColorClaimed(description, facts.colorTerm)) {
    abilities.colorMode = ColorMode::kDirect;
  } else if (!abilities.linuxConsole && description.number("colors") >= 256) {
    abilities.colorMode = ColorMode::kIndexed;
  }
  // Where the description promises few colours the terminal may have more
  // (xterm runs as TERM=xterm): what it answers counts, nothing is assumed.
  abilities.asksColors = abilities.colorMode == ColorMode::kAnsi && !abilities.linuxConsole;
  const TerminalReport& report = facts.report;
  if (abilities.asksColors) {
    if (report.directColor == 1 || report.directColorKept == 1) abilities.colorMode = ColorMode::kDirect;
    else if (report.colors >= 256) abilities.colorMode = ColorMode::kIndexed;
  }
  abilities.synchronizedUpdates = !abilities.linuxConsole && report.synchronizedUpdates == 1;

  abilities.editCharacters = Offers(description, "ich", "\x1b[%p1%d@", xtermLike) &&
                             Offers(description, "dch", "\x1b[%p1%dP", xtermLike);
  abilities.editLines = Offers(description, "il", "\x1b[%p1%dL", xtermLike) &&
                        Offers(description, "dl", "\x1b[%p1%dM", xtermLike);
  abilities.eraseInPen = description.flag("bce") && Offers(description, "el", "\x1b[K", xtermLike);

  // The Linux console gets no cursor set-up: it would print what it does
  // not understand.
  const CursorQuirk* quirk = CursorQuirkOf(term);
  abilities.cursorColor = !abilities.linuxConsole;
  abilities.underlineCursor = !abilities.linuxConsole && (quirk == nullptr || quirk->underline);
  if (facts.eraseCharacter >= 0) abilities.eraseByte = static_cast<uint8_t>(facts.eraseCharacter);
  return abilities;
}

std::string TerminalQuestions(const TerminalAbilities& abilities) {
  if (abilities.linuxConsole) return "";
  std::string questions = "\x1b[?2026$p\x1b[?u";
  if (abilities.asksColors) {
    questions += "\x1bP+q636f6c6f7273\x1b\\";  // XTGETTCAP colors
    questions += "\x1bP+q524742\x1b\\";        // XTGETTCAP RGB
    // A terminal that says nothing of direct colour may still keep one:
    // set it, ask for the pen, and put the pen back.
    questions += "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";
  }
  // The cursor as the user had it, to be given back so at the end: OSC 112
  // and DECSCUSR 0 give the terminal's defaults, not a colour or shape the
  // user set since (and st does not even put a set colour back on OSC 112).
  if (abilities.cursorColor) questions += "\x1b]12;?\x1b\\";
  questions += "\x1bP$q q\x1b\\";  // DECRQSS for DECSCUSR
  return questions;
}

void ReadSettingAnswer(std::span<const uint8_t> answer, TerminalReport& report) {
  // DCS Ps $ r Pt ST, Ps 1 (or 0 on terminals that count the other way),
  // Pt the pen ending in m, or the cursor's shape: one digit, space, q.
  std::string spelled = SevenBitForm(answer);
  std::span<const uint8_t> sequence(reinterpret_cast<const uint8_t*>(spelled.data()), spelled.size());
  if (sequence.size() < 8 || sequence[0] != kEsc || sequence[1] != 'P') return;
  if ((sequence[2] != '0' && sequence[2] != '1') || sequence[3] != '$' || sequence[4] != 'r') return;
  if (sequence[sequence.size() - 2] != kEsc || sequence[sequence.size() - 1] != '\\') return;
  std::string_view body(reinterpret_cast<const char*>(sequence.data()) + 5, sequence.size() - 7);
  // Sent back to the terminal at exit: only a shape DECSCUSR has.
  if (body.size() == 3 && body.substr(1) == " q" && body[0] >= '0' && body[0] <= '0' + kLastCursorShape) {
    report.cursorShape = body[0] - '0';
    return;
  }
  if (body.empty() || body.back() != 'm') return;
  body.remove_suffix(1);
  report.directColorKept = KeptDirectBackground(body) ? 1 : 0;
}

std::string CursorColorAnswer(std::span<const uint8_t> sequence) {
  constexpr std::string_view kIntroducer = "\x1b]12;";
  std::string spelled = SevenBitForm(sequence);
  std::string_view text(spelled);
  if (text.substr(0, kIntroducer.size()) != kIntroducer) return "";
  text.remove_prefix(kIntroducer.size());
  if (!text.empty() && static_cast<uint8_t>(text.back()) == kBel) {
    text.remove_suffix(1);
  } else if (text.size() >= 2 && text.substr(text.size() - 2) == "\x1b\\") {
    text.remove_suffix(2);
  } else {
    return "";
  }
  // Sent back to the terminal at exit: only what a colour name is made of.
  if (text.empty() || text.size() > kMaxColorName || text == "?") return "";
  for (char byte : text) {
    if (!IsColorNameByte(static_cast<uint8_t>(byte))) return "";
  }
  return std::string(text);
}

std::string CursorGivenBack(const TerminalAbilities& abilities, const TerminalReport& report,
                            std::string_view answeredColor) {
  if (abilities.linuxConsole) return "";
  int shape = report.cursorShape >= 0 && report.cursorShape <= kLastCursorShape ? report.cursorShape : 0;
  std::string bytes = "\x1b[" + std::to_string(shape) + " q";
  if (!abilities.cursorColor) return bytes;
  // OSC 112 ends in BEL: urxvt, which does not know it, would print the
  // backslash of ESC backslash.
  if (answeredColor.empty()) return bytes + "\x1b]112\a";
  return bytes + "\x1b]12;" + std::string(answeredColor) + "\x1b\\";
}
