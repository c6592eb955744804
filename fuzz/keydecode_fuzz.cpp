// The key decoder under any bytes a terminal (or a paste, or line noise) can
// send, arriving in any pieces at any pace. Every result must be a keystroke
// the PC keyboard BIOS could give, consume only bytes that are there, and the
// front of the input must always come loose once the Esc timeout has passed:
// a decoder that waits forever on some prefix freezes the editor.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/terminal.h"

namespace {

// Scan codes a PC keyboard BIOS gives for the keys a terminal can send,
// written out from the key table rather than from the decoder's own data.
bool IsPcScanCode(ScanCode code) {
  struct Range { int low, high; };
  constexpr Range kRanges[] = {
      {3, 3},      // Ctrl+2
      {15, 25},    // Shift+Tab, Alt+Q to Alt+P
      {30, 38},    // Alt+A to Alt+L
      {44, 50},    // Alt+Z to Alt+M
      {59, 68},    // F1-F10
      {71, 73},    // Home, Up, PgUp
      {75, 75},    // Left
      {77, 77},    // Right
      {79, 83},    // End, Down, PgDn, Ins, Del
      {84, 113},   // Shift, Ctrl and Alt with F1-F10
      {115, 129},  // Ctrl+Left to Ctrl+Home, Alt+1 to Alt+0
      {132, 134},  // Ctrl+PgUp, F11, F12
  };
  for (const Range& range : kRanges) {
    if (code >= range.low && code <= range.high) return true;
  }
  return false;
}

[[noreturn]] void Fail(const char* what, size_t pending) {
  std::fprintf(stderr, "key decoder: %s (%zu bytes pending)\n", what, pending);
  std::abort();
}

// A description such as xterm's: its keys begin like the built-in forms, so
// the longest-match and prefix paths both run.
const char* XtermLikeString(const char* capName) {
  struct Entry { const char* name; const char* value; };
  constexpr Entry kEntries[] = {
      {"kcuu1", "\x1bOA"}, {"kcud1", "\x1bOB"}, {"khome", "\x1bOH"}, {"kend", "\x1bOF"},
      {"kf1", "\x1bOP"},   {"kf5", "\x1b[15~"}, {"kdch1", "\x1b[3~"}, {"kcbt", "\x1b[Z"},
      {"kf13", "\x1b[1;2P"}, {"kLFT5", "\x1b[1;5D"}, {"kbs", "\b"},
  };
  for (const Entry& entry : kEntries) {
    if (std::strcmp(entry.name, capName) == 0) return entry.value;
  }
  return nullptr;
}

void CheckResult(const DecodeResult& result, size_t available, int64_t nowMs) {
  if (result.kind == DecodeKind::kNeedMore) {
    if (result.length != 0) Fail("a wait that consumed bytes", available);
    if (result.deadlineMs <= nowMs || result.deadlineMs > nowMs + kEscTimeoutMs) {
      Fail("a wait whose deadline is not within the Esc timeout", available);
    }
    // The buffer of the terminal backend holds 4096 bytes: a sequence that
    // could outgrow any bound would stall it until the timeout every time.
    if (available > kMaxSequenceBytes) Fail("a wait on more than the longest sequence", available);
    return;
  }
  if (result.length == 0) Fail("a result that consumed nothing", available);
  if (result.length > available) Fail("a result longer than the bytes given", available);
  if (result.kind != DecodeKind::kKey) return;
  if (result.key.character == 0 && !IsPcScanCode(result.key.scanCode)) {
    Fail("an extended key with a scan code no PC key gives", available);
  }
}

void ReadReport(std::span<const uint8_t> sequence, TerminalReport& report) {
  ReadTerminalReport(sequence, report);
  if (report.synchronizedUpdates < -1 || report.synchronizedUpdates > 1 || report.colors < -1 ||
      report.directColor < -1 || report.directColor > 1) {
    Fail("a report field out of its range", sequence.size());
  }
}

// Decodes everything at the front of pending; returns with pending empty or
// with the decoder waiting for more.
void DecodePending(std::vector<uint8_t>& pending, int64_t& nowMs, KeyDecoder& decoder,
                   TerminalReport& report, bool timeUp) {
  while (!pending.empty()) {
    std::span<const uint8_t> bytes(pending.data(), pending.size());
    DecodeResult result = DecodeNextKey(bytes, nowMs, decoder);
    CheckResult(result, bytes.size(), nowMs);
    if (result.kind == DecodeKind::kNeedMore) {
      if (!timeUp) return;
      // No more bytes will come: at the deadline the front must resolve.
      nowMs = result.deadlineMs;
      result = DecodeNextKey(bytes, nowMs, decoder);
      CheckResult(result, bytes.size(), nowMs);
      if (result.kind == DecodeKind::kNeedMore) Fail("still waiting after the Esc timeout", bytes.size());
    }
    if (result.kind == DecodeKind::kReport) ReadReport(bytes.first(result.length), report);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(result.length));
  }
}

}  // namespace

// The first bytes choose the terminal (erase byte, a description or none);
// the rest arrive in chunks, each after a pause, the stream ending at last.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  KeyDecoder decoder;
  uint8_t setup = input.ConsumeIntegral<uint8_t>();
  if (setup & 1) decoder.eraseByte = 0x08;
  if (setup & 2) AddDescriptionKeys(decoder, XtermLikeString);
  TerminalReport report;
  std::vector<uint8_t> pending;
  int64_t nowMs = 1000;
  while (input.remaining_bytes() > 0) {
    size_t chunk = input.ConsumeIntegralInRange<size_t>(1, 64);
    int64_t pauseMs = input.ConsumeIntegralInRange<int64_t>(0, 2 * kEscTimeoutMs);
    std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(chunk);
    // A pause past the timeout wakes the backend before the next bytes come.
    if (pauseMs >= kEscTimeoutMs) DecodePending(pending, nowMs, decoder, report, true);
    nowMs += pauseMs;
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    DecodePending(pending, nowMs, decoder, report, false);
  }
  DecodePending(pending, nowMs, decoder, report, true);
  return 0;
}
