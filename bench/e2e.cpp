// The end-to-end benchmark: the real program on a pseudo-terminal of 80x25,
// driven one key at a time as a user would, with a terminal emulator
// (libvterm) reading its answers. For every key it notes when the first and
// the last byte of the answer came and how many bytes it was; over the run
// it reads the program's CPU time, peak resident memory and idle cost from
// /proc. With --check it compares the figures with the budgets and fails
// when one is missed.
//
// The emulator is what keeps the byte counts honest: from the screens
// before and after a key it works out what a plain answer would cost (the
// glyphs of the cells that changed, a colour change where the colour
// changes, an absolute cursor move where a run of changed cells starts),
// and the answer is judged against that, not against a fixed number. A
// presenter that sends unchanged cells ends above it; one that moves rows
// with a scroll or uses short relative moves ends below it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kDefaultQuietMs = 10;       // no output for this long: the answer is complete
constexpr int kAnswerTimeoutMs = 2000;    // a key that gets no answer at all
constexpr int kStartTimeoutMs = 5000;
constexpr int kIdleSeconds = 3;
constexpr int kPasteCharacters = 2000;

// The budgets.
constexpr double kMaxOverwriteBytesPerKey = 40;
constexpr double kMaxOverwriteMedianMs = 1.0;
constexpr double kMaxChangedCellRatio = 1.3;   // bytes sent / plain answer
constexpr int kMaxOneLineScrollBytes = 1024;
constexpr double kMaxOneLineScrollMeanBytes = 45;  // a scroll costs about what a typed character does
constexpr double kMaxInsertBytesPerKey = 45;        // so does an insert: the terminal shifts the line
constexpr double kMaxRedrawRatio = 1.3;        // bytes / (glyphs + one colour change per run)
constexpr double kMaxPasteMs = 100;
constexpr int kMaxPasteWrites = 3;
constexpr double kMaxIdleCpuMsPerSecond = 1.0;
constexpr long kMaxPeakResidentKb = 6 * 1024;
constexpr double kMaxFirstScreenMs = 20;
// The colour chooser slides in 40 steps of one displayed frame each (60 Hz),
// so each slide should take about two thirds of a second.
constexpr double kMinSlideMs = 550;
constexpr double kMaxSlideMs = 800;
constexpr int kSlideQuietMs = 100;  // longer than a frame: the slide is one answer

// The keys as an xterm sends them.
constexpr const char kDown[] = "\x1b[B";
constexpr const char kUp[] = "\x1b[A";
constexpr const char kHome[] = "\x1b[H";
constexpr const char kPgDn[] = "\x1b[6~";
constexpr const char kPgUp[] = "\x1b[5~";
constexpr const char kIns[] = "\x1b[2~";
constexpr const char kEnter[] = "\r";
constexpr const char kCtrlS[] = "\x13";
constexpr const char kCtrlX[] = "\x18";
constexpr const char kAltC[] = "\x1b" "c";
constexpr const char kAltA[] = "\x1b" "a";
constexpr const char kAlt1[] = "\x1b" "1";
constexpr const char kAlt2[] = "\x1b" "2";
constexpr const char kForegroundUp[] = "\x1b[1;5H";    // Ctrl+Home
constexpr const char kBackgroundUp[] = "\x1b[5;5~";    // Ctrl+PgUp

int64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double NsToMs(int64_t ns) { return static_cast<double>(ns) / 1e6; }

// ---- The terminal: a pseudo-terminal with an emulator behind it ----

struct ShownCell {
  uint32_t character;  // 0 for a cell nothing was written to
  int foreground;      // palette index, -1 for the default colour
  int background;
  bool operator==(const ShownCell&) const = default;
};

struct Snapshot {
  ShownCell cells[kRows][kColumns];
  int cursorRow;     // from 0
  int cursorColumn;
};

// The tests' pseudo-terminal, whose emulator also answers the program's
// questions (DECRQM and the like) as a terminal would; the program never
// waits for them, so we need not either.
struct Terminal {
  PtySession session;
  int quietMs = kDefaultQuietMs;
};

// What one key brought back.
struct Answer {
  int64_t firstNs = -1;  // from the write to the first byte; -1: no answer
  int64_t lastNs = -1;   // from the write to the last byte
  size_t bytes = 0;
  int chunks = 0;        // reads it took on our side
  int writes = 0;        // writes it took to send the key: a full input buffer takes some at a time
};

int ColorIndex(const VTermColor& color, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return 0x1000000 | color.rgb.red << 16 | color.rgb.green << 8 | color.rgb.blue;
}

Snapshot TakeSnapshot(const Terminal& terminal) {
  Snapshot snapshot;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      VTermScreenCell cell;
      vterm_screen_get_cell(terminal.session.screen, VTermPos{row, column}, &cell);
      snapshot.cells[row][column] = {cell.chars[0], ColorIndex(cell.fg, true), ColorIndex(cell.bg, false)};
    }
  }
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(terminal.session.vt), &cursor);
  snapshot.cursorRow = cursor.row;
  snapshot.cursorColumn = cursor.col;
  return snapshot;
}

// What the terminal shows just left of its cursor: the last character typed.
uint32_t CharacterBeforeCursor(const Snapshot& snapshot) {
  int column = std::max(0, snapshot.cursorColumn - 1);
  return snapshot.cells[snapshot.cursorRow][column].character;
}

std::string RowText(const Snapshot& snapshot, int row) {
  std::string text;
  for (const ShownCell& cell : snapshot.cells[row]) {
    uint32_t c = cell.character;
    text.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : ' ');
  }
  return text;
}

// Reads what is there; false when the program is gone.
bool ReadAvailable(Terminal& terminal, Answer& answer, int64_t sentNs) {
  long got = ReadPty(terminal.session);
  if (got <= 0) return got == 0;
  int64_t elapsed = NowNs() - sentNs;
  if (answer.firstNs < 0) answer.firstNs = elapsed;
  answer.lastNs = elapsed;
  answer.bytes += static_cast<size_t>(got);
  answer.chunks++;
  return true;
}

// The program's counters from /proc/PID/io: read and write system calls.
struct SystemCalls {
  long reads = 0;
  long writes = 0;
};

SystemCalls ReadSystemCalls(pid_t pid) {
  SystemCalls calls;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/io", pid);
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return calls;
  char line[128];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::sscanf(line, "syscr: %ld", &calls.reads);
    std::sscanf(line, "syscw: %ld", &calls.writes);
  }
  std::fclose(file);
  return calls;
}

// A key that changes nothing on the screen gets no answer at all. It has
// been dealt with once the program has read it and sleeps again.
bool KeyTakenSilently(const Terminal& terminal, const SystemCalls& before) {
  return ReadSystemCalls(terminal.session.pid).reads > before.reads && ProgramState(terminal.session) == 'S';
}

// Waits for the answer: its first byte, then output until a quiet period
// without any. The last byte's time is when it arrived, not the end of the
// quiet period.
Answer AwaitAnswer(Terminal& terminal, int64_t sentNs, const SystemCalls& before, int timeoutMs,
                   Answer answer = Answer{}) {
  for (;;) {
    int64_t sinceSent = NowNs() - sentNs;
    int64_t sinceLast = answer.lastNs < 0 ? sinceSent : sinceSent - answer.lastNs;
    if (sinceLast >= terminal.quietMs * 1000000LL) {
      if (answer.firstNs >= 0 || KeyTakenSilently(terminal, before)) return answer;
      if (sinceSent >= timeoutMs * 1000000LL) return answer;
    }
    int waitMs = std::max<int>(1, terminal.quietMs - static_cast<int>(sinceLast / 1000000));
    pollfd fd{terminal.session.master, POLLIN, 0};
    if (poll(&fd, 1, waitMs) > 0) {
      if ((fd.revents & POLLIN) && !ReadAvailable(terminal, answer, sentNs)) return answer;
      if (!(fd.revents & POLLIN)) return answer;  // hung up
    }
  }
}

// Sends every byte, however many writes the terminal's input buffer takes,
// reading the answer meanwhile so that neither side waits for the other.
Answer SendKey(Terminal& terminal, const std::string& bytes, int timeoutMs = kAnswerTimeoutMs) {
  SystemCalls before = ReadSystemCalls(terminal.session.pid);
  int64_t sentNs = NowNs();
  Answer answer;
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t written = write(terminal.session.master, bytes.data() + sent, bytes.size() - sent);
    if (written > 0) {
      sent += static_cast<size_t>(written);
      answer.writes++;
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd fd{terminal.session.master, POLLIN | POLLOUT, 0};
    if (poll(&fd, 1, 100) > 0 && (fd.revents & POLLIN)) ReadAvailable(terminal, answer, sentNs);
  }
  return AwaitAnswer(terminal, sentNs, before, timeoutMs, answer);
}

bool StartProgram(const char* program, const char* directory, Terminal& terminal, Answer& firstScreen) {
  PtyOptions options;
  options.rows = kRows;
  options.columns = kColumns;
  options.program = program;
  options.workingDirectory = directory;
  int64_t startNs = NowNs();
  if (!StartOnPty(terminal.session, options)) return false;
  int master = terminal.session.master;
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  firstScreen = AwaitAnswer(terminal, startNs, SystemCalls{}, kStartTimeoutMs);
  return firstScreen.firstNs >= 0;
}

// ---- Measuring a scenario ----

int Utf8Length(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
int Digits(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

int ColorChangeLength(const ShownCell& cell, int& penForeground, int& penBackground) {
  bool foreground = cell.foreground != penForeground;
  bool background = cell.background != penBackground;
  int length = 0;
  if (foreground || background) length = 3;  // CSI ... m
  if (foreground) length += 5 + Digits(cell.foreground & 0xFF);
  if (background) length += 5 + Digits(cell.background & 0xFF);
  if (foreground && background) length += 1;
  penForeground = cell.foreground;
  penBackground = cell.background;
  return length;
}

int CursorMoveLength(int row, int column) { return 4 + Digits(row + 1) + Digits(column + 1); }

// The pen as the plain answers leave it, carried from key to key as the
// terminal's own pen is.
struct ReferencePen {
  int foreground = -2;
  int background = -2;
};

// The plain answer that turns `before` into `after`: the glyphs of the
// changed cells, a colour change wherever the colour differs from the last
// one written, an absolute move where a run of changed cells starts away
// from the cursor, and the final cursor move.
size_t PlainAnswer(const Snapshot& before, const Snapshot& after, ReferencePen& pen) {
  size_t length = 0;
  int cursorRow = before.cursorRow, cursorColumn = before.cursorColumn;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const ShownCell& cell = after.cells[row][column];
      if (cell == before.cells[row][column]) continue;
      if (row != cursorRow || column != cursorColumn) length += CursorMoveLength(row, column);
      length += ColorChangeLength(cell, pen.foreground, pen.background);
      length += Utf8Length(cell.character == 0 ? ' ' : cell.character);
      cursorRow = row;
      cursorColumn = column + 1;
    }
  }
  if (after.cursorRow != cursorRow || after.cursorColumn != cursorColumn) {
    length += CursorMoveLength(after.cursorRow, after.cursorColumn);
  }
  return length;
}

// The whole screen as glyphs and one colour change per colour run.
size_t GlyphsAndColorRuns(const Snapshot& snapshot) {
  size_t length = 0;
  int foreground = -2, background = -2;
  for (const auto& row : snapshot.cells) {
    for (const ShownCell& cell : row) {
      length += ColorChangeLength(cell, foreground, background);
      length += Utf8Length(cell.character == 0 ? ' ' : cell.character);
    }
  }
  return length;
}

struct KeyFigures {
  Answer answer;
  size_t plain;     // bytes of the plain answer for the cells that changed
  size_t glyphsAndRuns;  // of the screen after the key
};

struct Scenario {
  std::string name;
  std::vector<KeyFigures> keys;
};

struct Run {
  Terminal terminal;
  Snapshot shown;
  ReferencePen pen;
  bool alive = true;
};

KeyFigures MeasureKey(Run& run, const std::string& bytes) {
  KeyFigures figures{};
  figures.answer = SendKey(run.terminal, bytes);
  Snapshot after = TakeSnapshot(run.terminal);
  figures.plain = PlainAnswer(run.shown, after, run.pen);
  figures.glyphsAndRuns = GlyphsAndColorRuns(after);
  run.shown = after;
  return figures;
}

// Keys that only bring the editor where a scenario starts.
void Prepare(Run& run, const std::string& bytes) {
  SendKey(run.terminal, bytes);
  Snapshot after = TakeSnapshot(run.terminal);
  PlainAnswer(run.shown, after, run.pen);
  run.shown = after;
}

void PrepareRepeated(Run& run, const char* key, int times) {
  for (int i = 0; i < times; ++i) Prepare(run, key);
}

Scenario MeasureKeys(Run& run, const std::string& name, const std::vector<std::string>& keys) {
  Scenario scenario{name, {}};
  for (const std::string& key : keys) scenario.keys.push_back(MeasureKey(run, key));
  return scenario;
}

std::vector<std::string> Repeated(const char* key, int times) { return std::vector<std::string>(times, key); }

std::vector<std::string> Letters(int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.push_back(std::string(1, static_cast<char>('a' + i % 26)));
  return keys;
}

// To the top left of the page: the cursor on canvas line 1.
void GoToPageTop(Run& run) {
  PrepareRepeated(run, kPgUp, 14);
  Prepare(run, kHome);
}

// ---- Statistics ----

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

struct Summary {
  int keys = 0;
  int silentKeys = 0;       // keys that changed nothing and got no answer
  double meanBytes = 0;
  double p95Bytes = 0;
  double firstMedianMs = 0, firstP95Ms = 0;
  double lastMedianMs = 0, lastP95Ms = 0;
  double changedCellRatio = 0;  // bytes sent / plain answers, over the scenario
};

Summary Summarize(const Scenario& scenario) {
  Summary summary;
  std::vector<double> first, last, bytes;
  double sent = 0, plain = 0;
  for (const KeyFigures& key : scenario.keys) {
    summary.keys++;
    bytes.push_back(static_cast<double>(key.answer.bytes));
    sent += static_cast<double>(key.answer.bytes);
    plain += static_cast<double>(key.plain);
    if (key.answer.firstNs < 0) {
      summary.silentKeys++;
      continue;
    }
    first.push_back(NsToMs(key.answer.firstNs));
    last.push_back(NsToMs(key.answer.lastNs));
  }
  summary.meanBytes = summary.keys > 0 ? sent / summary.keys : 0;
  summary.p95Bytes = Percentile(bytes, 0.95);
  summary.firstMedianMs = Percentile(first, 0.5);
  summary.firstP95Ms = Percentile(first, 0.95);
  summary.lastMedianMs = Percentile(last, 0.5);
  summary.lastP95Ms = Percentile(last, 0.95);
  summary.changedCellRatio = plain > 0 ? sent / plain : (sent > 0 ? 99 : 1);
  return summary;
}

void PrintTable(const std::vector<Scenario>& scenarios) {
  std::printf("%-26s %5s %6s %8s %7s %9s %9s %9s %9s %6s\n", "scenario", "keys", "silent", "bytes/key",
              "p95 B", "first ms", "p95", "last ms", "p95", "ratio");
  for (const Scenario& scenario : scenarios) {
    Summary s = Summarize(scenario);
    std::printf("%-26s %5d %6d %8.1f %7.0f %9.3f %9.3f %9.3f %9.3f %6.2f\n", scenario.name.c_str(), s.keys,
                s.silentKeys, s.meanBytes, s.p95Bytes, s.firstMedianMs, s.firstP95Ms, s.lastMedianMs,
                s.lastP95Ms, s.changedCellRatio);
  }
  std::printf("(first/last: median time from the key to the first/last byte of its answer; ratio: bytes\n"
              " sent over a plain answer for the cells that changed; silent: keys that changed\n"
              " nothing on the screen and got no answer)\n");
}

// ---- The program's own figures from /proc ----

double CpuMsFromStat(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  char stat[1024] = {};
  [[maybe_unused]] size_t length = std::fread(stat, 1, sizeof stat - 1, file);
  std::fclose(file);
  const char* field = std::strrchr(stat, ')');
  if (field == nullptr) return -1;
  unsigned long utime = 0, stime = 0;
  // After the name: state (3), then fields 4 to 13, utime (14), stime (15).
  std::sscanf(field + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The same CPU time at nanosecond resolution, which an idle second needs:
// /proc/PID/stat counts in clock ticks of 10 ms.
double CpuMsFromClock(pid_t pid) {
  clockid_t clock;
  timespec cpu;
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &cpu) != 0) return -1;
  return static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
}

long PeakResidentKb(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", pid);
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, file) != nullptr) std::sscanf(line, "VmHWM: %ld kB", &kb);
  std::fclose(file);
  return kb;
}

// ---- Scripts ----

// Keys that take the typing colour from one attribute to another with the
// colour quick keys.
std::string ColorKeys(int from, int to) {
  std::string keys;
  int foregroundSteps = (to % 16 - from % 16 + 16) % 16;
  int backgroundSteps = (to / 16 - from / 16 + 16) % 16;
  for (int i = 0; i < foregroundSteps; ++i) keys += kForegroundUp;
  for (int i = 0; i < backgroundSteps; ++i) keys += kBackgroundUp;
  return keys;
}

// A page of coloured text typed in one go: 24 rows of 80 characters, the
// colour changing every 8 to 12 characters. No background above 7, so
// nothing blinks and nothing changes on the screen by itself.
std::string ColoredPageText(int startColor) {
  static const int kColors[] = {0x1E, 0x0A, 0x4F, 0x2B, 0x0C, 0x70, 0x3E, 0x5F, 0x09, 0x6E, 0x0F, 0x1B};
  std::string text;
  int color = startColor, next = 0;
  for (int row = 0; row < kRows - 1; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (column % 10 == (row * 3) % 10 || column == 0) {
        int to = kColors[next++ % std::size(kColors)];
        text += ColorKeys(color, to);
        color = to;
      }
      text.push_back(static_cast<char>('!' + (row * 7 + column) % 90));
    }
    if (row < kRows - 2) text += kEnter;
  }
  text += ColorKeys(color, startColor);
  return text;
}

std::string PasteText() {
  std::string text;
  for (int i = 0; static_cast<int>(text.size()) < kPasteCharacters; ++i) {
    text.push_back(i % 60 == 59 ? '\r' : static_cast<char>('A' + i % 26));
  }
  return text;
}

struct Results {
  std::vector<Scenario> scenarios;
  Answer firstScreen;
  bool firstScreenComplete = false;
  size_t maxIntroScrollBytes = 0;
  size_t introScrollBytes = 0;
  int introScrolls = 0;
  double maxRedrawRatio = 0;
  Answer slideIn;
  Answer slideOut;
  Answer paste;
  SystemCalls pasteCalls;
  bool pasteShown = false;
  double idleCpuMsPerSecond = 0;
  double runCpuMsStat = 0;
  double runCpuMsClock = 0;
  long peakResidentKb = 0;
  int exitStatus = -1;
  bool overwriteShown = false;
  bool colouredPageFull = false;  // the redraws drew a page with no blank cell
};

// 400 Down from the top of the intro page, then 400 Up. The first 23 move
// the cursor to the last row; from then on every Down scrolls one line
// until line 200 is on the last row, and the rest change nothing.
void RunScrolling(Run& run, Results& results) {
  GoToPageTop(run);
  Scenario down = MeasureKeys(run, "Down x400 (scroll)", Repeated(kDown, 400));
  // Down keys 24 to 40 scroll one line while the intro text is in view.
  for (int key = 23; key < 40; ++key) {
    results.maxIntroScrollBytes = std::max(results.maxIntroScrollBytes, down.keys[key].answer.bytes);
    results.introScrollBytes += down.keys[key].answer.bytes;
    results.introScrolls++;
  }
  results.scenarios.push_back(down);
  results.scenarios.push_back(MeasureKeys(run, "Up x400 (scroll)", Repeated(kUp, 400)));
}

// Ten PgDn and ten PgUp, five times: every key moves, most of them scroll.
void RunPaging(Run& run, Results& results) {
  GoToPageTop(run);
  std::vector<std::string> keys;
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 10; ++i) keys.push_back(kPgDn);
    for (int i = 0; i < 10; ++i) keys.push_back(kPgUp);
  }
  results.scenarios.push_back(MeasureKeys(run, "PgDn/PgUp x100", keys));
}

// Typing below the intro text, 79 characters a line; the Enter between
// lines is not counted.
Scenario TypeLines(Run& run, const std::string& name, int count) {
  Scenario scenario{name, {}};
  std::vector<std::string> letters = Letters(count);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % 79 == 0) Prepare(run, kEnter);
    scenario.keys.push_back(MeasureKey(run, letters[i]));
  }
  return scenario;
}

void RunTyping(Run& run, Results& results) {
  GoToPageTop(run);
  PrepareRepeated(run, kDown, 18);
  results.scenarios.push_back(TypeLines(run, "overwrite typing x500", 500));
  results.overwriteShown = CharacterBeforeCursor(run.shown) == static_cast<uint32_t>(Letters(500).back()[0]);
  GoToPageTop(run);
  PrepareRepeated(run, kDown, 4);
  Prepare(run, kIns);
  results.scenarios.push_back(TypeLines(run, "insert typing x200", 200));
  Prepare(run, kIns);
}

// Page 2 filled with coloured text; then back and forth between it and
// page 1, each switch a redraw of the whole window, and Ctrl-S, which asks
// for a redraw of what is already shown. Alt+C empties the coloured page,
// which is then typed again.
void RunRedraws(Run& run, Results& results) {
  Prepare(run, kAlt2);
  GoToPageTop(run);
  std::string page = ColoredPageText(7);
  Prepare(run, page);
  results.colouredPageFull = RowText(run.shown, 1).find(' ') == std::string::npos &&
                             RowText(run.shown, kRows - 1).find(' ') == std::string::npos;
  Scenario switches{"Alt+1/Alt+2 redraw x50", {}};
  for (int i = 0; i < 25; ++i) {
    switches.keys.push_back(MeasureKey(run, kAlt1));
    KeyFigures coloured = MeasureKey(run, kAlt2);
    double ratio = static_cast<double>(coloured.answer.bytes) / static_cast<double>(coloured.glyphsAndRuns);
    results.maxRedrawRatio = std::max(results.maxRedrawRatio, ratio);
    switches.keys.push_back(coloured);
  }
  results.scenarios.push_back(switches);
  results.scenarios.push_back(MeasureKeys(run, "Ctrl-S redraw x50", Repeated(kCtrlS, 50)));
  Scenario clears{"Alt+C on coloured page x5", {}};
  for (int i = 0; i < 5; ++i) {
    clears.keys.push_back(MeasureKey(run, kAltC));
    GoToPageTop(run);
    Prepare(run, page);
  }
  results.scenarios.push_back(clears);
}

// 2000 characters in one write, as a terminal delivers a paste. The screen
// should go out once, after the last of them.
void RunPaste(Run& run, Results& results) {
  Prepare(run, kAlt1);
  GoToPageTop(run);
  SystemCalls before = ReadSystemCalls(run.terminal.session.pid);
  std::string paste = PasteText();
  results.paste = SendKey(run.terminal, paste);
  SystemCalls after = ReadSystemCalls(run.terminal.session.pid);
  results.pasteCalls = {after.reads - before.reads, after.writes - before.writes};
  run.shown = TakeSnapshot(run.terminal);
  results.pasteShown = CharacterBeforeCursor(run.shown) == static_cast<uint32_t>(paste.back());
}

// Alt+A slides the chooser in; Enter, Enter picks the colours as they are
// and slides it out. Each slide is one answer of some forty frames.
void RunColorChooser(Run& run, Results& results) {
  int quietMs = run.terminal.quietMs;
  run.terminal.quietMs = kSlideQuietMs;
  results.slideIn = SendKey(run.terminal, kAltA);
  results.slideOut = SendKey(run.terminal, std::string(kEnter) + kEnter);
  run.terminal.quietMs = quietMs;
  run.shown = TakeSnapshot(run.terminal);
}

void RunIdle(Run& run, Results& results) {
  double before = CpuMsFromClock(run.terminal.session.pid);
  int64_t startNs = NowNs();
  Answer unexpected;
  while (NowNs() - startNs < kIdleSeconds * 1000000000LL) {
    pollfd fd{run.terminal.session.master, POLLIN, 0};
    if (poll(&fd, 1, 100) > 0 && (fd.revents & POLLIN)) ReadAvailable(run.terminal, unexpected, startNs);
  }
  double seconds = NsToMs(NowNs() - startNs) / 1e3;
  results.idleCpuMsPerSecond = (CpuMsFromClock(run.terminal.session.pid) - before) / seconds;
}

void Quit(Run& run, Results& results) {
  results.runCpuMsStat = CpuMsFromStat(run.terminal.session.pid);
  results.runCpuMsClock = CpuMsFromClock(run.terminal.session.pid);
  results.peakResidentKb = PeakResidentKb(run.terminal.session.pid);
  SendKey(run.terminal, kCtrlX, 500);
  PtySession& session = run.terminal.session;
  if (WaitForExit(session, 2000)) results.exitStatus = ExitCode(session);
  EndPtySession(session);
}

// ---- The report and the check ----

struct Check {
  const char* budget;
  double value;
  double limit;
  bool met;
};

const Scenario* FindScenario(const Results& results, const char* prefix) {
  for (const Scenario& scenario : results.scenarios) {
    if (scenario.name.rfind(prefix, 0) == 0) return &scenario;
  }
  return nullptr;
}

double ScrollingRatio(const Results& results) {
  double sent = 0, plain = 0;
  for (const char* name : {"Down", "Up", "PgDn"}) {
    for (const KeyFigures& key : FindScenario(results, name)->keys) {
      sent += static_cast<double>(key.answer.bytes);
      plain += static_cast<double>(key.plain);
    }
  }
  return plain > 0 ? sent / plain : 0;
}

double IntroScrollMeanBytes(const Results& results) {
  return results.introScrolls > 0 ? static_cast<double>(results.introScrollBytes) / results.introScrolls : 0;
}

std::vector<Check> CheckBudgets(const Results& results) {
  Summary overwrite = Summarize(*FindScenario(results, "overwrite"));
  Summary insert = Summarize(*FindScenario(results, "insert"));
  double pasteMs = results.paste.lastNs < 0 ? 1e9 : NsToMs(results.paste.lastNs);
  auto below = [](const char* budget, double value, double limit) { return Check{budget, value, limit, value < limit}; };
  auto atMost = [](const char* budget, double value, double limit) { return Check{budget, value, limit, value <= limit}; };
  auto yes = [](const char* budget, bool value) { return Check{budget, value ? 1.0 : 0.0, 1, value}; };
  auto within = [](const char* budget, double value, double low, double high) {
    return Check{budget, value, high, value >= low && value <= high};
  };
  return {
      atMost("overwrite typing: bytes per key (mean)", overwrite.meanBytes, kMaxOverwriteBytesPerKey),
      below("overwrite typing: key to last byte, median ms", overwrite.lastMedianMs, kMaxOverwriteMedianMs),
      yes("overwrite typing: the last key shows on the terminal", results.overwriteShown),
      atMost("insert typing: bytes / plain answer", insert.changedCellRatio, kMaxChangedCellRatio),
      below("insert typing: bytes per key (mean)", insert.meanBytes, kMaxInsertBytesPerKey),
      atMost("scrolling: bytes / plain answer", ScrollingRatio(results), kMaxChangedCellRatio),
      below("one-line scroll of the intro page: max bytes", static_cast<double>(results.maxIntroScrollBytes),
            kMaxOneLineScrollBytes),
      below("one-line scroll of the intro page: bytes per key (mean)", IntroScrollMeanBytes(results),
            kMaxOneLineScrollMeanBytes),
      atMost("coloured full redraw: bytes / (glyphs + colour runs), max", results.maxRedrawRatio, kMaxRedrawRatio),
      yes("coloured full redraw: the page is full of text", results.colouredPageFull),
      below("paste of 2000 characters: ms to the last byte", pasteMs, kMaxPasteMs),
      atMost("paste of 2000 characters: the program's writes", static_cast<double>(results.pasteCalls.writes),
             kMaxPasteWrites),
      yes("paste of 2000 characters: its last character shows", results.pasteShown),
      yes("first screen: status line and intro text", results.firstScreenComplete),
      below("idle: CPU ms per second", results.idleCpuMsPerSecond, kMaxIdleCpuMsPerSecond),
      below("peak resident memory, kB", static_cast<double>(results.peakResidentKb), kMaxPeakResidentKb),
      below("first full screen, ms", NsToMs(results.firstScreen.lastNs), kMaxFirstScreenMs),
      yes("exit status 0 after Ctrl-X", results.exitStatus == 0),
      within("colour chooser: slide in, ms", NsToMs(results.slideIn.lastNs), kMinSlideMs, kMaxSlideMs),
      within("colour chooser: slide out, ms", NsToMs(results.slideOut.lastNs), kMinSlideMs, kMaxSlideMs),
  };
}

void PrintFigures(const Results& results) {
  std::printf("first full screen: %.2f ms after the start (first byte %.2f ms), %zu bytes in %d reads%s\n",
              NsToMs(results.firstScreen.lastNs), NsToMs(results.firstScreen.firstNs), results.firstScreen.bytes,
              results.firstScreen.chunks, results.firstScreenComplete ? "" : " (INCOMPLETE)");
  PrintTable(results.scenarios);
  std::printf("one-line scroll of the intro page: %.1f bytes a key, at most %zu, over %d scrolls\n",
              IntroScrollMeanBytes(results), results.maxIntroScrollBytes, results.introScrolls);
  std::printf("coloured full redraw: at most %.2f x (glyphs + one colour change per run)\n", results.maxRedrawRatio);
  std::printf("paste of %d characters: last byte after %.2f ms (first %.2f ms), %zu bytes in %d reads; "
              "the program made %ld reads and %ld writes (sent in %d writes)\n",
              kPasteCharacters, NsToMs(results.paste.lastNs), NsToMs(results.paste.firstNs), results.paste.bytes,
              results.paste.chunks, results.pasteCalls.reads, results.pasteCalls.writes, results.paste.writes);
  std::printf("colour chooser: slide in %.1f ms (%d reads, %zu bytes), slide out %.1f ms (%d reads, %zu bytes)\n",
              NsToMs(results.slideIn.lastNs), results.slideIn.chunks, results.slideIn.bytes,
              NsToMs(results.slideOut.lastNs), results.slideOut.chunks, results.slideOut.bytes);
  std::printf("idle: %.4f ms of CPU per second over %d s\n", results.idleCpuMsPerSecond, kIdleSeconds);
  std::printf("whole run: %.1f ms of CPU (%.0f ms in /proc/PID/stat ticks), peak resident %ld kB, exit status %d\n",
              results.runCpuMsClock, results.runCpuMsStat, results.peakResidentKb, results.exitStatus);
}

int PrintChecks(const std::vector<Check>& checks) {
  int missed = 0;
  std::printf("\nbudgets:\n");
  for (const Check& check : checks) {
    std::printf("  %-4s %-58s %10.3f (limit %g)\n", check.met ? "ok" : "MISS", check.budget, check.value, check.limit);
    missed += !check.met;
  }
  return missed;
}

void PrintUsage() {
  std::fprintf(stderr, "usage: e2e [--check] [--quiet-ms N] [path/to/vellumark]\n");
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = ProgramPath();
  bool check = false;
  int quietMs = kDefaultQuietMs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0) {
      check = true;
    } else if (std::strcmp(argv[i], "--quiet-ms") == 0 && i + 1 < argc) {
      quietMs = std::max(1, std::atoi(argv[++i]));
    } else if (argv[i][0] == '-') {
      PrintUsage();
      return 2;
    } else {
      program = argv[i];
    }
  }
  // No ANSI.TAB from wherever we were started: the built-in sets, every run.
  char directory[] = "/tmp/vellumark-e2e-XXXXXX";
  if (mkdtemp(directory) == nullptr) return 2;

  Run run;
  run.terminal.quietMs = quietMs;
  Results results;
  if (!StartProgram(program, directory, run.terminal, results.firstScreen)) {
    std::fprintf(stderr, "e2e: %s showed nothing\n", program);
    rmdir(directory);
    return 2;
  }
  run.shown = TakeSnapshot(run.terminal);
  results.firstScreenComplete = RowText(run.shown, 0).find("set") != std::string::npos &&
                                RowText(run.shown, 2).find_first_not_of(' ') != std::string::npos;
  RunScrolling(run, results);
  RunPaging(run, results);
  RunTyping(run, results);
  RunRedraws(run, results);
  RunPaste(run, results);
  RunColorChooser(run, results);
  RunIdle(run, results);
  Quit(run, results);
  rmdir(directory);

  std::printf("vellumark on a %dx%d pseudo-terminal, TERM=xterm-256color, quiet period %d ms\n", kColumns, kRows,
              quietMs);
  PrintFigures(results);
  int missed = PrintChecks(CheckBudgets(results));
  if (check && missed > 0) {
    std::printf("%d budget(s) missed\n", missed);
    return 1;
  }
  return 0;
}
