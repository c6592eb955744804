// What ends the window when the X server takes it away: another client
// destroyed it or cut its connection, or the server itself went. Xlib's
// own handlers would print their report and end the program with 1 before
// it could say what happened. Private to console/window/.
#pragma once

// Called with one line that says why; must not return.
using WindowLostHandler = void (*)(const char* reason);

// For the X connection SDL opened: an error in a request, or the connection
// lost, calls lost instead of Xlib's handlers. SDL's own temporary handlers,
// set around the requests it expects to fail, still come first.
void CatchXErrors(WindowLostHandler lost);
