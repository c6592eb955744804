// The VGA picture in the PC's own colour numbers, for a file that keeps the
// screen as a picture: the same drawing the window shows, each dot then
// given back its colour.
#include <array>
#include <memory>

#include "console/console.h"
#include "console/palette.h"
#include "console/vga/picture.h"

static_assert(kScreenPictureWidth == kPictureWidth && kScreenPictureHeight == kPictureHeight);

void DrawScreenPicture(const Cell* cells, int rows, ScreenPicture& picture) {
  auto pixels = std::make_unique<uint32_t[]>(size_t{kPictureWidth} * kPictureHeight);
  auto state = std::make_unique<PictureState>();
  std::vector<PictureRect> changed;
  DrawPicture(cells, rows, 0, 0, true, false, *state, pixels.get(), changed);
  for (int color = 0; color < 16; ++color) picture.palette[color] = VgaRgb(color);
  // The sixteen colours are sixteen different values, so each dot's colour
  // is found again from its value.
  uint8_t last = 0;
  for (size_t dot = 0; dot < size_t{kPictureWidth} * kPictureHeight; ++dot) {
    uint32_t rgb = pixels[dot] & 0xFFFFFF;
    if (picture.palette[last] != rgb) {
      for (uint8_t color = 0; color < 16; ++color) {
        if (picture.palette[color] == rgb) last = color;
      }
    }
    picture.colors[dot] = last;
  }
}
