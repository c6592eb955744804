// The file mode's own pieces, shared by the format screen and the file
// mode. Private to formats/.
#pragma once

#include <string>
#include <string_view>

#include "formats/art_files.h"
#include "formats/art_programs.h"

// Page n's name: its own, or the first name with -n before the extension
// (page 3 of logo.ans is logo-3.ans).
std::string NameOfPage(int page);
// The known extension a name ends with, as it is written there ("" none).
std::string_view KnownExtensionOf(std::string_view name);
// The name with its extension made the format's: logo.ans as BIN is logo.bin.
std::string NameWithFormat(const std::string& name, ArtFormat format);
std::string NameWithProgramFormat(const std::string& name, ProgramFormat format);
// A name in code page 437 for the screen.
std::string ScreenNameOf(const std::string& name);
// A name for a line of text: control bytes as '?'.
std::string PrintableName(const std::string& name);

// A copy of page n's drawing, valid until the next call.
ArtPage& PageOf(int page);
// The screen's height, the window's top line, today's date and the name.
SaveFacts CurrentSaveFacts(const std::string& name);

// True when nothing is at path, or what is there was opened or saved by
// this run: a save may replace it without asking.
bool IsOwnOrMissing(const std::string& path);
// Saves page n in a format at path, replacing what is there; the line for
// the status line says what happened.
std::string SavePageAs(int page, ArtFormat format, const std::string& path);
// The same for the program formats: a copy for another program, which
// never counts as keeping the page.
std::string SavePageAsProgram(int page, ProgramFormat format, const std::string& path);
