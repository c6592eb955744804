// The key decoder: terminal bytes in, PC keystrokes out. It owns no file and
// no clock; the time comes in as an argument so that Esc's timeout can be
// tested to the millisecond. A sequence we do not know is dropped whole,
// never typed, so a new terminal's keys cannot turn into stray characters.
#include <cstring>

#include "console/terminal.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr int kMaxParameters = 8;
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
constexpr int kLockBits = 64 | 128;  // Caps Lock and Num Lock, as kitty reports them

DecodeResult Key(size_t length, uint8_t character, ScanCode scanCode = 0) {
  return {DecodeKind::kKey, length, {character, scanCode}, 0};
}
DecodeResult Drop(size_t length) { return {DecodeKind::kDrop, length, {}, 0}; }
DecodeResult NeedMore() { return {DecodeKind::kNeedMore, 0, {}, 0}; }
DecodeResult Report(size_t length) { return {DecodeKind::kReport, length, {}, 0}; }
DecodeResult Break(size_t length) { return {DecodeKind::kBreak, length, {}, 0}; }

// A modifier parameter as xterm sends it: 1 + a bit set, 1 (or none) plain.
int ModifierBits(int parameter) { return parameter > 1 ? (parameter - 1) & ~kLockBits : 0; }

DecodeResult ExtendedKey(size_t length, KeyId key, int modifiers) {
  const ScanCodes& codes = kExtendedKeys[static_cast<int>(key)];
  ScanCode scanCode = modifiers == 0       ? codes.plain
                      : modifiers == kShift ? codes.shift
                      : modifiers == kCtrl  ? codes.ctrl
                      : modifiers == kAlt   ? codes.alt
                                            : 0;
  if (key == KeyId::kNone || scanCode == 0) return Drop(length);
  return Key(length, 0, scanCode);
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
// -1 when it is not UTF-8 (the bytes before the fault are dropped).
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

// A character without a code page 437 glyph is ignored, and so is one whose
// code page byte is a control code: pasting an arrow glyph must not act as
// Ctrl-X and end the editor with the drawings lost.
DecodeResult TypedCharacter(size_t length, char32_t codePoint) {
  int byte = CodePageByte(codePoint);
  if (byte < 0x20) return Drop(length);
  return Key(length, static_cast<uint8_t>(byte));
}

DecodeResult DecodeUtf8(std::span<const uint8_t> bytes) {
  char32_t codePoint = 0;
  int length = CompleteUtf8Length(bytes, codePoint);
  if (length == 0) return NeedMore();
  if (length < 0) return Drop(static_cast<size_t>(-length));
  return TypedCharacter(static_cast<size_t>(length), codePoint);
}

// ---- CSI u and the keys with a Unicode code point ----

// kitty's CSI u and xterm's modifyOtherKeys name a key by its code point.
DecodeResult CodePointKey(size_t length, int codePoint, int modifiers) {
  bool letter = (codePoint >= 'a' && codePoint <= 'z') || (codePoint >= 'A' && codePoint <= 'Z');
  switch (modifiers) {
    case 0:
      if (codePoint == 127 || codePoint == 8) return Key(length, 8);
      if (codePoint == 9 || codePoint == 13 || codePoint == 27) {
        return Key(length, static_cast<uint8_t>(codePoint));
      }
      if (codePoint < 0x20) return Drop(length);
      return TypedCharacter(length, static_cast<char32_t>(codePoint));
    case kShift:
      if (codePoint == 9) return Key(length, 0, 15);
      if (codePoint >= 'a' && codePoint <= 'z') return Key(length, static_cast<uint8_t>(codePoint - 32));
      if (codePoint < 0x20 || codePoint == 127) return Drop(length);
      return TypedCharacter(length, static_cast<char32_t>(codePoint));
    case kCtrl:
      if (codePoint == 'c' || codePoint == 'C') return Break(length);
      if (letter) return Key(length, static_cast<uint8_t>(codePoint & 0x1F));
      if (codePoint == ' ' || codePoint == '2' || codePoint == '@') return Key(length, 0, 3);
      if (codePoint == 13) return Key(length, 10);
      if (codePoint == '\\' || codePoint == ']') return Key(length, static_cast<uint8_t>(codePoint & 0x1F));
      return Drop(length);
    case kAlt:
      if (codePoint < 0x80 && AltScanCode(static_cast<uint8_t>(codePoint)) != 0) {
        return Key(length, 0, AltScanCode(static_cast<uint8_t>(codePoint)));
      }
      return Drop(length);
    default:
      return Drop(length);
  }
}

// ---- CSI ----

struct CsiSequence {
  size_t length;
  uint8_t marker;        // '<', '=', '>' or '?' before the parameters, or 0
  uint8_t intermediate;  // the last byte 20h-2Fh before the final, or 0
  uint8_t final;
  int count;             // parameters given
  int parameters[kMaxParameters];  // the first sub-parameter of each; 0 where empty
};

enum class ScanState { kComplete, kIncomplete, kMalformed };

// Splits CSI parameters ; intermediates final. `length` is where a malformed
// sequence stops: the offending byte may begin the next key.
ScanState ScanCsi(std::span<const uint8_t> bytes, CsiSequence& csi) {
  csi = CsiSequence{};
  size_t i = 2;
  if (i < bytes.size() && bytes[i] >= '<' && bytes[i] <= '?') csi.marker = bytes[i++];
  bool inSubParameter = false;
  for (; i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F; ++i) {
    uint8_t byte = bytes[i];
    if (csi.count == 0) csi.count = 1;
    if (byte == ';') {
      if (csi.count < kMaxParameters) csi.count++;
      inSubParameter = false;
    } else if (byte == ':') {
      inSubParameter = true;
    } else if (byte >= '0' && byte <= '9' && !inSubParameter && csi.count <= kMaxParameters) {
      int& value = csi.parameters[csi.count - 1];
      if (value < 100000) value = value * 10 + (byte - '0');
    }
  }
  for (; i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F; ++i) csi.intermediate = bytes[i];
  if (i >= bytes.size()) {
    csi.length = bytes.size();
    return bytes.size() >= kMaxSequenceBytes ? ScanState::kMalformed : ScanState::kIncomplete;
  }
  csi.length = i + 1;
  if (bytes[i] < 0x40 || bytes[i] > 0x7E) {
    csi.length = i;
    return ScanState::kMalformed;
  }
  csi.final = bytes[i];
  return ScanState::kComplete;
}

int Parameter(const CsiSequence& csi, int index, int absent) {
  return index < csi.count && csi.parameters[index] != 0 ? csi.parameters[index] : absent;
}

DecodeResult InterpretCsi(const CsiSequence& csi) {
  size_t length = csi.length;
  if (csi.marker == '?' && csi.intermediate == '$' && csi.final == 'y') return Report(length);
  if (csi.marker != 0 || csi.intermediate != 0) return Drop(length);
  int modifiers = ModifierBits(Parameter(csi, 1, 1));
  switch (csi.final) {
    case '~': {
      int number = Parameter(csi, 0, 0);
      if (number == 27 && csi.count >= 3) {  // xterm's modifyOtherKeys form
        return CodePointKey(length, Parameter(csi, 2, 0), ModifierBits(Parameter(csi, 1, 1)));
      }
      bool shifted = false;
      KeyId key = KeyOfTildeNumber(number, shifted);
      if (shifted) {
        if (modifiers != 0) return Drop(length);
        modifiers = kShift;
      }
      return ExtendedKey(length, key, modifiers);
    }
    case 'u':
      return CodePointKey(length, Parameter(csi, 0, 0), modifiers);
    case 'Z':
      return modifiers == 0 ? Key(length, 0, 15) : Drop(length);
    default:
      // "CSI 1;5D": the first parameter is always 1 when a modifier follows.
      if (Parameter(csi, 0, 1) != 1) return Drop(length);
      return ExtendedKey(length, KeyOfFinalLetter(csi.final), modifiers);
  }
}

// The Linux console's F1-F5: CSI [ A to CSI [ E.
DecodeResult DecodeLinuxFunctionKey(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4) return NeedMore();
  if (bytes[3] >= 'A' && bytes[3] <= 'E') {
    return ExtendedKey(4, static_cast<KeyId>(static_cast<int>(KeyId::kF1) + bytes[3] - 'A'), 0);
  }
  return Drop(bytes[3] == kEsc ? 3 : 4);
}

DecodeResult DecodeCsi(std::span<const uint8_t> bytes) {
  if (bytes.size() < 3) return NeedMore();
  if (bytes[2] == '[') return DecodeLinuxFunctionKey(bytes);
  CsiSequence csi;
  switch (ScanCsi(bytes, csi)) {
    case ScanState::kIncomplete: return NeedMore();
    case ScanState::kMalformed: return Drop(csi.length);
    case ScanState::kComplete: return InterpretCsi(csi);
  }
  return Drop(csi.length);
}

// ---- SS3 and DCS ----

// SS3 letter, optionally with a modifier digit as some older terminals send.
DecodeResult DecodeSs3(std::span<const uint8_t> bytes) {
  size_t i = 2;
  int modifier = 1;
  if (i < bytes.size() && bytes[i] >= '1' && bytes[i] <= '9') modifier = bytes[i++] - '0';
  if (i >= bytes.size()) return NeedMore();
  if (bytes[i] < 0x40 || bytes[i] > 0x7E) return Drop(i);
  return ExtendedKey(i + 1, KeyOfFinalLetter(bytes[i]), ModifierBits(modifier));
}

// An answer in a device control string runs to the string terminator.
DecodeResult DecodeDcs(std::span<const uint8_t> bytes) {
  for (size_t i = 2; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == kEsc && bytes[i + 1] == '\\') return Report(i + 2);
  }
  if (bytes.size() >= kMaxSequenceBytes) return Drop(bytes.size());
  return NeedMore();
}

// ESC P is Alt+Shift+P unless it goes on like an answer ("ESC P 1 + r ...").
bool BeginsAnswerString(uint8_t byte) { return (byte >= '0' && byte <= '9') || byte == '+' || byte == '>' || byte == '!'; }

DecodeResult DecodeEscape(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2) return NeedMore();
  uint8_t next = bytes[1];
  if (next == '[') return DecodeCsi(bytes);
  if (next == 'O' && bytes.size() == 2) return NeedMore();
  if (next == 'O') return DecodeSs3(bytes);
  if (next == 'P' && bytes.size() == 2) return NeedMore();
  if (next == 'P' && BeginsAnswerString(bytes[2])) return DecodeDcs(bytes);
  if (next == kEsc) return Key(1, 27);  // the first ESC was the Esc key itself
  if (AltScanCode(next) != 0) return Key(2, 0, AltScanCode(next));
  if (next >= 0x80) {  // Alt with a character that has no PC scan code
    char32_t codePoint = 0;
    int length = CompleteUtf8Length(bytes.subspan(1), codePoint);
    if (length == 0) return NeedMore();
    return Drop(length < 0 ? 1 + static_cast<size_t>(-length) : 1 + static_cast<size_t>(length));
  }
  return Drop(2);
}

DecodeResult DecodeControl(uint8_t byte, const KeyDecoder& decoder) {
  if (byte == 0x03) return Break(1);
  if (byte == 0x00) return Key(1, 0, 3);  // Ctrl+2: never a lone 0
  if (byte == decoder.backspaceByte || byte == decoder.eraseByte) return Key(1, 8);
  return Key(1, byte);  // Ctrl+letter, Tab, Enter, LF, Ctrl+\ ... and DEL as 127
}

// Longest terminfo string at the front; a front that is only the start of
// one of them waits for more.
bool MatchDescriptionKeys(std::span<const uint8_t> bytes, const KeyDecoder& decoder,
                          DecodeResult& result, bool& prefix) {
  size_t best = 0;
  prefix = false;
  for (const KeyString& entry : decoder.keyStrings) {
    size_t n = entry.bytes.size();
    size_t common = std::min(n, bytes.size());
    if (std::memcmp(entry.bytes.data(), bytes.data(), common) != 0) continue;
    if (n > bytes.size()) {
      prefix = true;
    } else if (n > best) {
      best = n;
      result = Key(n, entry.key.character, entry.key.scanCode);
    }
  }
  return best > 0;
}

DecodeResult DecodeWithoutTime(std::span<const uint8_t> bytes, const KeyDecoder& decoder) {
  uint8_t byte = bytes[0];
  if (byte == kEsc) {
    DecodeResult described;
    bool prefix = false;
    if (MatchDescriptionKeys(bytes, decoder, described, prefix)) return described;
    DecodeResult result = DecodeEscape(bytes);
    if (prefix && result.kind == DecodeKind::kDrop) return NeedMore();
    return result;
  }
  if (byte < 0x20 || byte == 0x7F) return DecodeControl(byte, decoder);
  if (byte < 0x80) return Key(1, byte);
  return DecodeUtf8(bytes);
}

// The partial sequence never finished: a lone ESC was the Esc key, ESC and a
// letter that could have begun a sequence was Alt with it; anything else is
// a broken sequence, dropped.
DecodeResult ResolveTimedOut(std::span<const uint8_t> bytes) {
  if (bytes[0] == kEsc && bytes.size() == 1) return Key(1, 27);
  if (bytes[0] == kEsc && bytes.size() == 2 && AltScanCode(bytes[1]) != 0) {
    return Key(2, 0, AltScanCode(bytes[1]));
  }
  return Drop(bytes.size());
}

}  // namespace

DecodeResult DecodeNextKey(std::span<const uint8_t> bytes, int64_t nowMs, KeyDecoder& decoder) {
  DecodeResult result = DecodeWithoutTime(bytes, decoder);
  if (result.kind == DecodeKind::kNeedMore) {
    if (decoder.pendingSinceMs < 0) decoder.pendingSinceMs = nowMs;
    int64_t deadline = decoder.pendingSinceMs + kEscTimeoutMs;
    if (nowMs < deadline) {
      result.deadlineMs = deadline;
      return result;
    }
    result = ResolveTimedOut(bytes);
  }
  decoder.pendingSinceMs = -1;
  return result;
}

void AddDescriptionKeys(KeyDecoder& decoder, const char* (*lookup)(const char* capName)) {
  const char* backspace = lookup("kbs");
  if (backspace != nullptr && backspace[0] != 0 && backspace[1] == 0) {
    decoder.backspaceByte = static_cast<uint8_t>(backspace[0]);
  }
  for (size_t i = 0; i < kDescriptionKeyCount; ++i) {
    const char* value = lookup(kDescriptionKeys[i].capName);
    // Only escape sequences: a description naming a plain byte would shadow
    // the byte's own meaning.
    if (value == nullptr || value[0] != kEsc || value[1] == 0) continue;
    if (std::strlen(value) > kMaxSequenceBytes) continue;
    decoder.keyStrings.push_back({value, kDescriptionKeys[i].key});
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

void ReadTerminalReport(std::span<const uint8_t> sequence, TerminalReport& report) {
  // DECRQM: CSI ? 2026 ; Ps $ y, Ps 1-3 meaning the mode is there.
  if (sequence.size() > 3 && sequence[1] == '[') {
    CsiSequence csi;
    if (ScanCsi(sequence, csi) != ScanState::kComplete) return;
    if (Parameter(csi, 0, 0) == 2026) {
      int state = Parameter(csi, 1, 0);
      report.synchronizedUpdates = state >= 1 && state <= 3 ? 1 : 0;
    }
    return;
  }
  // XTGETTCAP: DCS 1 + r name=value ; ... ST, or DCS 0 + r name ST.
  if (sequence.size() < 7 || sequence[1] != 'P' || sequence[3] != '+' || sequence[4] != 'r') return;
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
