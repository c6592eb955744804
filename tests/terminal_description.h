// Decoders set up from a real terminal description, as the terminal backend
// sets its own up, and the bytes of a test string.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "console/terminal/terminal.h"

// terminfo's own lookups, declared here rather than through <term.h>,
// whose macros (lines, columns) would clash with ordinary names.
extern "C" {
struct term;
extern struct term* cur_term;
int setupterm(const char* term, int fd, int* status);
int del_curterm(struct term* description);
char* tigetstr(const char* capName);
}

inline const char* LookupString(const char* capName) {
  const char* value = tigetstr(capName);
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// Set up for TERM=term, as the terminal backend sets its decoder up. The
// description loaded for the previous case is given back first.
inline KeyDecoder DescribedDecoder(const char* term) {
  if (cur_term != nullptr) del_curterm(cur_term);
  int status = 0;
  EXPECT_EQ(setupterm(term, -1, &status), 0) << term;
  EXPECT_EQ(status, 1) << term << " has no terminfo entry";
  KeyDecoder decoder;
  SetKeyDecoderTerminal(decoder, term);
  AddDescriptionKeys(decoder, LookupString);
  return decoder;
}

inline std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A key that stands alone: a wait that nothing ends is resolved at its
// deadline, when the backend asks again (ESC X could begin a string: it is
// Alt+Shift+X once nothing follows in time).
inline DecodeResult DecodeAlone(const std::string& bytes, KeyDecoder& decoder) {
  DecodeResult r = DecodeNextKey(Bytes(bytes), 1000, 1000, decoder);
  if (r.kind == DecodeKind::kNeedMore) r = DecodeNextKey(Bytes(bytes), 1000, r.deadlineMs, decoder);
  return r;
}
