// The key decoder under any bytes a terminal (or a paste, or line noise) can
// send, arriving in any pieces at any pace. Every result must be a keystroke
// the PC keyboard BIOS could give, consume only bytes that are there, and the
// front of the input must always come loose at the deadline the decoder
// named: a decoder that waits forever on some prefix freezes the editor.
// And nothing of a sequence that has clearly begun is ever typed: every
// result that starts inside one is a drop, however its bytes were split.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/terminal/terminal.h"

namespace {

// Scan codes a PC keyboard BIOS gives for the keys a terminal can send,
// written out from the key table rather than from the decoder's own data.
bool IsPcScanCode(ScanCode code) {
  struct Range { int low, high; };
  constexpr Range kRanges[] = {
      {1, 1},      // Alt+Esc
      {3, 3},      // Ctrl+2
      {14, 28},    // Alt+Backspace, Shift+Tab, Alt+Q to Alt+], Alt+Enter
      {30, 41},    // Alt+A to Alt+L, Alt+; ' `
      {43, 53},    // Alt+\, Alt+Z to Alt+M, Alt+, . /
      {55, 55},    // Alt+keypad *
      {59, 68},    // F1-F10
      {71, 75},    // Home, Up, PgUp, Alt+keypad -, Left
      {77, 83},    // Right, Alt+keypad +, End, Down, PgDn, Ins, Del
      {84, 113},   // Shift, Ctrl and Alt with F1-F10
      {115, 153},  // Ctrl+Left ... Alt+PgUp
      {155, 155},  // Alt+Left
      {157, 157},  // Alt+Right
      {159, 166},  // Alt+End ... Alt+keypad Enter
  };
  for (const Range& range : kRanges) {
    if (code >= range.low && code <= range.high) return true;
  }
  return false;
}

[[noreturn]] void Fail(const char* what, size_t at) {
  std::fprintf(stderr, "key decoder: %s (at byte %zu)\n", what, at);
  std::abort();
}

// A description such as xterm's: its keys begin like the built-in forms, so
// the description and the built-in paths both run.
const char* XtermLikeString(const char* capName) {
  struct Entry { const char* name; const char* value; };
  constexpr Entry kEntries[] = {
      {"kcuu1", "\x1bOA"}, {"kcud1", "\x1bOB"}, {"khome", "\x1bOH"}, {"kend", "\x1bOF"},
      {"kf1", "\x1bOP"},   {"kf5", "\x1b[15~"}, {"kdch1", "\x1b[3~"}, {"kcbt", "\x1b[Z"},
      {"kf13", "\x1b[1;2P"}, {"kLFT5", "\x1b[1;5D"}, {"kUP3", "\x1b[1;3A"}, {"kbs", "\b"},
  };
  for (const Entry& entry : kEntries) {
    if (std::strcmp(entry.name, capName) == 0) return entry.value;
  }
  return nullptr;
}

// ---- Which bytes belong to a begun sequence ----

// The terminal's grammar, written out here on its own: a sequence has
// clearly begun when ESC, its introducer and the next byte came in one read;
// from there it runs to its final byte or string terminator, however late,
// but a string is over once no byte of it came for the long wait.
constexpr uint8_t kEsc = 0x1B;

bool Final(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool Parameter(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<int> readOf;  // which read each byte came in
  std::vector<int64_t> arrivalMs;  // when each byte came
  bool st = false;          // st's Ctrl+Del is CSI M alone, never a mouse report
};

bool Digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

// The end (one past the last byte) of the sequence begun at `at`, or `at`
// where none has begun there.
size_t BegunSequenceEnd(const Stream& stream, size_t at) {
  const std::vector<uint8_t>& b = stream.bytes;
  size_t n = b.size();
  if (b[at] != kEsc || at + 2 >= n || stream.readOf[at] != stream.readOf[at + 2]) return at;
  uint8_t introducer = b[at + 1], third = b[at + 2];
  if (introducer == '[') {
    if (third == '[') return at + 3 < n && Final(b[at + 3]) ? at + 4 : at + 3;
    if (third == 'M' && !stream.st) {
      size_t j = at + 3;
      while (j < n && j < at + 6 && b[j] >= 0x20) ++j;
      return j;
    }
    if (Final(third)) return at + 3;
    if (!Parameter(third)) return at;
    size_t j = at + 2;
    // rxvt's Shift with a numbered key: CSI, a bare number and '$'.
    while (j < n && Digit(b[j])) ++j;
    if (j > at + 2 && j < n && b[j] == '$') return j + 1;
    while (j < n && Parameter(b[j])) ++j;
    return j < n && Final(b[j]) ? j + 1 : j;
  }
  if (introducer == 'O') {
    if (third >= '1' && third <= '9') return at + 3 < n && Final(b[at + 3]) ? at + 4 : at + 3;
    return Final(third) ? at + 3 : at;
  }
  bool string = introducer == 'P' || introducer == ']' || introducer == '_' || introducer == '^' || introducer == 'X';
  if (!string || third < 0x20) return at;
  int owed = 0;  // bytes still to come of a UTF-8 character
  uint8_t lead = 0;
  for (size_t j = at + 2; j < n; ++j) {
    if (j > at + 2 && stream.arrivalMs[j] - stream.arrivalMs[j - 1] >= kSequenceTimeoutMs) return j;
    // The 8-bit ST, alone or as the character U+009C, ends it; inside
    // another character it is that character's.
    if (owed > 0 && b[j] >= 0x80 && b[j] <= 0xBF) {
      if (lead == 0xC2 && b[j] == 0x9C) return j + 1;
      --owed;
      continue;
    }
    owed = 0;
    if (b[j] == 0x9C) return j + 1;
    lead = b[j];
    owed = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : 0;
    if (b[j] == 0x07) return j + 1;
    if (b[j] == kEsc) {
      bool terminator = j + 1 < n && b[j + 1] == '\\' && stream.readOf[j] == stream.readOf[j + 1];
      return terminator ? j + 2 : j;
    }
    if (b[j] < 0x20) return j;
  }
  return n;
}

struct Begun {
  std::vector<bool> inside;      // a byte after the ESC of a begun sequence
  std::vector<size_t> endFrom;   // at a begun sequence's ESC: its end; else 0
};

Begun FindBegunSequences(const Stream& stream) {
  size_t n = stream.bytes.size();
  Begun begun{std::vector<bool>(n, false), std::vector<size_t>(n, 0)};
  for (size_t at = 0; at < n;) {
    size_t end = BegunSequenceEnd(stream, at);
    if (end == at) {
      ++at;
      continue;
    }
    begun.endFrom[at] = end;
    for (size_t j = at + 1; j < end; ++j) begun.inside[j] = true;
    at = end;
  }
  return begun;
}

// ---- The decoder, fed as the backend feeds it ----

void CheckResult(const DecodeResult& result, size_t available, int64_t nowMs, size_t at) {
  if (result.kind == DecodeKind::kNeedMore) {
    if (result.length != 0) Fail("a wait that consumed bytes", at);
    if (result.deadlineMs <= nowMs || result.deadlineMs > nowMs + kSequenceTimeoutMs) {
      Fail("a wait whose deadline is not within the longest wait", at);
    }
    // The buffer of the terminal backend holds 4096 bytes: a sequence that
    // could outgrow any bound would stall it until the timeout every time.
    if (available >= kMaxSequenceBytes) Fail("a wait on more than the longest sequence", at);
    return;
  }
  if (result.length == 0) Fail("a result that consumed nothing", at);
  if (result.length > available) Fail("a result longer than the bytes given", at);
  if (result.kind != DecodeKind::kKey || result.given.kind != KeyResultKind::kKeystroke) return;
  if (result.given.key.character == 0 && !IsPcScanCode(result.given.key.scanCode)) {
    Fail("an extended key with a scan code no PC key gives", at);
  }
}

void CheckNothingTypedFromInside(const DecodeResult& result, const Begun& begun, size_t at) {
  if (result.kind == DecodeKind::kDrop) return;
  if (begun.inside[at]) Fail("a byte of a begun sequence delivered as a key", at);
  if (begun.endFrom[at] != 0 && at + result.length < begun.endFrom[at]) {
    Fail("a key that takes part of a begun sequence", at);
  }
}

void ReadReport(std::span<const uint8_t> sequence, TerminalReport& report, size_t at) {
  ReadTerminalReport(sequence, report);
  if (report.synchronizedUpdates < -1 || report.synchronizedUpdates > 1 || report.colors < -1 ||
      report.directColor < -1 || report.directColor > 1 || report.kittyKeyboard < -1) {
    Fail("a report field out of its range", at);
  }
}

struct Read {
  int64_t atMs;
  size_t end;  // the stream's length once it has come
};

}  // namespace

// The first byte chooses the terminal (erase byte, a description or none);
// the rest arrive in reads, each after a pause, the stream ending at last.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  KeyDecoder decoder;
  uint8_t setup = input.ConsumeIntegral<uint8_t>();
  if (setup & 1) decoder.eraseByte = 0x08;
  if (setup & 2) AddDescriptionKeys(decoder, XtermLikeString);
  if (setup & 4) decoder.linuxConsole = true;
  if (setup & 8) decoder.rxvt = true;
  if (setup & 16) decoder.st = true;

  Stream stream;
  std::vector<Read> reads;
  int64_t clock = 1000;
  while (input.remaining_bytes() > 0) {
    size_t chunk = input.ConsumeIntegralInRange<size_t>(1, 64);
    // Mostly pauses about the Esc wait, sometimes past the longer one.
    bool longPause = input.ConsumeIntegralInRange<int>(0, 3) == 0;
    clock += input.ConsumeIntegralInRange<int64_t>(0, 2 * (longPause ? kSequenceTimeoutMs : kEscTimeoutMs));
    std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(chunk);
    if (bytes.empty()) break;
    stream.bytes.insert(stream.bytes.end(), bytes.begin(), bytes.end());
    stream.readOf.insert(stream.readOf.end(), bytes.size(), static_cast<int>(reads.size()));
    stream.arrivalMs.insert(stream.arrivalMs.end(), bytes.size(), clock);
    reads.push_back({clock, stream.bytes.size()});
  }
  stream.st = decoder.st;
  Begun begun = FindBegunSequences(stream);

  TerminalReport report;
  size_t decoded = 0, arrived = 0, nextRead = 0;
  int64_t nowMs = 0, deadline = -1;
  for (;;) {
    while (decoded < arrived) {
      std::span<const uint8_t> bytes(stream.bytes.data() + decoded, arrived - decoded);
      std::span<const int64_t> arrivals(stream.arrivalMs.data() + decoded, arrived - decoded);
      DecodeResult result = DecodeNextKey(bytes, arrivals, nowMs, decoder);
      CheckResult(result, bytes.size(), nowMs, decoded);
      if (result.kind == DecodeKind::kNeedMore) {
        if (deadline == nowMs) Fail("still waiting at the deadline it named", decoded);
        deadline = result.deadlineMs;
        break;
      }
      deadline = -1;
      CheckNothingTypedFromInside(result, begun, decoded);
      if (result.kind == DecodeKind::kReport) ReadReport(bytes.first(result.length), report, decoded);
      decoded += result.length;
    }
    // The next thing to happen: a read, or the deadline before it.
    if (nextRead < reads.size() && (deadline < 0 || reads[nextRead].atMs < deadline)) {
      nowMs = reads[nextRead].atMs;
      arrived = reads[nextRead++].end;
    } else if (deadline >= 0) {
      nowMs = deadline;
    } else {
      break;
    }
  }
  if (decoded != stream.bytes.size()) Fail("bytes left undecoded", decoded);
  return 0;
}
