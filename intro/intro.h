// The colour markup, the start-up defaults and the intro page.
#pragma once

#include <cstdint>
#include <string>

#include "console/pc.h"

// (attribute, character) byte pairs, attribute first; at most 255 bytes.
using CellText = std::string;

extern const std::string MarkupColorCodes[kPcColorCount];

CellText ParseMarkup(const std::string& markup);
void WriteCanvasCells(int16_t column, int16_t line, const CellText& cells);
// The editor's start values, InitEditor's first step: cursor at column 1 of
// row 2, window from line 1, colour 7, page 1, set 0, 200 lines a page.
void SetStartValues();
void InitEditor();
