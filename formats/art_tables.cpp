// The page as a table in a program's source: C, NASM, Pascal and BASIC,
// each text its own compiler or interpreter takes as it is, holding the
// page's 32,000 bytes (the BIN's) with the width and the height beside them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <span>

#include "formats/art_programs.h"

namespace {

constexpr size_t kMaxNameLength = 24;
constexpr int kBytesPerTableLine = 16;  // 2,000 lines, each well inside 80 columns

// The words a name may not be. C's are matched exactly; `main` is there
// because a table named so cannot join a program.
constexpr std::string_view kCWords[] = {
    "alignas", "alignof", "auto", "bool", "break", "case", "char", "const", "constexpr",
    "continue", "default", "do", "double", "else", "enum", "extern", "false", "float", "for",
    "goto", "if", "inline", "int", "long", "main", "nullptr", "register", "restrict", "return",
    "short", "signed", "sizeof", "static", "static_assert", "struct", "switch",
    "thread_local", "true", "typedef", "typeof", "typeof_unqual", "union", "unsigned", "void",
    "volatile", "while"};

// Pascal's reserved words in all of Free Pascal's modes, and `byte`, the
// table's element type; matched without regard to case.
constexpr std::string_view kPascalWords[] = {
    "absolute", "and", "array", "as", "asm", "begin", "byte", "case", "class", "const",
    "constructor", "destructor", "dispinterface", "div", "do", "downto", "else", "end",
    "except", "exports", "file", "finalization", "finally", "for", "function", "goto", "if",
    "implementation", "in", "inherited", "initialization", "inline", "interface", "is",
    "label", "library", "mod", "nil", "not", "object", "of", "on", "operator", "or", "out",
    "packed", "procedure", "program", "property", "raise", "record", "reintroduce", "repeat",
    "resourcestring", "self", "set", "shl", "shr", "string", "then", "threadvar", "to", "try",
    "type", "unit", "until", "uses", "var", "while", "with", "xor"};

// BASIC's words: an interpreter reads a name that begins with one as the
// word (ORANGE is OR ANGE), so a name may not begin with any of them.
constexpr std::string_view kBasicWords[] = {
    "ABS", "AND", "AS", "ASC", "ATN", "AUTO", "BEEP", "BLOAD", "BSAVE", "CALL", "CDBL",
    "CHAIN", "CHDIR", "CHR", "CINT", "CIRCLE", "CLEAR", "CLOSE", "CLS", "COLOR", "COM",
    "COMMON", "CONT", "COS", "CSNG", "CSRLIN", "CVD", "CVI", "CVS", "DATA", "DATE", "DEF",
    "DELETE", "DIM", "DO", "DRAW", "EDIT", "ELSE", "END", "ENVIRON", "EOF", "EQV", "ERASE",
    "ERL", "ERR", "ERROR", "EXP", "FIELD", "FILES", "FIX", "FN", "FOR", "FRE", "GET", "GOSUB",
    "GOTO", "HEX", "IF", "IMP", "INKEY", "INP", "INPUT", "INSTR", "INT", "KEY", "KILL",
    "LEFT", "LEN", "LET", "LINE", "LIST", "LLIST", "LOAD", "LOC", "LOCATE", "LOF", "LOG",
    "LOOP", "LPOS", "LPRINT", "LSET", "MERGE", "MID", "MKD", "MKI", "MKS", "MOD", "NAME",
    "NEW", "NEXT", "NOT", "OCT", "OFF", "ON", "OPEN", "OPTION", "OR", "OUT", "PAINT", "PEEK",
    "PEN", "PLAY", "POINT", "POKE", "POS", "PRINT", "PSET", "PUT", "RANDOMIZE", "READ", "REM",
    "RESET", "RESTORE", "RESUME", "RETURN", "RIGHT", "RND", "RUN", "SAVE", "SCREEN", "SGN",
    "SIN", "SOUND", "SPC", "SQR", "STEP", "STOP", "STR", "SWAP", "SYSTEM", "TAB", "TAN",
    "THEN", "TO", "VAL", "WEND", "WHILE"};

std::string LowerCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string UpperCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Letters and digits of the name, each other run as one underscore (or
// nothing), none at either end, cut to kMaxNameLength.
std::string NameCharacters(std::string_view baseName, bool underscores) {
  std::string name;
  bool gap = false;
  for (char c : baseName) {
    if (!IsAsciiAlnum(c)) {
      gap = true;
      continue;
    }
    if (gap && underscores && !name.empty()) name.push_back('_');
    name.push_back(c);
    gap = false;
  }
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

bool IsAmong(std::span<const std::string_view> words, std::string_view name) {
  return std::find(words.begin(), words.end(), name) != words.end();
}

bool BeginsWithBasicWord(std::string_view name) {
  return std::any_of(std::begin(kBasicWords), std::end(kBasicWords),
                     [name](std::string_view word) { return name.starts_with(word); });
}

bool NeedsPrefix(const std::string& name, ProgramFormat language) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return true;
  switch (language) {
    case ProgramFormat::kCTable: return IsAmong(kCWords, name);
    case ProgramFormat::kPascalTable: return IsAmong(kPascalWords, LowerCased(name));
    case ProgramFormat::kBasicTable: return BeginsWithBasicWord(name);
    default: return false;  // NASM's names carry a $, which makes any of them a name
  }
}

void AppendText(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// One value of a table, in the language's own notation.
void AppendByte(std::vector<uint8_t>& out, ProgramFormat language, uint8_t value) {
  char text[8];
  switch (language) {
    case ProgramFormat::kPascalTable: std::snprintf(text, sizeof text, "$%02X", value); break;
    case ProgramFormat::kBasicTable: std::snprintf(text, sizeof text, "%u", value); break;
    default: std::snprintf(text, sizeof text, "0x%02X", value); break;
  }
  AppendText(out, text);
}

// The lines of values, kBytesPerTableLine to a line, each begun with
// `lead` (BASIC's gets its line number first) and separated by commas;
// `between` ends every line but the last.
void AppendValueLines(std::vector<uint8_t>& out, const ArtPage& page, ProgramFormat language,
                      std::string_view lead, std::string_view between) {
  for (int first = 0; first < kArtPageBytes; first += kBytesPerTableLine) {
    if (language == ProgramFormat::kBasicTable) {
      AppendText(out, std::to_string(100 + first / kBytesPerTableLine * 10));
    }
    AppendText(out, lead);
    for (int i = first; i < first + kBytesPerTableLine; ++i) {
      AppendByte(out, language, page.bytes[i]);
      if (i + 1 < first + kBytesPerTableLine) out.push_back(',');
    }
    AppendText(out, first + kBytesPerTableLine < kArtPageBytes ? between : "\n");
  }
}

constexpr std::string_view kWhatTheTableHolds =
    "a drawing of 80 x 200 cells in code page 437,\n"
    "each its character then its attribute (background * 16 + foreground,\n"
    "bit 7 blink), row by row: 32000 bytes";

// Each line of the description with `lead` before it.
std::string DescriptionLines(std::string_view name, std::string_view lead) {
  std::string text = std::string(lead) + std::string(name) + ": ";
  for (char c : kWhatTheTableHolds) {
    text.push_back(c);
    if (c == '\n') text += lead;
  }
  return text + "\n";
}

void WriteCTable(const ArtPage& page, const std::string& name, std::vector<uint8_t>& out) {
  std::string macro = UpperCased(name);
  AppendText(out, "/* " + DescriptionLines(name, "   ").substr(3));
  out.pop_back();
  AppendText(out, " */\n#define " + macro + "_WIDTH 80\n#define " + macro + "_HEIGHT 200\n");
  AppendText(out, "const unsigned char " + name + "[32000] = {\n");
  AppendValueLines(out, page, ProgramFormat::kCTable, "  ", ",\n");
  AppendText(out, "};\n");
}

void WriteAsmTable(const ArtPage& page, const std::string& name, std::vector<uint8_t>& out) {
  AppendText(out, DescriptionLines(name, "; "));
  AppendText(out, "$" + name + "_width equ 80\n$" + name + "_height equ 200\n$" + name + ":\n");
  AppendValueLines(out, page, ProgramFormat::kAsmTable, "  db ", "\n");
}

void WritePascalTable(const ArtPage& page, const std::string& name, std::vector<uint8_t>& out) {
  AppendText(out, "(* " + DescriptionLines(name, "   ").substr(3));
  AppendText(out, "   A const section: include it in a declaration part. *)\nconst\n");
  AppendText(out, "  " + name + "_width = 80;\n  " + name + "_height = 200;\n");
  AppendText(out, "  " + name + ": array[0..31999] of Byte = (\n");
  AppendValueLines(out, page, ProgramFormat::kPascalTable, "    ", ",\n");
  out.pop_back();
  AppendText(out, ");\n");
}

void WriteBasicTable(const ArtPage& page, const std::string& name, std::vector<uint8_t>& out) {
  std::string description = UpperCased(DescriptionLines(name, "REM "));
  int number = 10;
  for (size_t start = 0; start < description.size();) {
    size_t end = description.find('\n', start);
    AppendText(out, std::to_string(number) + " " + description.substr(start, end + 1 - start));
    number += 10;
    start = end + 1;
  }
  AppendText(out, std::to_string(number) + " " + name + "WIDTH = 80: " + name + "HEIGHT = 200\n");
  AppendValueLines(out, page, ProgramFormat::kBasicTable, " DATA ", "\n");
}

}  // namespace

std::string TableName(std::string_view baseName, ProgramFormat language) {
  bool basic = language == ProgramFormat::kBasicTable;
  std::string name = NameCharacters(baseName, !basic);
  if (basic) name = UpperCased(name);
  if (NeedsPrefix(name, language)) {
    std::string prefix = basic ? "ART" : name.empty() ? "art" : "art_";
    name = prefix + name;
  }
  return name;
}

std::vector<uint8_t> WriteSourceTable(const ArtPage& page, ProgramFormat language,
                                      std::string_view baseName) {
  std::vector<uint8_t> out;
  std::string name = TableName(baseName, language);
  switch (language) {
    case ProgramFormat::kCTable: WriteCTable(page, name, out); break;
    case ProgramFormat::kAsmTable: WriteAsmTable(page, name, out); break;
    case ProgramFormat::kPascalTable: WritePascalTable(page, name, out); break;
    default: WriteBasicTable(page, name, out); break;
  }
  return out;
}

ArtFileBytes WriteProgramFile(const ArtPage& page, ProgramFormat format, const SaveFacts& facts) {
  switch (format) {
    case ProgramFormat::kPcx: return {WritePcxPicture(page, facts), ""};
    case ProgramFormat::kComFile:
    case ProgramFormat::kExeScroller: return {WriteDosProgram(page, format, facts), ""};
    default: return {WriteSourceTable(page, format, facts.baseName), ""};
  }
}

std::string_view ExtensionOfProgramFormat(ProgramFormat format) {
  switch (format) {
    case ProgramFormat::kCTable: return ".c";
    case ProgramFormat::kAsmTable: return ".asm";
    case ProgramFormat::kPascalTable: return ".pas";
    case ProgramFormat::kBasicTable: return ".bas";
    case ProgramFormat::kPcx: return ".pcx";
    case ProgramFormat::kComFile: return ".com";
    case ProgramFormat::kExeScroller: return ".exe";
  }
  return "";
}
