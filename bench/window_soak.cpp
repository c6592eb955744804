// Keys in a loop for minutes against the real window under an Xvfb of its
// own, on a loaded machine: the window, the X server, the key sender and a
// few busy loops share a couple of CPUs. Every key's echo is read back from
// the X server before the next key goes: letters typed along row 2, each
// seen in its cell, then Home. It says how many keys went, in how long,
// under what load, how many never showed, and how long their echoes took.
// Not part of make test: make bench-window-soak.
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/palette.h"
#include "console/vga/font.h"
#include "xvfb.h"
// X's headers define None, Bool and Status as macros: included last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScale = 2;              // a 1600x1000 desktop holds the picture twice over
constexpr int kCheckedLines = 13;      // of a cell's 16: the cursor's underline lies below
constexpr double kEchoTimeoutSeconds = 3;
constexpr int kLostInARowForGood = 10;  // then the window no longer takes keys at all
constexpr uint8_t kTypedAttribute = 0x07;

struct SoakSettings {
  double minutes = 5;
  int busyLoops = 4;
  int cpus = 2;
  int starts = 1;  // the minutes shared among this many starts of the program
};

struct SoakFigures {
  long keys = 0;            // sent, Home included
  long lost = 0;            // letters whose echo never came
  long focusLost = 0;       // laps begun without the X focus on the window
  int stoppedStarts = 0;    // starts in which the window stopped taking keys for good
  int starts = 0;           // of the program, each with its window shown
  double seconds = 0;
  std::vector<double> echoMs;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool ReadSettings(int argc, char** argv, SoakSettings& settings) {
  for (int i = 1; i + 1 < argc; i += 2) {
    double value = std::atof(argv[i + 1]);
    if (value <= 0) return false;
    if (std::strcmp(argv[i], "--minutes") == 0) {
      settings.minutes = value;
    } else if (std::strcmp(argv[i], "--busy") == 0) {
      settings.busyLoops = static_cast<int>(value);
    } else if (std::strcmp(argv[i], "--cpus") == 0) {
      settings.cpus = static_cast<int>(value);
    } else if (std::strcmp(argv[i], "--starts") == 0) {
      settings.starts = static_cast<int>(value);
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

// This process and all it starts on the last `cpus` CPUs it may use, so
// that the load is heavy where the window runs and the rest of the machine
// is left alone.
std::string KeepToFewCpus(int cpus) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return "all CPUs";
  cpu_set_t few;
  CPU_ZERO(&few);
  std::string names;
  for (int cpu = CPU_SETSIZE - 1, taken = 0; cpu >= 0 && taken < cpus; --cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &few);
    names = std::to_string(cpu) + (names.empty() ? "" : ",") + names;
    ++taken;
  }
  if (sched_setaffinity(0, sizeof few, &few) != 0) return "all CPUs";
  return "CPUs " + names;
}

std::vector<pid_t> StartBusyLoops(int count) {
  std::vector<pid_t> loops;
  for (int i = 0; i < count; ++i) {
    pid_t pid = StartProcessEndingWithParent();
    if (pid == 0) {
      volatile unsigned long spins = 0;
      for (;;) spins = spins + 1;
    }
    if (pid > 0) loops.push_back(pid);
  }
  return loops;
}

void StopProcesses(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGKILL);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

// The program, in an empty folder of its own (no ANSI.TAB).
pid_t StartProgram(const std::string& display, std::string& folder) {
  char name[] = "/tmp/vellumark-soak-XXXXXX";
  if (mkdtemp(name) == nullptr) return -1;
  folder = name;
  pid_t pid = StartProcessEndingWithParent();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    execl(VELLUMARK_WINDOW_PROGRAM, "vellumark-window", nullptr);
    _exit(127);
  }
  return pid;
}

::Window FindProgramWindow(Display* display) {
  ::Window root = 0, parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        attributes.width >= 720 * kScale) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The cell at column x, row y (from 1) shows the character, light grey on
// black, in the 8x16 font at twice the size.
bool CellShows(Display* display, ::Window window, int x, int y, uint8_t character) {
  int left = (x - 1) * 9 * kScale;
  int top = (y - 1) * 16 * kScale;
  XImage* image = XGetImage(display, window, left, top, 9 * kScale, kCheckedLines * kScale, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool same = true;
  for (int line = 0; line < kCheckedLines && same; ++line) {
    uint8_t glyph = kVgaFont8x16[character][line];
    for (int dot = 0; dot < 8 && same; ++dot) {
      uint32_t expected = VgaRgb((glyph >> (7 - dot)) & 1 ? kTypedAttribute & 0x0F : kTypedAttribute >> 4);
      same = (XGetPixel(image, dot * kScale, line * kScale) & 0xFFFFFF) == expected;
    }
  }
  XDestroyImage(image);
  return same;
}

void PressKey(Display* display, KeySym symbol) {
  KeyCode code = XKeysymToKeycode(display, symbol);
  XTestFakeKeyEvent(display, code, True, 0);
  XTestFakeKeyEvent(display, code, False, 0);
  XFlush(display);
}

// Counted, not mended: there is no window manager to give the focus back,
// and a window that lost it for good must show as keys lost.
void CountFocusLost(Display* display, ::Window window, SoakFigures& figures) {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus != window) figures.focusLost++;
}

// One letter at column x of row 2, and the time its echo took; false when
// it never showed.
bool TypeAndSee(Display* display, ::Window window, int x, char letter, SoakFigures& figures) {
  Clock::time_point sent = Clock::now();
  PressKey(display, XK_a + (letter - 'a'));
  figures.keys++;
  while (SecondsSince(sent) < kEchoTimeoutSeconds) {
    if (CellShows(display, window, x, 2, static_cast<uint8_t>(letter))) {
      figures.echoMs.push_back(SecondsSince(sent) * 1000);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

// Laps of row 2: each lap types its own letter into columns 1 to 80, each
// seen before the next, then Home. A lost letter ends its lap early.
void Soak(Display* display, ::Window window, double seconds, SoakFigures& figures) {
  Clock::time_point start = Clock::now();
  int lostInARow = 0;
  for (long lap = 0; SecondsSince(start) < seconds && lostInARow < kLostInARowForGood; ++lap) {
    CountFocusLost(display, window, figures);
    char letter = static_cast<char>('a' + lap % 26);
    for (int x = 1; x <= 80; ++x) {
      if (TypeAndSee(display, window, x, letter, figures)) {
        lostInARow = 0;
        continue;
      }
      figures.lost++;
      std::printf("lost: the letter %c at column %d, %.1f s in\n", letter, x, SecondsSince(start));
      if (++lostInARow >= kLostInARowForGood) {
        figures.stoppedStarts++;
        std::printf("stopped: the window took no key after %.1f s of its start\n", SecondsSince(start));
        break;
      }
      break;
    }
    PressKey(display, XK_Home);
    figures.keys++;
  }
  figures.seconds += SecondsSince(start);
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

double LoadAverage() {
  double load = 0;
  FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return 0;
  if (std::fscanf(file, "%lf", &load) != 1) load = 0;
  std::fclose(file);
  return load;
}

void Report(const SoakSettings& settings, const std::string& cpus, const SoakFigures& figures, double loadBefore) {
  std::printf("\nThe window under Xvfb, keys in a loop:\n");
  std::printf("keys: %ld in %.1f minutes (%.0f a second), every letter's echo read back; %d starts of the program\n",
              figures.keys, figures.seconds / 60, static_cast<double>(figures.keys) / std::max(figures.seconds, 1.0),
              figures.starts);
  std::printf("load: %d busy loops with the window, its X server and the key sender on %s; machine load "
              "average %.1f before, %.1f after\n",
              settings.busyLoops, cpus.c_str(), loadBefore, LoadAverage());
  std::printf("keys lost: %ld; focus lost: %ld times\n", figures.lost, figures.focusLost);
  std::printf("echo: median %.1f ms, 99th percentile %.1f ms, longest %.1f ms\n", Percentile(figures.echoMs, 0.5),
              Percentile(figures.echoMs, 0.99), Percentile(figures.echoMs, 1.0));
  std::printf("starts in which the window stopped taking keys for good: %d of %d\n", figures.stoppedStarts,
              figures.starts);
}

// What a program that never showed its picture is doing, for the report.
void DescribeStall(Display* display, ::Window window, pid_t program) {
  XWindowAttributes attributes{};
  if (window != 0 && XGetWindowAttributes(display, window, &attributes)) {
    std::printf("  its window: %dx%d at %d,%d, %s\n", attributes.width, attributes.height, attributes.x,
                attributes.y, attributes.map_state == IsViewable ? "viewable" : "not viewable");
    XImage* image = XGetImage(display, window, 0, 0, 16, 16, AllPlanes, ZPixmap);
    if (image != nullptr) {
      std::printf("  top left pixel %06lx, status line cell 4: %s\n", XGetPixel(image, 0, 0) & 0xFFFFFF,
                  CellShows(display, window, 4, 1, '#') ? "#" : "not #");
      XDestroyImage(image);
    }
  }
  std::string task = "/proc/" + std::to_string(program) + "/task";
  std::string command = "for t in " + task + "/*; do echo \"  thread $(basename $t): $(cat $t/comm) " +
                        "$(cut -d' ' -f3 $t/stat) $(cat $t/wchan)\"; done";
  [[maybe_unused]] int ignored = std::system(command.c_str());
  std::fflush(stdout);
}

// One start of the program: the first window it shows is given the focus
// at once, as a desktop gives it to a window that appears; then, on the
// window that shows the picture, keys for `seconds`.
bool RunOneStart(OwnXServer& server, double seconds, SoakFigures& figures) {
  Display* display = server.display();
  std::string folder;
  pid_t program = StartProgram(server.name(), folder);
  ::Window window = 0;
  Clock::time_point start = Clock::now();
  while (program > 0 && window == 0 && SecondsSince(start) < 10) {
    window = FindProgramWindow(display);
    if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  bool shown = window != 0;
  if (shown) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    shown = false;
    while (!shown && SecondsSince(start) < 10) {
      window = FindProgramWindow(display);
      shown = window != 0 && CellShows(display, window, 4, 1, '#');
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (shown) {
    figures.starts++;
    Soak(display, window, seconds, figures);
  } else {
    int status = 0;
    bool running = program > 0 && waitpid(program, &status, WNOHANG) == 0;
    std::printf("the window soak: start %d: %s; the program %s\n", figures.starts + 1,
                window == 0 ? "no window appeared" : "its window never showed the status line",
                running ? "still runs" : "ended");
    if (running) DescribeStall(display, window, program);
  }
  if (program > 0) StopProcesses({program});
  if (!folder.empty()) rmdir(folder.c_str());
  // The X server takes the ended program's window away in its own time: the
  // next start must not find it.
  Clock::time_point stopped = Clock::now();
  while (FindProgramWindow(display) != 0 && SecondsSince(stopped) < 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  SoakSettings settings;
  if (!ReadSettings(argc, argv, settings)) {
    std::fprintf(stderr, "usage: window_soak [--minutes M] [--busy LOOPS] [--cpus N] [--starts N]\n");
    return 2;
  }
  std::string cpus = KeepToFewCpus(settings.cpus);
  double loadBefore = LoadAverage();
  OwnXServer server;
  if (!server.Start()) {
    std::printf("the window soak: not run, Xvfb is not installed or did not start (Debian package xvfb)\n");
    return 0;
  }
  Display* display = server.display();
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::printf("the window soak: not run, the X server has no XTEST\n");
    return 1;
  }
  SoakFigures figures;
  figures.echoMs.reserve(1 << 20);
  std::vector<pid_t> loops = StartBusyLoops(settings.busyLoops);
  bool shown = true;
  for (int i = 0; i < settings.starts && shown; ++i) {
    shown = RunOneStart(server, settings.minutes * 60 / settings.starts, figures);
  }
  StopProcesses(loops);
  Report(settings, cpus, figures, loadBefore);
  return shown && figures.lost == 0 ? 0 : 1;
}
