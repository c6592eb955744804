// The terminal backend: the user's terminal as the PC's text screen and
// keyboard. It owns the file descriptors, the terminal modes, the signals,
// the clock and the one restore path that every way out of the program
// takes. What it shows and how keys are decoded is decided by the pure
// presenter and decoder; this file only feeds them and moves the bytes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/backend.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/terminal.h"

namespace {

constexpr int kInputBytes = 4096;
constexpr int kQueuedKeys = 1024;
constexpr int kNotATerminalStatus = 1;

struct TerminalState {
  bool started;           // modes changed: there is something to restore
  bool drawing;           // the first frame went out: the screen is ours
  bool restored;
  bool outputBroken;      // the terminal is gone (hung up): nothing more is written
  bool linuxConsole;
  bool bellPending;
  termios savedModes;
  int wakePipe[2];        // the signal handlers' way to wake poll()
  PresenterState presenter;
  KeyDecoder decoder;
  TerminalReport report;
  int64_t escapeDeadlineMs;  // a partial sequence waits until then; -1: none
  BlinkClock blink;
  uint8_t input[kInputBytes];  // bytes read but not yet decoded
  int inputLength;
  Keystroke keys[kQueuedKeys];  // decoded keystrokes, oldest at keyHead
  int keyHead;
  int keyCount;
  std::string output;     // one frame, reused so that a key costs no allocation
};

TerminalState terminal;

volatile sig_atomic_t interruptSignalled;
volatile sig_atomic_t resizeSignalled;
volatile sig_atomic_t endingSignal;

// ---- Writing ----

void WriteAll(const char* data, size_t length) {
  while (length > 0 && !terminal.outputBroken) {
    ssize_t written = write(STDOUT_FILENO, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, 100);
    } else {
      terminal.outputBroken = true;
    }
  }
}

void WriteText(const char* text) { WriteAll(text, std::strlen(text)); }

// ---- Signals ----

void WakeMainLoop() {
  int saved = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = write(terminal.wakePipe[1], &byte, 1);
  errno = saved;
}

void OnInterrupt(int) { interruptSignalled = 1; WakeMainLoop(); }
void OnResize(int) { resizeSignalled = 1; WakeMainLoop(); }
void OnEnd(int signalNumber) { endingSignal = signalNumber; WakeMainLoop(); }

void CatchSignal(int signalNumber, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Restarting keeps other code's reads (ANSI.TAB) from failing with EINTR;
  // poll() returns early whatever this says.
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

void CatchSignals() {
  if (pipe2(terminal.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    terminal.wakePipe[0] = terminal.wakePipe[1] = -1;
  }
  CatchSignal(SIGINT, OnInterrupt);
  CatchSignal(SIGWINCH, OnResize);
  CatchSignal(SIGTERM, OnEnd);
  CatchSignal(SIGHUP, OnEnd);
  // With the terminal's quit character off, SIGQUIT can only come from
  // outside; its default end would leave the terminal raw.
  CatchSignal(SIGQUIT, OnEnd);
}

// ---- Terminal modes and description ----

[[noreturn]] void RefuseWithoutTerminal(const char* which) {
  std::fprintf(stderr, "vellumark: standard %s is not a terminal\n", which);
  std::exit(kNotATerminalStatus);
}

// Raw input: keys arrive byte by byte, unechoed, and the signal, flow-control
// and literal-next characters arrive as the Ctrl keys they are on a PC.
// Output processing stays as the user had it.
void EnterRawModes() {
  termios raw = terminal.savedModes;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

void ReadTerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    terminal.presenter.terminalColumns = size.ws_col;
    terminal.presenter.terminalRows = size.ws_row;
  } else {
    terminal.presenter.terminalColumns = 80;
    terminal.presenter.terminalRows = 50;
  }
  terminal.presenter.redrawAll = true;
}

bool DirectColorClaimed() {
  const char* colorTerm = std::getenv("COLORTERM");
  if (colorTerm != nullptr && (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0)) {
    return true;
  }
  return DescriptionFlag("RGB") || DescriptionFlag("Tc") || DescriptionNumber("RGB") > 0 ||
         DescriptionString("RGB") != nullptr;
}

// Without a description the terminal is taken for a plain xterm: its
// 8 colours and its key forms, which the decoder always knows.
void DescribeTerminal() {
  const char* name = std::getenv("TERM");
  terminal.linuxConsole = name != nullptr && std::strncmp(name, "linux", 5) == 0;
  if (!LoadTerminalDescription(name, STDOUT_FILENO)) LoadTerminalDescription("xterm", STDOUT_FILENO);
  ColorMode mode = ColorMode::kAnsi;
  if (DirectColorClaimed()) {
    mode = ColorMode::kDirect;
  } else if (!terminal.linuxConsole && DescriptionNumber("colors") >= 256) {
    mode = ColorMode::kIndexed;
  }
  terminal.presenter.colorMode = mode;
  cc_t erase = terminal.savedModes.c_cc[VERASE];
  if (erase != _POSIX_VDISABLE) terminal.decoder.eraseByte = erase;
  AddDescriptionKeys(terminal.decoder, DescriptionString);
}

// The terminal's answers change only how the screen is drawn; the next
// frame redraws it all in the better colours.
void ApplyTerminalReport() {
  const TerminalReport& report = terminal.report;
  terminal.presenter.synchronizedUpdates = report.synchronizedUpdates == 1;
  ColorMode mode = terminal.presenter.colorMode;
  if (mode == ColorMode::kAnsi && !terminal.linuxConsole) {
    if (report.directColor == 1) mode = ColorMode::kDirect;
    else if (report.colors >= 256) mode = ColorMode::kIndexed;
  }
  if (mode != terminal.presenter.colorMode) {
    terminal.presenter.colorMode = mode;
    terminal.presenter.redrawAll = true;
  }
}

// Sent with the first frame, not at start-up: a start that fails before
// anything is drawn leaves the terminal untouched. The Linux console gets
// none of it: it would print what it does not understand.
void BeginDrawing() {
  terminal.drawing = true;
  terminal.blink = {MonotonicMs(), kBlinkHalfPeriodMs};
  if (terminal.linuxConsole) {
    WriteText("\x1b[?25h");
    return;
  }
  // Alt sends ESC and the key (xterm's default sends Alt+A as an accented
  // letter); the old setting is saved for the exit. Then the PC's blinking
  // underline cursor, and the two questions about abilities.
  std::string setup = "\x1b[?1036s\x1b[?1036h\x1b[3 q\x1b[?25h\x1b[?2026$p";
  if (terminal.presenter.colorMode == ColorMode::kAnsi) {
    setup += "\x1bP+q636f6c6f7273;524742\x1b\\";  // XTGETTCAP colors;RGB
  }
  WriteAll(setup.data(), setup.size());
}

// ---- Presenting ----

void PresentScreen() {
  if (!terminal.drawing) BeginDrawing();
  PresenterState& presenter = terminal.presenter;
  presenter.blinkVisible = BlinkShown(terminal.blink, MonotonicMs());
  terminal.output.clear();
  if (terminal.bellPending) terminal.output.push_back('\a');
  terminal.bellPending = false;
  PresentFrame(TextScreen, console.displayRows, console.cursorX, console.cursorY, presenter, terminal.output);
  WriteAll(terminal.output.data(), terminal.output.size());
}

// The next moment the picture changes by itself: the blink's next phase.
int64_t NextBlinkMs() {
  if (!terminal.presenter.hadBlinkingCell) return -1;
  return NextBlinkChangeMs(terminal.blink, MonotonicMs());
}

// ---- Reading keys ----

[[noreturn]] void EndOnSignal(int signalNumber) {
  BackendRestore();
  BackendExit(128 + signalNumber);
}

void PushKeystroke(Keystroke key) {
  terminal.keys[(terminal.keyHead + terminal.keyCount) % kQueuedKeys] = key;
  terminal.keyCount++;
}

void DecodeInput() {
  int64_t now = MonotonicMs();
  int consumed = 0;
  terminal.escapeDeadlineMs = -1;
  while (consumed < terminal.inputLength && terminal.keyCount < kQueuedKeys) {
    std::span<const uint8_t> bytes(terminal.input + consumed, terminal.inputLength - consumed);
    DecodeResult result = DecodeNextKey(bytes, now, terminal.decoder);
    if (result.kind == DecodeKind::kNeedMore) {
      terminal.escapeDeadlineMs = result.deadlineMs;
      break;
    }
    switch (result.kind) {
      case DecodeKind::kKey: PushKeystroke(result.key); break;
      case DecodeKind::kBreak: console.breakPending = true; break;
      case DecodeKind::kReport:
        ReadTerminalReport(bytes.first(result.length), terminal.report);
        ApplyTerminalReport();
        break;
      default: break;
    }
    consumed += static_cast<int>(result.length);
  }
  std::memmove(terminal.input, terminal.input + consumed, terminal.inputLength - consumed);
  terminal.inputLength -= consumed;
}

// The flags tell what came; the pipe only wakes poll(), so it is emptied
// only when poll() saw it readable, which spares a read per key.
void HandleSignals(bool pipeReadable) {
  char drained[64];
  while (pipeReadable && read(terminal.wakePipe[0], drained, sizeof drained) > 0) {
  }
  if (endingSignal != 0) EndOnSignal(endingSignal);
  if (interruptSignalled) {
    interruptSignalled = 0;
    console.breakPending = true;
  }
  if (resizeSignalled) {
    resizeSignalled = 0;
    ReadTerminalSize();
  }
}

// Reads what the terminal sent, waiting up to timeoutMs (-1: until
// something happens). A terminal that went away ends the program as a
// hangup would.
void ReadInput(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal.wakePipe[0], POLLIN, 0}};
  bool roomForInput = terminal.inputLength < kInputBytes && terminal.keyCount < kQueuedKeys;
  if (!roomForInput) fds[0].fd = -1;  // leave the bytes with the kernel until keys are taken
  int ready = poll(fds, 2, timeoutMs);
  if (ready > 0 && (fds[0].revents & POLLIN)) {
    ssize_t got = read(STDIN_FILENO, terminal.input + terminal.inputLength, kInputBytes - terminal.inputLength);
    if (got > 0) {
      terminal.inputLength += static_cast<int>(got);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      EndOnSignal(SIGHUP);
    }
  } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    EndOnSignal(SIGHUP);
  }
  HandleSignals(ready > 0 && (fds[1].revents & POLLIN));
  DecodeInput();
}

bool KeystrokeReady() { return terminal.keyCount > 0 || console.breakPending; }

int TimeoutUntil(int64_t deadlineMs, int64_t nowMs) {
  if (deadlineMs < 0) return -1;
  return static_cast<int>(deadlineMs > nowMs ? deadlineMs - nowMs : 0);
}

// Sleeps until a key, a signal, the end of a partial sequence or the next
// blink phase, whichever comes first; an idle editor sleeps for good.
void WaitForInput() {
  int64_t now = MonotonicMs();
  int64_t deadline = terminal.escapeDeadlineMs;
  int64_t blink = NextBlinkMs();
  if (blink >= 0 && (deadline < 0 || blink < deadline)) deadline = blink;
  ReadInput(TimeoutUntil(deadline, now));
}

}  // namespace

void BackendStart() {
  terminal = TerminalState{};
  terminal.escapeDeadlineMs = -1;
  if (!isatty(STDIN_FILENO)) RefuseWithoutTerminal("input");
  if (!isatty(STDOUT_FILENO)) RefuseWithoutTerminal("output");
  tcgetattr(STDIN_FILENO, &terminal.savedModes);
  DescribeTerminal();
  CatchSignals();
  EnterRawModes();
  terminal.started = true;
  std::atexit(BackendRestore);
  ReadTerminalSize();
}

// Every way out comes here: the quit keys, Ctrl+Break, fatal errors, SIGTERM,
// SIGHUP and SIGQUIT. The last screen is left in view, the cursor below it.
void BackendRestore() {
  if (!terminal.started || terminal.restored) return;
  terminal.restored = true;
  if (terminal.drawing) {
    PresentScreen();
    std::string reset = "\x1b[0m";
    char move[24];
    int lastRow = std::min(terminal.presenter.shownRows, terminal.presenter.terminalRows);
    std::snprintf(move, sizeof move, "\x1b[%dH\r\n", std::max(lastRow, 1));
    reset += move;
    if (!terminal.linuxConsole) reset += "\x1b[0 q\x1b[?1036r";
    reset += "\x1b[?25h";
    WriteAll(reset.data(), reset.size());
  }
  // Flushing drops keys typed ahead and late answers, which the shell would
  // otherwise take as typed text.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.savedModes);
}

bool BackendKeystrokeWaiting() {
  ReadInput(0);
  if (KeystrokeReady()) return true;
  PresentScreen();
  WaitForInput();
  return KeystrokeReady();
}

Keystroke BackendTakeKeystroke() {
  if (terminal.keyCount == 0) return {0, 0};
  Keystroke key = terminal.keys[terminal.keyHead];
  terminal.keyHead = (terminal.keyHead + 1) % kQueuedKeys;
  terminal.keyCount--;
  return key;
}

void BackendFlushKeystrokes() {
  terminal.keyHead = terminal.keyCount = 0;
  terminal.inputLength = 0;
  ResetKeyDecoder(terminal.decoder);
  terminal.escapeDeadlineMs = -1;
  tcflush(STDIN_FILENO, TCIFLUSH);
}

// Frames follow a 60 Hz clock of their own, as a display's would; keys that
// come meanwhile are read, so a Ctrl+C during an animation is not missed.
void BackendWaitFrame() {
  PresentScreen();
  int64_t now = MonotonicNs();
  int64_t nextFrame = NextFrameNs(kTerminalFrames, now);
  while (now < nextFrame) {
    ReadInput(static_cast<int>((nextFrame - now + 999999) / 1000000));
    now = MonotonicNs();
  }
}

void BackendModeSelected() { terminal.presenter.redrawAll = true; }
void BackendBell() { terminal.bellPending = true; }
void BackendTextWritten(std::string_view) {}

void BackendExit(int code) { std::exit(code); }
