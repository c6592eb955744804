// What every key does, and the operations on the line under the cursor.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Dispatchers of the edit loop; both act on editor.lastKey, which the loop
// sets and clears around them.
void HandleExtendedKey();
void HandlePlainKey();

// A handler is given the key code it acts on: the scan code of an extended
// key or the byte of a plain one.
using KeyHandler = void (*)(uint8_t key);

// A run of key codes that share one handler; most runs are a single code.
// action says in a few words what the keys do, as a user would put it.
struct KeyBinding {
  uint8_t first;
  uint8_t last;
  KeyHandler handler;
  const char* action;
};

// The rows the two dispatchers are built from. An extended key no row
// names is echoed (its scan code written at the cursor); a plain byte no
// row names does nothing.
std::span<const KeyBinding> ExtendedKeyBindings();
std::span<const KeyBinding> PlainKeyBindings();

void TypeCharacter(uint8_t ch);
void Backspace();
void DeleteCharacter();
void TabForward();
void CarriageReturn();
void InsertLine();
void DeleteLine();
void MoveToLineEnd();
std::string TrimRight(const std::string& s);
