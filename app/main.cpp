// The program takes no arguments, reads no environment of its own and writes
// no file; everything it does happens on the screen.
#include "app/app.h"

int main() { return RunProgram(); }
