// The sixteen PC text colours as a VGA shows them, for every backend, and
// in the forms a terminal understands. Private to console/.
#pragma once

#include <cstdint>
#include <string>

// The VGA value of PC colour 0-15 as 0xRRGGBB: each channel 00, 55, AA or FF,
// brown AA5500.
uint32_t VgaRgb(int pcColor);

enum class ColorMode : uint8_t {
  kDirect,   // 24-bit colour: the exact VGA values
  kIndexed,  // 256 colours: fixed cube and grey entries, never the theme's 0-15
  kAnsi,     // 8/16 colours: the terminal's own ANSI colours (the Linux console)
};

// Appends the SGR parameters that select PC colour 0-15 as foreground or
// background ("38;5;231", "41", ...), without the CSI and the final m.
void AppendColorParameters(ColorMode mode, bool background, int pcColor, std::string& out);
// The ANSI colour number 0-7 (or 8-15 for bright) of PC colour 0-15.
int AnsiColor(int pcColor);
