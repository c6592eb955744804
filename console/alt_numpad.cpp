#include "console/alt_numpad.h"

int StepAltNumpad(AltNumpad& entry, AltNumpadEvent event, int digit) {
  switch (event) {
    case AltNumpadEvent::kDigit:
      entry.typing = true;
      // Typing 2, 5, 6 wraps 256 to 0, which Alt's release then drops.
      entry.value = static_cast<uint8_t>((entry.value * 10 + digit) % 256);
      return kNoAltNumpadByte;
    case AltNumpadEvent::kDigitRepeated:
      return kNoAltNumpadByte;
    case AltNumpadEvent::kAltReleased: {
      // Copied first because the reset comes before the result.
      AltNumpad typed = entry;
      entry = {};
      return typed.typing && typed.value != 0 ? typed.value : kNoAltNumpadByte;
    }
    case AltNumpadEvent::kAltPressed:
    case AltNumpadEvent::kOtherKey:
    case AltNumpadEvent::kFocusLost:
      entry = {};
      return kNoAltNumpadByte;
  }
  return kNoAltNumpadByte;
}

bool TakeAltNumpadKey(AltNumpad& entry, bool altHeld, int keypadDigit, bool repeat) {
  if (!altHeld || keypadDigit < 0 || keypadDigit > 9) {
    StepAltNumpad(entry, AltNumpadEvent::kOtherKey);
    return false;
  }
  StepAltNumpad(entry, repeat ? AltNumpadEvent::kDigitRepeated : AltNumpadEvent::kDigit, keypadDigit);
  return true;
}
