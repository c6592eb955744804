// The sliding colour chooser panel.
#pragma once

#include <array>
#include <cstdint>

#include "console/pc.h"

constexpr int kPanelRows = 6;
constexpr int kPanelBytes = kPanelRows * kColumns * 2;  // 960: six screen rows, character then attribute

// The panel as six stored screen rows; a cell (255, 0) is transparent.
constexpr uint8_t kTransparentCharacter = 255;
extern const std::array<uint8_t, kPanelBytes> ColorPanelImage;

// Picks the foreground and then the background of editor.color; the screen
// under the panel is put back as it was.
void ChooseColor();

// ChooseColor with the slide switched on or off; ChooseColor passes the
// build's kAnimatePanel. Exposed so that tests can run the unanimated path.
void ChooseColorAnimated(bool animate);

// Tests only: every request for the saved area fails, as on a full heap.
void FailSavedAreaRequestsForTesting(bool fail);
