// The Linux console's keyboard under any key codes in any order, against
// any keymap the console could answer with: every keystroke must be one the
// PC keyboard BIOS could give, every typed character a code page 437 byte
// that is no control code, every VT switch one of F1-F12's, and the decoder
// must take only whole key codes that are there.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/vt/vt_keys.h"

namespace {

// Written out from the key table rather than from the decoder's own data.
bool IsPcScanCode(int code) {
  struct Range { int low, high; };
  constexpr Range kRanges[] = {
      {1, 1}, {3, 3}, {14, 28}, {30, 41}, {43, 53}, {55, 55}, {59, 68}, {71, 75},
      {77, 83}, {84, 113}, {115, 153}, {155, 155}, {157, 157}, {159, 166},
  };
  for (const Range& range : kRanges) {
    if (code >= range.low && code <= range.high) return true;
  }
  return false;
}

[[noreturn]] void Fail(const char* what, int code) {
  std::fprintf(stderr, "console keys: %s (key code %d)\n", what, code);
  std::abort();
}

// ctrlOrNumber: Ctrl was held, or Alt was let go after a number on the
// keypad, which types any byte as on a PC.
void Check(const VtEvent& event, int code, bool ctrlOrNumber) {
  if (event.switchTo != 0) {
    if (event.switchTo < 1 || event.switchTo > 12) Fail("switch to a VT no F-key names", code);
    if (event.given.kind != KeyResultKind::kNothing) Fail("a switch that gives a key too", code);
    return;
  }
  if (event.given.kind != KeyResultKind::kKeystroke) return;
  if (!IsKeystroke(event.given.key)) Fail("an event without its keystroke", code);
  for (Keystroke key : {event.before, event.given.key}) {
    if (!IsKeystroke(key)) continue;  // no accent ahead of it
    if (key.character == 0 && !IsPcScanCode(key.scanCode)) Fail("a scan code no PC key gives", code);
    // Control codes come only from Ctrl or from the keys that are them.
    bool controlKey = key.character == 8 || key.character == 9 || key.character == 13 || key.character == 27;
    if (key.character != 0 && key.character < 0x20 && !ctrlOrNumber && !controlKey) Fail("a typed control code", code);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  static VtLayout layout;
  layout = VtLayout{};
  for (int table = 0; table < kVtLayoutTables; ++table) {
    for (int code = 0; code < kVtKeyCodes; ++code) layout.entries[table][code] = input.ConsumeIntegral<uint16_t>();
  }
  layout.rightAltIsAlt = input.ConsumeBool();
  layout.accentCount = input.ConsumeIntegralInRange<int>(0, kMostAccentRules);
  for (int i = 0; i < layout.accentCount; ++i) {
    layout.accents[i] = {input.ConsumeIntegral<char32_t>() % 0x110000, input.ConsumeIntegral<char32_t>() % 0x110000,
                         input.ConsumeIntegral<char32_t>() % 0x110000};
  }
  VtKeyboard keyboard{};
  std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
  size_t at = 0;
  while (at < bytes.size()) {
    int code = -1;
    bool pressed = false;
    std::span<const uint8_t> rest(bytes.data() + at, bytes.size() - at);
    size_t length = NextVtKeyCode(rest, code, pressed);
    if (length == 0) break;
    if (length > rest.size()) Fail("took bytes that are not there", code);
    at += length;
    bool altLetGo = !pressed && (code == 56 || code == 100);  // left and right Alt
    bool ctrlOrNumber = keyboard.leftCtrl || keyboard.rightCtrl || altLetGo;
    Check(TranslateVtKeyCode(code, pressed, layout, keyboard), code, ctrlOrNumber);
  }
  return 0;
}
