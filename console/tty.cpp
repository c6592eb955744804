// SCAFFOLD: the terminal backend is built in its own change.
#include <unistd.h>

#include <cstdlib>

#include "console/backend.h"

void BackendStart() {}
void BackendRestore() {}
bool BackendKeystrokeWaiting() { return true; }
Keystroke BackendTakeKeystroke() {
  unsigned char byte = 0;
  if (read(STDIN_FILENO, &byte, 1) != 1) return {24, 0};
  return {byte, 0};
}
void BackendFlushKeystrokes() {}
void BackendWaitFrame() {}
void BackendModeSelected() {}
void BackendBell() {}
void BackendTextWritten(std::string_view) {}
void BackendExit(int code) { std::exit(code); }
