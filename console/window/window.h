// The window backend (vellumark-window): the editor in an SDL window of its
// own, the VGA's 720x400 picture scaled by a whole factor, the keyboard's
// events as the PC keyboard's. The backend itself is window.cpp, linked in
// place of another backend; its pure parts are keys.h (events to
// keystrokes) and screen.h (the picture in the window), which the tests and
// benchmarks use without it.
#pragma once

#include <cstdint>

// Times the window backend woke from a sleep of its own (a key, a window
// event, a blink or a frame ended it); counted for the benchmarks.
int64_t WindowBackendWakeUps();
