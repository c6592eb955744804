#include "xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>

namespace {

constexpr int kStartAttempts = 3;
// Where the child puts its descriptors before they take their places, out
// of the way of 0 to 3 whatever the parent had open there.
constexpr int kSpareDescriptor = 10;

// What the failed servers said, on standard error for the test's log.
void ReportXvfbMessages(int log) {
  char text[4096];
  ssize_t got = pread(log, text, sizeof text - 1, 0);
  if (got > 0) {
    text[got] = '\0';
    std::fprintf(stderr, "Xvfb did not start; it said:\n%s\n", text);
  }
}

// In a child about to run a server or a program under test: it ends with
// the process that started it, even one that crashed and ran no destructor.
void EndWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(126);
}

// In Xvfb's child: standard output and error to the log, the display's
// number to fd 3. Both are moved out of the way first, since either may be
// open as 2 or 3 already (the log is often 3 itself).
void PlaceXvfbDescriptors(int numberFd, int log) {
  int number = fcntl(numberFd, F_DUPFD, kSpareDescriptor);
  int output = fcntl(log, F_DUPFD, kSpareDescriptor);
  int nothing = open("/dev/null", O_RDONLY);
  if (number < 0 || output < 0 || nothing < 0) _exit(126);
  dup2(nothing, 0);
  dup2(output, 1);
  dup2(output, 2);
  dup2(number, 3);
}

// One Xvfb, asked to choose a free display and to write its number on fd 3;
// its messages go to the log, so a failure can say why.
pid_t StartXvfb(int& numberFd, int log) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    EndWithParent(parent);
    PlaceXvfbDescriptors(fds[1], log);
    execl(kXvfbProgram, "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  numberFd = fds[0];
  return pid;
}

// The display's number as Xvfb writes it, digits and a newline; -1 when the
// pipe closed first or carried anything else.
int ReadDisplayNumber(int numberFd) {
  char text[16] = {};
  size_t length = 0;
  while (length < sizeof text - 1) {
    ssize_t got = read(numberFd, text + length, sizeof text - 1 - length);
    if (got <= 0) break;
    length += static_cast<size_t>(got);
    if (text[length - 1] == '\n') break;
  }
  if (length < 2 || text[length - 1] != '\n') return -1;
  int number = 0;
  for (size_t i = 0; i + 1 < length; ++i) {
    if (text[i] < '0' || text[i] > '9' || number > 100000) return -1;
    number = number * 10 + (text[i] - '0');
  }
  return number;
}

void StopXvfb(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

pid_t StartProcessEndingWithParent() {
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) EndWithParent(parent);
  return pid;
}

// Several servers starting side by side (the tests run in parallel) can
// race for one display number, and the loser ends at once: it is started
// again, a few times, before the start counts as failed.
bool OwnXServer::Start() {
  if (access(kXvfbProgram, X_OK) != 0) return false;
  char logPath[] = "/tmp/vellumark-xvfb-XXXXXX";
  int log = mkostemp(logPath, O_CLOEXEC);
  if (log < 0) return false;
  unlink(logPath);
  for (int attempt = 0; attempt < kStartAttempts && display_ == nullptr; ++attempt) {
    int numberFd = -1;
    pid_ = StartXvfb(numberFd, log);
    if (pid_ < 0) break;
    int number = ReadDisplayNumber(numberFd);
    close(numberFd);
    if (number >= 0) {
      char name[16];
      std::snprintf(name, sizeof name, ":%d", number);
      name_ = name;
      // A window may go between finding it and reading it: not an error here.
      XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
      display_ = XOpenDisplay(name_.c_str());
    }
    if (display_ == nullptr) {
      StopXvfb(pid_);
      pid_ = -1;
    }
  }
  if (display_ == nullptr) ReportXvfbMessages(log);
  close(log);
  return display_ != nullptr;
}

void OwnXServer::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (display_ == nullptr) return;
  // Xlib ends the process on a lost connection unless its exit handler
  // returns; then the closing frees the connection and asks nothing.
  XSetIOErrorExitHandler(display_, [](Display*, void*) {}, nullptr);
  XIOErrorHandler previous = XSetIOErrorHandler([](Display*) { return 0; });
  XCloseDisplay(display_);
  XSetIOErrorHandler(previous);
  display_ = nullptr;
}

OwnXServer::~OwnXServer() {
  if (display_ != nullptr) XCloseDisplay(display_);
  if (pid_ > 0) StopXvfb(pid_);
}
