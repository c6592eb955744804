// What every key does, and the operations on the line under the cursor.
#pragma once

#include <cstdint>
#include <string>

// Dispatchers of the edit loop; both act on editor.lastKey.
void HandleExtendedKey();
void HandlePlainKey();

void TypeCharacter(uint8_t ch);
void Backspace();
void DeleteCharacter();
void TabForward();
void CarriageReturn();
void InsertLine();
void DeleteLine();
void MoveToLineEnd();
std::string TrimRight(const std::string& s);
