// The sixteen PC text colours as a VGA shows them, for every backend.
// Private to console/.
#pragma once

#include <cstdint>

// The VGA value of PC colour 0-15 as 0xRRGGBB: each channel 00, 55, AA or FF,
// brown AA5500.
uint32_t VgaRgb(int pcColor);
