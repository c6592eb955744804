// Files the page hands to the program: a file the user chose or dropped is
// written into the in-memory file system under a name of the page's own
// making, made from the browser's name for it, so that nothing the outside
// gives can reach another folder or hide in a control character. Pure, so
// that the host's tests check it; the page's backend (web.cpp) uses it.
// Private to console/.
#pragma once

#include <string>
#include <string_view>

// The one folder of the in-memory file system the page's files go to.
inline constexpr std::string_view kPageFilesFolder = "/files";
// Longest name the page gives a file, in bytes: room is left for the names
// the editor makes from it (a page's number, ".save.9").
constexpr size_t kLongestPageFileName = 200;

// Where the browser's file of that name (UTF-8, whatever it holds) is put:
// kPageFilesFolder, a slash, and the name with each slash, backslash, NUL
// and control character made "_", cut to kLongestPageFileName bytes at a
// whole character with its extension kept; "." and ".." and an empty name
// become "unnamed".
std::string PageFilePath(std::string_view browserName);
