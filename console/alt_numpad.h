// Alt held down and a decimal number typed on the keypad: the PC keyboard
// BIOS's way to type any code page 437 byte, given when Alt is released.
// One state machine for every backend that sees Alt's press and release
// apart (the window, the page, the Linux console's keyboard, and kitty's
// keyboard protocol on the terminal): the backend says what happened, the
// machine says whether a byte comes of it.
#pragma once

#include <cstdint>

enum class AltNumpadEvent : uint8_t {
  kAltPressed,      // Alt went down (its own key repeat is no press)
  kDigit,           // a keypad digit pressed while Alt is held
  kDigitRepeated,   // the same digit, repeated by the desktop: counts once
  kAltReleased,     // the number's byte, if any, is given now
  kOtherKey,        // any other key ends the number, as the BIOS does
  kFocusLost,       // Alt's release will not be seen: the number is forgotten
};

struct AltNumpad {
  bool typing;    // a digit came since Alt went down
  uint8_t value;  // the number so far, modulo 256 as the BIOS keeps it
};

constexpr int kNoAltNumpadByte = -1;

// Steps the machine by one event (digit 0 to 9 for kDigit) and returns the
// byte typed by number, or kNoAltNumpadByte. 0 gives nothing, as on the PC:
// a lone 0 would read as the first half of an extended key.
int StepAltNumpad(AltNumpad& entry, AltNumpadEvent event, int digit = 0);

constexpr int kNotAKeypadDigit = -1;

// The gate in front of the machine for a key pressed (or repeated by the
// desktop) other than Alt and the other modifiers: with Alt held, a keypad
// digit (0 to 9; kNotAKeypadDigit for any other key, the keypad's point
// too) goes into the number, and true says the key gives nothing of its
// own; any other key ends the number and is read as usual.
bool TakeAltNumpadKey(AltNumpad& entry, bool altHeld, int keypadDigit, bool repeat);
