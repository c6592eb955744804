// The window's picture: an SDL window, its renderer and one streaming
// texture of the 720x400 VGA picture, into which only the cells that changed
// are drawn, shown scaled by a whole factor of device pixels and centred on
// black. Private to console/: the backend and the tests use it.
#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/vga/picture.h"

struct WindowScreen {
  SDL_Window* window;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  PictureState picture;                 // what the texture holds
  std::vector<PictureRect> changed;     // the last update's rectangles, reused
  std::vector<PictureRect> unlaid;      // changed in the texture, not yet laid into the output
  bool outputKeepsPixels;               // SDL's software renderer: its output holds the last
                                        // picture, so only changed cells are laid again
  bool wholeOutputOwed;                 // the output must be laid whole: first, resized or exposed
  int outputWidth, outputHeight;        // the output size the picture was last laid for
  uint32_t pixels[kPictureWidth * kPictureHeight];  // the picture, as the texture holds it
};

// The whole factor the picture is scaled by in an output of this many
// pixels: the largest that fits, at least 1.
int WholeScale(int outputWidth, int outputHeight);
// Where the picture lies in such an output, centred.
SDL_Rect PictureRectIn(int outputWidth, int outputHeight);

// Opens the window at the largest whole multiple of 720x400 that fits the
// desktop, resizable. False with SDL's reason in SDL_GetError().
bool OpenWindowScreen(WindowScreen& screen, const char* title);
void CloseWindowScreen(WindowScreen& screen);

// Draws the cells that changed into the texture, blinking as the VGA does
// at this frame of its 70 Hz clock; the bytes it uploaded.
size_t UpdateWindowPicture(WindowScreen& screen, const Cell* textScreen, int rows, int cursorX, int cursorY,
                           int64_t frame);
// The picture laid into the renderer's output, not yet presented (the
// tests read it back from there): whole, or where the output keeps its
// pixels only the cells that changed since it was last laid.
void DrawWindowOutput(WindowScreen& screen);
// The desktop showed the window anew: the next output is laid whole.
void OweWholeOutput(WindowScreen& screen);
// Laid out and presented.
void PresentWindowScreen(WindowScreen& screen);
