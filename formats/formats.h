// The "choose the file format" screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/pc.h"

constexpr int kFormatScreenRows = 9;
constexpr int kFormatScreenBytes = kFormatScreenRows * kColumns * 2;  // 1440, shown on rows 2 to 10

// Nine whole screen rows, character then attribute; no byte is 255, so the
// image covers its rows completely.
extern const std::array<uint8_t, kFormatScreenBytes> FormatScreenImage;

// Shows the list of formats on rows 2 to 10 and returns after one key.
void ShowFormatScreen();

// ---- The file mode ----
// Opted into by naming files: on the command line (the k-th name is page
// k's), by a file dropped on the window or opened in the page. Without it
// nothing is ever read or written, and the format screen's keys only close
// it. With it, the screen's text formats write the current page, and every
// way out keeps the pages changed since they were last opened or saved.

constexpr int kMaxNamedPages = 10;

// Checks and reads the named files before the console is touched: a file
// that exists must be a regular file of a known format that reads; a name
// that does not exist must lie in a folder that exists and can be written.
// False on the first name that cannot be used, with one line in error
// ("logo.ans: not a regular file"). An empty list leaves the file mode off.
bool PrepareNamedPages(const std::vector<std::string>& names, std::string& error);

// Start-up, after the intro is written: the prepared drawings go into the
// canvas (page 1) and the page blocks, and every page's drawing as it is
// now counts as kept. Without names only the latter.
void OpenNamedPages();

// True once a page has a name.
bool InFileMode();

// Opens a file into the current page, which then bears its name. False
// when it cannot be used, or when the page holds changes not kept: the page
// is left as it was. The status line says what happened either way.
bool OpenFileIntoCurrentPage(const std::string& path);

// Pages whose drawings changed since they were last opened or saved.
int CountUnsavedPages();

// On the way out: each changed page is kept in NAME.save (or the next free
// NAME.save.N) in its own format, and standard error names the files kept.
void KeepUnsavedPages();

// Leaves the file mode off and forgets every name: a program run anew.
void ResetFileMode();

// A file handed over while the program runs (EditorOpenFile): noted now,
// opened by OpenHandedFiles when the edit loop next waits for a key. False
// when too many wait already.
bool NoteHandedFile(const std::string& path);
void OpenHandedFiles();
