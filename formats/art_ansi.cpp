// ANSI and plain text art: the one reader of ANS, ASC and PCB files (a
// cursor on an 80-column page, moved and coloured by escape sequences), and
// the ANS and ASC writers.
#include <algorithm>
#include <cstring>

#include "formats/art_files.h"

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr int kMaxParameters = 16;
// Parameters saturate here, far past any line or column: a number that
// would wrap is simply large.
constexpr uint32_t kMaxParameter = 65535;
constexpr int kTabStop = 8;

// ANSI's colour order against the PC's (blue and red change places); the
// table is its own inverse.
constexpr uint8_t kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What SGR has set. Reverse swaps the two colours but leaves intensity and
// blink in place: bold still brightens the foreground shown, blink is
// still bit 7.
struct Pen {
  uint8_t foreground = 7;  // 0-7, PC order
  uint8_t background = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

uint8_t AttributeOf(const Pen& pen) {
  uint8_t shownForeground = pen.reverse ? pen.background : pen.foreground;
  uint8_t shownBackground = pen.reverse ? pen.foreground : pen.background;
  return static_cast<uint8_t>((pen.blink ? 0x80 : 0) | shownBackground << 4 | (pen.bold ? 0x08 : 0) |
                              shownForeground);
}

Pen PenOf(uint8_t attribute) {
  Pen pen;
  pen.foreground = attribute & 7;
  pen.bold = (attribute & 8) != 0;
  pen.background = (attribute >> 4) & 7;
  pen.blink = (attribute & 0x80) != 0;
  return pen;
}

// The cursor on the page. Lines past 200 are counted, not kept; columns
// run to the file's own width, and those past 80 are dropped.
struct TextCursor {
  ArtPage* page;
  int width;              // where lines wrap
  int column = 0;         // from 0
  long line = 0;          // from 0
  bool pendingWrap = false;  // column 80 written: the next character wraps
  int savedColumn = 0;
  long savedLine = 0;
  long lastLine = -1;     // the last line a character went to
  Pen pen;
  uint8_t attribute = kBlankAttribute;
};

void TypeCharacter(TextCursor& cursor, uint8_t character) {
  if (cursor.pendingWrap) {
    cursor.pendingWrap = false;
    cursor.column = 0;
    ++cursor.line;
  }
  if (cursor.column < kArtColumns && cursor.line < kArtLines) {
    int column = cursor.column + 1, line = static_cast<int>(cursor.line) + 1;
    CellCharacter(*cursor.page, column, line) = character;
    CellAttribute(*cursor.page, column, line) = cursor.attribute;
  }
  cursor.lastLine = std::max(cursor.lastLine, cursor.line);
  if (cursor.column == cursor.width - 1) {
    cursor.pendingWrap = true;
  } else {
    ++cursor.column;
  }
}

// A line feed starts the next line at column 1, so files that end lines
// with LF alone open right. Right after column 80 it ends that line rather
// than adding an empty one: the line has already been left in all but name.
void FeedLine(TextCursor& cursor) {
  cursor.pendingWrap = false;
  cursor.column = 0;
  ++cursor.line;
}

void ReturnCarriage(TextCursor& cursor) {
  cursor.pendingWrap = false;
  cursor.column = 0;
}

// Right after column 80 there is no stop left on the line: the tab would
// only bring the next character back over the last one written.
void MoveToTab(TextCursor& cursor) {
  if (cursor.pendingWrap) return;
  cursor.column = std::min(cursor.width - 1, (cursor.column / kTabStop + 1) * kTabStop);
}

void ClearPage(TextCursor& cursor) {
  FillWithBlanks(*cursor.page);
  cursor.column = 0;
  cursor.line = 0;
  cursor.pendingWrap = false;
  cursor.lastLine = -1;
}

void BlankCells(TextCursor& cursor, int fromColumn, int toColumn) {
  if (cursor.line >= kArtLines) return;
  int line = static_cast<int>(cursor.line) + 1;
  for (int column = fromColumn; column <= std::min(toColumn, kArtColumns - 1); ++column) {
    CellCharacter(*cursor.page, column + 1, line) = kBlankCharacter;
    CellAttribute(*cursor.page, column + 1, line) = kBlankAttribute;
  }
}

void EraseInLine(TextCursor& cursor, uint32_t mode) {
  // Right after column 80 the line is full: erasing "to its end" erases
  // nothing, where a terminal would take the last character written.
  if (mode == 0 && !cursor.pendingWrap) BlankCells(cursor, cursor.column, cursor.width - 1);
  if (mode == 1) BlankCells(cursor, 0, cursor.column);
  if (mode == 2) BlankCells(cursor, 0, cursor.width - 1);
}

void SetGraphicRendition(TextCursor& cursor, uint32_t code) {
  Pen& pen = cursor.pen;
  if (code == 0) pen = Pen{};
  else if (code == 1) pen.bold = true;
  else if (code == 5) pen.blink = true;
  else if (code == 7) pen.reverse = true;
  else if (code == 22) pen.bold = false;
  else if (code == 25) pen.blink = false;
  else if (code == 27) pen.reverse = false;
  else if (code >= 30 && code <= 37) pen.foreground = kPcOfAnsi[code - 30];
  else if (code == 39) pen.foreground = 7;
  else if (code >= 40 && code <= 47) pen.background = kPcOfAnsi[code - 40];
  else if (code == 49) pen.background = 0;
  cursor.attribute = AttributeOf(pen);
}

// A move's count: 0 and nothing both mean 1.
long CountOf(uint32_t parameter) { return parameter == 0 ? 1 : parameter; }

struct ControlSequence {
  uint32_t parameters[kMaxParameters] = {};
  int count = 1;  // no parameters at all is one parameter of 0
  uint8_t final = 0;
};

void RunControlSequence(TextCursor& cursor, const ControlSequence& sequence) {
  const uint32_t* p = sequence.parameters;
  switch (sequence.final) {
    case 'm':
      for (int k = 0; k < sequence.count; ++k) SetGraphicRendition(cursor, p[k]);
      return;
    case 'H':
    case 'f':
      cursor.line = std::min<long>(CountOf(p[0]), kArtLines) - 1;
      cursor.column = static_cast<int>(std::min<long>(CountOf(p[1]), cursor.width) - 1);
      break;
    case 'A': cursor.line = std::max<long>(0, cursor.line - CountOf(p[0])); break;
    case 'B':
      // Down stops at line 200, but never brings back a cursor already past it.
      if (cursor.line < kArtLines - 1) cursor.line = std::min<long>(kArtLines - 1, cursor.line + CountOf(p[0]));
      break;
    case 'C': cursor.column = static_cast<int>(std::min<long>(cursor.width - 1, cursor.column + CountOf(p[0]))); break;
    case 'D': cursor.column = static_cast<int>(std::max<long>(0, cursor.column - CountOf(p[0]))); break;
    case 's':
      cursor.savedColumn = cursor.column;
      cursor.savedLine = cursor.line;
      return;
    case 'u':
      cursor.column = cursor.savedColumn;
      cursor.line = cursor.savedLine;
      break;
    case 'J':
      if (p[0] == 2) ClearPage(cursor);
      return;
    case 'K': EraseInLine(cursor, p[0]); return;
    default: return;  // a sequence we do not know is dropped whole, never typed
  }
  cursor.pendingWrap = false;
}

bool IsIntermediate(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinal(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// A control sequence from just after ESC [; returns where the bytes after it
// begin. A byte outside the sequence's grammar ends it unrun and is read
// again as itself; private forms (ESC [ ?) and those with intermediates are
// skipped whole.
size_t ReadControlSequence(TextCursor& cursor, std::span<const uint8_t> bytes, size_t at) {
  ControlSequence sequence;
  int index = 0;
  bool skipped = false;
  for (; at < bytes.size(); ++at) {
    uint8_t byte = bytes[at];
    if (byte >= '0' && byte <= '9') {
      if (index < kMaxParameters) {
        uint32_t& value = sequence.parameters[index];
        value = std::min(kMaxParameter, value * 10 + (byte - '0'));
      }
    } else if (byte == ';' || byte == ':') {
      if (index < kMaxParameters) ++index;
      sequence.count = std::min(index + 1, kMaxParameters);
    } else if (byte >= 0x3C && byte <= 0x3F) {
      skipped = true;
    } else {
      break;
    }
  }
  for (; at < bytes.size() && IsIntermediate(bytes[at]); ++at) skipped = true;
  if (at == bytes.size() || !IsFinal(bytes[at])) return at;
  sequence.final = bytes[at];
  if (!skipped) RunControlSequence(cursor, sequence);
  return at + 1;
}

// An escape from the ESC at bytes[at]; returns where the bytes after it
// begin. ESC not followed by '[' is skipped with its intermediates and
// final byte; ESC before a control character is dropped alone.
size_t ReadEscape(TextCursor& cursor, std::span<const uint8_t> bytes, size_t at) {
  size_t next = at + 1;
  if (next == bytes.size()) return next;
  if (bytes[next] == '[') return ReadControlSequence(cursor, bytes, next + 1);
  if (bytes[next] < 0x20) return next;
  while (next < bytes.size() && IsIntermediate(bytes[next])) ++next;
  if (next < bytes.size() && bytes[next] >= 0x30 && bytes[next] <= 0x7E) ++next;
  return next;
}

void ReadTextInto(TextCursor& cursor, std::span<const uint8_t> bytes, bool pcboardCodes) {
  size_t at = 0;
  while (at < bytes.size()) {
    uint8_t byte = bytes[at];
    if (byte == kEndOfText) return;
    if (byte == kEscape) {
      at = ReadEscape(cursor, bytes, at);
      continue;
    }
    if (byte == '@' && pcboardCodes) {
      bool clears = false;
      uint8_t attribute = 0;
      if (size_t length = MatchPcBoardCode(bytes, at, clears, attribute)) {
        if (clears) {
          ClearPage(cursor);
        } else {
          cursor.pen = PenOf(attribute);
          cursor.attribute = attribute;
        }
        at += length;
        continue;
      }
    }
    switch (byte) {
      case '\r': ReturnCarriage(cursor); break;
      case '\n': FeedLine(cursor); break;
      case '\t': MoveToTab(cursor); break;
      default: TypeCharacter(cursor, byte); break;
    }
    ++at;
  }
}

// The SGR codes that take the pen from one pen to another, reset first or
// not.
std::string CodesBetween(Pen from, const Pen& to, bool reset) {
  std::string codes;
  auto add = [&codes](int code) {
    if (!codes.empty()) codes += ';';
    codes += std::to_string(code);
  };
  if (reset) {
    add(0);
    from = Pen{};
  }
  if (to.bold && !from.bold) add(1);
  if (to.blink && !from.blink) add(5);
  if (to.foreground != from.foreground) add(30 + kPcOfAnsi[to.foreground]);
  if (to.background != from.background) add(40 + kPcOfAnsi[to.background]);
  return codes;
}

// Bold and blink are ended only by SGR 0 (many readers ignore 22 and 25),
// after which the pen is light grey on black; where nothing has to end, a
// reset is still taken when it is shorter.
void ChangeAnsiPen(std::vector<uint8_t>& out, int pen, uint8_t attribute) {
  Pen from = PenOf(static_cast<uint8_t>(pen)), to = PenOf(attribute);
  bool mustReset = (from.bold && !to.bold) || (from.blink && !to.blink);
  std::string codes = CodesBetween(from, to, true);
  if (!mustReset) {
    std::string kept = CodesBetween(from, to, false);
    if (kept.size() <= codes.size()) codes = kept;
  }
  out.push_back(kEscape);
  out.push_back('[');
  out.insert(out.end(), codes.begin(), codes.end());
  out.push_back('m');
}

void AppendText(std::vector<uint8_t>& out, const char* text) {
  for (; *text != '\0'; ++text) out.push_back(static_cast<uint8_t>(*text));
}

struct WrittenCell {
  uint8_t character, attribute;
};

// The cell as a coloured text file holds it.
WrittenCell CellToWrite(const ArtPage& page, int column, int line) {
  uint8_t character = CellCharacter(page, column, line), attribute = CellAttribute(page, column, line);
  if (IsEmptyCell(character, attribute)) return {kBlankCharacter, kBlankAttribute};
  if (IsTextControl(character)) return {kBlankCharacter, attribute};
  return {character, attribute};
}

bool IsBlank(WrittenCell cell) { return cell.character == kBlankCharacter && cell.attribute == kBlankAttribute; }

// The last column that is not blank, 0 when none.
int LastColumnOf(const ArtPage& page, int line) {
  for (int column = kArtColumns; column >= 1; --column) {
    if (!IsBlank(CellToWrite(page, column, line))) return column;
  }
  return 0;
}

int LastLineOf(const ArtPage& page) {
  for (int line = kArtLines; line >= 1; --line) {
    if (LastColumnOf(page, line) > 0) return line;
  }
  return 0;
}

// The characters of a line as plain text: 0 when only spaces.
int LastTextColumnOf(const ArtPage& page, int line) {
  for (int column = kArtColumns; column >= 1; --column) {
    if (CellToWrite(page, column, line).character != kBlankCharacter) return column;
  }
  return 0;
}

}  // namespace

LoadResult ReadText(std::span<const uint8_t> bytes, bool pcboardCodes) {
  LoadResult result = StartLoad();
  SauceSplit split = SplitSauce(bytes);
  TextCursor cursor;
  cursor.page = &result.page;
  cursor.width = kArtColumns;
  if (split.sauce.found && split.sauce.dataType == kSauceCharacter && split.sauce.tInfo1 != 0) {
    cursor.width = split.sauce.tInfo1;
  }
  NoteClippedWidth(result, cursor.width);
  if (split.sauce.found && (split.sauce.flags & kSauceIceFlag)) NoteBrightBackgrounds(result);
  ReadTextInto(cursor, split.data, pcboardCodes);
  NoteLinesPastPage(result, cursor.lastLine + 1);
  return result;
}

TextLayout WriteColouredLines(const ArtPage& page, int startPen, PenChange changePen, std::vector<uint8_t>& out) {
  TextLayout layout{LastLineOf(page), startPen};
  bool afterFullLine = false;
  for (int line = 1; line <= layout.lines; ++line) {
    // A line right after a full one gets at least one cell: a bare line
    // break there would end the full line, not this one.
    int lastColumn = std::max(LastColumnOf(page, line), afterFullLine ? 1 : 0);
    for (int column = 1; column <= lastColumn; ++column) {
      WrittenCell cell = CellToWrite(page, column, line);
      if (cell.attribute != layout.pen) {
        changePen(out, layout.pen, cell.attribute);
        layout.pen = cell.attribute;
      }
      out.push_back(cell.character);
    }
    afterFullLine = lastColumn == kArtColumns;
    if (!afterFullLine) AppendText(out, "\r\n");
  }
  return layout;
}

long CountCellsHolding(const ArtPage& page, uint8_t character) {
  long count = 0;
  for (int offset = 0; offset < kArtPageBytes; offset += 2) {
    if (page.bytes[offset] == character && !IsEmptyCell(character, page.bytes[offset + 1])) ++count;
  }
  return count;
}

long CountControlCells(const ArtPage& page) {
  long count = 0;
  for (int offset = 0; offset < kArtPageBytes; offset += 2) {
    uint8_t character = page.bytes[offset];
    if (IsTextControl(character) && !IsEmptyCell(character, page.bytes[offset + 1])) ++count;
  }
  return count;
}

void NoteControls(const ArtPage& page, const char* format, std::string& notes) {
  long count = CountControlCells(page);
  if (count == 0) return;
  std::string rest = std::string(" ") + format + " cannot hold written as " + (count == 1 ? "a space" : "spaces");
  AddNote(notes, CountedNote(count, "cell with a character", "cells with characters", rest.c_str()));
}

ArtFileBytes WriteAnsi(const ArtPage& page, const SaveFacts& facts) {
  ArtFileBytes file;
  AppendText(file.bytes, "\x1b[0m");
  TextLayout layout = WriteColouredLines(page, kBlankAttribute, ChangeAnsiPen, file.bytes);
  AppendText(file.bytes, "\x1b[0m");
  NoteControls(page, "ANSI", file.notes);
  AppendSauce(file.bytes, file.bytes.size(), kSauceCharacter, kSauceAnsi, kArtColumns,
              static_cast<uint16_t>(layout.lines), facts);
  return file;
}

// Plain text carries no SAUCE: text tools would show the record as words.
ArtFileBytes WriteAscii(const ArtPage& page) {
  ArtFileBytes file;
  int lastLine = 0;
  for (int line = 1; line <= kArtLines; ++line) {
    if (LastTextColumnOf(page, line) > 0) lastLine = line;
  }
  for (int line = 1; line <= lastLine; ++line) {
    int lastColumn = LastTextColumnOf(page, line);
    for (int column = 1; column <= lastColumn; ++column) {
      file.bytes.push_back(CellToWrite(page, column, line).character);
    }
    AppendText(file.bytes, "\r\n");
  }
  NoteControls(page, "ASCII text", file.notes);
  return file;
}
