// Runs the real program on a pseudo-terminal and reads what it shows through
// a terminal emulator (libvterm): the screen a person would see, the exit
// status, and the terminal's modes before and after. Shared by the
// end-to-end tests, the benchmarks and the fault tests.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <string>
#include <string_view>
#include <vector>

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  const char* term = "xterm-256color";  // nullptr: TERM unset
  std::vector<std::string> environment;  // extra NAME=value entries
  std::string workingDirectory;          // empty: the caller's
  std::string program;                   // empty: the built vellumark
  std::vector<std::string> arguments;    // given to the program after its name
  // The program as a job of a shell: its own process group, with a stand-in
  // for the shell as the session leader that hands the terminal over.
  bool jobControl = false;
  bool startInBackground = false;  // with jobControl: the job starts without the terminal
  int eraseCharacter = -1;          // the terminal's erase character (VERASE); -1: the system's
  std::vector<int> ignoredSignals;  // ignored when the program starts, as a shell may leave them
};

struct PtySession {
  pid_t pid = -1;            // what the test waits for: the program, or the shell stand-in
  pid_t programPid = -1;     // what signals go to
  int shellCommands = -1;    // with job control: the stand-in's orders
  int master = -1;
  int slave = -1;            // held open so the modes can be read after the program ends
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int rows = 0;
  int columns = 0;
  std::string output;        // every byte the program wrote
  termios modesAtStart{};    // the terminal's modes before the program ran
  bool ended = false;
  int waitStatus = 0;
};

// The path of the program under test.
const char* ProgramPath();

// Starts the program on a new terminal; false when that failed.
bool StartOnPty(PtySession& session, const PtyOptions& options);
void SendToPty(PtySession& session, std::string_view bytes);
// Reads what the program wrote for up to timeoutMs; true when anything came.
bool PumpPty(PtySession& session, int timeoutMs);
// Reads once what is there, without waiting: the bytes read, 0 when none
// were there, -1 when the terminal is gone.
long ReadPty(PtySession& session);
// Reads until the screen shows text (anywhere), or the time is up.
bool WaitForScreenText(PtySession& session, std::string_view text, int timeoutMs);
// Reads until nothing has come for quietMs, or timeoutMs passed.
bool WaitForQuiet(PtySession& session, int quietMs, int timeoutMs);

// The screen, rows and columns from 1. RowText is UTF-8, blanks as spaces.
std::string RowText(PtySession& session, int row);
std::string ScreenText(PtySession& session);
VTermScreenCell ScreenCell(PtySession& session, int row, int column);
VTermPos CursorPosition(PtySession& session);  // from 0, as libvterm counts

void ResizePty(PtySession& session, int rows, int columns);
void SignalProgram(PtySession& session, int signalNumber);
// Closes the terminal's master side: the program's terminal hangs up.
void HangUpPty(PtySession& session);

// Waits for the program to end, reading its output meanwhile (or not: a
// terminal that has stopped reading).
bool WaitForExit(PtySession& session, int timeoutMs, bool readOutput = true);
// The exit code, or -1 when the program was killed by a signal.
int ExitCode(const PtySession& session);
int KillingSignal(const PtySession& session);  // 0 when it exited

termios TerminalModes(const PtySession& session);
// Sets the terminal's modes, as a shell does while it has the terminal.
void SetTerminalModes(PtySession& session, const termios& modes);
// The differences between two sets of modes, "" when the same.
std::string CompareModes(const termios& before, const termios& after);

// The program's state letter from /proc (S sleeping, R running, T stopped).
char ProgramState(const PtySession& session);
// Reads the output until the program is stopped and all it wrote before
// is read, or the time is up.
bool WaitForStop(PtySession& session, int timeoutMs);
// With job control: the shell stand-in gives the terminal to the job and
// continues it (fg), or takes the terminal back for itself.
void BringJobToForeground(PtySession& session);
void TakeTerminalFromJob(PtySession& session);
// The terminal stops taking the program's output (as flow control or a
// paused link does), and takes it again.
void StopTerminalOutput(PtySession& session, bool stopped);
// What was typed and is left unread on the terminal for whoever reads it next.
std::string UnreadInput(PtySession& session);

// Ends the program if it still runs and frees the terminal.
void EndPtySession(PtySession& session);

// Runs the program without a terminal: standard input from /dev/null,
// standard output and error into strings. Returns the exit code.
int RunWithoutTerminal(std::string& standardOutput, std::string& standardError);
