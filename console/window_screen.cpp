// The picture in the window. The cells are painted by the shared VGA
// picture code; this file only opens the window and moves the painted
// rectangles into the texture and the texture onto the screen.
#include "console/window_screen.h"

#include <algorithm>

namespace {

constexpr int kPixelBytes = 4;
constexpr int kPitchBytes = kPictureWidth * kPixelBytes;

// The desktop's room for a window; an unknown desktop gets the picture at 1x.
int OpeningScale() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  return WholeScale(usable.w, usable.h);
}

}  // namespace

int WholeScale(int outputWidth, int outputHeight) {
  return std::max(1, std::min(outputWidth / kPictureWidth, outputHeight / kPictureHeight));
}

SDL_Rect PictureRectIn(int outputWidth, int outputHeight) {
  int scale = WholeScale(outputWidth, outputHeight);
  int width = kPictureWidth * scale;
  int height = kPictureHeight * scale;
  return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

bool OpenWindowScreen(WindowScreen& screen, const char* title) {
  screen.picture = PictureState{};
  screen.uploadedBytes = 0;
  screen.presents = 0;
  int scale = OpeningScale();
  // Sharp font pixels: the texture is never smoothed when it is scaled.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  screen.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kPictureWidth * scale,
                                   kPictureHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (screen.window == nullptr) return false;
  // No vsync: the 70 Hz frames are paced by the backend's own clock, and a
  // present must never wait for the desktop's refresh.
  screen.renderer = SDL_CreateRenderer(screen.window, -1, 0);
  if (screen.renderer == nullptr) return false;
  screen.texture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     kPictureWidth, kPictureHeight);
  if (screen.texture == nullptr) return false;
  SDL_SetTextureScaleMode(screen.texture, SDL_ScaleModeNearest);
  return true;
}

void CloseWindowScreen(WindowScreen& screen) {
  if (screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
  if (screen.renderer != nullptr) SDL_DestroyRenderer(screen.renderer);
  if (screen.window != nullptr) SDL_DestroyWindow(screen.window);
  screen.texture = nullptr;
  screen.renderer = nullptr;
  screen.window = nullptr;
}

size_t UpdateWindowPicture(WindowScreen& screen, const uint8_t* textScreen, int rows, int cursorX, int cursorY,
                           bool blinkShown, bool cursorShown) {
  screen.changed.clear();
  DrawPicture(textScreen, rows, cursorX, cursorY, blinkShown, cursorShown, screen.picture, screen.pixels,
              screen.changed);
  for (const PictureRect& rect : screen.changed) {
    SDL_Rect area{rect.x, rect.y, rect.width, rect.height};
    SDL_UpdateTexture(screen.texture, &area, screen.pixels + rect.y * kPictureWidth + rect.x, kPitchBytes);
  }
  screen.uploadedBytes = ChangedBytes(screen.changed);
  return screen.uploadedBytes;
}

// The output is measured in device pixels, so a HiDPI window gets a whole
// factor of its real pixels, not of its points.
void DrawWindowOutput(WindowScreen& screen) {
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(screen.renderer, &width, &height);
  SDL_Rect picture = PictureRectIn(width, height);
  SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
  SDL_RenderClear(screen.renderer);
  SDL_RenderCopy(screen.renderer, screen.texture, nullptr, &picture);
}

void PresentWindowScreen(WindowScreen& screen) {
  DrawWindowOutput(screen);
  SDL_RenderPresent(screen.renderer);
  screen.presents++;
}
