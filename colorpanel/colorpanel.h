// The sliding colour chooser panel.
#pragma once

// Picks the foreground and then the background of editor.color; the screen
// under the panel is put back as it was.
void ChooseColor();
