// What the window costs under X, on an Xvfb of its own (software rendering,
// so every present is paid in CPU): the program's start to its first
// picture; the idle editor's wake-ups and CPU a second, with the window
// backend running in a child process as the edit loop runs it; and beside
// them the CPU of one full present of the 2x picture. --check fails when a
// figure misses its budget.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "console/backend.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/window/screen.h"
#include "console/window/window.h"
#include "xvfb.h"
// X's headers define None, Bool and Status as macros: included last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr double kWakeUpsBudget = 10.0;
constexpr double kIdlePresentsBudget = 10.0;  // idle costs less than this many full presents a second
constexpr double kStartBudgetMs = 150.0;
constexpr double kIdleSeconds = 5.0;
constexpr int kFullPresents = 100;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// CPU seconds a process has used, all its threads (the renderer's too).
double CpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---- Start-up: the program itself ----

pid_t StartProgram(const std::string& display) {
  pid_t pid = StartProcessEndingWithParent();
  if (pid == 0) {
    if (chdir("/tmp") != 0) _exit(126);
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    execl(VELLUMARK_WINDOW_PROGRAM, "vellumark-window", nullptr);
    _exit(127);
  }
  return pid;
}

void StopProgram(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

bool ShowsWhite(Display* display, ::Window window) {
  // The status line's page digit, column 5 of row 1, white at twice the size.
  XImage* image = XGetImage(display, window, 4 * 9 * 2, 0, 9 * 2, 16 * 2, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool white = false;
  for (int y = 0; y < image->height && !white; ++y) {
    for (int x = 0; x < image->width && !white; ++x) white = (XGetPixel(image, x, y) & 0xFFFFFF) == 0xFFFFFF;
  }
  XDestroyImage(image);
  return white;
}

bool FirstPictureShown(Display* display, double timeoutSeconds) {
  int64_t start = MonotonicNs();
  while (static_cast<double>(MonotonicNs() - start) / 1e9 < timeoutSeconds) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool shown = false;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !shown; ++i) {
      XWindowAttributes attributes{};
      shown = XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
              attributes.width >= 720 * 2 && ShowsWhite(display, children[i]);
    }
    if (children != nullptr) XFree(children);
    if (shown) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

double MeasureStartMs(OwnXServer& server) {
  std::vector<double> times;
  for (int run = 0; run < 7; ++run) {
    int64_t start = MonotonicNs();
    pid_t pid = StartProgram(server.name());
    bool shown = FirstPictureShown(server.display(), 5);
    double ms = static_cast<double>(MonotonicNs() - start) / 1e6;
    StopProgram(pid);
    if (!shown) return 1e9;
    times.push_back(ms);
  }
  return Median(times);
}

// ---- Idle and a full present: the window backend in a child ----

struct IdleFigures {
  double wakeUpsPerSecond;
  double idleCpuMs;          // a second of idle, this process
  double fullPresentCpuMs;   // one full picture drawn, uploaded and presented, this process
};

// In the child: the editor started as the program starts, then the edit
// loop's wait for a key, untouched for kIdleSeconds; then whole pictures
// sent as a mode change sends them, one a frame.
[[noreturn]] void RunIdleChild(int reportFd, int goFd) {
  StartUp();
  char go = 0;
  [[maybe_unused]] ssize_t ignored = write(reportFd, &go, 1);  // started
  ignored = read(goFd, &go, 1);
  IdleFigures figures{};
  int64_t start = MonotonicNs();
  int64_t wakeUps = WindowBackendWakeUps();
  double cpu = CpuSeconds(getpid());
  while (MonotonicNs() - start < static_cast<int64_t>(kIdleSeconds * 1e9)) KeyAvailable();
  double seconds = static_cast<double>(MonotonicNs() - start) / 1e9;
  figures.wakeUpsPerSecond = static_cast<double>(WindowBackendWakeUps() - wakeUps) / seconds;
  figures.idleCpuMs = (CpuSeconds(getpid()) - cpu) * 1000 / seconds;
  ignored = write(reportFd, &figures, sizeof figures);  // idle measured
  ignored = read(goFd, &go, 1);
  cpu = CpuSeconds(getpid());
  for (int i = 0; i < kFullPresents; ++i) {
    BackendModeSelected();
    WaitVerticalRetrace();
  }
  figures.fullPresentCpuMs = (CpuSeconds(getpid()) - cpu) * 1000 / kFullPresents;
  ignored = write(reportFd, &figures, sizeof figures);
  _exit(0);
}

struct XvfbFigures {
  bool measured = false;
  double startMs = 0;
  double wakeUpsPerSecond = 0;
  double idleCpuMsPerSecond = 0;   // the editor and the X server together
  double fullPresentCpuMs = 0;     // one full present, the editor and the X server together
};

bool MeasureIdle(OwnXServer& server, XvfbFigures& figures) {
  int report[2];
  int go[2];
  if (pipe(report) != 0 || pipe(go) != 0) return false;
  pid_t child = StartProcessEndingWithParent();
  if (child == 0) {
    setenv("DISPLAY", server.name().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    close(report[0]);
    close(go[1]);
    RunIdleChild(report[1], go[0]);
  }
  // A child that failed closes the report pipe, and the reads below end.
  close(report[1]);
  close(go[0]);
  char byte = 0;
  IdleFigures idle{};
  bool ok = read(report[0], &byte, 1) == 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first picture settles
  double serverCpu = CpuSeconds(server.pid());
  ok = ok && write(go[1], &byte, 1) == 1 && read(report[0], &idle, sizeof idle) == sizeof idle;
  double serverIdleMs = (CpuSeconds(server.pid()) - serverCpu) * 1000 / kIdleSeconds;
  serverCpu = CpuSeconds(server.pid());
  ok = ok && write(go[1], &byte, 1) == 1 && read(report[0], &idle, sizeof idle) == sizeof idle;
  double serverPresentMs = (CpuSeconds(server.pid()) - serverCpu) * 1000 / kFullPresents;
  close(report[0]);
  close(go[1]);
  if (child > 0) waitpid(child, nullptr, 0);
  std::printf("idle a second: the editor %.1f ms CPU, the X server %.1f ms; a full present: %.2f ms and %.2f ms\n",
              idle.idleCpuMs, serverIdleMs, idle.fullPresentCpuMs, serverPresentMs);
  figures.wakeUpsPerSecond = idle.wakeUpsPerSecond;
  figures.idleCpuMsPerSecond = idle.idleCpuMs + serverIdleMs;
  figures.fullPresentCpuMs = idle.fullPresentCpuMs + serverPresentMs;
  return ok;
}

bool Check(bool check, bool passed, const char* line) {
  std::printf("%-72s %s\n", line, !check ? "" : passed ? "ok" : "OVER BUDGET");
  return passed;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  XvfbFigures x;
  {
    OwnXServer server;
    if (!server.Start()) {
      std::printf("the window under Xvfb: not measured, Xvfb is not installed (Debian package xvfb)\n");
      return 0;
    }
    x.startMs = MeasureStartMs(server);
    x.measured = MeasureIdle(server, x);
  }
  bool passed = x.measured;
  char line[200];
  std::printf("\nThe window under Xvfb, against its budgets:\n");
  std::snprintf(line, sizeof line, "start to the first picture: median of 7 %.1f ms (< %.0f ms)", x.startMs,
                kStartBudgetMs);
  passed &= Check(check, x.startMs < kStartBudgetMs, line);
  std::snprintf(line, sizeof line, "idle wake-ups: %.1f a second (< %.0f)", x.wakeUpsPerSecond, kWakeUpsBudget);
  passed &= Check(check, x.wakeUpsPerSecond < kWakeUpsBudget, line);
  std::snprintf(line, sizeof line, "idle CPU: %.1f ms a second; one full present: %.2f ms (idle < %.0f presents)",
                x.idleCpuMsPerSecond, x.fullPresentCpuMs, kIdlePresentsBudget);
  passed &= Check(check, x.idleCpuMsPerSecond < kIdlePresentsBudget * x.fullPresentCpuMs, line);
  return check && !passed ? 1 : 0;
}
