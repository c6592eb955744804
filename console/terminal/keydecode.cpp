// The key decoder: terminal bytes in, PC keystrokes out. It owns no file and
// no clock; each byte comes with the time it arrived, so that the waits can
// be tested to the millisecond and are judged by when the bytes came. Every
// terminal form becomes a key of the PC keyboard and its modifiers, and the
// code comes from the PC keyboard table.
// Nothing a terminal sends is typed unless it is a key: a sequence we do not
// know is dropped whole, and one that stops half way is dropped up to its
// end, however late the rest of it comes; only a string, which has no end
// we could wait for, is over once it stops for the long wait.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/terminal/terminal.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kDel = 0x7F;
constexpr uint8_t kEightBitSt = 0x9C;     // the 8-bit string terminator
constexpr uint8_t kUtf8ControlLead = 0xC2;  // the first byte of U+0080-U+00BF, the 8-bit controls among them
constexpr int kMaxParameters = 8;
constexpr int kLockBits = 64 | 128;  // Caps Lock and Num Lock, as kitty reports them
constexpr int kKnownModifiers = kModShift | kModAlt | kModCtrl;
constexpr int kKittyRelease = 3;     // kitty's event type of a key let go

// ---- What a decoding step found ----

// A key found in the bytes, before the PC keyboard table turns it into a
// code: a PcKey and its modifiers, or a typed character (key kNone).
struct Found {
  DecodeKind kind;
  size_t length;
  TerminalKey key;
  uint8_t character;  // for a typed character: its code page 437 byte
};

Found KeyFound(size_t length, TerminalKey key) { return {DecodeKind::kKey, length, key, 0}; }
Found KeyFound(size_t length, PcKey key, uint8_t modifiers) { return KeyFound(length, {key, modifiers}); }
Found CharacterFound(size_t length, uint8_t character) {
  return {DecodeKind::kKey, length, kNoTerminalKey, character};
}
Found DropFound(size_t length) { return {DecodeKind::kDrop, length, kNoTerminalKey, 0}; }
Found ReportFound(size_t length) { return {DecodeKind::kReport, length, kNoTerminalKey, 0}; }
Found NeedMoreFound() { return {DecodeKind::kNeedMore, 0, kNoTerminalKey, 0}; }

// A key as found: where a key stands for nothing, it is dropped.
Found KeyOrDrop(size_t length, TerminalKey key) {
  return key.key == PcKey::kNone ? DropFound(length) : KeyFound(length, key);
}

Found WithAlt(Found found, size_t length) {
  if (found.kind != DecodeKind::kKey || found.key.key == PcKey::kNone) return DropFound(length);
  found.length = length;
  found.key.modifiers |= kModAlt;
  return found;
}

// ---- UTF-8 ----

int Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The second byte's range also rules out overlong forms and surrogates.
bool ValidContinuation(uint8_t lead, size_t index, uint8_t byte) {
  if (index == 1) {
    if (lead == 0xE0) return byte >= 0xA0 && byte <= 0xBF;
    if (lead == 0xED) return byte >= 0x80 && byte <= 0x9F;
    if (lead == 0xF0) return byte >= 0x90 && byte <= 0xBF;
    if (lead == 0xF4) return byte >= 0x80 && byte <= 0x8F;
  }
  return byte >= 0x80 && byte <= 0xBF;
}

// Length of the whole character at the front, 0 while it is incomplete,
// -n when it is not UTF-8 (the n bytes before the fault are dropped).
int CompleteUtf8Length(std::span<const uint8_t> bytes, char32_t& codePoint) {
  int length = Utf8Length(bytes[0]);
  if (length == 0) return -1;
  codePoint = bytes[0] & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) >= bytes.size()) return 0;
    if (!ValidContinuation(bytes[0], static_cast<size_t>(i), bytes[i])) return -i;
    codePoint = codePoint << 6 | (bytes[i] & 0x3F);
  }
  return length;
}

// A character without a key byte (no glyph, or a control glyph) is dropped.
Found TypedCharacter(size_t length, char32_t codePoint) {
  int byte = TypedCharacterByte(codePoint);
  if (byte < 0) return DropFound(length);
  return CharacterFound(length, static_cast<uint8_t>(byte));
}

Found DecodeUtf8(std::span<const uint8_t> bytes) {
  char32_t codePoint = 0;
  int length = CompleteUtf8Length(bytes, codePoint);
  if (length == 0) return NeedMoreFound();
  if (length < 0) return DropFound(static_cast<size_t>(-length));
  return TypedCharacter(static_cast<size_t>(length), codePoint);
}

// ---- The shape of an escape sequence ----

// ECMA-48's byte classes, which every terminal's sequences follow.
bool IsFinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsParameterOrIntermediate(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool IsStringIntroducer(uint8_t byte) {
  return byte == 'P' || byte == ']' || byte == '_' || byte == '^' || byte == 'X';
}
bool IsStringByte(uint8_t byte) { return byte >= 0x20; }

enum class Form : uint8_t {
  kAlt,        // ESC and one byte that begins nothing longer: Alt and that key
  kEscKey,     // an ESC before an ESC that begins a string: Esc by itself
  kAltPrefix,  // ESC and a whole CSI or SS3 sequence: Alt and its key
  kCsi,
  kMouse,      // X10 mouse report: CSI M and three bytes
  kSs3,
  kLinuxFunction,  // the Linux console's F1-F5: CSI [ A to CSI [ E
  kString,     // OSC, DCS, APC, PM, SOS: to BEL or ESC backslash
};

enum class Extent : uint8_t {
  kComplete,
  kIncomplete,  // the bytes end inside it
  kBroken,      // a byte that cannot belong to it came at `length`: the bytes
                // before it are dropped and that byte is read anew
};

struct Sequence {
  Form form;
  Extent extent;
  size_t length;
  bool begun;  // ESC, its introducer and one more byte: it can no longer be Esc or Alt
  SequenceTail tail;  // what an incomplete one still lacks
  int tailBytes;
  // ESC [ or ESC O alone: Alt+[ or Alt+O if nothing follows, but on a slow
  // line the beginning of a key, so it waits as long as a begun one.
  bool introduced;
};

Sequence Complete(Form form, size_t length) { return {form, Extent::kComplete, length, true, SequenceTail::kNone, 0, false}; }
Sequence Broken(Form form, size_t length) { return {form, Extent::kBroken, length, true, SequenceTail::kNone, 0, false}; }
Sequence Incomplete(Form form, size_t length, bool begun, SequenceTail tail, int tailBytes = 0) {
  return {form, Extent::kIncomplete, length, begun, tail, tailBytes, false};
}
Sequence Introduced(Form form) {
  Sequence shape = Incomplete(form, 2, false, SequenceTail::kNone);
  shape.introduced = true;
  return shape;
}
Sequence AltWithByte() { return Complete(Form::kAlt, 2); }

constexpr size_t kMouseReportBytes = 6;

Sequence ScanCsi(std::span<const uint8_t> bytes) {
  size_t size = bytes.size();
  if (size < 3) return Introduced(Form::kCsi);
  uint8_t first = bytes[2];
  if (first == '[') {
    if (size < 4) return Incomplete(Form::kLinuxFunction, size, true, SequenceTail::kFinal);
    // "CSI [" and a byte that is not a final: an unknown sequence of its own.
    return IsFinalByte(bytes[3]) ? Complete(Form::kLinuxFunction, 4) : Complete(Form::kCsi, 3);
  }
  if (first == 'M') {
    for (size_t i = 3; i < kMouseReportBytes; ++i) {
      if (i >= size) {
        return Incomplete(Form::kMouse, size, true, SequenceTail::kBytes, static_cast<int>(kMouseReportBytes - i));
      }
      if (bytes[i] < 0x20) return Broken(Form::kMouse, i);
    }
    return Complete(Form::kMouse, kMouseReportBytes);
  }
  if (IsFinalByte(first)) return Complete(Form::kCsi, 3);
  if (!IsParameterOrIntermediate(first)) return AltWithByte();  // Alt+[, then that byte
  size_t i = 2;
  while (i < size && bytes[i] >= '0' && bytes[i] <= '9') ++i;
  // rxvt's Shift with a numbered key ends in '$', which is no final byte:
  // the sequence ends there, for no answer we ask for has a bare number.
  if (i > 2 && i < size && bytes[i] == '$') return Complete(Form::kCsi, i + 1);
  while (i < size && IsParameterOrIntermediate(bytes[i])) ++i;
  if (i == size) return Incomplete(Form::kCsi, size, true, SequenceTail::kCsi);
  return IsFinalByte(bytes[i]) ? Complete(Form::kCsi, i + 1) : Broken(Form::kCsi, i);
}

// SS3 and a final letter, optionally after a modifier digit as some older
// terminals send it.
Sequence ScanSs3(std::span<const uint8_t> bytes) {
  size_t size = bytes.size();
  if (size < 3) return Introduced(Form::kSs3);
  if (bytes[2] >= '1' && bytes[2] <= '9') {
    if (size < 4) return Incomplete(Form::kSs3, size, true, SequenceTail::kFinal);
    return IsFinalByte(bytes[3]) ? Complete(Form::kSs3, 4) : Broken(Form::kSs3, 3);
  }
  return IsFinalByte(bytes[2]) ? Complete(Form::kSs3, 3) : AltWithByte();
}

// Where a string's bytes end: at its terminator (BEL, ESC \, or the 8-bit
// ST 9Ch, alone or as the character U+009C), at an ESC with nothing after
// it yet, at a control byte that breaks it, or nowhere yet. A 9Ch inside a
// UTF-8 character (as in many CJK characters) is part of that character.
enum class StringStop : uint8_t { kOpen, kEnded, kEscAtEnd, kBroken };
struct StringScan {
  StringStop stop;
  size_t at;  // kEnded: just past the terminator; kEscAtEnd, kBroken: the byte; kOpen: the end of the bytes
};
struct StringCharacter {
  uint8_t lead;  // the first byte of the character the bytes end inside, or 0
  int owed;      // its bytes still to come
};

StringScan ScanStringBytes(std::span<const uint8_t> bytes, size_t from, StringCharacter& character) {
  for (size_t i = from; i < bytes.size(); ++i) {
    uint8_t byte = bytes[i];
    if (character.owed > 0 && byte >= 0x80 && byte <= 0xBF) {
      if (character.lead == kUtf8ControlLead && byte == kEightBitSt) return {StringStop::kEnded, i + 1};
      character.owed--;
      continue;
    }
    character = {0, 0};
    if (byte == kBel || byte == kEightBitSt) return {StringStop::kEnded, i + 1};
    if (byte == kEsc) {
      if (i + 1 == bytes.size()) return {StringStop::kEscAtEnd, i};
      return bytes[i + 1] == '\\' ? StringScan{StringStop::kEnded, i + 2} : StringScan{StringStop::kBroken, i};
    }
    if (byte < 0x20) return {StringStop::kBroken, i};
    int length = Utf8Length(byte);
    if (length > 1) character = {byte, length - 1};
  }
  return {StringStop::kOpen, bytes.size()};
}

// ESC ] and ESC P begin the answers we ask for (a colour, a setting): on a
// slow line their next byte may come after the Esc wait.
bool IntroducesAnswers(uint8_t byte) { return byte == ']' || byte == 'P'; }

// A control byte ends a string unfinished: it is read as the key it is, so
// that Enter, Esc or Ctrl-X always find their way out of a broken string.
Sequence ScanString(std::span<const uint8_t> bytes) {
  size_t size = bytes.size();
  if (size < 3) {
    if (IntroducesAnswers(bytes[1])) return Introduced(Form::kString);
    return Incomplete(Form::kString, size, false, SequenceTail::kNone);
  }
  if (!IsStringByte(bytes[2])) return AltWithByte();
  StringCharacter character{0, 0};
  StringScan scan = ScanStringBytes(bytes, 2, character);
  switch (scan.stop) {
    case StringStop::kEnded: return Complete(Form::kString, scan.at);
    case StringStop::kBroken: return Broken(Form::kString, scan.at);
    case StringStop::kEscAtEnd:
    case StringStop::kOpen: break;
  }
  return Incomplete(Form::kString, size, true, SequenceTail::kString);
}

Sequence ScanEscape(std::span<const uint8_t> bytes);

// ESC ESC and a sequence is Alt with that sequence's key (rxvt, and xterm
// without its modifier forms); ESC ESC and anything else is Alt+Esc. A
// string (an answer, say) is no key to hold Alt with: the ESC before it is
// Esc, and the string is read by itself.
Sequence ScanAltPrefix(std::span<const uint8_t> bytes) {
  if (bytes.size() < 3) return Incomplete(Form::kAlt, bytes.size(), false, SequenceTail::kNone);
  if (IsStringIntroducer(bytes[2])) return Complete(Form::kEscKey, 1);
  if (bytes[2] != '[' && bytes[2] != 'O') return AltWithByte();
  Sequence inner = ScanEscape(bytes.subspan(1));
  return {Form::kAltPrefix, inner.extent, inner.length + 1, inner.begun, inner.tail, inner.tailBytes, inner.introduced};
}

Sequence ScanEscape(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2) return Incomplete(Form::kAlt, 1, false, SequenceTail::kNone);
  uint8_t next = bytes[1];
  if (next == '[') return ScanCsi(bytes);
  if (next == 'O') return ScanSs3(bytes);
  if (IsStringIntroducer(next)) return ScanString(bytes);
  if (next == kEsc) return ScanAltPrefix(bytes);
  if (next >= 0x80) {  // Alt with a character beyond ASCII, which has no PC key
    char32_t codePoint = 0;
    int length = CompleteUtf8Length(bytes.subspan(1), codePoint);
    if (length == 0) return Incomplete(Form::kAlt, bytes.size(), false, SequenceTail::kNone);
    return Complete(Form::kAlt, 1 + static_cast<size_t>(length < 0 ? -length : length));
  }
  return AltWithByte();
}

// ---- Control bytes and Alt ----

TerminalKey KeyOfByte(uint8_t byte, const KeyDecoder& decoder) {
  if (byte == decoder.backspaceByte || byte == decoder.eraseByte) return {PcKey::kBackspace, 0};
  return KeyOfControlByte(byte);
}

// ESC and one byte: Alt with the key that sends the byte.
Found AltKey(uint8_t byte, const KeyDecoder& decoder) {
  // The Linux console sends Shift+Tab and Alt+Tab alike as ESC HT; the
  // editor uses Shift+Tab.
  if (decoder.linuxConsole && byte == '\t') return KeyFound(2, PcKey::kTab, kModShift);
  if (byte >= 0x80) return DropFound(2);
  TerminalKey key = byte < 0x20 || byte == kDel ? KeyOfByte(byte, decoder) : KeyOfAltCharacter(byte);
  if (key.key == PcKey::kNone) return DropFound(2);
  return KeyFound(2, key.key, key.modifiers | kModAlt);
}

// ---- CSI ----

struct CsiParameters {
  uint8_t marker;        // '<', '=', '>' or '?' before the parameters, or 0
  uint8_t intermediate;  // the last byte 20h-2Fh before the final, or 0
  uint8_t final;
  bool malformed;        // a parameter byte after an intermediate one
  int count;             // parameters given
  int first[kMaxParameters];   // each parameter's first sub-parameter; 0 where empty
  int second[kMaxParameters];  // and its second (kitty's event type), 0 where none
};

void ParseCsi(std::span<const uint8_t> sequence, CsiParameters& csi) {
  csi = CsiParameters{};
  size_t i = 2;
  size_t end = sequence.size() - 1;
  csi.final = sequence[end];
  if (i < end && sequence[i] >= '<' && sequence[i] <= '?') csi.marker = sequence[i++];
  int subParameter = 0;
  for (; i < end && sequence[i] >= 0x30 && sequence[i] <= 0x3F; ++i) {
    uint8_t byte = sequence[i];
    if (csi.count == 0) csi.count = 1;
    if (byte == ';') {
      if (csi.count < kMaxParameters) csi.count++;
      subParameter = 0;
    } else if (byte == ':') {
      subParameter++;
    } else if (byte >= '0' && byte <= '9' && subParameter < 2) {
      int& value = (subParameter == 0 ? csi.first : csi.second)[csi.count - 1];
      if (value < 100000) value = value * 10 + (byte - '0');
    } else {
      csi.malformed = true;  // a second marker
    }
  }
  for (; i < end && sequence[i] >= 0x20 && sequence[i] <= 0x2F; ++i) csi.intermediate = sequence[i];
  if (i < end) csi.malformed = true;
}

int Parameter(const CsiParameters& csi, int index, int absent) {
  return index < csi.count && csi.first[index] != 0 ? csi.first[index] : absent;
}

// A modifier parameter as xterm and kitty send it: 1 + the bits. The lock
// bits are ignored; a modifier the PC keyboard lacks (Super, Hyper, Meta)
// makes the key one we do not take.
bool ReadModifiers(int parameter, uint8_t& modifiers) {
  int bits = parameter > 1 ? (parameter - 1) & ~kLockBits : 0;
  modifiers = static_cast<uint8_t>(bits & kKnownModifiers);
  return (bits & ~kKnownModifiers) == 0;
}

TerminalKey AddModifiers(TerminalKey key, uint8_t modifiers) {
  key.modifiers |= modifiers;
  return key;
}

// kitty's CSI u and xterm's modifyOtherKeys name a key by its code point.
Found CodePointKey(size_t length, int codePoint, uint8_t modifiers) {
  switch (codePoint) {
    case 27: return KeyFound(length, PcKey::kEsc, modifiers);
    case 13: return KeyFound(length, PcKey::kEnter, modifiers);
    case 9: return KeyFound(length, PcKey::kTab, modifiers);
    case 8:
    case 127: return KeyFound(length, PcKey::kBackspace, modifiers);
    default: break;
  }
  bool typed = false;
  PcKey keypad = KeyOfKittyKeypadCode(codePoint, typed);
  if (keypad != PcKey::kNone) {
    if (!typed) return KeyFound(length, keypad, modifiers);
    // A keypad digit gives its digit; with Alt it is part of a number typed
    // by Alt and the keypad (StepKittyAltNumber), with Ctrl nothing.
    if (modifiers & (kModCtrl | kModAlt)) return DropFound(length);
    return KeyFound(length, keypad, 0);
  }
  if (codePoint < 0x80) {
    TerminalKey key = KeyOfCharacter(static_cast<char32_t>(codePoint));
    return KeyOrDrop(length, AddModifiers(key, modifiers));
  }
  if (modifiers & (kModCtrl | kModAlt)) return DropFound(length);
  return TypedCharacter(length, static_cast<char32_t>(codePoint));
}

Found InterpretCsi(std::span<const uint8_t> sequence) {
  size_t length = sequence.size();
  CsiParameters csi;
  ParseCsi(sequence, csi);
  if (csi.malformed) return DropFound(length);
  if (csi.marker == '?' && csi.intermediate == '$' && csi.final == 'y') return ReportFound(length);
  if (csi.marker == '?' && csi.intermediate == 0 && csi.final == 'u') return ReportFound(length);
  if (csi.marker != 0 || csi.intermediate != 0) return DropFound(length);
  // Only presses and repeats are keys: a key let go is none.
  if (csi.count >= 2 && csi.second[1] >= kKittyRelease) return DropFound(length);
  uint8_t modifiers = 0;
  if (!ReadModifiers(Parameter(csi, 1, 1), modifiers)) return DropFound(length);
  int finalModifiers = ModifiersOfNumberFinal(csi.final);
  if (finalModifiers >= 0) {
    int number = Parameter(csi, 0, 0);
    if (csi.final == '~' && number == 27 && csi.count >= 3) return CodePointKey(length, Parameter(csi, 2, 0), modifiers);
    modifiers |= static_cast<uint8_t>(finalModifiers);
    return KeyOrDrop(length, AddModifiers(KeyOfTildeNumber(number), modifiers));
  }
  switch (csi.final) {
    case 'u':
      return CodePointKey(length, Parameter(csi, 0, 0), modifiers);
    case 'Z':
      return KeyFound(length, PcKey::kTab, modifiers | kModShift);
    default:
      // "CSI 1;5D": the first parameter is 1 when a modifier follows.
      if (Parameter(csi, 0, 1) != 1) return DropFound(length);
      return KeyOrDrop(length, {KeyOfFinalLetter(csi.final), modifiers});
  }
}

Found InterpretSs3(std::span<const uint8_t> sequence) {
  uint8_t modifiers = 0;
  if (sequence.size() == 4 && !ReadModifiers(sequence[2] - '0', modifiers)) return DropFound(4);
  return KeyOrDrop(sequence.size(), {KeyOfFinalLetter(sequence.back()), modifiers});
}

Found InterpretLinuxFunction(std::span<const uint8_t> sequence) {
  uint8_t letter = sequence[3];
  if (letter < 'A' || letter > 'E') return DropFound(4);
  return KeyFound(4, static_cast<PcKey>(static_cast<int>(PcKey::kF1) + letter - 'A'), 0);
}

// ---- Whole sequences ----

// The description's name for exactly these bytes, if it has one.
const KeyString* DescribedKey(std::span<const uint8_t> bytes, const KeyDecoder& decoder) {
  for (const KeyString& entry : decoder.keyStrings) {
    if (entry.bytes.size() == bytes.size() && std::memcmp(entry.bytes.data(), bytes.data(), bytes.size()) == 0) {
      return &entry;
    }
  }
  return nullptr;
}

// The Linux console's and rxvt's descriptions number their F11-F20 as
// ncurses' Shift+F1 to Shift+F8, which they are not: the console's default
// key map and rxvt send Shift+F3-F10 so (rxvt's Shift+F1 and Shift+F2 are
// F11 and F12). There the keys' own reading comes first, unless the
// console's keymap said what its keys send.
bool ReadBeforeTheDescription(std::span<const uint8_t> sequence, const Sequence& shape, const KeyDecoder& decoder) {
  return (decoder.linuxConsole || decoder.rxvt) && !decoder.consoleKeyStrings && shape.form == Form::kCsi &&
         ModifiersOfNumberFinal(sequence.back()) >= 0;
}

Found DecodeEscape(std::span<const uint8_t> bytes, const KeyDecoder& decoder, Sequence& shape);

Found InterpretSequence(std::span<const uint8_t> sequence, const Sequence& shape, const KeyDecoder& decoder) {
  switch (shape.form) {
    case Form::kAlt:
      // ESC and a whole character beyond ASCII: Alt with it has no code.
      return sequence.size() == 2 ? AltKey(sequence[1], decoder) : DropFound(sequence.size());
    case Form::kEscKey: return KeyFound(1, PcKey::kEsc, 0);
    case Form::kAltPrefix: {
      Sequence inner;
      return WithAlt(DecodeEscape(sequence.subspan(1), decoder, inner), sequence.size());
    }
    case Form::kCsi: return InterpretCsi(sequence);
    case Form::kMouse: return DropFound(sequence.size());
    case Form::kSs3: return InterpretSs3(sequence);
    case Form::kLinuxFunction: return InterpretLinuxFunction(sequence);
    case Form::kString:
      // Answers come in device control strings; the other strings carry
      // nothing we asked for.
      return sequence[1] == 'P' ? ReportFound(sequence.size()) : DropFound(sequence.size());
  }
  return DropFound(sequence.size());
}

// The sequence at the front: a key, a report, a drop, or a wait for more.
// Terminfo's strings are tried first, on whole sequences only, so that a
// description cannot cut a longer sequence short.
Found DecodeEscape(std::span<const uint8_t> bytes, const KeyDecoder& decoder, Sequence& shape) {
  size_t stLength = 0;
  TerminalKey stKey = decoder.st ? KeyOfStForm(bytes, stLength) : kNoTerminalKey;
  if (stKey.key != PcKey::kNone) {
    shape = Complete(Form::kCsi, stLength);
    return KeyFound(stLength, stKey);
  }
  shape = ScanEscape(bytes);
  if (shape.extent == Extent::kBroken) return DropFound(shape.length);
  if (shape.extent == Extent::kIncomplete) {
    // A description may name a key whose last byte is no final one.
    const KeyString* described = DescribedKey(bytes, decoder);
    if (described != nullptr) return KeyFound(bytes.size(), described->key);
    return NeedMoreFound();
  }
  std::span<const uint8_t> sequence = bytes.first(shape.length);
  if (!ReadBeforeTheDescription(sequence, shape, decoder)) {
    const KeyString* described = DescribedKey(sequence, decoder);
    if (described != nullptr) return KeyFound(shape.length, described->key);
  }
  return InterpretSequence(sequence, shape, decoder);
}

// The 8-bit introducers, which a terminal set to send 8-bit controls
// answers with (CSI, SS3, DCS, OSC, PM, APC, SOS), and the 7-bit letter
// that follows ESC in the same sequence; 0 for any other byte.
uint8_t SevenBitLetter(uint8_t control) {
  switch (control) {
    case 0x9B: return '[';
    case 0x8F: return 'O';
    case 0x90: return 'P';
    case 0x9D: return ']';
    case 0x9E: return '^';
    case 0x9F: return '_';
    case 0x98: return 'X';
    default: return 0;
  }
}

// The length of the 8-bit introducer at the front (the byte itself, or its
// UTF-8 form from a terminal that speaks UTF-8), 0 where there is none.
size_t EightBitIntroducerLength(std::span<const uint8_t> bytes, uint8_t& letter) {
  letter = SevenBitLetter(bytes[0]);
  if (letter != 0) return 1;
  if (bytes.size() >= 2 && bytes[0] == kUtf8ControlLead) letter = SevenBitLetter(bytes[1]);
  return letter != 0 ? 2 : 0;
}

// What a lone 8-bit introducer that stalled still lacks: a string that
// stopped is over, as one introduced by ESC is.
SequenceTail TailOfIntroducer(uint8_t letter) {
  if (letter == '[') return SequenceTail::kCsi;
  return letter == 'O' ? SequenceTail::kFinal : SequenceTail::kNone;
}

// Read as its 7-bit form is: a sequence from its first byte, never Alt and
// a key, and never typed. Its bytes are longer than a sequence may be: the
// rest is a tail.
Found DecodeEightBitIntroducer(std::span<const uint8_t> bytes, size_t introducer, uint8_t letter,
                               const KeyDecoder& decoder, Sequence& shape) {
  uint8_t spelled[kMaxSequenceBytes + 1] = {kEsc, letter};
  size_t copied = std::min(bytes.size(), kMaxSequenceBytes);
  std::memcpy(spelled + 2, bytes.data() + introducer, copied - introducer);
  Found found = DecodeEscape(std::span<const uint8_t>(spelled, copied - introducer + 2), decoder, shape);
  shape.length = std::min(shape.length - 2 + introducer, copied);
  shape.begun = true;
  if (shape.introduced) shape.tail = TailOfIntroducer(letter);
  shape.introduced = false;
  if (shape.form == Form::kAlt) return DropFound(introducer);
  if (found.kind != DecodeKind::kNeedMore) found.length = found.length - 2 + introducer;
  return found;
}

Found DecodeWithoutTime(std::span<const uint8_t> bytes, const KeyDecoder& decoder, Sequence& shape) {
  shape = Incomplete(Form::kAlt, bytes.size(), false, SequenceTail::kNone);
  uint8_t byte = bytes[0];
  if (byte == kEsc) return DecodeEscape(bytes, decoder, shape);
  uint8_t letter = 0;
  size_t introducer = EightBitIntroducerLength(bytes, letter);
  if (introducer > 0) return DecodeEightBitIntroducer(bytes, introducer, letter, decoder, shape);
  if (byte < 0x20 || byte == kDel) return KeyOrDrop(1, KeyOfByte(byte, decoder));
  if (byte < 0x80) return CharacterFound(1, byte);
  return DecodeUtf8(bytes);
}

// ---- Alt and a number on kitty's keypad ----

// kitty's codes of the keys that only modify others: Caps, Scroll and Num
// Lock, then Shift, Ctrl, Alt, Super, Hyper and Meta on both sides and the
// two level shifts.
constexpr int kKittyFirstLockKey = 57358;
constexpr int kKittyLastLockKey = 57360;
constexpr int kKittyFirstModifierKey = 57441;
constexpr int kKittyLastModifierKey = 57454;
constexpr int kKittyLeftAlt = 57443;
constexpr int kKittyRightAlt = 57449;
constexpr int kKittyFirstKeypadDigit = 57399;  // KP_0 to KP_9 follow it
constexpr int kKittyRepeat = 2;

enum class KittyFront : uint8_t { kKittyKey, kOtherInput, kIncomplete };

struct KittyKey {
  size_t length;
  int code;
  uint8_t modifiers;
  int event;  // 1 press (or none given), 2 repeat, 3 release
};

// The front as one of kitty's CSI u keys, if it is one.
KittyFront ReadKittyKey(std::span<const uint8_t> bytes, KittyKey& key) {
  if (bytes[0] != kEsc) return KittyFront::kOtherInput;
  Sequence shape = ScanEscape(bytes);
  if (shape.extent == Extent::kIncomplete) return KittyFront::kIncomplete;
  if (shape.extent != Extent::kComplete || shape.form != Form::kCsi || bytes[shape.length - 1] != 'u') {
    return KittyFront::kOtherInput;
  }
  CsiParameters csi;
  ParseCsi(bytes.first(shape.length), csi);
  if (csi.malformed || csi.marker != 0 || csi.intermediate != 0) return KittyFront::kOtherInput;
  key.length = shape.length;
  key.code = Parameter(csi, 0, 0);
  ReadModifiers(Parameter(csi, 1, 1), key.modifiers);
  key.event = csi.count >= 2 && csi.second[1] != 0 ? csi.second[1] : 1;
  return KittyFront::kKittyKey;
}

// The digit a keypad key stands for, with Num Lock on or off; -1 for any
// other key. The PC composes with the keypad's keys whatever Num Lock says.
int KittyKeypadDigit(int code) {
  bool typed = false;
  PcKey key = KeyOfKittyKeypadCode(code, typed);
  if (key == PcKey::kNone) return -1;
  if (code >= kKittyFirstKeypadDigit && code <= kKittyFirstKeypadDigit + 9) return code - kKittyFirstKeypadDigit;
  for (int digit = 0; digit <= 9; ++digit) {
    if (!typed && KeypadGreyKey(static_cast<char>('0' + digit)) == key) return digit;
  }
  return -1;
}

bool IsKittyModifierKey(int code) {
  return (code >= kKittyFirstLockKey && code <= kKittyLastLockKey) ||
         (code >= kKittyFirstModifierKey && code <= kKittyLastModifierKey);
}

void CloseAltNumber(KeyDecoder& decoder) {
  StepAltNumpad(decoder.altNumber, AltNumpadEvent::kOtherKey);
  decoder.altNumberOpen = false;
}

// Alt held with the keypad's digits types the number's byte when Alt is
// let go, through the same machine as the window's and the page's. True
// when the front was taken for it; any other key ends the number unused, as
// on the PC, and is read as usual.
bool StepKittyAltNumber(std::span<const uint8_t> bytes, KeyDecoder& decoder, Found& found) {
  KittyKey key{};
  KittyFront front = ReadKittyKey(bytes, key);
  if (front == KittyFront::kIncomplete) return false;
  if (front == KittyFront::kOtherInput) {
    if (decoder.altNumberOpen) CloseAltNumber(decoder);
    return false;
  }
  bool altReleased = (key.code == kKittyLeftAlt || key.code == kKittyRightAlt) && key.event == kKittyRelease;
  if (decoder.altNumberOpen && altReleased) {
    int byte = StepAltNumpad(decoder.altNumber, AltNumpadEvent::kAltReleased);
    decoder.altNumberOpen = false;
    found = byte == kNoAltNumpadByte ? DropFound(key.length) : CharacterFound(key.length, static_cast<uint8_t>(byte));
    return true;
  }
  // The digits' releases, Alt's repeats and the other modifiers change nothing.
  if (key.event == kKittyRelease || IsKittyModifierKey(key.code)) {
    if (decoder.altNumberOpen) found = DropFound(key.length);
    return decoder.altNumberOpen;
  }
  bool repeat = key.event == kKittyRepeat;
  decoder.altNumberOpen =
      TakeAltNumpadKey(decoder.altNumber, (key.modifiers & kModAlt) != 0, KittyKeypadDigit(key.code), repeat);
  if (decoder.altNumberOpen) found = DropFound(key.length);
  return decoder.altNumberOpen;
}

// ---- Time ----

// When each byte came: from a table, or all at one time.
struct Arrivals {
  const int64_t* times;  // nullptr: every byte came at `together`
  int64_t together;
  int64_t At(size_t index) const { return times != nullptr ? times[index] : together; }
};

// The end of the bytes that came with the one at `from`: they were there
// to be read together. A sequence is never longer than the longest we take,
// so no more of them are looked at.
size_t CameWith(const Arrivals& arrivals, size_t from, size_t size) {
  size_t limit = std::min(size, std::max(from + 1, kMaxSequenceBytes));
  if (arrivals.times == nullptr) return limit;
  size_t end = from + 1;
  while (end < limit && arrivals.times[end] == arrivals.times[from]) ++end;
  return end;
}

// How many bytes at the front each came within the long wait of the one
// before, the first within it of lastMs.
size_t BytesInTime(const Arrivals& arrivals, size_t size, int64_t lastMs) {
  size_t count = 0;
  for (int64_t previous = lastMs; count < size && arrivals.At(count) < previous + kSequenceTimeoutMs; ++count) {
    previous = arrivals.At(count);
  }
  return count;
}

// A string that stopped for the long wait is over, and what comes after it
// is keys again. One that outgrew the longest we take is dropped up to its
// terminator, as long as its bytes keep coming.
void FollowStringTail(std::span<const uint8_t> front, int64_t lastMs, KeyDecoder& decoder) {
  decoder.tail = SequenceTail::kNone;
  if (front.size() < kMaxSequenceBytes) return;
  uint8_t letter = 0;
  size_t body = front[0] == kEsc ? 2 : EightBitIntroducerLength(front, letter);
  StringCharacter character{0, 0};
  StringScan scan = ScanStringBytes(front, body, character);
  decoder.tail = scan.stop == StringStop::kEscAtEnd ? SequenceTail::kStringEnd : SequenceTail::kString;
  decoder.tailLead = character.lead;
  decoder.tailBytes = character.owed;
  decoder.tailLastMs = lastMs;
}

// Nothing more came in time. A lone ESC is Esc; ESC and one byte is Alt and
// that key, as on a PC; anything else was a sequence that broke off (or
// half a character), dropped with the rest of it to come.
Found ResolveTimedOut(std::span<const uint8_t> front, const Sequence& shape, const Arrivals& arrivals,
                      KeyDecoder& decoder) {
  if (shape.begun || front.size() >= kMaxSequenceBytes) {
    decoder.tail = shape.tail;
    decoder.tailBytes = shape.tailBytes;
    if (shape.tail == SequenceTail::kString) FollowStringTail(front, arrivals.At(front.size() - 1), decoder);
    return DropFound(std::min(front.size(), shape.length));
  }
  if (front[0] != kEsc) return DropFound(front.size());
  if (front.size() == 1) return KeyFound(1, PcKey::kEsc, 0);
  if (front[1] >= 0x80) return DropFound(front.size());
  // ESC ESC [ is Alt with Alt+[, which is Alt+[.
  if (front[1] == kEsc && front.size() == 3) return WithAlt(AltKey(front[2], decoder), 3);
  return AltKey(front[1], decoder);
}

// The rest of an overlong string, dropped while its bytes keep coming. An
// ESC alone is taken for the terminator's, whose backslash may come later;
// in the middle of a broken string it cannot be told from the Esc key, and
// a key is lost rather than a string typed.
size_t DropStringTail(std::span<const uint8_t> bytes, const Arrivals& arrivals, KeyDecoder& decoder) {
  size_t inTime = BytesInTime(arrivals, bytes.size(), decoder.tailLastMs);
  StringCharacter character{decoder.tailLead, decoder.tailBytes};
  StringScan scan = ScanStringBytes(bytes.first(inTime), 0, character);
  bool moreToCome = inTime == bytes.size() && (scan.stop == StringStop::kOpen || scan.stop == StringStop::kEscAtEnd);
  if (moreToCome) {
    decoder.tail = scan.stop == StringStop::kEscAtEnd ? SequenceTail::kStringEnd : SequenceTail::kString;
    decoder.tailLead = character.lead;
    decoder.tailBytes = character.owed;
    decoder.tailLastMs = arrivals.At(inTime - 1);
    return inTime;
  }
  decoder.tail = SequenceTail::kNone;
  return scan.stop == StringStop::kEscAtEnd ? scan.at + 1 : scan.at;
}

// The late bytes of a sequence that was dropped unfinished are dropped as
// they come; the first byte that cannot belong to it ends the tail.
// Returns how many bytes at the front are the tail's (0: it has ended).
size_t DropTail(std::span<const uint8_t> bytes, const Arrivals& arrivals, KeyDecoder& decoder) {
  size_t i = 0;
  switch (decoder.tail) {
    case SequenceTail::kNone:
      return 0;
    case SequenceTail::kCsi:
      while (i < bytes.size() && IsParameterOrIntermediate(bytes[i])) ++i;
      if (i == bytes.size()) return i;
      if (IsFinalByte(bytes[i])) ++i;
      break;
    case SequenceTail::kFinal:
      if (IsFinalByte(bytes[0])) i = 1;
      break;
    case SequenceTail::kBytes:
      while (i < bytes.size() && static_cast<int>(i) < decoder.tailBytes && bytes[i] >= 0x20) ++i;
      decoder.tailBytes -= static_cast<int>(i);
      if (decoder.tailBytes > 0 && i == bytes.size()) return i;
      break;
    case SequenceTail::kString:
      return DropStringTail(bytes, arrivals, decoder);
    case SequenceTail::kStringEnd:
      if (bytes[0] == '\\' && BytesInTime(arrivals, 1, decoder.tailLastMs) == 1) i = 1;
      break;
  }
  decoder.tail = SequenceTail::kNone;
  return i;
}

// Ctrl+C, in whichever form it came, is the interrupt key.
DecodeResult Finish(const Found& found) {
  DecodeResult result{found.kind, found.length, kNoKey, 0};
  if (found.kind != DecodeKind::kKey) return result;
  if (found.key.key == PcKey::kNone) {
    result.given = KeyGiven({found.character, 0});
    return result;
  }
  if (IsCtrlBreak(found.key.key, found.key.modifiers)) {
    result.given = kBreakKey;
    return result;
  }
  Keystroke key = PcKeystroke(found.key.key, found.key.modifiers);
  if (!IsKeystroke(key)) return {DecodeKind::kDrop, found.length, kNoKey, 0};
  result.given = KeyGiven(key);
  return result;
}

// The front is read as it stood when each of its bytes came: what had come
// by then is decoded, and a wait that was over before the next byte came
// was over then, however late the bytes are decoded. The short Esc wait
// counts from the first byte while it may still be Esc or Alt and a key;
// once it has clearly begun, the longer wait counts from its latest byte.
DecodeResult DecodeArrived(std::span<const uint8_t> bytes, const Arrivals& arrivals, int64_t nowMs,
                           KeyDecoder& decoder) {
  if (decoder.tail != SequenceTail::kNone) {
    size_t dropped = DropTail(bytes, arrivals, decoder);
    if (dropped > 0) return {DecodeKind::kDrop, dropped, kNoKey, 0};
  }
  Found numberStep;
  if (StepKittyAltNumber(bytes, decoder, numberStep)) return Finish(numberStep);
  for (size_t seen = CameWith(arrivals, 0, bytes.size());; seen = CameWith(arrivals, seen, bytes.size())) {
    std::span<const uint8_t> front = bytes.first(seen);
    Sequence shape;
    Found found = DecodeWithoutTime(front, decoder, shape);
    if (found.kind != DecodeKind::kNeedMore) return Finish(found);
    bool longWait = shape.begun || shape.introduced;
    int64_t deadline = longWait ? arrivals.At(seen - 1) + kSequenceTimeoutMs : arrivals.At(0) + kEscTimeoutMs;
    if (seen >= kMaxSequenceBytes) return Finish(ResolveTimedOut(front, shape, arrivals, decoder));
    if (seen < bytes.size() && arrivals.At(seen) < deadline) continue;
    if (seen == bytes.size() && nowMs < deadline) return {DecodeKind::kNeedMore, 0, kNoKey, deadline};
    return Finish(ResolveTimedOut(front, shape, arrivals, decoder));
  }
}

}  // namespace

DecodeResult DecodeNextKey(std::span<const uint8_t> bytes, std::span<const int64_t> arrivalMs, int64_t nowMs,
                           KeyDecoder& decoder) {
  return DecodeArrived(bytes, {arrivalMs.data(), 0}, nowMs, decoder);
}

DecodeResult DecodeNextKey(std::span<const uint8_t> bytes, int64_t arrivedMs, int64_t nowMs, KeyDecoder& decoder) {
  return DecodeArrived(bytes, {nullptr, arrivedMs}, nowMs, decoder);
}

void ResetKeyDecoder(KeyDecoder& decoder) {
  CloseAltNumber(decoder);
  decoder.tail = SequenceTail::kNone;
  decoder.tailBytes = 0;
  decoder.tailLead = 0;
  decoder.tailLastMs = -1;
}

namespace {

// "rxvt" and "st" alone, or followed by a variant ("st-256color"); st52 is
// another terminal.
bool NamesTerminal(std::string_view term, std::string_view name) {
  return term.starts_with(name) && (term.size() == name.size() || term[name.size()] == '-');
}

}  // namespace

void SetKeyDecoderTerminal(KeyDecoder& decoder, const char* term) {
  std::string_view name = term != nullptr ? term : "";
  decoder.linuxConsole = name.starts_with("linux");
  decoder.rxvt = NamesTerminal(name, "rxvt");
  decoder.st = NamesTerminal(name, "st") || NamesTerminal(name, "stterm");
}

void AddDescriptionKeys(KeyDecoder& decoder, const char* (*lookup)(const char* capName)) {
  const char* backspace = lookup("kbs");
  if (backspace != nullptr && backspace[0] != 0 && backspace[1] == 0) {
    decoder.backspaceByte = static_cast<uint8_t>(backspace[0]);
  }
  for (const DescriptionKey& entry : DescriptionKeys()) {
    const char* value = lookup(entry.capName.c_str());
    // Only escape sequences: a description naming a plain byte would shadow
    // the byte's own meaning.
    if (value == nullptr || value[0] != kEsc || value[1] == 0) continue;
    if (std::strlen(value) > kMaxSequenceBytes) continue;
    decoder.keyStrings.push_back({value, entry.key});
  }
}

// ---- Answers to our queries ----

namespace {

int HexDigit(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

std::string DecodeHex(std::span<const uint8_t> hex) {
  std::string text;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) break;
    text.push_back(static_cast<char>(high * 16 + low));
  }
  return text;
}

// One "name=value" of an XTGETTCAP answer, both in hex.
void ReadCapabilityAnswer(std::span<const uint8_t> item, bool valid, TerminalReport& report) {
  size_t equals = 0;
  while (equals < item.size() && item[equals] != '=') ++equals;
  std::string name = DecodeHex(item.first(equals));
  std::string value = equals < item.size() ? DecodeHex(item.subspan(equals + 1)) : "";
  if (name == "colors") {
    int colors = 0;
    for (char digit : value) {
      if (digit < '0' || digit > '9' || colors > 1 << 24) { colors = 0; break; }
      colors = colors * 10 + (digit - '0');
    }
    report.colors = valid ? colors : 0;
  } else if (name == "RGB" || name == "Tc") {
    if (valid) report.directColor = 1;
    else if (report.directColor < 0) report.directColor = 0;
  }
}

}  // namespace

std::string SevenBitForm(std::span<const uint8_t> sequence) {
  std::string spelled;
  if (sequence.empty()) return spelled;
  uint8_t letter = 0;
  size_t introducer = EightBitIntroducerLength(sequence, letter);
  if (introducer > 0) {
    spelled = {static_cast<char>(kEsc), static_cast<char>(letter)};
    spelled.append(sequence.begin() + static_cast<std::ptrdiff_t>(introducer), sequence.end());
  } else {
    spelled.assign(sequence.begin(), sequence.end());
  }
  if (spelled.size() < 3 || spelled[0] != kEsc || !IsStringIntroducer(static_cast<uint8_t>(spelled[1]))) return spelled;
  // Ended by the 8-bit ST, alone or as U+009C: the ST that is ESC backslash.
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(spelled.data()), spelled.size());
  StringCharacter character{0, 0};
  StringScan scan = ScanStringBytes(bytes, 2, character);
  if (scan.stop != StringStop::kEnded || scan.at != bytes.size() || bytes.back() != kEightBitSt) return spelled;
  bool asCharacter = bytes.size() >= 4 && bytes[bytes.size() - 2] == kUtf8ControlLead;
  spelled.resize(spelled.size() - (asCharacter ? 2 : 1));
  return spelled + "\x1b\\";
}

void ReadTerminalReport(std::span<const uint8_t> original, TerminalReport& report) {
  std::string spelled = SevenBitForm(original);
  std::span<const uint8_t> sequence(reinterpret_cast<const uint8_t*>(spelled.data()), spelled.size());
  if (sequence.size() > 3 && sequence[1] == '[') {
    CsiParameters csi;
    ParseCsi(sequence, csi);
    if (csi.malformed || csi.marker != '?') return;
    // DECRQM: CSI ? 2026 ; Ps $ y, Ps 1-3 meaning the mode is there.
    if (csi.final == 'y' && Parameter(csi, 0, 0) == 2026) {
      int state = Parameter(csi, 1, 0);
      report.synchronizedUpdates = state >= 1 && state <= 3 ? 1 : 0;
    }
    // The kitty keyboard protocol's flags: CSI ? flags u.
    if (csi.final == 'u' && csi.intermediate == 0) report.kittyKeyboard = Parameter(csi, 0, 0);
    return;
  }
  // XTGETTCAP: DCS 1 + r name=value ; ... ST, or DCS 0 + r name ST.
  if (sequence.size() < 7 || sequence[1] != 'P' || sequence[3] != '+' || sequence[4] != 'r') return;
  if (sequence[sequence.size() - 2] != kEsc) return;  // ended by BEL: not an answer we asked for
  bool valid = sequence[2] == '1';
  std::span<const uint8_t> body = sequence.subspan(5, sequence.size() - 7);
  size_t start = 0;
  for (size_t i = 0; i <= body.size(); ++i) {
    if (i == body.size() || body[i] == ';') {
      ReadCapabilityAnswer(body.subspan(start, i - start), valid, report);
      start = i + 1;
    }
  }
}
