#include "console/window/x_errors.h"

#include <cstdio>

// X's headers define None, Bool and Status as macros: included last.
#include <X11/Xlib.h>

namespace {

WindowLostHandler windowLost;

// Any error SDL did not trap would have ended the program in Xlib's
// handler; the usual one is BadWindow, the window destroyed from outside.
int OnXError(Display* display, XErrorEvent* error) {
  char text[96];
  XGetErrorText(display, error->error_code, text, sizeof text);
  char reason[128];
  std::snprintf(reason, sizeof reason, "X error %s", text);
  windowLost(reason);
  return 0;
}

int OnXConnectionLost(Display*) {
  windowLost("the X server closed the connection");
  return 0;
}

}  // namespace

void CatchXErrors(WindowLostHandler lost) {
  windowLost = lost;
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXConnectionLost);
}
