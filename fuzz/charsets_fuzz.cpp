// The first-line reader of ANSI.TAB under any file contents, both as a pure
// function on bytes and through a real file loaded into the table. The line
// is everything before the first carriage return or Ctrl-Z within the first
// 255 bytes; the table takes its first 160 bytes and keeps the built-in
// characters past a short line. Each run works in a scratch directory of its
// own (see tools/run-fuzz.sh), so the ANSI.TAB written here is nobody's.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/app.h"
#include "console/headless/headless.h"
#include "status/status.h"

namespace {

constexpr char kFileName[] = "ANSI.TAB";

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "ANSI.TAB reader: %s\n", what);
  std::abort();
}

bool EndsLine(char byte) { return byte == 13 || byte == 26; }

void CheckFirstLine(std::string_view bytes, const std::string& line) {
  if (line.size() > kMaxLineBytes) Fail("a line longer than 255 bytes");
  if (bytes.substr(0, line.size()) != line) Fail("a line that is not the start of the file");
  for (char byte : line) {
    if (EndsLine(byte)) Fail("a line that runs past a carriage return or Ctrl-Z");
  }
  bool cutAtLimit = line.size() == kMaxLineBytes;
  bool endOfFile = line.size() == bytes.size();
  bool endedByMark = line.size() < bytes.size() && EndsLine(bytes[line.size()]);
  if (!cutAtLimit && !endOfFile && !endedByMark) Fail("a line that stops before its end");
}

bool WriteFile(const uint8_t* data, size_t size) {
  int fd = open(kFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool complete = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  return complete;
}

void CheckLoadedTable(const std::string& line) {
  for (size_t p = 0; p < kCharSetTableBytes; ++p) {
    uint8_t expected = p < line.size() ? static_cast<uint8_t>(line[p]) : DefaultCharSets.bytes[p];
    if (charSetTable.bytes[p] != expected) Fail("a table byte that is not the line's or the built-in one");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string line = ReadFirstLine(bytes);
  CheckFirstLine(bytes, line);

  if (!WriteFile(data, size)) Fail("cannot write the scratch ANSI.TAB");
  std::memset(&charSetTable, 0, sizeof charSetTable);
  HeadlessReset();
  int code = HeadlessRun([] { LoadCharSets(kFileName); return 0; });
  if (code != 0) Fail("a regular file that could not be loaded");
  CheckLoadedTable(line);
  // Every set, whatever its bytes, goes onto the status line as glyphs.
  editor.screenRows = 25;
  for (int set = 0; set < 15; ++set) {
    editor.charSet = static_cast<int16_t>(set);
    DrawStatusLine();
  }
  return 0;
}
