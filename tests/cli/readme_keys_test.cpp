// The README's key table against the program: every row of the two dispatch
// tables must be listed under the key that produces it, with the action it
// has, and every key the table names must do what the table says. Key names
// are turned into codes through the PC keyboard table the backends use, so
// "Alt+F1" means what pressing Alt and F1 gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "case_names.h"
#include "console/keymap.h"
#include "editing/editing.h"

namespace {

// What the table must say for the keys the dispatchers leave unbound.
constexpr std::string_view kEchoAction = "only echo their scan code";
constexpr std::string_view kNothingAction = "nothing";
// Ctrl+C is Ctrl+Break: the console takes it before any dispatcher sees it.
constexpr std::string_view kBreakAction = "Ctrl+Break";
// The one name that stands for every character byte.
constexpr std::string_view kAnyCharacter = "any character";
constexpr uint8_t kFirstCharacter = kKeySpace;

struct NamedKey {
  std::string_view name;
  PcKey key;
};

// The key caps as the README writes them.
constexpr NamedKey kKeyNames[] = {
    {"Esc", PcKey::kEsc},      {"Backspace", PcKey::kBackspace}, {"Tab", PcKey::kTab},
    {"Enter", PcKey::kEnter},  {"Space", PcKey::kSpace},         {"Up", PcKey::kUp},
    {"Down", PcKey::kDown},    {"Left", PcKey::kLeft},           {"Right", PcKey::kRight},
    {"Home", PcKey::kHome},    {"End", PcKey::kEnd},             {"PgUp", PcKey::kPgUp},
    {"PgDn", PcKey::kPgDn},    {"Ins", PcKey::kIns},             {"Del", PcKey::kDel},
    {"F1", PcKey::kF1},        {"F2", PcKey::kF2},               {"F3", PcKey::kF3},
    {"F4", PcKey::kF4},        {"F5", PcKey::kF5},               {"F6", PcKey::kF6},
    {"F7", PcKey::kF7},        {"F8", PcKey::kF8},               {"F9", PcKey::kF9},
    {"F10", PcKey::kF10},      {"F11", PcKey::kF11},             {"F12", PcKey::kF12},
};

std::optional<PcKey> KeyOfName(std::string_view name) {
  for (const NamedKey& named : kKeyNames) {
    if (named.name == name) return named.key;
  }
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    PcKey key = PcKeyOfCharacter(static_cast<char32_t>(std::tolower(static_cast<unsigned char>(name[0]))));
    if (key != PcKey::kNone) return key;
  }
  return std::nullopt;
}

// A key combination of the README: "Alt+F1", "Ctrl-X", "Shift+Tab", "Home".
struct Combination {
  PcKey key;
  uint8_t modifiers;
};

std::optional<Combination> ParseCombination(std::string_view text) {
  uint8_t modifiers = 0;
  for (;;) {
    size_t separator = text.find_first_of("+-");
    if (separator == std::string_view::npos || separator + 1 == text.size()) break;
    std::string_view modifier = text.substr(0, separator);
    if (modifier == "Alt") {
      modifiers |= kModAlt;
    } else if (modifier == "Ctrl") {
      modifiers |= kModCtrl;
    } else if (modifier == "Shift") {
      modifiers |= kModShift;
    } else {
      return std::nullopt;
    }
    text.remove_prefix(separator + 1);
  }
  std::optional<PcKey> key = KeyOfName(text);
  if (!key) return std::nullopt;
  return Combination{*key, modifiers};
}

// Where a key lands: a scan code for HandleExtendedKey, a byte for
// HandlePlainKey, or Ctrl+Break.
enum class Dispatch { kExtended, kPlain, kBreak };

struct KeyCode {
  Dispatch dispatch;
  uint8_t code;
};

std::optional<KeyCode> CodeOf(Combination combination) {
  Keystroke keystroke = PcKeystroke(combination.key, combination.modifiers);
  if (!IsKeystroke(keystroke)) return std::nullopt;
  if (keystroke.character == 0) return KeyCode{Dispatch::kExtended, keystroke.scanCode};
  if (keystroke.character == kKeyCtrlC && combination.modifiers == kModCtrl) return KeyCode{Dispatch::kBreak, 0};
  return KeyCode{Dispatch::kPlain, keystroke.character};
}

struct Row {
  int line;            // in README.md
  std::string keys;    // the Key cell
  std::string action;  // the What it does cell
};

std::string Trim(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The rows of the first table under "## Keys": | Key | What it does |.
std::vector<Row> ReadKeyRows(std::istream& readme) {
  std::vector<Row> rows;
  bool inSection = false;
  bool inTable = false;
  int number = 0;
  for (std::string line; std::getline(readme, line);) {
    ++number;
    if (line.rfind("## ", 0) == 0) {
      if (inSection) break;
      inSection = line == "## Keys";
      continue;
    }
    if (!inSection) continue;
    if (line.rfind("| Key |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.rfind("|", 0) != 0) break;
    if (line.rfind("|---", 0) == 0) continue;
    size_t middle = line.find('|', 1);
    size_t end = line.rfind('|');
    if (middle == std::string::npos || end <= middle) continue;
    rows.push_back({number, Trim(std::string_view(line).substr(1, middle - 1)),
                    Trim(std::string_view(line).substr(middle + 1, end - middle - 1))});
  }
  return rows;
}

std::vector<std::string> SplitList(const std::string& cell) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = cell.find(", ", start);
    parts.push_back(Trim(std::string_view(cell).substr(start, comma - start)));
    if (comma == std::string::npos) return parts;
    start = comma + 2;
  }
}

struct ListedKey {
  std::string name;  // as the row writes it, a range included
  KeyCode code;
  const Row* row;
};

// The README's table, its keys turned into codes, and the names that did
// not turn into any.
struct KeyTable {
  std::vector<Row> rows;
  std::vector<ListedKey> keys;
  std::vector<std::string> unknownNames;
};

// "F1 to F10" is every key from F1 to F10 as the keyboard table orders them,
// with the same modifiers.
void AddKeysOfRow(const Row& row, KeyTable& table) {
  for (const std::string& part : SplitList(row.keys)) {
    if (part == kAnyCharacter) {
      for (int byte = kFirstCharacter; byte <= 255; ++byte) {
        table.keys.push_back({part, {Dispatch::kPlain, static_cast<uint8_t>(byte)}, &row});
      }
      continue;
    }
    size_t to = part.find(" to ");
    std::optional<Combination> first = ParseCombination(part.substr(0, to));
    std::optional<Combination> last = to == std::string::npos ? first : ParseCombination(part.substr(to + 4));
    if (!first || !last || first->modifiers != last->modifiers || first->key > last->key) {
      table.unknownNames.push_back(part + " (line " + std::to_string(row.line) + ")");
      continue;
    }
    for (int key = static_cast<int>(first->key); key <= static_cast<int>(last->key); ++key) {
      std::optional<KeyCode> code = CodeOf({static_cast<PcKey>(key), first->modifiers});
      if (!code) {
        table.unknownNames.push_back(part + " (no code on a PC keyboard, line " + std::to_string(row.line) + ")");
        continue;
      }
      table.keys.push_back({part, *code, &row});
    }
  }
}

// The rows stay where they are once read: the keys point at them.
std::unique_ptr<KeyTable> ReadKeyTable(std::istream& readme) {
  auto table = std::make_unique<KeyTable>();
  table->rows = ReadKeyRows(readme);
  for (const Row& row : table->rows) AddKeysOfRow(row, *table);
  return table;
}

std::string ReadmeText() {
  std::ifstream readme(VELLUMARK_README);
  std::ostringstream text;
  text << readme.rdbuf();
  return text.str();
}

const KeyTable& Readme() {
  static const std::unique_ptr<KeyTable> table = [] {
    std::istringstream text(ReadmeText());
    return ReadKeyTable(text);
  }();
  return *table;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

const KeyBinding* BindingOf(Dispatch dispatch, uint8_t code) {
  std::span<const KeyBinding> bindings =
      dispatch == Dispatch::kExtended ? ExtendedKeyBindings() : PlainKeyBindings();
  for (const KeyBinding& binding : bindings) {
    if (binding.first <= code && code <= binding.last) return &binding;
  }
  return nullptr;
}

using Problems = std::vector<std::string>;

// Each key once: two rows for one key would leave the reader to guess.
Problems KeysListedTwice(const KeyTable& table) {
  Problems problems;
  for (size_t i = 0; i < table.keys.size(); ++i) {
    for (size_t j = i + 1; j < table.keys.size(); ++j) {
      const ListedKey& a = table.keys[i];
      const ListedKey& b = table.keys[j];
      if (a.code.dispatch == b.code.dispatch && a.code.code == b.code.code) {
        problems.push_back("'" + a.name + "' (line " + std::to_string(a.row->line) + ") and '" + b.name +
                           "' (line " + std::to_string(b.row->line) + ") are the same key");
      }
    }
  }
  return problems;
}

// A key the dispatchers leave unbound must not be described as doing
// something: unbound extended keys echo, unbound plain bytes do nothing.
Problems UnboundKeysDescribedWrongly(const KeyTable& table) {
  Problems problems;
  for (const ListedKey& key : table.keys) {
    const std::string& action = key.row->action;
    std::string where = key.name + " (line " + std::to_string(key.row->line) + ")";
    if (key.code.dispatch == Dispatch::kBreak) {
      if (action.find(kBreakAction) == std::string::npos) problems.push_back(where + " is Ctrl+Break: " + action);
      continue;
    }
    if (BindingOf(key.code.dispatch, key.code.code) != nullptr) continue;
    std::string_view expected = key.code.dispatch == Dispatch::kExtended ? kEchoAction : kNothingAction;
    if (!StartsWithIgnoringCase(action, expected)) {
      problems.push_back(where + ", code " + std::to_string(key.code.code) + ", has no binding, but: " + action);
    }
  }
  return problems;
}

// Every code of the binding, under a key that gives that code, with a "What
// it does" that begins with the binding's own words.
Problems BindingListedWrongly(const KeyTable& table, Dispatch dispatch, const KeyBinding& binding) {
  Problems problems;
  for (int code = binding.first; code <= binding.last; ++code) {
    bool listed = false;
    for (const ListedKey& key : table.keys) {
      if (key.code.dispatch != dispatch || key.code.code != code) continue;
      listed = true;
      if (!StartsWithIgnoringCase(key.row->action, binding.action)) {
        problems.push_back(key.name + " (line " + std::to_string(key.row->line) + ") should \"" + binding.action +
                           "\", but the README says: " + key.row->action);
      }
    }
    if (!listed) {
      problems.push_back(std::string("no key listed for ") +
                         (dispatch == Dispatch::kExtended ? "scan code " : "byte ") + std::to_string(code) +
                         ", bound to \"" + binding.action + "\"");
    }
  }
  return problems;
}

Problems EveryProblem(const KeyTable& table) {
  Problems problems = table.unknownNames;
  if (table.rows.empty()) problems.push_back("no | Key | What it does | table under ## Keys");
  for (const std::string& problem : KeysListedTwice(table)) problems.push_back(problem);
  for (const std::string& problem : UnboundKeysDescribedWrongly(table)) problems.push_back(problem);
  for (const KeyBinding& binding : ExtendedKeyBindings()) {
    for (const std::string& problem : BindingListedWrongly(table, Dispatch::kExtended, binding)) problems.push_back(problem);
  }
  for (const KeyBinding& binding : PlainKeyBindings()) {
    for (const std::string& problem : BindingListedWrongly(table, Dispatch::kPlain, binding)) problems.push_back(problem);
  }
  return problems;
}

std::string Listed(const Problems& problems) {
  std::string text;
  for (const std::string& problem : problems) text += "\n  " + problem;
  return text;
}

TEST(ReadmeKeys, TableIsThereAndNamesOnlyKeysOfThePcKeyboard) {
  EXPECT_GT(Readme().rows.size(), 20u) << "no | Key | What it does | table under ## Keys in " << VELLUMARK_README;
  EXPECT_TRUE(Readme().unknownNames.empty()) << "README names keys the PC has not:" << Listed(Readme().unknownNames);
}

TEST(ReadmeKeys, NoKeyIsListedTwice) {
  Problems problems = KeysListedTwice(Readme());
  EXPECT_TRUE(problems.empty()) << Listed(problems);
}

TEST(ReadmeKeys, UnboundKeysAreListedAsWhatTheyDo) {
  Problems problems = UnboundKeysDescribedWrongly(Readme());
  EXPECT_TRUE(problems.empty()) << Listed(problems);
}

struct BindingCase {
  Dispatch dispatch;
  KeyBinding binding;
};

void PrintTo(const BindingCase& c, std::ostream* out) {
  *out << (c.dispatch == Dispatch::kExtended ? "scan codes " : "bytes ") << int{c.binding.first} << " to "
       << int{c.binding.last} << ": " << c.binding.action;
}

std::vector<BindingCase> AllBindings() {
  std::vector<BindingCase> cases;
  for (const KeyBinding& binding : ExtendedKeyBindings()) cases.push_back({Dispatch::kExtended, binding});
  for (const KeyBinding& binding : PlainKeyBindings()) cases.push_back({Dispatch::kPlain, binding});
  return cases;
}

class ReadmeListsBinding : public ::testing::TestWithParam<BindingCase> {};

TEST_P(ReadmeListsBinding, UnderItsKeysWithItsAction) {
  Problems problems = BindingListedWrongly(Readme(), GetParam().dispatch, GetParam().binding);
  EXPECT_TRUE(problems.empty()) << Listed(problems);
}

std::string NameOfBinding(const ::testing::TestParamInfo<BindingCase>& info) {
  return std::string(info.param.dispatch == Dispatch::kExtended ? "Extended_" : "Plain_") +
         TestNameOf(info.param.binding.action);
}

INSTANTIATE_TEST_SUITE_P(ReadmeKeys, ReadmeListsBinding, ::testing::ValuesIn(AllBindings()), NameOfBinding);

// The check itself: the real README with one fault put in must fail it.
struct FaultCase {
  const char* name;
  const char* row;          // a row of the README's table, whole
  const char* replacement;  // what the fault makes of it; "" deletes it
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class ReadmeKeysCheck : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ReadmeKeysCheck, FindsTheFault) {
  const FaultCase& c = GetParam();
  ASSERT_TRUE(EveryProblem(Readme()).empty()) << "the README as it stands fails already";
  std::string text = ReadmeText();
  size_t at = text.find(std::string(c.row) + "\n");
  ASSERT_NE(at, std::string::npos) << "the README no longer has the row " << c.row;
  std::string replacement = *c.replacement == '\0' ? "" : std::string(c.replacement) + "\n";
  text.replace(at, std::strlen(c.row) + 1, replacement);
  std::istringstream faulty(text);
  EXPECT_FALSE(EveryProblem(*ReadKeyTable(faulty)).empty());
}

INSTANTIATE_TEST_SUITE_P(
    ReadmeKeys, ReadmeKeysCheck,
    ::testing::Values(
        FaultCase{"a binding left out", "| Alt+M | switch between 25 and 50 screen rows |", ""},
        FaultCase{"the wrong key for a scan code", "| Alt+M | switch between 25 and 50 screen rows |",
                  "| Alt+N | switch between 25 and 50 screen rows |"},
        FaultCase{"the wrong action", "| Ctrl-Y | delete the cursor line; the lines below move up |",
                  "| Ctrl-Y | insert a blank line at the cursor line |"},
        FaultCase{"a range one key short", "| Alt+F1 to Alt+F10 | select character sets 1 to 10, shown on the status line as a reference |",
                  "| Alt+F1 to Alt+F9 | select character sets 1 to 10, shown on the status line as a reference |"},
        FaultCase{"an unbound key said to act",
                  "| Shift+F1 to Shift+F10 | only echo their scan code at the cursor (Shift+F1 writes 84 and a line break); so does every Alt, Ctrl or Shift key not listed here |",
                  "| Shift+F1 to Shift+F10 | show the help |"},
        FaultCase{"the set's characters said to echo",
                  "| F1 to F10 | type the character of the current set: F1 types entry 1 of the status line's ten, F10 entry 10, just as typing that character would (typing colour, insert or overwrite) |",
                  "| F1 to F10 | only echo their scan code at the cursor |"},
        FaultCase{"a key the PC has not", "| Esc | nothing (in the colour chooser it ends a step) |",
                  "| Escape | nothing (in the colour chooser it ends a step) |"},
        FaultCase{"a key listed twice", "| Home | cursor to column 1 |", "| Home, End | cursor to column 1 |"},
        FaultCase{"Ctrl+C as an ordinary key", "| Ctrl+C | Ctrl+Break: ends the editor at once, with \"^C\" at the cursor and exit code 255; the drawings are gone, or kept as for Ctrl-X with files named |",
                  "| Ctrl+C | copy |"}),
    NameOfCase());

}  // namespace
