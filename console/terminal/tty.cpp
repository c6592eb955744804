// The terminal backend: the user's terminal as the PC's text screen and
// keyboard. It owns the file descriptors, the terminal modes, the signals,
// the clock and the one restore path that every way out of the program
// takes (and every suspend). What it shows and how keys are decoded is
// decided by the pure presenter and decoder; this file only feeds them and
// moves the bytes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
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
#include "console/key_queue.h"
#include "console/signals.h"
#include "console/terminal/terminal.h"
#include "console/terminal/vt.h"

namespace {

constexpr int kInputBytes = 4096;
constexpr int kQueuedKeys = 1024;
constexpr int kRefusedStatus = 1;
// How long a way out waits for a terminal that has stopped reading before
// it gives up on the bytes that are left and ends anyway.
constexpr int kRestoreWaitMs = 500;
// An orphaned process group is not stopped by SIGTTIN; it looks again this
// often rather than spin.
constexpr int kForegroundRetryMs = 100;
constexpr size_t kRestoreBytesSize = 64;

struct TerminalState {
  bool started;           // modes changed: there is something to restore
  bool held;              // the terminal is in our modes now (not handed back for a suspend)
  bool drawing;           // the first frame went out: the screen is ours
  bool restored;
  bool outputBroken;      // the terminal is gone (hung up): nothing more is written
  bool linuxConsole;
  bool bellPending;
  bool kittyPushed;       // our kitty keyboard flags are on the terminal's stack
  termios savedModes;
  int outputFd;           // the terminal opened again without blocking; stdout when that failed
  int wakePipe[2];        // the signal handlers' way to wake poll()
  int suspensions;        // how often the terminal was handed back for a suspend
  int64_t exitDeadlineMs; // on the way out: writes give up at this time; -1 otherwise
  // What puts the terminal back, ready before it is needed so that a
  // signal handler can send it with one write.
  char restoreBytes[kRestoreBytesSize];
  size_t restoreLength;
  int restoreRow;
  PresenterState presenter;
  KeyDecoder decoder;
  TerminalReport report;
  int64_t escapeDeadlineMs;  // a partial sequence waits until then; -1: none
  BlinkClock blink;
  uint8_t input[kInputBytes];  // bytes read but not yet decoded
  int inputLength;
  KeyQueue<kQueuedKeys> keys;  // decoded keystrokes
  std::string output;     // one frame, reused so that a key costs no allocation
};

TerminalState terminal;

volatile sig_atomic_t resizeSignalled;
volatile sig_atomic_t endingSignal;    // the first of SIGINT, SIGTERM, SIGHUP, SIGQUIT
volatile sig_atomic_t stopSignal;      // SIGTSTP, SIGTTIN or SIGTTOU from outside
volatile sig_atomic_t continueSignalled;

// The signals whose default ends the program; each first puts the terminal
// back, then ends the program by the same signal so the shell sees it.
constexpr int kFatalSignals[] = {SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                                 SIGPWR,  SIGIO,   SIGSYS,  SIGSEGV, SIGABRT,   SIGBUS,  SIGFPE,  SIGILL,
                                 SIGTRAP};

void HandleSignals(bool pipeReadable);

// ---- Writing ----

// Bounded, and safe inside a signal handler: a terminal that does not read
// gets until deadlineMs, and what is left then is dropped.
void WriteWithin(const char* data, size_t length, int64_t deadlineMs) {
  while (length > 0 && !terminal.outputBroken) {
    ssize_t written = write(terminal.outputFd, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      int64_t left = deadlineMs - MonotonicMs();
      if (left <= 0) return;
      pollfd out{terminal.outputFd, POLLOUT, 0};
      poll(&out, 1, static_cast<int>(left));
    } else {
      terminal.outputBroken = true;
    }
  }
}

// A frame waits for the terminal as long as it takes, but beside the signal
// pipe: an ending signal, Ctrl+Break or a suspend cuts it short, and the
// next frame draws everything again.
void WriteOut(const char* data, size_t length) {
  if (terminal.exitDeadlineMs >= 0) return WriteWithin(data, length, terminal.exitDeadlineMs);
  // Ctrl+Break ends the program at the next key read; until then frames
  // are not worth waiting for (the last one draws everything).
  if (console.breakPending) {
    terminal.presenter.redrawAll = true;
    return;
  }
  int suspensions = terminal.suspensions;
  while (length > 0 && !terminal.outputBroken) {
    ssize_t written = write(terminal.outputFd, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) {
      terminal.outputBroken = true;
      return;
    }
    pollfd fds[2] = {{terminal.outputFd, POLLOUT, 0}, {terminal.wakePipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
      HandleSignals(true);
      if (console.breakPending || terminal.suspensions != suspensions) {
        terminal.presenter.redrawAll = true;
        return;
      }
    }
  }
}

// ---- Signals ----

void WakeMainLoop() {
  int saved = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = write(terminal.wakePipe[1], &byte, 1);
  errno = saved;
}

void OnResize(int) { resizeSignalled = 1; WakeMainLoop(); }
void OnStop(int signalNumber) { stopSignal = signalNumber; WakeMainLoop(); }
void OnContinue(int) { continueSignalled = 1; WakeMainLoop(); }
// The first ending signal decides the exit status; later ones change nothing.
void OnEnd(int signalNumber) {
  if (endingSignal == 0) endingSignal = signalNumber;
  WakeMainLoop();
}

void PutTerminalBack(int64_t deadlineMs);

// Runs with the default action already back (SA_RESETHAND), so raising the
// signal again ends the program by it.
void OnFatalSignal(int signalNumber) {
  if (terminal.held) PutTerminalBack(MonotonicMs() + kRestoreWaitMs);
  raise(signalNumber);
}

void DefaultSignal(int signalNumber) {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

// A stack of their own, so that a crash from a stack overflow still puts
// the terminal back. A signal we were started with ignored ends nothing and
// stays ignored.
void CatchFatalSignals() {
  static char alternateStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);
  for (int signalNumber : kFatalSignals) {
    struct sigaction inherited{};
    if (sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    struct sigaction action{};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigaction(signalNumber, &action, nullptr);
  }
}

void CatchSignals() {
  if (pipe2(terminal.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    terminal.wakePipe[0] = terminal.wakePipe[1] = -1;
  }
  // SIGINT is Ctrl+Break; SIGQUIT can only come from outside, with the
  // terminal's quit character off.
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) CatchSignal(signalNumber, OnEnd);
  for (int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU}) CatchSignal(signalNumber, OnStop);
  CatchSignal(SIGCONT, OnContinue);
  CatchSignal(SIGWINCH, OnResize);
  CatchFatalSignals();
}

// ---- Terminal modes and description ----

[[noreturn]] void Refuse(const char* line) {
  std::fprintf(stderr, "vellumark: %s\n", line);
  std::exit(kRefusedStatus);
}

// Raw input: keys arrive byte by byte, unechoed, and the signal, flow-control
// and literal-next characters arrive as the Ctrl keys they are on a PC.
// Output processing stays as the user had it, so the change need not wait
// for output to drain.
void EnterRawModes() {
  termios raw = terminal.savedModes;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

// A job in the background must not draw. The terminal's job control stops
// it (SIGTTIN) until the shell brings it to the foreground; a group that
// nothing would continue is not stopped, and looks again now and then.
void WaitForForeground() {
  pid_t group = getpgrp();
  for (pid_t foreground = tcgetpgrp(STDIN_FILENO); foreground >= 0 && foreground != group;
       foreground = tcgetpgrp(STDIN_FILENO)) {
    continueSignalled = 0;
    DefaultSignal(SIGTTIN);
    raise(SIGTTIN);
    CatchSignal(SIGTTIN, OnStop);
    if (!continueSignalled) poll(nullptr, 0, kForegroundRetryMs);
  }
  continueSignalled = 0;
}

// Writes to the terminal go through a file description of our own without
// blocking, so that a frame can wait beside the signal pipe; the shell's
// description is left as it was.
void OpenOutput() {
  terminal.outputFd = STDOUT_FILENO;
  const char* name = ttyname(STDOUT_FILENO);
  if (name == nullptr) return;
  int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) terminal.outputFd = fd;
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
  if (colorTerm != nullptr && (strcasecmp(colorTerm, "truecolor") == 0 || strcasecmp(colorTerm, "24bit") == 0)) {
    return true;
  }
  return DescriptionFlag("RGB") || DescriptionFlag("Tc") || DescriptionNumber("RGB") > 0 ||
         DescriptionString("RGB") != nullptr;
}

// The presenter sends xterm's forms of the line and character editing
// capabilities: only where the description names those very forms, or
// names none and the terminal calls itself an xterm.
bool Offers(const char* capName, const char* xtermForm, bool xtermLike) {
  const char* form = DescriptionString(capName);
  return form != nullptr ? std::strcmp(form, xtermForm) == 0 : xtermLike;
}

void ReadEditingAbilities(bool xtermLike) {
  PresenterState& presenter = terminal.presenter;
  presenter.editCharacters = Offers("ich", "\x1b[%p1%d@", xtermLike) && Offers("dch", "\x1b[%p1%dP", xtermLike);
  presenter.editLines = Offers("il", "\x1b[%p1%dL", xtermLike) && Offers("dl", "\x1b[%p1%dM", xtermLike);
  presenter.eraseInPen = DescriptionFlag("bce") && Offers("el", "\x1b[K", xtermLike);
}

// Without a description the terminal is taken for a plain xterm: its
// 8 colours and its key forms, which the decoder always knows. A terminal
// described as unable to place its cursor cannot show the screen at all.
void DescribeTerminal() {
  const char* name = std::getenv("TERM");
  terminal.linuxConsole = name != nullptr && std::strncmp(name, "linux", 5) == 0;
  terminal.decoder.linuxConsole = terminal.linuxConsole;
  if (LoadTerminalDescription(name, STDOUT_FILENO)) {
    if (DescriptionString("cup") == nullptr) Refuse("this terminal cannot move its cursor (TERM names no cup)");
  } else {
    LoadTerminalDescription("xterm", STDOUT_FILENO);
  }
  ColorMode mode = ColorMode::kAnsi;
  if (DirectColorClaimed()) {
    mode = ColorMode::kDirect;
  } else if (!terminal.linuxConsole && DescriptionNumber("colors") >= 256) {
    mode = ColorMode::kIndexed;
  }
  terminal.presenter.colorMode = mode;
  ReadEditingAbilities(name == nullptr || std::strncmp(name, "xterm", 5) == 0);
  AddDescriptionKeys(terminal.decoder, DescriptionString);
}

void ReadSavedModes() {
  tcgetattr(STDIN_FILENO, &terminal.savedModes);
  cc_t erase = terminal.savedModes.c_cc[VERASE];
  if (erase != _POSIX_VDISABLE) terminal.decoder.eraseByte = erase;
}

// ---- Taking and giving back the terminal ----

// Kept up to date whenever what it undoes changes: the pen, our kitty
// keyboard flags, the cursor below the last screen, the cursor's shape and
// xterm's Alt setting (neither sent to the Linux console), the cursor shown.
void PrepareRestoreBytes() {
  int lastRow = std::max(1, std::min(terminal.presenter.shownRows, terminal.presenter.terminalRows));
  int length = std::snprintf(terminal.restoreBytes, kRestoreBytesSize, "\x1b[0m%s\x1b[%dH\r\n%s\x1b[?25h",
                             terminal.kittyPushed ? "\x1b[<u" : "", lastRow,
                             terminal.linuxConsole ? "" : "\x1b[0 q\x1b[?1036r");
  terminal.restoreLength = static_cast<size_t>(std::clamp(length, 0, static_cast<int>(kRestoreBytesSize) - 1));
  terminal.restoreRow = lastRow;
}

// The terminal as the program found it, in a form safe inside a signal
// handler. Flushing drops keys typed ahead and late answers, which the
// shell would otherwise take as typed text.
void PutTerminalBack(int64_t deadlineMs) {
  terminal.held = false;
  if (terminal.drawing) WriteWithin(terminal.restoreBytes, terminal.restoreLength, deadlineMs);
  GiveVirtualTerminalBack();
  tcflush(STDIN_FILENO, TCIFLUSH);
  tcsetattr(STDIN_FILENO, TCSANOW, &terminal.savedModes);
}

// Alt sends ESC and the key (xterm's default sends Alt+A as an accented
// letter), the old setting saved for the exit; the PC's blinking underline
// cursor; the kitty keyboard flags, once the terminal said it has them.
// The Linux console gets none of it: it would print what it does not
// understand.
std::string DrawingSetup() {
  if (terminal.linuxConsole) return "\x1b[?25h";
  std::string setup = "\x1b[?1036s\x1b[?1036h\x1b[3 q\x1b[?25h";
  if (terminal.kittyPushed) setup += "\x1b[>1u";
  return setup;
}

// Sent with the first frame, not at start-up: a start that fails before
// anything is drawn leaves the terminal untouched. Then the questions about
// abilities: synchronised updates, kitty's keyboard flags, and the colours
// where the description promised few.
void BeginDrawing() {
  terminal.drawing = true;
  terminal.blink = {MonotonicMs(), kBlinkHalfPeriodMs};
  std::string setup = DrawingSetup();
  if (!terminal.linuxConsole) {
    setup += "\x1b[?2026$p\x1b[?u";
    if (terminal.presenter.colorMode == ColorMode::kAnsi) {
      setup += "\x1bP+q636f6c6f7273;524742\x1b\\";  // XTGETTCAP colors;RGB
    }
  }
  PrepareRestoreBytes();
  WriteOut(setup.data(), setup.size());
}

// After a suspend, or a stop from outside that we could not see coming:
// the terminal is ours again and may show anything, so all of it is drawn
// again. Modes read again only where we had put them back ourselves (the
// shell may have changed them meanwhile); after a stop from outside the
// terminal is still in ours.
void TakeTerminalAgain(bool readModesAgain) {
  WaitForForeground();
  if (readModesAgain) ReadSavedModes();
  EnterRawModes();
  TakeVirtualTerminalAgain();
  terminal.held = true;
  ReadTerminalSize();
  if (!terminal.drawing) return;
  std::string setup = DrawingSetup();
  WriteOut(setup.data(), setup.size());
}

// Put back exactly as at exit, stopped by the same signal (SIGSTOP where
// the process group is one that signal does not stop), and taken again
// once continued.
void Suspend(int signalNumber) {
  PutTerminalBack(MonotonicMs() + kRestoreWaitMs);
  terminal.suspensions++;
  continueSignalled = 0;
  DefaultSignal(signalNumber);
  raise(signalNumber);
  if (!continueSignalled) raise(SIGSTOP);
  CatchSignal(signalNumber, OnStop);
  TakeTerminalAgain(true);
  continueSignalled = 0;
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

// ---- Presenting ----

void PresentScreen() {
  if (!terminal.drawing) BeginDrawing();
  PresenterState& presenter = terminal.presenter;
  presenter.blinkVisible = BlinkShown(terminal.blink, MonotonicMs());
  terminal.output.clear();
  if (terminal.report.kittyKeyboard >= 0 && !terminal.kittyPushed && !terminal.linuxConsole) {
    // Disambiguated keys: Esc at once, and the keys whose legacy forms collide.
    terminal.output += "\x1b[>1u";
    terminal.kittyPushed = true;
    PrepareRestoreBytes();
  }
  if (terminal.bellPending) terminal.output.push_back('\a');
  terminal.bellPending = false;
  PresentFrame(TextScreen, console.displayRows, console.cursorX, console.cursorY, presenter, terminal.output);
  if (std::min(presenter.shownRows, presenter.terminalRows) != terminal.restoreRow) PrepareRestoreBytes();
  WriteOut(terminal.output.data(), terminal.output.size());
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

void DeliverVtEvent(const VtEvent& event) {
  if (event.kind == VtEventKind::kBreak) {
    console.breakPending = true;
    return;
  }
  if (IsKeystroke(event.before)) QueueKeystroke(terminal.keys, event.before);
  QueueKeystroke(terminal.keys, event.key);
}

void DecodeInput() {
  if (VtKeyCodesArrive()) {
    size_t taken = DecodeVtKeys(std::span<const uint8_t>(terminal.input, terminal.inputLength), DeliverVtEvent);
    std::memmove(terminal.input, terminal.input + taken, terminal.inputLength - taken);
    terminal.inputLength -= static_cast<int>(taken);
    return;
  }
  int64_t now = MonotonicMs();
  int consumed = 0;
  terminal.escapeDeadlineMs = -1;
  while (consumed < terminal.inputLength && terminal.keys.count < kQueuedKeys) {
    std::span<const uint8_t> bytes(terminal.input + consumed, terminal.inputLength - consumed);
    DecodeResult result = DecodeNextKey(bytes, now, terminal.decoder);
    if (result.kind == DecodeKind::kNeedMore) {
      terminal.escapeDeadlineMs = result.deadlineMs;
      break;
    }
    switch (result.kind) {
      case DecodeKind::kKey: QueueKeystroke(terminal.keys, result.key); break;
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
// only when poll() saw it readable, which spares a read per key. SIGINT is
// Ctrl+Break, which ends the program at the next key read.
void HandleSignals(bool pipeReadable) {
  char drained[64];
  while (pipeReadable && read(terminal.wakePipe[0], drained, sizeof drained) > 0) {
  }
  if (endingSignal == SIGINT) console.breakPending = true;
  else if (endingSignal != 0) EndOnSignal(endingSignal);
  if (stopSignal != 0) {
    int signalNumber = stopSignal;
    stopSignal = 0;
    Suspend(signalNumber);
  }
  if (continueSignalled) {
    continueSignalled = 0;
    TakeTerminalAgain(false);
  }
  if (HandleVtSwitchSignals()) ReadTerminalSize();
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
  bool roomForInput = terminal.inputLength < kInputBytes && terminal.keys.count < kQueuedKeys;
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

bool KeystrokeReady() { return terminal.keys.count > 0 || console.breakPending; }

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
  terminal.exitDeadlineMs = -1;
  terminal.outputFd = STDOUT_FILENO;
  if (!isatty(STDIN_FILENO)) Refuse("standard input is not a terminal");
  if (!isatty(STDOUT_FILENO)) Refuse("standard output is not a terminal");
  DescribeTerminal();
  CatchSignals();
  WaitForForeground();
  ReadSavedModes();
  OpenOutput();
  EnterRawModes();
  terminal.started = true;
  terminal.held = true;
  std::atexit(BackendRestore);
  if (TakeVirtualTerminal(terminal.decoder, WakeMainLoop)) terminal.presenter.blinkAttribute = VtIsVgaText();
  ReadTerminalSize();
}

// Every way out comes here: the quit keys, Ctrl+Break, fatal errors, SIGTERM,
// SIGHUP and SIGQUIT. The last screen is left in view, the cursor below it.
// However the terminal behaves, this ends within a bounded time.
void BackendRestore() {
  if (!terminal.started || terminal.restored) return;
  terminal.restored = true;
  terminal.exitDeadlineMs = MonotonicMs() + kRestoreWaitMs;
  if (terminal.drawing && terminal.held) PresentScreen();
  if (terminal.held) PutTerminalBack(terminal.exitDeadlineMs);
  ReportVtRefusals();
}

bool BackendKeystrokeWaiting() {
  ReadInput(0);
  if (KeystrokeReady()) return true;
  PresentScreen();
  WaitForInput();
  return KeystrokeReady();
}

Keystroke BackendTakeKeystroke() { return TakeQueuedKeystroke(terminal.keys); }

void BackendFlushKeystrokes() {
  EmptyKeyQueue(terminal.keys);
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

// On the program's own VT the console itself changes to 50 rows.
void BackendModeSelected() {
  SelectVtRows(console.displayRows);
  ReadTerminalSize();
}
void BackendBell() { terminal.bellPending = true; }
void BackendTextWritten(std::string_view) {}

void BackendExit(int code) { std::exit(code); }
