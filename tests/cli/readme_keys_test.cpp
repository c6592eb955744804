// The README's key table against the program: every row of the two dispatch
// tables must be listed under the key that produces it, with the action it
// has, and every key the table names must do what the table says. Key names
// are turned into codes through the PC keyboard table the backends use, so
// "Alt+F1" means what pressing Alt and F1 gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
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
std::vector<Row> ReadKeyTable() {
  std::ifstream readme(VELLUMARK_README);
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
  std::string name;
  KeyCode code;
  const Row* row;
};

// "F1 to F10" is every key from F1 to F10 as the keyboard table orders them,
// with the same modifiers.
std::vector<ListedKey> KeysOfRow(const Row& row, std::vector<std::string>& unknown) {
  std::vector<ListedKey> keys;
  for (const std::string& part : SplitList(row.keys)) {
    if (part == kAnyCharacter) {
      for (int byte = kFirstCharacter; byte <= 255; ++byte) {
        keys.push_back({part, {Dispatch::kPlain, static_cast<uint8_t>(byte)}, &row});
      }
      continue;
    }
    size_t to = part.find(" to ");
    std::optional<Combination> first = ParseCombination(part.substr(0, to));
    std::optional<Combination> last = to == std::string::npos ? first : ParseCombination(part.substr(to + 4));
    if (!first || !last || first->modifiers != last->modifiers || first->key > last->key) {
      unknown.push_back(part);
      continue;
    }
    for (int key = static_cast<int>(first->key); key <= static_cast<int>(last->key); ++key) {
      Combination combination{static_cast<PcKey>(key), first->modifiers};
      std::optional<KeyCode> code = CodeOf(combination);
      if (!code) {
        unknown.push_back(part + " (no code on a PC keyboard)");
        continue;
      }
      keys.push_back({part, *code, &row});
    }
  }
  return keys;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

struct KeyTable {
  std::vector<Row> rows;
  std::vector<ListedKey> keys;
  std::vector<std::string> unknown;
};

const KeyTable& Readme() {
  static const KeyTable table = [] {
    KeyTable t;
    t.rows = ReadKeyTable();
    for (const Row& row : t.rows) {
      for (ListedKey& key : KeysOfRow(row, t.unknown)) t.keys.push_back(key);
    }
    return t;
  }();
  return table;
}

std::vector<const ListedKey*> ListingsOf(Dispatch dispatch, uint8_t code) {
  std::vector<const ListedKey*> found;
  for (const ListedKey& key : Readme().keys) {
    if (key.code.dispatch == dispatch && key.code.code == code) found.push_back(&key);
  }
  return found;
}

const KeyBinding* BindingOf(Dispatch dispatch, uint8_t code) {
  std::span<const KeyBinding> bindings =
      dispatch == Dispatch::kExtended ? ExtendedKeyBindings() : PlainKeyBindings();
  for (const KeyBinding& binding : bindings) {
    if (binding.first <= code && code <= binding.last) return &binding;
  }
  return nullptr;
}

TEST(ReadmeKeys, TableIsThereAndNamesOnlyKeysOfThePcKeyboard) {
  EXPECT_GT(Readme().rows.size(), 20u) << "no | Key | What it does | table under ## Keys in " << VELLUMARK_README;
  for (const std::string& name : Readme().unknown) ADD_FAILURE() << "README names a key the PC has not: " << name;
}

// Each key once: two rows for one key would leave the reader to guess.
TEST(ReadmeKeys, NoKeyIsListedTwice) {
  const std::vector<ListedKey>& keys = Readme().keys;
  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t j = i + 1; j < keys.size(); ++j) {
      if (keys[i].code.dispatch == keys[j].code.dispatch && keys[i].code.code == keys[j].code.code) {
        ADD_FAILURE() << "'" << keys[i].name << "' (line " << keys[i].row->line << ") and '" << keys[j].name
                      << "' (line " << keys[j].row->line << ") are the same key";
      }
    }
  }
}

// A key the dispatchers leave unbound must not be described as doing
// something: unbound extended keys echo, unbound plain bytes do nothing.
TEST(ReadmeKeys, UnboundKeysAreListedAsWhatTheyDo) {
  for (const ListedKey& key : Readme().keys) {
    const std::string& action = key.row->action;
    if (key.code.dispatch == Dispatch::kBreak) {
      EXPECT_NE(action.find(kBreakAction), std::string::npos) << key.name << ", line " << key.row->line;
      continue;
    }
    if (BindingOf(key.code.dispatch, key.code.code) != nullptr) continue;
    std::string_view expected = key.code.dispatch == Dispatch::kExtended ? kEchoAction : kNothingAction;
    EXPECT_TRUE(StartsWithIgnoringCase(action, expected))
        << key.name << " (code " << int{key.code.code} << ") has no binding, but line " << key.row->line
        << " says: " << action;
  }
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

// Every code of the row, under a key that gives that code, with a "What it
// does" that begins with the binding's own words.
TEST_P(ReadmeListsBinding, UnderItsKeysWithItsAction) {
  const BindingCase& c = GetParam();
  for (int code = c.binding.first; code <= c.binding.last; ++code) {
    std::vector<const ListedKey*> listings = ListingsOf(c.dispatch, static_cast<uint8_t>(code));
    if (listings.empty()) {
      ADD_FAILURE() << "README lists no key for " << (c.dispatch == Dispatch::kExtended ? "scan code " : "byte ")
                    << code << ", bound to \"" << c.binding.action << "\"";
      continue;
    }
    for (const ListedKey* listing : listings) {
      EXPECT_TRUE(StartsWithIgnoringCase(listing->row->action, c.binding.action))
          << listing->name << " (line " << listing->row->line << ") should \"" << c.binding.action
          << "\", but the README says: " << listing->row->action;
    }
  }
}

std::string NameOfBinding(const ::testing::TestParamInfo<BindingCase>& info) {
  return std::string(info.param.dispatch == Dispatch::kExtended ? "Extended_" : "Plain_") +
         TestNameOf(info.param.binding.action);
}

INSTANTIATE_TEST_SUITE_P(ReadmeKeys, ReadmeListsBinding, ::testing::ValuesIn(AllBindings()), NameOfBinding);

}  // namespace
