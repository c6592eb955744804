// vellumark-window: the same editor in a window of its own. It takes no
// arguments either; everything it does happens in the window.
#include "app/app.h"

int main() { return RunProgram(); }
