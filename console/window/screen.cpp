// The picture in the window. The cells are painted by the shared VGA
// picture code; this file only opens the window and moves the painted
// rectangles into the texture and the texture onto the screen.
#include "console/window/screen.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPixelBytes = 4;
constexpr int kPitchBytes = kPictureWidth * kPixelBytes;

// The desktop's room for a window; an unknown desktop gets the picture at 1x.
int OpeningScale() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  return WholeScale(usable.w, usable.h);
}

// A GL that draws on the CPU (Mesa's llvmpipe, as under Xvfb) composes the
// whole window at every present, however little changed; SDL's own software
// renderer keeps the last picture and lays only the changed cells again.
bool DrawsOnTheCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const char* name = getString != nullptr ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  return name != nullptr && (std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr ||
                             std::strstr(name, "Software Rasterizer") != nullptr);
}

SDL_Renderer* CreateRenderer(SDL_Window* window) {
  // No vsync: the 70 Hz frames are paced by the backend's own clock, and a
  // present must never wait for the desktop's refresh.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer != nullptr && DrawsOnTheCpu(renderer)) {
    SDL_DestroyRenderer(renderer);
    // Straight into the desktop's own window memory, not through that GL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  return renderer;
}

bool KeepsPixels(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(renderer, &info) == 0 && std::strcmp(info.name, "software") == 0;
}

SDL_Rect ScaledRect(const PictureRect& rect, const SDL_Rect& picture) {
  int scale = picture.w / kPictureWidth;
  return {picture.x + rect.x * scale, picture.y + rect.y * scale, rect.width * scale, rect.height * scale};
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
  screen.unlaid.clear();
  screen.wholeOutputOwed = true;
  int scale = OpeningScale();
  // Sharp font pixels: the texture is never smoothed when it is scaled.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  screen.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kPictureWidth * scale,
                                   kPictureHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (screen.window == nullptr) return false;
  screen.renderer = CreateRenderer(screen.window);
  if (screen.renderer == nullptr) return false;
  screen.outputKeepsPixels = KeepsPixels(screen.renderer);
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

size_t UpdateWindowPicture(WindowScreen& screen, const Cell* textScreen, int rows, int cursorX, int cursorY,
                           int64_t frame) {
  screen.changed.clear();
  BlinkPhases blink = BlinkPhasesAt(frame);
  DrawPicture(textScreen, rows, cursorX, cursorY, blink.charactersShown, blink.cursorShown, screen.picture,
              screen.pixels, screen.changed);
  for (const PictureRect& rect : screen.changed) {
    SDL_Rect area{rect.x, rect.y, rect.width, rect.height};
    SDL_UpdateTexture(screen.texture, &area, screen.pixels + rect.y * kPictureWidth + rect.x, kPitchBytes);
  }
  screen.unlaid.insert(screen.unlaid.end(), screen.changed.begin(), screen.changed.end());
  return ChangedBytes(screen.changed);
}

void OweWholeOutput(WindowScreen& screen) { screen.wholeOutputOwed = true; }

// The output is measured in device pixels, so a HiDPI window gets a whole
// factor of its real pixels, not of its points.
void DrawWindowOutput(WindowScreen& screen) {
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(screen.renderer, &width, &height);
  SDL_Rect picture = PictureRectIn(width, height);
  bool whole = !screen.outputKeepsPixels || screen.wholeOutputOwed || width != screen.outputWidth ||
               height != screen.outputHeight;
  if (whole) {
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    SDL_RenderCopy(screen.renderer, screen.texture, nullptr, &picture);
  } else {
    for (const PictureRect& rect : screen.unlaid) {
      SDL_Rect source{rect.x, rect.y, rect.width, rect.height};
      SDL_Rect target = ScaledRect(rect, picture);
      SDL_RenderCopy(screen.renderer, screen.texture, &source, &target);
    }
  }
  screen.unlaid.clear();
  screen.wholeOutputOwed = false;
  screen.outputWidth = width;
  screen.outputHeight = height;
}

void PresentWindowScreen(WindowScreen& screen) {
  DrawWindowOutput(screen);
  SDL_RenderPresent(screen.renderer);
}
