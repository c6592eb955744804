// SCAFFOLD: the key bindings are built in their own change.
#include "editing/editing.h"

#include "app/app.h"
#include "console/console.h"

void HandleExtendedKey() {
  if (editor.lastKey == 45) quitRequested = 1;
}
void HandlePlainKey() {
  if (editor.lastKey == 24) quitRequested = 1;
}
void TypeCharacter(uint8_t) {}
void Backspace() {}
void DeleteCharacter() {}
void TabForward() {}
void CarriageReturn() {}
void InsertLine() {}
void DeleteLine() {}
void MoveToLineEnd() {}
std::string TrimRight(const std::string& s) { return s; }
