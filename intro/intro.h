// The colour markup, the start-up defaults and the intro page.
#pragma once

#include <cstdint>
#include <string>

// (attribute, character) byte pairs, attribute first; at most 255 bytes.
using CellText = std::string;

extern const std::string MarkupColorCodes[16];

CellText ParseMarkup(const std::string& markup);
void WriteCanvasCells(int16_t column, int16_t line, const CellText& cells);
void InitEditor();
