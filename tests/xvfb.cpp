#include "xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>

bool OwnXServer::Start() {
  int fds[2];
  if (access(kXvfbProgram, X_OK) != 0 || pipe(fds) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], 3);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 2);
    execl(kXvfbProgram, "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  char number[16] = {};
  ssize_t got = read(fds[0], number, sizeof number - 1);
  close(fds[0]);
  if (got <= 0) return false;
  char name[24];
  std::snprintf(name, sizeof name, ":%d", std::atoi(number));
  name_ = name;
  // A window may go between finding it and reading it: not an error here.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  display_ = XOpenDisplay(name_.c_str());
  return display_ != nullptr;
}

OwnXServer::~OwnXServer() {
  if (display_ != nullptr) XCloseDisplay(display_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}
