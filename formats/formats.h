// The "choose the file format" screen.
#pragma once

#include <array>
#include <cstdint>

#include "console/pc.h"

constexpr int kFormatScreenRows = 9;
constexpr int kFormatScreenBytes = kFormatScreenRows * kColumns * 2;  // 1440, shown on rows 2 to 10

// Nine whole screen rows, character then attribute; no byte is 255, so the
// image covers its rows completely.
extern const std::array<uint8_t, kFormatScreenBytes> FormatScreenImage;

// Shows the list of formats on rows 2 to 10 and returns after one key.
void ShowFormatScreen();
