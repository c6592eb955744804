// The formats that are programs or pictures: the page as a table in the
// source of four languages, as a PCX picture of its first screen, and as
// two small DOS programs that show it by themselves. Pure functions from a
// page's cells to a file's bytes, beside the text formats of art_files.h.
// Private to formats/, and used by the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc.h"
#include "formats/art_files.h"

enum class ProgramFormat : uint8_t {
  kCTable,       // C: a const unsigned char array and two #defines
  kAsmTable,     // NASM: db lines that assemble (-f bin) to exactly the page's bytes
  kPascalTable,  // Pascal: a const section, for {$I ...} in a declaration part
  kBasicTable,   // BASIC: numbered lines, two variables and DATA lines
  kPcx,          // the screen from the window's top line as the VGA shows it, 720x400 in 16 colours
  kComFile,      // DOS .COM: shows the page's first screen (from line 1) until a key
  kExeScroller,  // DOS .EXE: shows the page from line 1 and scrolls it until Esc
};

// The whole file. The tables hold the page's 32,000 bytes as they are (the
// same bytes as the BIN); the picture and the programs show the page as the
// window does, an empty cell as a blank one.
ArtFileBytes WriteProgramFile(const ArtPage& page, ProgramFormat format, const SaveFacts& facts);

// ".c", ".asm", ".pas", ".bas", ".pcx", ".com", ".exe".
std::string_view ExtensionOfProgramFormat(ProgramFormat format);

// ---- The parts, for the tests ----

// Each family of formats, as WriteProgramFile calls it.
std::vector<uint8_t> WriteSourceTable(const ArtPage& page, ProgramFormat language,
                                      std::string_view baseName);
std::vector<uint8_t> WritePcxPicture(const ArtPage& page, const SaveFacts& facts);
std::vector<uint8_t> WriteDosProgram(const ArtPage& page, ProgramFormat format,
                                     const SaveFacts& facts);

// The name a table is given in its language, made from the file's name:
// letters and digits kept, every other run of bytes one underscore (none in
// BASIC, whose names are letters and digits), at most 24 characters, never
// empty (the cut made before a prefix). A name that starts with a digit, or is a word of the language (or,
// in BASIC, begins with one), gets "art" before it. NASM needs no list:
// its names are written with a leading $, which keeps any name from
// reading as a register or an instruction.
std::string TableName(std::string_view baseName, ProgramFormat language);

// The page's cells as the window shows them: an empty cell (character or
// attribute 0) as a blank one. Lines past 200 are blank.
Cell ShownCell(const ArtPage& page, int column, int line);

// The cells of the picture's screen: facts.screenRows rows (25, or 50)
// from the page's line facts.topLine on, each row 80 cells as ShownCell
// gives them.
void FirstScreenCells(const ArtPage& page, const SaveFacts& facts, Cell* cells);

// ZSoft's run-length code for one line of one plane: a byte below C0h
// stands for itself, a run or a byte of C0h and above is C0h + count (1 to
// 63) and the byte.
void AppendPcxRuns(std::span<const uint8_t> line, std::vector<uint8_t>& out);

// The DOS programs' code, assembled from formats/dos/*.asm: the page's data
// (its rows, 25 or 50, then its 32,000 bytes of shown cells) follows it.
std::span<const uint8_t> DosProgramStub(ProgramFormat format);
