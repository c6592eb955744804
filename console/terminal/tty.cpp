// The terminal backend: the user's terminal as the PC's text screen and
// keyboard. It owns the file descriptors, the terminal modes, the signals,
// the clock and the one restore path that every way out of the program
// takes (and every suspend). What it shows and how keys are decoded is
// decided by the pure presenter and decoder; this file only feeds them and
// moves the bytes.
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
#include "console/key_queue.h"
#include "console/signals.h"
#include "console/terminal/terminal.h"
#include "console/vt/vt.h"

namespace {

// Bytes read and not yet decoded, each with the time it came: the terminal
// is read while the editor is behind (the key queue full), so that the
// waits between keys are judged by when they were typed. Beyond this the
// bytes wait in the kernel and count from when they are read.
constexpr int kInputBytes = 16384;
constexpr int kQueuedKeys = 1024;
constexpr int kRefusedStatus = 1;
// How long a way out waits for a terminal that has stopped reading before
// it gives up on the bytes that are left and ends anyway.
constexpr int kRestoreWaitMs = 500;
// An orphaned process group is not stopped by SIGTTIN; it looks again this
// often rather than spin.
constexpr int kForegroundRetryMs = 100;
constexpr size_t kRestoreBytesSize = 160;
// The PC's cursor: light grey, which every terminal shows on black.
constexpr char kCursorColorSetup[] = "\x1b]12;#aaaaaa\x1b\\";

struct TerminalState {
  bool started;           // modes changed: there is something to restore
  bool held;              // the terminal is in our modes now (not handed back for a suspend)
  bool drawing;           // the first frame went out: the screen is ours
  bool restored;
  bool outputBroken;      // the terminal is gone (hung up): nothing more is written
  bool linuxConsole;
  bool bellPending;
  bool kittyPushed;       // our kitty keyboard flags are on the terminal's stack
  bool kittyAllKeys;      // and above them, while an Alt+keypad number is typed, every key reported
  bool altSettingSaved;   // xterm's Alt setting is saved, to be put back at the end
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
  TerminalFacts facts;
  TerminalAbilities abilities;
  char cursorColorBack[64]; // the terminal's own cursor colour, as it answered; "" when unknown
  int64_t escapeDeadlineMs;  // a partial sequence waits until then; -1: none
  int64_t blinkEpochNs;    // frame 0 of the VGA's blink, from the first frame drawn
  uint8_t input[kInputBytes];  // bytes read but not yet decoded
  int64_t inputMs[kInputBytes]; // when each of them came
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
void OnEnd(int signalNumber) {
  NoteEndingSignal(endingSignal, signalNumber);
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

constexpr TerminalDescription kTerminfo = {DescriptionString, DescriptionNumber, DescriptionFlag};

// Decided again whenever a fact changes (the modes, an answer); only a new
// colour form needs the screen drawn again.
void ApplyAbilities() {
  TerminalAbilities abilities = ReadTerminalAbilities(kTerminfo, terminal.facts);
  PresenterState& presenter = terminal.presenter;
  if (abilities.colorMode != presenter.colorMode) presenter.redrawAll = true;
  presenter.colorMode = abilities.colorMode;
  presenter.synchronizedUpdates = abilities.synchronizedUpdates;
  presenter.editCharacters = abilities.editCharacters;
  presenter.editLines = abilities.editLines;
  presenter.eraseInPen = abilities.eraseInPen;
  terminal.decoder.eraseByte = abilities.eraseByte;
  terminal.linuxConsole = abilities.linuxConsole;
  terminal.decoder.linuxConsole = abilities.linuxConsole;
  terminal.abilities = abilities;
}

// Without a description the terminal is taken for a plain xterm: its
// 8 colours and its key forms, which the decoder always knows. A terminal
// described as unable to place its cursor cannot show the screen at all.
void DescribeTerminal() {
  const char* name = std::getenv("TERM");
  terminal.facts.term = name;
  terminal.facts.colorTerm = std::getenv("COLORTERM");
  SetKeyDecoderTerminal(terminal.decoder, name);
  if (!LoadTerminalDescription(name, STDOUT_FILENO)) LoadTerminalDescription("xterm", STDOUT_FILENO);
  ApplyAbilities();
  if (!terminal.abilities.placesCursor) Refuse("this terminal cannot move its cursor (TERM names no cup)");
  AddDescriptionKeys(terminal.decoder, DescriptionString);
}

void ReadSavedModes() {
  tcgetattr(STDIN_FILENO, &terminal.savedModes);
  cc_t erase = terminal.savedModes.c_cc[VERASE];
  terminal.facts.eraseCharacter = erase == _POSIX_VDISABLE ? -1 : erase;
  ApplyAbilities();
}

// ---- Taking and giving back the terminal ----

// Kept up to date whenever what it undoes changes: the pen, our kitty
// keyboard flags, the cursor below the last screen, xterm's Alt setting,
// the cursor's shape and colour as the terminal answered them (its
// defaults where it did not; none of these sent to the Linux console),
// the cursor shown.
void PrepareRestoreBytes() {
  int lastRow = std::max(1, std::min(terminal.presenter.shownRows, terminal.presenter.terminalRows));
  std::string cursor = CursorGivenBack(terminal.abilities, terminal.facts.report, terminal.cursorColorBack);
  int length = std::snprintf(terminal.restoreBytes, kRestoreBytesSize, "\x1b[0m%s\x1b[%dH\r\n%s%s\x1b[?25h",
                             !terminal.kittyPushed ? "" : terminal.kittyAllKeys ? "\x1b[<u\x1b[<u" : "\x1b[<u", lastRow,
                             terminal.altSettingSaved ? "\x1b[?1036r" : "", cursor.c_str());
  terminal.restoreLength = static_cast<size_t>(std::clamp(length, 0, static_cast<int>(kRestoreBytesSize) - 1));
  terminal.restoreRow = lastRow;
}

// The terminal as the program found it, in a form safe inside a signal
// handler. Flushing drops keys typed ahead and late answers, which the
// shell would otherwise take as typed text.
void PutTerminalBack(int64_t deadlineMs) {
  terminal.held = false;
  if (terminal.drawing) WriteWithin(terminal.restoreBytes, terminal.restoreLength, deadlineMs);
  terminal.altSettingSaved = false;
  GiveVirtualTerminalBack();
  tcflush(STDIN_FILENO, TCIFLUSH);
  tcsetattr(STDIN_FILENO, TCSANOW, &terminal.savedModes);
}

// What the screen needs and can be sent again at any time: Alt sends ESC
// and the key (xterm's default sends Alt+A as an accented letter), the
// PC's blinking underline cursor where it is shown, the cursor in the PC's
// light grey, the cursor shown. The Linux console gets none but the last:
// it would print what it does not understand.
std::string DrawingModes() {
  const TerminalAbilities& abilities = terminal.abilities;
  std::string modes;
  if (!terminal.linuxConsole) modes += "\x1b[?1036h";
  if (abilities.underlineCursor) modes += "\x1b[3 q";
  if (abilities.cursorColor) modes += kCursorColorSetup;
  return modes + "\x1b[?25h";
}

// What is saved or pushed once for the one put back at the end or for a
// suspend: xterm's Alt setting, and the kitty keyboard flags once the
// terminal said it has them. Sent twice it would outlive the program.
std::string DrawingSetup() {
  std::string setup;
  if (!terminal.linuxConsole && !terminal.altSettingSaved) {
    setup += "\x1b[?1036s";
    terminal.altSettingSaved = true;
  }
  setup += DrawingModes();
  if (terminal.kittyPushed) setup += "\x1b[>1u";
  PrepareRestoreBytes();
  return setup;
}

// Sent with the first frame, not at start-up: a start that fails before
// anything is drawn leaves the terminal untouched (on the program's own
// Linux console, what start-up took there is given back on that way too). The questions go first,
// so that the cursor's colour and shape are asked before they are set.
void BeginDrawing() {
  terminal.drawing = true;
  terminal.blinkEpochNs = MonotonicNs();
  std::string setup = TerminalQuestions(terminal.abilities) + DrawingSetup();
  WriteOut(setup.data(), setup.size());
}

// After a suspend: the terminal is ours again and may show anything, so
// all of it is drawn again, and the modes are read again first (the shell
// may have changed them meanwhile).
void TakeTerminalAgain() {
  WaitForForeground();
  ReadSavedModes();
  EnterRawModes();
  TakeVirtualTerminalAgain();
  terminal.held = true;
  ReadTerminalSize();
  if (!terminal.drawing) return;
  std::string setup = DrawingSetup();
  WriteOut(setup.data(), setup.size());
}

// A continue without a stop we saw: a stop from outside (SIGSTOP), or none
// at all. Nothing was put back, so nothing is saved or pushed again; the
// shell may have had the terminal meanwhile (and Alt+SysRq+R the console's
// keyboard), so our modes are set again and the screen drawn again.
void ResumeAfterUnseenStop() {
  WaitForForeground();
  EnterRawModes();
  TakeVirtualTerminalAgain();
  ReadTerminalSize();
  if (!terminal.drawing) return;
  std::string modes = DrawingModes();
  WriteOut(modes.data(), modes.size());
}

// The flags put back with the terminal took every key's report with them:
// a number half typed is forgotten.
void ForgetAltNumber() {
  terminal.decoder.altNumber = {};
  terminal.decoder.altNumberOpen = false;
  terminal.kittyAllKeys = false;
  PrepareRestoreBytes();
}

// Put back exactly as at exit, stopped by the same signal (SIGSTOP where
// the process group is one that signal does not stop), and taken again
// once continued.
void Suspend(int signalNumber) {
  PutTerminalBack(MonotonicMs() + kRestoreWaitMs);
  ForgetAltNumber();
  terminal.suspensions++;
  continueSignalled = 0;
  DefaultSignal(signalNumber);
  raise(signalNumber);
  if (!continueSignalled) raise(SIGSTOP);
  CatchSignal(signalNumber, OnStop);
  TakeTerminalAgain();
  continueSignalled = 0;
}

// The terminal's answers change how the screen is drawn (the next frame
// redraws it all in the better colours) and how the cursor is given back.
void ReadAnswer(std::span<const uint8_t> sequence) {
  ReadTerminalReport(sequence, terminal.facts.report);
  ReadSettingAnswer(sequence, terminal.facts.report);
  ApplyAbilities();
  PrepareRestoreBytes();
}

// The cursor's colour comes in an operating system command, a string the
// decoder drops as no key.
void ReadCursorColor(std::span<const uint8_t> sequence) {
  std::string cursorColor = CursorColorAnswer(sequence);
  if (cursorColor.empty() || cursorColor.size() >= sizeof terminal.cursorColorBack) return;
  std::memcpy(terminal.cursorColorBack, cursorColor.c_str(), cursorColor.size() + 1);
  PrepareRestoreBytes();
}

// ---- Presenting ----

// Characters blink as on the VGA, in frames of its clock.
int64_t BlinkFrame() { return FrameAt(kVgaFrames, terminal.blinkEpochNs, MonotonicNs()); }

void PresentScreen() {
  if (!terminal.drawing) BeginDrawing();
  PresenterState& presenter = terminal.presenter;
  // The last screen stays in view after the end: blinking cells with their
  // characters, whatever the phase.
  bool lastFrame = terminal.exitDeadlineMs >= 0;
  presenter.blinkVisible = lastFrame || BlinkPhasesAt(BlinkFrame()).charactersShown;
  terminal.output.clear();
  if (terminal.facts.report.kittyKeyboard >= 0 && !terminal.kittyPushed && !terminal.linuxConsole) {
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

// The next moment the picture changes by itself: the blink's next phase,
// rounded up so that the wait never ends before it.
int64_t NextBlinkMs() {
  if (!terminal.presenter.hadBlinkingCell) return -1;
  int64_t changeNs = FrameStartNs(kVgaFrames, terminal.blinkEpochNs, NextCharacterBlinkChangeFrame(BlinkFrame()));
  return (changeNs + 999999) / 1000000;
}

// ---- Reading keys ----

[[noreturn]] void EndOnSignal(int signalNumber) { EndProgram(StatusOfEndingSignal(signalNumber)); }

void DeliverVtEvent(const VtEvent& event) {
  if (IsKeystroke(event.before)) QueueKeystroke(terminal.keys, event.before);
  DeliverKey(terminal.keys, event.given);
}

// The bytes at the front of the input are done with.
void DropInput(int count) {
  int left = terminal.inputLength - count;
  std::memmove(terminal.input, terminal.input + count, static_cast<size_t>(left));
  std::memmove(terminal.inputMs, terminal.inputMs + count, static_cast<size_t>(left) * sizeof terminal.inputMs[0]);
  terminal.inputLength = left;
}

// kitty tells Alt's release only while it reports every key (flags 8,
// with 2 for the event types): asked for while an Alt+keypad number is
// typed, and given back once it is done. The restore bytes pop as many
// flags as are pushed.
void FollowAltNumber() {
  bool open = terminal.kittyPushed && terminal.decoder.altNumberOpen;
  if (open == terminal.kittyAllKeys) return;
  terminal.kittyAllKeys = open;
  if (open) PrepareRestoreBytes();
  const char* change = open ? "\x1b[>11u" : "\x1b[<u";
  WriteOut(change, std::strlen(change));
  if (!open) PrepareRestoreBytes();
}

void DecodeInput() {
  if (VtKeyCodesArrive()) {
    terminal.escapeDeadlineMs = -1;
    // Key codes carry no waits: they stay read until the queue has room.
    if (terminal.keys.count >= kQueuedKeys) return;
    size_t taken = DecodeVtKeys(std::span<const uint8_t>(terminal.input, terminal.inputLength), DeliverVtEvent);
    DropInput(static_cast<int>(taken));
    return;
  }
  int64_t now = MonotonicMs();
  int consumed = 0;
  terminal.escapeDeadlineMs = -1;
  while (consumed < terminal.inputLength && terminal.keys.count < kQueuedKeys) {
    std::span<const uint8_t> bytes(terminal.input + consumed, terminal.inputLength - consumed);
    std::span<const int64_t> arrivals(terminal.inputMs + consumed, terminal.inputLength - consumed);
    DecodeResult result = DecodeNextKey(bytes, arrivals, now, terminal.decoder);
    if (result.kind == DecodeKind::kNeedMore) {
      terminal.escapeDeadlineMs = result.deadlineMs;
      break;
    }
    switch (result.kind) {
      case DecodeKind::kKey: DeliverKey(terminal.keys, result.given); break;
      case DecodeKind::kReport: ReadAnswer(bytes.first(result.length)); break;
      case DecodeKind::kDrop: ReadCursorColor(bytes.first(result.length)); break;
      default: break;
    }
    consumed += static_cast<int>(result.length);
  }
  DropInput(consumed);
  FollowAltNumber();
}

// Bytes read before a switch of our console were typed in the keyboard's
// other mode: a key code read as a byte could be Ctrl-X (the O key's press),
// and a byte read as a key code any key. They are dropped, as the keys typed
// before the keyboard gave key codes are.
void ForgetInputOfTheOtherMode() {
  terminal.inputLength = 0;
  terminal.escapeDeadlineMs = -1;
  ResetKeyDecoder(terminal.decoder);
}

// The flags tell what came; the pipe only wakes poll(), so it is emptied
// only when poll() saw it readable, which spares a read per key. SIGINT is
// Ctrl+Break, which ends the program at the next key read.
void HandleSignals(bool pipeReadable) {
  char drained[64];
  while (pipeReadable && read(terminal.wakePipe[0], drained, sizeof drained) > 0) {
  }
  if (endingSignal == SIGINT) ReportBreak();
  else if (endingSignal != 0) EndOnSignal(endingSignal);
  if (stopSignal != 0) {
    int signalNumber = stopSignal;
    stopSignal = 0;
    Suspend(signalNumber);
  }
  if (continueSignalled) {
    continueSignalled = 0;
    ResumeAfterUnseenStop();
  }
  bool keyCodes = VtKeyCodesArrive();
  if (HandleVtSwitchSignals()) ReadTerminalSize();
  if (VtKeyCodesArrive() != keyCodes) ForgetInputOfTheOtherMode();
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
  // Read on while the key queue is full, so that what comes meanwhile is
  // stamped with its time; only a full input leaves the bytes with the kernel.
  if (terminal.inputLength == kInputBytes) fds[0].fd = -1;
  int ready = poll(fds, 2, timeoutMs);
  if (ready > 0 && (fds[0].revents & POLLIN)) {
    ssize_t got = read(STDIN_FILENO, terminal.input + terminal.inputLength, kInputBytes - terminal.inputLength);
    if (got > 0) {
      std::fill_n(terminal.inputMs + terminal.inputLength, got, MonotonicMs());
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
  if (VtShowsGraphics()) Refuse("the console is in graphics mode");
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
  WaitForNextFrame(kTerminalFrames, 0, MonotonicNs, ReadInput);
}

// On the program's own VT the console itself changes to 50 rows.
void BackendModeSelected() {
  SelectVtRows(console.displayRows);
  ReadTerminalSize();
}
void BackendBell() { terminal.bellPending = true; }
void BackendTextWritten(std::string_view) {}
void BackendFileSaved(const char*) {}

void BackendExit(int code) { std::exit(code); }
