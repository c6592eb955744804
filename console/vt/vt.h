// The Linux console as the PC's screen and keyboard: when the terminal
// program runs on a virtual terminal of its own, it takes it for the time
// it runs (the VGA's palette and fonts, 80x50 with the 8x8 font, the
// keyboard's own key codes) and gives every part of it back on every way
// out, and while another virtual terminal is shown. The terminal backend
// (console/terminal/tty.cpp) is its one user; the key codes' translation is
// vt_keys.h. Private to console/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/terminal/terminal.h"
#include "console/vt/vt_keys.h"

// Standard output is a virtual terminal that shows graphics (an X server's
// or a splash screen's): nothing drawn as text would be seen.
bool VtShowsGraphics();
// True when standard input and output are one virtual terminal of the Linux
// console. Then takes it: palette, font and Unicode map, VT switching, and
// the keyboard in key codes where the console allows it; what it refuses
// is noted and left as it was. `wake` wakes the main loop from a signal handler.
bool TakeVirtualTerminal(KeyDecoder& decoder, void (*wake)());
// Everything put back as it was found. Safe inside a signal handler; taken
// again with TakeVirtualTerminalAgain.
void GiveVirtualTerminalBack();
void TakeVirtualTerminalAgain();
// Key codes arrive instead of characters.
bool VtKeyCodesArrive();
// The console is the VGA's text mode, which blinks attribute bit 7 itself.
bool VtIsVgaText();
// Decodes what key codes the input holds; returns the bytes taken.
size_t DecodeVtKeys(std::span<const uint8_t> bytes, void (*deliver)(const VtEvent& event));
// Loads the font for 25 or 50 rows; the console resizes itself.
void SelectVtRows(int rows);
// A virtual terminal switch asked for by the kernel, acted on in the main
// loop; true when ours is shown again and must be drawn whole.
bool HandleVtSwitchSignals();
// What the console refused, said once on standard error at the exit.
void ReportVtRefusals();
