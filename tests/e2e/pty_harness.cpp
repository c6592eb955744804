// The pseudo-terminal harness: fork, a new session with the pty as its
// controlling terminal, and everything the program writes fed into libvterm,
// whose own answers (device attributes, mode reports) go back to the program
// as a real terminal's would.
#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Milliseconds on the monotonic clock: deadlines built on it don't move when the wall clock is
// set.
int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Has the form of libvterm's output callback, with the session as user data; SendToPty calls it
// too, so the emulator's replies and the test's keys take one path to the master. A short write is
// carried on: of 10 bytes with 4 taken, the loop goes round again with 6. After HangUpPty, master
// is -1 and nothing is sent.
void AnswerProgram(const char* bytes, size_t length, void* user) {
  auto* session = static_cast<PtySession*>(user);
  while (length > 0 && session->master >= 0) {
    ssize_t written = write(session->master, bytes, length);
    if (written <= 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

// Encodes one code point, six bits to each continuation byte. U+03A9 takes the second branch:
// 0x3A9 >> 6 is 0x0E, giving 0xCE, and 0x3A9 & 0x3F is 0x29, giving 0xA9.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

[[noreturn]] void ExecProgram(const PtyOptions& options) {
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // the tests end it by crash signals too
  if (options.term != nullptr) setenv("TERM", options.term, 1);
  else unsetenv("TERM");
  unsetenv("COLORTERM");
  for (const std::string& entry : options.environment) putenv(strdup(entry.c_str()));
  for (int signalNumber : options.ignoredSignals) signal(signalNumber, SIG_IGN);
  if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
  std::string program = options.program.empty() ? ProgramPath() : options.program;
  std::vector<char*> argv{program.data()};
  for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// The shell stand-in's own end mirrors the job's, so that the test reads
// the job's status from its child.
[[noreturn]] void EndAsJobEnded(int status) {
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  int signalNumber = WTERMSIG(status);
  // An inherited ignore would swallow the signal, so the default comes back first. The _exit below
  // is reached only if the signal did not end the process; SIGTERM (15) would then give 143.
  signal(signalNumber, SIG_DFL);
  kill(getpid(), signalNumber);
  _exit(128 + signalNumber);
}

// The session leader of the terminal, as a shell with job control is: the
// program runs as a job in a process group of its own, in the foreground
// or not, and the test's orders ('f' fg, 'b' the terminal back to the
// shell) come through a pipe.
[[noreturn]] void RunShellStandIn(const PtyOptions& options, int commands, int reportPid) {
  // Holds the job back until its process group exists and the terminal has been handed over, so
  // that the program never starts halfway through the setup.
  int go[2];
  if (pipe(go) != 0) _exit(126);
  pid_t job = fork();
  if (job == 0) {
    // Done here and again in the parent: whichever runs first, the group exists before either goes
    // on.
    setpgid(0, 0);
    close(go[1]);
    char ready;
    if (read(go[0], &ready, 1) != 1) _exit(126);
    close(go[0]);
    close(commands);
    close(reportPid);
    ExecProgram(options);
  }
  signal(SIGTTOU, SIG_IGN);  // taking the terminal back from the background
  setpgid(job, job);
  if (!options.startInBackground) tcsetpgrp(STDIN_FILENO, job);
  // Sent after the group and the foreground are settled; StartOnPty waits for this pid, so the
  // test cannot signal the job earlier.
  [[maybe_unused]] ssize_t ignored = write(reportPid, &job, sizeof job);
  ignored = write(go[1], "g", 1);
  close(go[1]);
  for (;;) {
    int status = 0;
    // Without WUNTRACED only an end is reported, so a stopped job leaves the loop running and
    // waiting for orders.
    if (waitpid(job, &status, WNOHANG) == job) EndAsJobEnded(status);
    pollfd fd{commands, POLLIN, 0};
    char command = 0;
    // The 20 ms limit also sets how often the job's end is looked for when no order comes.
    if (poll(&fd, 1, 20) > 0 && read(commands, &command, 1) == 1) {
      if (command == 'f') {
        tcsetpgrp(STDIN_FILENO, job);
        // The terminal is given first, so the job wakes already in the foreground. The negative
        // pid addresses its whole group.
        kill(-job, SIGCONT);
      } else if (command == 'b') {
        tcsetpgrp(STDIN_FILENO, getpgrp());
      }
    }
  }
}

void ReapIfEnded(PtySession& session, bool block) {
  if (session.ended || session.pid < 0) return;
  int status = 0;
  if (waitpid(session.pid, &status, block ? 0 : WNOHANG) == session.pid) {
    session.ended = true;
    session.waitStatus = status;
  }
}

}  // namespace

const char* ProgramPath() { return VELLUMARK_PROGRAM; }

bool StartOnPty(PtySession& session, const PtyOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&session.master, &session.slave, nullptr, nullptr, &size) != 0) return false;
  if (options.eraseCharacter >= 0) {
    termios modes{};
    tcgetattr(session.slave, &modes);
    modes.c_cc[VERASE] = static_cast<cc_t>(options.eraseCharacter);
    tcsetattr(session.slave, TCSANOW, &modes);
  }
  // Taken after the erase character is set and before the fork: the baseline holds the test's own
  // change and nothing of the program's.
  tcgetattr(session.slave, &session.modesAtStart);
  // dup2 clears this flag on its copies, so the program keeps the terminal as descriptors 0 to 2
  // but not these two. A master left open in the program would keep its terminal from hanging up.
  fcntl(session.master, F_SETFD, FD_CLOEXEC);
  fcntl(session.slave, F_SETFD, FD_CLOEXEC);
  session.rows = options.rows;
  session.columns = options.columns;
  session.vt = vterm_new(options.rows, options.columns);
  vterm_set_utf8(session.vt, 1);
  // libvterm keeps this address, so the session must not be moved or copied elsewhere while vt is
  // in use.
  vterm_output_set_callback(session.vt, AnswerProgram, &session);
  session.screen = vterm_obtain_screen(session.vt);
  vterm_screen_reset(session.screen, 1);
  int commands[2] = {-1, -1}, reportPid[2] = {-1, -1};
  if (options.jobControl && (pipe2(commands, O_CLOEXEC) != 0 || pipe2(reportPid, O_CLOEXEC) != 0)) return false;
  session.pid = fork();
  if (session.pid < 0) return false;
  if (session.pid == 0) {
    // Only a session leader without a controlling terminal can take one, so this has to come
    // before TIOCSCTTY.
    setsid();
    ioctl(session.slave, TIOCSCTTY, 0);
    dup2(session.slave, STDIN_FILENO);
    dup2(session.slave, STDOUT_FILENO);
    dup2(session.slave, STDERR_FILENO);
    // Does not return, so the line below is reached only without job control.
    if (options.jobControl) RunShellStandIn(options, commands[0], reportPid[1]);
    ExecProgram(options);
  }
  session.programPid = session.pid;
  if (options.jobControl) {
    close(commands[0]);
    close(reportPid[1]);
    session.shellCommands = commands[1];
    pid_t job = -1;
    bool reported = read(reportPid[0], &job, sizeof job) == sizeof job;
    close(reportPid[0]);
    if (!reported) return false;
    session.programPid = job;
  }
  return true;
}

void SendToPty(PtySession& session, std::string_view bytes) {
  AnswerProgram(bytes.data(), bytes.size(), &session);
}

long ReadPty(PtySession& session) {
  if (session.master < 0) return -1;
  pollfd fd{session.master, POLLIN, 0};
  if (poll(&fd, 1, 0) <= 0) return 0;
  // A hang-up with data still waiting sets POLLIN as well, so the remaining output is read before
  // -1 is returned.
  if (!(fd.revents & POLLIN)) return -1;
  char buffer[65536];
  ssize_t got = read(session.master, buffer, sizeof buffer);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  if (got <= 0) return -1;
  session.output.append(buffer, static_cast<size_t>(got));
  // The emulator may answer a query from inside this call, through AnswerProgram, so reading
  // output can also write to the program.
  vterm_input_write(session.vt, buffer, static_cast<size_t>(got));
  return got;
}

// Waits, then makes a single read of at most 64 KiB. False means either silence or a terminal that
// is gone; ReadPty tells these apart.
bool PumpPty(PtySession& session, int timeoutMs) {
  if (session.master < 0) return false;
  pollfd fd{session.master, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0 || !(fd.revents & POLLIN)) return false;
  return ReadPty(session) > 0;
}

// The screen is checked before the clock, so a timeout of 0 still looks once. Rows are joined by
// newlines, so text that wraps onto the next row is not found.
bool WaitForScreenText(PtySession& session, std::string_view text, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  while (true) {
    if (ScreenText(session).find(text) != std::string::npos) return true;
    int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    // Waits in slices of at most 50 ms: with 120 ms left and no output, about 50, 50 and 20.
    PumpPty(session, static_cast<int>(std::min<int64_t>(left, 50)));
  }
}

// Silence counts from the call or from the last output, whichever is later: with quietMs 100 and
// the last bytes at 40 ms, it returns true at about 140 ms. Output that keeps coming ends in false
// at the deadline.
bool WaitForQuiet(PtySession& session, int quietMs, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  int64_t lastOutput = NowMs();
  while (NowMs() < deadline) {
    if (PumpPty(session, 10)) lastOutput = NowMs();
    else if (NowMs() - lastOutput >= quietMs) return true;
  }
  return false;
}

VTermScreenCell ScreenCell(PtySession& session, int row, int column) {
  VTermScreenCell cell;
  // The harness counts from 1 and libvterm from 0, so row 1, column 1 is cell 0, 0.
  vterm_screen_get_cell(session.screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

std::string RowText(PtySession& session, int row) {
  std::string text;
  for (int column = 1; column <= session.columns; ++column) {
    VTermScreenCell cell = ScreenCell(session, row, column);
    // An empty cell holds 0 and becomes a space, which keeps columns aligned. Only the cell's
    // first code point is taken, so combining marks are left out.
    AppendUtf8(cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]), text);
  }
  return text;
}

std::string ScreenText(PtySession& session) {
  std::string text;
  for (int row = 1; row <= session.rows; ++row) text += RowText(session, row) + "\n";
  return text;
}

VTermPos CursorPosition(PtySession& session) {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(session.vt), &position);
  return position;
}

void ResizePty(PtySession& session, int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The emulator is resized before the program is told, so that what it redraws lands on a grid of
  // the new size.
  vterm_set_size(session.vt, rows, columns);
  session.rows = rows;
  session.columns = columns;
  ioctl(session.master, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

void SignalProgram(PtySession& session, int signalNumber) {
  // Once the end is recorded the pid may belong to another process, and kill with -1 would reach
  // every process the test may signal.
  if (session.programPid > 0 && !session.ended) kill(session.programPid, signalNumber);
}

char ProgramState(const PtySession& session) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", session.programPid);
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return '?';
  char stat[512] = {};
  size_t length = std::fread(stat, 1, sizeof stat - 1, file);
  std::fclose(file);
  // The name stands in parentheses and may itself hold spaces or ')', so the last ')' is the one
  // to find. In "7 (a) b) S 1" the state is two characters after it.
  const char* afterName = std::strrchr(stat, ')');
  return afterName != nullptr && afterName + 2 < stat + length ? afterName[2] : '?';
}

bool WaitForStop(PtySession& session, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  while (ProgramState(session) != 'T') {
    if (NowMs() >= deadline) return false;
    // Reading goes on while waiting: a program blocked on a full terminal could not get as far as
    // its stop.
    PumpPty(session, 10);
  }
  while (PumpPty(session, 20)) {  // what it wrote before it stopped
  }
  return true;
}

void BringJobToForeground(PtySession& session) {
  [[maybe_unused]] ssize_t ignored = write(session.shellCommands, "f", 1);
}

void TakeTerminalFromJob(PtySession& session) {
  [[maybe_unused]] ssize_t ignored = write(session.shellCommands, "b", 1);
  usleep(50000);  // the stand-in looks at its orders every 20 ms
}

void StopTerminalOutput(PtySession& session, bool stopped) {
  // Holds output only; keys sent through the master still arrive while the program's writes wait.
  tcflow(session.slave, stopped ? TCOOFF : TCOON);
}

// Reads from the slave as the next program there would, and uses up what it finds. In line mode
// (ICANON) only finished lines are readable, so a line without its end is not reported.
std::string UnreadInput(PtySession& session) {
  std::string unread;
  pollfd fd{session.slave, POLLIN, 0};
  char buffer[256];
  while (session.slave >= 0 && poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
    ssize_t got = read(session.slave, buffer, sizeof buffer);
    if (got <= 0) break;
    unread.append(buffer, static_cast<size_t>(got));
  }
  return unread;
}

void HangUpPty(PtySession& session) {
  // Both ends become -1, so a second call does nothing, and ReadPty and AnswerProgram see that the
  // terminal is gone.
  if (session.slave >= 0) close(session.slave);
  session.slave = -1;
  if (session.master >= 0) close(session.master);
  session.master = -1;
}

bool WaitForExit(PtySession& session, int timeoutMs, bool readOutput) {
  int64_t deadline = NowMs() + timeoutMs;
  while (true) {
    if (readOutput) PumpPty(session, 10);
    else usleep(5000);
    ReapIfEnded(session, false);
    if (session.ended) {
      // The last output may still lie in the terminal after the end is seen; it is read here so
      // that tests find all of it.
      while (readOutput && PumpPty(session, 20)) {
      }
      return true;
    }
    if (NowMs() >= deadline) return false;
  }
}

// Meaningful only once ended is true: the initial waitStatus of 0 would read as a clean exit.
int ExitCode(const PtySession& session) {
  return WIFEXITED(session.waitStatus) ? WEXITSTATUS(session.waitStatus) : -1;
}

int KillingSignal(const PtySession& session) {
  return WIFSIGNALED(session.waitStatus) ? WTERMSIG(session.waitStatus) : 0;
}

termios TerminalModes(const PtySession& session) {
  termios modes{};
  // After HangUpPty neither descriptor is open, the call fails and the zeroed modes are returned.
  tcgetattr(session.slave >= 0 ? session.slave : session.master, &modes);
  return modes;
}

void SetTerminalModes(PtySession& session, const termios& modes) {
  tcsetattr(session.slave >= 0 ? session.slave : session.master, TCSANOW, &modes);
}

std::string CompareModes(const termios& before, const termios& after) {
  std::string differences;
  if (before.c_iflag != after.c_iflag) differences += "input flags; ";
  if (before.c_oflag != after.c_oflag) differences += "output flags; ";
  if (before.c_cflag != after.c_cflag) differences += "control flags; ";
  if (before.c_lflag != after.c_lflag) differences += "local flags; ";
  for (int i = 0; i < NCCS; ++i) {
    // Differences are named by index in c_cc: on Linux a changed erase character shows as "control
    // character 2; ".
    if (before.c_cc[i] != after.c_cc[i]) differences += "control character " + std::to_string(i) + "; ";
  }
  return differences;
}

void EndPtySession(PtySession& session) {
  if (session.programPid > 0 && session.programPid != session.pid && !session.ended) kill(session.programPid, SIGKILL);
  if (session.shellCommands >= 0) close(session.shellCommands);
  session.shellCommands = -1;
  if (session.pid > 0 && !session.ended) {
    kill(session.pid, SIGKILL);
    // Blocking is fine here, as SIGKILL cannot be caught or ignored; the wait leaves no zombie
    // behind.
    ReapIfEnded(session, true);
  }
  HangUpPty(session);
  // The screen belongs to vt and is freed with it.
  if (session.vt != nullptr) vterm_free(session.vt);
  session.vt = nullptr;
}

int RunWithoutTerminal(std::string& standardOutput, std::string& standardError) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(errPipe[0]);
    setsid();  // no controlling terminal either
    execl(ProgramPath(), ProgramPath(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The reads below end only when every write end is closed, this process's copies included.
  close(outPipe[1]);
  close(errPipe[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(outPipe[0], buffer, sizeof buffer)) > 0) standardOutput.append(buffer, static_cast<size_t>(got));
  while ((got = read(errPipe[0], buffer, sizeof buffer)) > 0) standardError.append(buffer, static_cast<size_t>(got));
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
