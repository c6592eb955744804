// The browser backend (the page that `make web` builds): the editor in a
// browser tab, its screen the VGA's picture on a <canvas>, its keyboard the
// page's KeyboardEvents. The backend itself is web.cpp, linked into the
// WebAssembly build in place of another backend; the event mapping is
// keys.h, pure, which the host's tests use too. These are the functions the
// page (web/page.js) calls; everything else goes through the backend seam.
#pragma once

#include <cstdint>

// WebKeyDown's, WebKeyUp's and WebTextTyped's answers, as bits.
constexpr int kTakenFromBrowser = 1;  // the page keeps the event from the browser
constexpr int kDelivered = 2;         // the program got a keystroke or a break

extern "C" {

// Where the page writes a KeyboardEvent's code and key, NUL-ended, before
// it calls WebKeyDown or WebKeyUp.
char* WebEventCode();
char* WebEventKey();
// A keydown or keyup: its key's character when the key is one character
// (else 0), and its WebModifier bits.
int WebKeyDown(int character, int modifiers);
int WebKeyUp(int character, int modifiers);
// One character of typed or composed text.
int WebTextTyped(int character);
// How many more keystrokes the queue takes now: a paste is fed no faster.
int WebKeysRoom();
// The page lost the keyboard.
void WebFocusLost();
// 1 when some page's drawing differs from what start-up left in it: the
// page asks before it is left.
int WebDrawingsChanged();
// 1 when leaving the page would lose a drawing: in the file mode (once a
// file was opened), a page changed since it was opened or saved; before,
// any drawing made.
int WebLeavingLosesDrawings();
// A file the user chose or dropped: the page writes its name (UTF-8, the
// browser's, whatever it holds) into WebFileName, asks WebPlaceFile where
// its bytes go (a path in the page's own folder), writes them there and
// calls WebFileHanded. It goes to the editor at the next key wait, which
// opens it into the current page.
char* WebFileName();
const char* WebPlaceFile(int nameBytes);
void WebFileHanded();
// For the page's tests: the video memory and the mode it shows.
const uint8_t* WebTextScreen();
int WebDisplayRows();

}  // extern "C"
