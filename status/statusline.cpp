// SCAFFOLD: the status line is built in its own change.
#include "status/status.h"

CharSetTable charSetTable;
const CharSetTable DefaultCharSets{};

void DrawStatusLine() {}
std::string IntToText(int32_t value) { return std::to_string(value); }
std::string RightAlign(const std::string& text, int n) { return text.substr(text.size() - n); }
bool FileExists(const std::string&) { return false; }
void LoadCharSets(const std::string&) {}
