// The terminal's description, read through terminfo. Only the lookups are
// used: curses' screen and input layers would take the alternate screen and
// delay Esc, so they stay out. Kept apart because <term.h> defines macros
// with ordinary names (lines, columns).
#include <term.h>

#include "console/terminal/terminal.h"

namespace {

bool described = false;

}  // namespace

bool LoadTerminalDescription(const char* name, int fd) {
  // A description loaded before (the tests load several) is given back first.
  if (cur_term != nullptr) del_curterm(cur_term);
  int status = 0;
  described = name != nullptr && name[0] != 0 && setupterm(name, fd, &status) == 0 && status == 1;
  return described;
}

const char* DescriptionString(const char* capName) {
  if (!described) return nullptr;
  const char* value = tigetstr(capName);
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

int DescriptionNumber(const char* capName) {
  if (!described) return -1;
  int value = tigetnum(capName);
  return value < 0 ? -1 : value;
}

bool DescriptionFlag(const char* capName) { return described && tigetflag(capName) > 0; }
