#include "xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>

namespace {

// What the failed servers said, on standard error for the test's log.
void ReportXvfbMessages(int errors) {
  char text[2048];
  ssize_t got = pread(errors, text, sizeof text - 1, 0);
  if (got > 0) {
    text[got] = '\0';
    std::fprintf(stderr, "Xvfb did not start; it said:\n%s\n", text);
  }
}

constexpr int kStartAttempts = 3;

// One Xvfb, asked to choose a free display and to write its number on fd 3;
// its messages go to errors (a file descriptor), so a failure can say why.
pid_t StartXvfb(int& numberFd, int errors) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 3);
    dup2(errors, 2);
    execl(kXvfbProgram, "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  numberFd = fds[0];
  return pid;
}

}  // namespace

// Several servers starting side by side (the tests run in parallel) can
// race for one display number, and the loser ends at once: it is started
// again, a few times, before the start counts as failed.
bool OwnXServer::Start() {
  if (access(kXvfbProgram, X_OK) != 0) return false;
  char errorsPath[] = "/tmp/vellumark-xvfb-XXXXXX";
  int errors = mkstemp(errorsPath);
  if (errors < 0) return false;
  unlink(errorsPath);
  for (int attempt = 0; attempt < kStartAttempts && display_ == nullptr; ++attempt) {
    int numberFd = -1;
    pid_ = StartXvfb(numberFd, errors);
    if (pid_ < 0) break;
    char number[16] = {};
    ssize_t got = read(numberFd, number, sizeof number - 1);
    close(numberFd);
    if (got <= 0) {
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      continue;
    }
    char name[24];
    std::snprintf(name, sizeof name, ":%d", std::atoi(number));
    name_ = name;
    // A window may go between finding it and reading it: not an error here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    display_ = XOpenDisplay(name_.c_str());
  }
  if (display_ == nullptr) ReportXvfbMessages(errors);
  close(errors);
  return display_ != nullptr;
}

OwnXServer::~OwnXServer() {
  if (display_ != nullptr) XCloseDisplay(display_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}
