// vellumark-window end to end: the real program under an X server of the
// test's own (Xvfb on a free display), driven by X key events (xdotool), its
// picture read back from the X server, its exit codes and its messages.
// Skipped, with the reason, where Xvfb or xdotool is not installed.
// GoogleTest first: X's headers define None, Bool and Status as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScale = 2;  // a 1600x1000 desktop holds the picture twice over
constexpr const char* kXdotool = "/usr/bin/xdotool";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<char*> ArgumentsOf(std::vector<std::string>& words) {
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  return arguments;
}

// Runs a command to its end; its exit status. It ends with the test if
// the test crashes first.
int RunCommand(std::vector<std::string> words) {
  std::vector<char*> arguments = ArgumentsOf(words);
  pid_t pid = StartProcessEndingWithParent();
  if (pid < 0) return -1;
  if (pid == 0) {
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How the program is started, beyond the display.
struct Setting {
  bool ansiTabFolder = false;             // ANSI.TAB is a folder, which cannot be read
  const char* videoDriver = nullptr;      // SDL_VIDEODRIVER, unset when null
  std::vector<std::string> files = {};    // the pages' files, named in the program's folder
};

// The program, started in an empty folder (no ANSI.TAB) with the X
// server's display and no SDL driver named: it must pick X11 itself.
class Program {
 public:
  testing::AssertionResult Start(const std::string& display, Setting setting = {}) {
    char folder[] = "/tmp/vellumark-window-e2e-XXXXXX";
    if (mkdtemp(folder) == nullptr) return testing::AssertionFailure() << "no folder for the program";
    folder_ = folder;
    if (setting.ansiTabFolder) mkdir((folder_ + "/ANSI.TAB").c_str(), 0755);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return testing::AssertionFailure() << "no pipe for its standard error";
    pid_ = StartProcessEndingWithParent();
    if (pid_ == 0) {
      dup2(fds[1], 2);
      if (chdir(folder_.c_str()) != 0) _exit(126);
      if (setting.videoDriver == nullptr) {
        unsetenv("SDL_VIDEODRIVER");
      } else {
        setenv("SDL_VIDEODRIVER", setting.videoDriver, 1);
      }
      unsetenv("WAYLAND_DISPLAY");
      if (display.empty()) {
        unsetenv("DISPLAY");
        unsetenv("XDG_RUNTIME_DIR");
      } else {
        setenv("DISPLAY", display.c_str(), 1);
      }
      std::vector<std::string> words = {"vellumark-window"};
      words.insert(words.end(), setting.files.begin(), setting.files.end());
      std::vector<char*> arguments = ArgumentsOf(words);
      execv(VELLUMARK_WINDOW_PROGRAM, arguments.data());
      _exit(127);
    }
    close(fds[1]);
    stderrFd_ = fds[0];
    if (pid_ < 0) return testing::AssertionFailure() << "fork failed";
    return testing::AssertionSuccess();
  }

  // The exit code, or -1 if the program did not end in time.
  int WaitForExit(double seconds = 5) {
    Clock::time_point start = Clock::now();
    while (SecondsSince(start) < seconds) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

  void Signal(int number) { kill(pid_, number); }
  const std::string& folder() const { return folder_; }

  // What it wrote to standard error so far; never waits.
  std::string Stderr() {
    fcntl(stderrFd_, F_SETFL, O_NONBLOCK);
    std::string text;
    char chunk[256];
    ssize_t got = 0;
    while ((got = read(stderrFd_, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
    return text;
  }

  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stderrFd_ >= 0) close(stderrFd_);
    if (!folder_.empty()) {
      rmdir((folder_ + "/ANSI.TAB").c_str());
      for (const char* kept : {"/logo.bin", "/logo.bin.save"}) unlink((folder_ + kept).c_str());
      rmdir(folder_.c_str());
    }
  }

 private:
  pid_t pid_ = -1;
  int stderrFd_ = -1;
  std::string folder_;
};

// The window's picture as the X server holds it, 0xRRGGBB a pixel.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class WindowEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (access(kXvfbProgram, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    if (access(kXdotool, X_OK) != 0) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    ASSERT_TRUE(server_.Start()) << "Xvfb did not start";
  }

  // Starts the program and waits for its window to show the first picture.
  // Called as ASSERT_TRUE(StartProgram()): the test goes no further without.
  testing::AssertionResult StartProgram(Setting setting = {}) {
    testing::AssertionResult started = program_.Start(server_.name(), setting);
    if (!started) return started;
    WaitForWindow("Vellumark - page");
    if (window_ == 0) return testing::AssertionFailure() << "no window appeared; it said: " << program_.Stderr();
    if (!WaitFor([&] { return CellIs(Grab(), 4, 1, '#', 0x07); })) {
      return testing::AssertionFailure() << "the status line never showed";
    }
    return testing::AssertionSuccess();
  }

  // The first window whose title starts so; a message box is smaller than
  // the picture (the program's own window opens as "Vellumark" too).
  void WaitForWindow(const std::string& titleStart, bool messageBox = false) {
    Clock::time_point start = Clock::now();
    window_ = 0;
    while (SecondsSince(start) < 10 && window_ == 0) {
      window_ = FindWindow(titleStart, messageBox);
      if (window_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (window_ == 0) return;
    // Keys go where the X focus is; there is no window manager to give it.
    XSetInputFocus(server_.display(), window_, RevertToParent, CurrentTime);
    XSync(server_.display(), False);
  }

  ::Window FindWindow(const std::string& titleStart, bool messageBox) {
    Display* display = server_.display();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      XWindowAttributes attributes{};
      if (Title(children[i]).rfind(titleStart, 0) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable && (attributes.width < 720 * kScale) == messageBox) {
        found = children[i];
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  // The title as a desktop shows it: the UTF-8 name, else the old one.
  std::string Title(::Window window) {
    Display* display = server_.display();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
      title.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
      if (!title.empty()) return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
      title = name;
      XFree(name);
    }
    return title;
  }

  // The window's rows of pixels from top on, height rows (-1: all of them).
  Image Grab(int top = 0, int height = -1) {
    Image image;
    XWindowAttributes attributes{};
    XGetWindowAttributes(server_.display(), window_, &attributes);
    if (height < 0) height = attributes.height - top;
    XImage* shot = XGetImage(server_.display(), window_, 0, top, attributes.width, height, AllPlanes, ZPixmap);
    if (shot == nullptr) return image;
    image.width = attributes.width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(image.width) * height);
    for (int y = 0; y < height; ++y) {
      if (shot->bits_per_pixel == 32) {
        const auto* row = reinterpret_cast<const uint32_t*>(shot->data + static_cast<size_t>(y) * shot->bytes_per_line);
        for (int x = 0; x < image.width; ++x) image.pixels[static_cast<size_t>(y) * image.width + x] = row[x] & 0xFFFFFF;
      } else {
        for (int x = 0; x < image.width; ++x) {
          image.pixels[static_cast<size_t>(y) * image.width + x] = XGetPixel(shot, x, y) & 0xFFFFFF;
        }
      }
    }
    XDestroyImage(shot);
    return image;
  }

  // The cell at column x, row y (from 1) shows this character in this
  // attribute, in the font of `rows` rows, scaled twice; the cursor's scan
  // lines are left out, since it blinks.
  bool CellIs(const Image& image, int x, int y, uint8_t character, uint8_t attribute, int rows = 25) {
    int height = rows == 50 ? 8 : 16;
    if (image.width < 720 * scale_ + left_ || image.height < 400 * scale_ + top_) return false;
    for (int line = 0; line < height; ++line) {
      uint8_t glyph = rows == 50 ? kVgaFont8x8[character][line] : kVgaFont8x16[character][line];
      for (int dot = 0; dot < 9; ++dot) {
        bool lit = dot < 8 ? (glyph >> (7 - dot)) & 1 : (character >= 0xC0 && character <= 0xDF && (glyph & 1));
        uint32_t expected = VgaRgb(lit ? attribute & 0x0F : (attribute >> 4) & 7);
        int px = left_ + ((x - 1) * 9 + dot) * scale_;
        int py = top_ + ((y - 1) * height + line) * scale_;
        if (image.At(px, py) != expected || image.At(px + scale_ - 1, py + scale_ - 1) != expected) return false;
      }
    }
    return true;
  }

  bool CursorShownAt(const Image& image, int x, int y, uint32_t color) {
    int py = ((y - 1) * 16 + 13) * kScale;
    if (image.width < x * 9 * kScale || image.height < py + 4) return false;
    return image.At((x - 1) * 9 * kScale, py) == color && image.At((x * 9 - 1) * kScale, py + 3) == color;
  }

  template <typename Condition>
  bool WaitFor(Condition condition, double seconds = 3) {
    Clock::time_point start = Clock::now();
    while (SecondsSince(start) < seconds) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  int Xdotool(std::vector<std::string> words) {
    words.insert(words.begin(), kXdotool);
    setenv("DISPLAY", server_.name().c_str(), 1);
    return RunCommand(words);
  }

  // Called as ASSERT_TRUE(Keys(...)).
  testing::AssertionResult Keys(const std::string& keys) {
    int status = Xdotool({"key", "--delay", "30", keys});
    if (status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "xdotool key " << keys << " ended with " << status;
  }

  // What a desktop sends when its close button is pressed.
  void CloseWindow() {
    Display* display = server_.display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window_, False, NoEventMask, &event);
    XFlush(display);
  }

  OwnXServer server_;
  Program program_;
  ::Window window_ = 0;
  int scale_ = kScale;      // where CellIs looks for the picture in the window
  int left_ = 0, top_ = 0;
};

TEST_F(WindowEndToEnd, StartsWithTheIntroAtTwiceTheSizeAndCtrlXEndsWithZero) {
  ASSERT_TRUE(StartProgram());
  Image image = Grab();
  EXPECT_EQ(image.width, 1440);
  EXPECT_EQ(image.height, 800);
  EXPECT_EQ(Title(window_), "Vellumark - page 1");
  EXPECT_TRUE(CellIs(image, 5, 1, '1', 0x0F));  // the page, white on black
  const char* intro = "This is an ";
  for (int i = 0; intro[i] != '\0'; ++i) EXPECT_TRUE(CellIs(image, 1 + i, 3, intro[i], 0x07)) << "column " << 1 + i;
  // The cursor blinks at the cell it was placed on, row 2 column 1.
  EXPECT_TRUE(WaitFor([&] { return CursorShownAt(Grab(), 1, 2, 0xAAAAAA); }));
  EXPECT_TRUE(WaitFor([&] { return !CursorShownAt(Grab(), 1, 2, 0xAAAAAA); }));
  EXPECT_TRUE(WaitFor([&] { return CursorShownAt(Grab(), 1, 2, 0xAAAAAA); }));
  // The README's picture, as the program starts.
  EXPECT_EQ(RunCommand({"/usr/bin/import", "-display", server_.name(), "-window", std::to_string(window_),
                 VELLUMARK_SCREENSHOT}),
            0);
  ASSERT_TRUE(Keys("ctrl+x"));
  EXPECT_EQ(program_.WaitForExit(), 0) << program_.Stderr();
}

TEST_F(WindowEndToEnd, TypingShowsCodePageCharactersAndAltXEndsWithZero) {
  ASSERT_TRUE(StartProgram());
  ASSERT_EQ(Xdotool({"type", "--delay", "30", "Hi\xC3\xA4\xC3\xA9"}), 0);  // Hiäé
  Image image;
  EXPECT_TRUE(WaitFor([&] {
    image = Grab();
    return CellIs(image, 1, 2, 'H', 0x07) && CellIs(image, 2, 2, 'i', 0x07) && CellIs(image, 3, 2, 0x84, 0x07) &&
           CellIs(image, 4, 2, 0x82, 0x07);
  }));
  EXPECT_TRUE(CellIs(image, 9, 1, '5', 0x0F));  // the status line's column
  // Alt and 2 1 9 on the keypad, then Alt released: the full block.
  ASSERT_EQ(Xdotool({"keydown", "alt", "key", "--delay", "30", "KP_2", "KP_1", "KP_9", "keyup", "alt"}), 0);
  EXPECT_TRUE(WaitFor([&] { return CellIs(Grab(), 5, 2, 0xDB, 0x07); }));
  ASSERT_TRUE(Keys("alt+x"));
  EXPECT_EQ(program_.WaitForExit(), 0) << program_.Stderr();
}

TEST_F(WindowEndToEnd, AltASlidesTheChooserInAtSeventyFramesASecondAndCtrlCEndsWith255) {
  ASSERT_TRUE(StartProgram());
  // Rows 17 to 22, where the chooser slides in; the cursor is elsewhere.
  auto panelArea = [&] { return Grab(16 * 16 * kScale, 6 * 16 * kScale).pixels; };
  std::vector<uint32_t> before = panelArea();
  Clock::time_point sent = Clock::now();
  ASSERT_TRUE(Keys("alt+a"));
  std::vector<double> changes;  // seconds after the key
  std::vector<uint32_t> previous = before;
  while (SecondsSince(sent) < 3 && (changes.empty() || SecondsSince(sent) - changes.back() < 0.4)) {
    std::vector<uint32_t> now = panelArea();
    double at = SecondsSince(sent);
    if (now != previous) {
      changes.push_back(at);
      previous = now;
    }
  }
  ASSERT_GE(changes.size(), 2u) << "the chooser never slid in";
  double slide = changes.back() - changes.front();
  std::vector<double> steps;
  for (size_t i = 1; i < changes.size(); ++i) steps.push_back(changes[i] - changes[i - 1]);
  std::sort(steps.begin(), steps.end());
  double medianStep = steps[steps.size() / 2];
  std::printf("Alt+A's slide: first step %.3f s after the key, %zu pictures in %.3f s, median step %.2f ms\n",
              changes.front(), changes.size(), slide, medianStep * 1000);
  // About forty pictures, one a frame: the 38 that differ in these rows lie
  // 37 frames apart, 0.53 s at 70 Hz where 60 Hz would take 0.62 s. The
  // frames keep to their clock, so a step that a busy machine delays makes
  // the slide no longer unless it misses several frames.
  EXPECT_GE(changes.size(), 30u);
  EXPECT_GT(slide, 0.47);
  EXPECT_LT(slide, 0.58);
  ASSERT_TRUE(Keys("ctrl+c"));
  EXPECT_EQ(program_.WaitForExit(), 255) << program_.Stderr();
}

TEST_F(WindowEndToEnd, AltMSwitchesToTheEightLineFontAndClosingTheWindowEndsWithZero) {
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(Keys("alt+m"));
  EXPECT_TRUE(WaitFor([&] {
    Image image = Grab();
    return CellIs(image, 4, 1, '#', 0x07, 50) && CellIs(image, 5, 1, '1', 0x0F, 50);
  }));
  CloseWindow();
  EXPECT_EQ(program_.WaitForExit(), 0) << program_.Stderr();
}

// Shown again after the desktop hid it, and after a resize at the whole
// factor that fits, centred on black.
TEST_F(WindowEndToEnd, ThePictureComesBackWhenExposedOrResized) {
  ASSERT_TRUE(StartProgram());
  ASSERT_EQ(Xdotool({"windowunmap", "--sync", std::to_string(window_)}), 0);
  ASSERT_EQ(Xdotool({"windowmap", "--sync", std::to_string(window_)}), 0);
  EXPECT_TRUE(WaitFor([&] { return CellIs(Grab(), 4, 1, '#', 0x07) && CellIs(Grab(), 1, 3, 'T', 0x07); }));
  XResizeWindow(server_.display(), window_, 1500, 700);
  XSync(server_.display(), False);
  // 1500x700 holds the picture once: 720x400 centred, black around it.
  scale_ = 1;
  left_ = (1500 - 720) / 2;
  top_ = (700 - 400) / 2;
  Image image;
  EXPECT_TRUE(WaitFor([&] {
    image = Grab();
    return image.width == 1500 && image.height == 700 && CellIs(image, 4, 1, '#', 0x07) && CellIs(image, 1, 3, 'T', 0x07);
  }));
  EXPECT_EQ(std::count(image.pixels.begin(), image.pixels.begin() + 1500 * top_, 0u), 1500 * top_);
  ASSERT_TRUE(Keys("ctrl+x"));
  EXPECT_EQ(program_.WaitForExit(), 0) << program_.Stderr();
}

TEST_F(WindowEndToEnd, TheTitleNamesThePage) {
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(Keys("alt+2"));
  EXPECT_TRUE(WaitFor([&] { return Title(window_) == "Vellumark - page 2"; }));
  ASSERT_TRUE(Keys("ctrl+x"));
  EXPECT_EQ(program_.WaitForExit(), 0) << program_.Stderr();
}

// Started from a terminal, the terminal's signals mean what they mean for
// the terminal editor: SIGINT is Ctrl+Break, SIGTERM ends with 128 + 15.
TEST_F(WindowEndToEnd, SignalsFromATerminalEndAsInTheTerminal) {
  ASSERT_TRUE(StartProgram());
  program_.Signal(SIGINT);
  EXPECT_EQ(program_.WaitForExit(), 255) << program_.Stderr();
  window_ = 0;
  Program second;
  ASSERT_TRUE(second.Start(server_.name()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  second.Signal(SIGTERM);
  EXPECT_EQ(second.WaitForExit(), 143);
}

struct TwoSignals {
  const char* name;
  int first;
  int second;
  int exitCode;  // that of the first
};

// Which signal decides is the unit table's (EndingSignal); here the
// program itself, each order of the ending signals and the interrupt.
const TwoSignals kTwoSignals[] = {
    {"SigtermThenSighup", SIGTERM, SIGHUP, 143},
    {"SighupThenSigterm", SIGHUP, SIGTERM, 129},
    {"SigquitThenSigterm", SIGQUIT, SIGTERM, 131},
    {"SigintThenSigterm", SIGINT, SIGTERM, 255},
};

void PrintTo(const TwoSignals& test, std::ostream* os) { *os << test.name; }

class WindowTwoSignals : public WindowEndToEnd, public testing::WithParamInterface<TwoSignals> {
 protected:
  void TearDown() override {
    if (server_.pid() > 0) kill(server_.pid(), SIGCONT);
  }
};

// The X server stalls (stopped), so the program waits in the middle of
// presenting its next blink while two ending signals come: once the server
// goes on, it ends with the status of the first.
TEST_P(WindowTwoSignals, EndWithTheFirstSignalsStatus) {
  ASSERT_TRUE(StartProgram());
  ASSERT_EQ(kill(server_.pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the next blink
  program_.Signal(GetParam().first);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  program_.Signal(GetParam().second);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(program_.WaitForExit(0.2), -1) << "it ended while the X server was stopped";
  ASSERT_EQ(kill(server_.pid(), SIGCONT), 0);
  EXPECT_EQ(program_.WaitForExit(), GetParam().exitCode) << program_.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowTwoSignals, testing::ValuesIn(kTwoSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// The X server stalls, an ending signal comes, then the server goes (a
// logout sends SIGTERM, then ends the server): the signal that came first
// decides the status, not the window's loss.
struct SignalThenServerGone {
  const char* name;
  int signalNumber;
  int exitCode;
};

const SignalThenServerGone kSignalsThenServerGone[] = {
    {"Sigterm", SIGTERM, 143},
    {"Sighup", SIGHUP, 129},
    {"Sigint", SIGINT, 255},
};

void PrintTo(const SignalThenServerGone& test, std::ostream* os) { *os << test.name; }

class WindowSignalThenServerGone : public WindowEndToEnd,
                                   public testing::WithParamInterface<SignalThenServerGone> {};

TEST_P(WindowSignalThenServerGone, EndsWithTheSignalsStatus) {
  ASSERT_TRUE(StartProgram());
  ASSERT_EQ(kill(server_.pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the next blink
  program_.Signal(GetParam().signalNumber);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(program_.WaitForExit(0.2), -1) << "it ended while the X server was stopped";
  server_.Kill();
  EXPECT_EQ(program_.WaitForExit(), GetParam().exitCode) << program_.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Logout, WindowSignalThenServerGone, testing::ValuesIn(kSignalsThenServerGone),
                         [](const auto& info) { return std::string(info.param.name); });

// A fatal run-time error keeps its line and exit code, and a message box
// says it too, since a window started from a desktop has no terminal.
TEST_F(WindowEndToEnd, AFatalErrorIsShownInAMessageBoxAndKeepsItsExitCode) {
  ASSERT_TRUE(program_.Start(server_.name(), {.ansiTabFolder = true}));
  WaitForWindow("Vellumark", true);
  ASSERT_NE(window_, 0u) << "no message box appeared";
  EXPECT_EQ(Title(window_), "Vellumark");
  EXPECT_EQ(program_.WaitForExit(0.3), -1) << "the program ended before the box was answered";
  ASSERT_TRUE(Keys("Return"));
  EXPECT_EQ(program_.WaitForExit(), 21) << program_.Stderr();  // EISDIR: ANSI.TAB is a folder
  std::string message = program_.Stderr();
  EXPECT_NE(message.find("(error 21)"), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

// The window taken away by another client, not closed: the program's own
// line and exit code 1, not Xlib's report.
struct WindowTakenAway {
  const char* name;
  void (*takeAway)(Display*, ::Window);
  const char* reason;
};

const WindowTakenAway kWindowsTakenAway[] = {
    {"Destroyed", [](Display* d, ::Window w) { XDestroyWindow(d, w); }, "BadWindow"},
    {"ClientKilled", [](Display* d, ::Window w) { XKillClient(d, w); }, "the X server closed the connection"},
};

void PrintTo(const WindowTakenAway& test, std::ostream* os) { *os << test.name; }

class WindowGone : public WindowEndToEnd, public testing::WithParamInterface<WindowTakenAway> {};

TEST_P(WindowGone, EndsWithItsOwnLineAndOne) {
  ASSERT_TRUE(StartProgram());
  GetParam().takeAway(server_.display(), window_);
  XSync(server_.display(), False);
  EXPECT_EQ(program_.WaitForExit(), 1);
  std::string message = program_.Stderr();
  EXPECT_EQ(message.rfind("vellumark-window: lost the window: ", 0), 0u) << message;
  EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

INSTANTIATE_TEST_SUITE_P(Taken, WindowGone, testing::ValuesIn(kWindowsTakenAway),
                         [](const auto& info) { return std::string(info.param.name); });

// Servers started while lower displays are held, as when tests run side
// by side on a desktop: each reads its own display number, not a message
// Xvfb wrote about the busy ones, and reaches its own server.
TEST(OwnXServerStart, TakesItsOwnDisplayWhileOthersAreHeld) {
  if (access(kXvfbProgram, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  OwnXServer servers[3];
  for (OwnXServer& server : servers) ASSERT_TRUE(server.Start());
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) EXPECT_NE(servers[i].name(), servers[j].name());
  }
  // A window made through the first connection is not on the others' screens.
  Display* first = servers[0].display();
  ::Window made = XCreateSimpleWindow(first, DefaultRootWindow(first), 0, 0, 10, 10, 0, 0, 0);
  XSync(first, False);
  for (int i = 1; i < 3; ++i) {
    Display* other = servers[i].display();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_NE(XQueryTree(other, DefaultRootWindow(other), &root, &parent, &children, &count), 0);
    EXPECT_EQ(std::count(children, children + count, made), 0) << servers[i].name();
    if (children != nullptr) XFree(children);
  }
}

// No X server and no compositor: one line and exit code 1, not SDL's
// invisible offscreen window; an empty SDL_VIDEODRIVER is no driver named,
// as if unset.
class WindowWithoutDisplay : public testing::TestWithParam<const char*> {};

TEST_P(WindowWithoutDisplay, SaysWhyAndEndsWithOne) {
  Program program;
  ASSERT_TRUE(program.Start("", {.videoDriver = GetParam()}));
  EXPECT_EQ(program.WaitForExit(), 1);
  std::string message = program.Stderr();
  EXPECT_EQ(message.rfind("vellumark-window: cannot open a window: x11", 0), 0u) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

INSTANTIATE_TEST_SUITE_P(Driver, WindowWithoutDisplay, testing::Values(nullptr, ""),
                         [](const auto& info) { return std::string(info.param == nullptr ? "Unset" : "Empty"); });

// ---- A file dropped on the window ----
// The test is the desktop's file manager: it drags a file's address onto
// the window by the drag-and-drop protocol X desktops share (XDND), from a
// window of its own, and hands the address over when the window asks.

class FileDragSource {
 public:
  FileDragSource(Display* display, ::Window target) : display_(display), target_(target) {
    source_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  }
  ~FileDragSource() { XDestroyWindow(display_, source_); }

  // The window says it takes drops, and in which version of the protocol.
  long AwareVersion() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = -1;
    if (XGetWindowProperty(display_, target_, Intern("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && count == 1) {
      version = static_cast<long>(*reinterpret_cast<Atom*>(data));
    }
    if (data != nullptr) XFree(data);
    return version;
  }

  // Enters, moves over the window and drops `uri`; the window's answers
  // as the protocol has them. Empty when each came.
  std::string Drop(const std::string& uri) {
    Atom uriList = Intern("text/uri-list");
    Send("XdndEnter", {static_cast<long>(source_), kVersion << 24, static_cast<long>(uriList), 0, 0});
    Send("XdndPosition", {static_cast<long>(source_), 0, (100 << 16) | 100, CurrentTime,
                          static_cast<long>(Intern("XdndActionCopy"))});
    XEvent status{};
    if (!WaitForMessage("XdndStatus", status)) return "no XdndStatus came";
    if ((status.xclient.data.l[1] & 1) == 0) return "the window refused the file";
    XSetSelectionOwner(display_, Intern("XdndSelection"), source_, CurrentTime);
    Send("XdndDrop", {static_cast<long>(source_), 0, CurrentTime, 0, 0});
    if (!AnswerSelectionRequest(uri)) return "the window never asked for the file's address";
    XEvent finished{};
    if (!WaitForMessage("XdndFinished", finished)) return "no XdndFinished came";
    return "";
  }

 private:
  static constexpr long kVersion = 5;

  Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

  void Send(const char* message, std::array<long, 5> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target_;
    event.xclient.message_type = Intern(message);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display_, target_, False, NoEventMask, &event);
    XFlush(display_);
  }

  // The next event of this type for the source window, within two seconds.
  template <typename Match>
  bool WaitForEvent(Match match, XEvent& event) {
    Clock::time_point start = Clock::now();
    while (SecondsSince(start) < 2) {
      while (XPending(display_) > 0) {
        XNextEvent(display_, &event);
        if (match(event)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  bool WaitForMessage(const char* message, XEvent& event) {
    Atom type = Intern(message);
    return WaitForEvent(
        [&](const XEvent& e) { return e.type == ClientMessage && e.xclient.message_type == type; }, event);
  }

  bool AnswerSelectionRequest(const std::string& uri) {
    XEvent event{};
    if (!WaitForEvent([&](const XEvent& e) { return e.type == SelectionRequest; }, event)) return false;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    std::string list = uri + "\r\n";
    XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    XEvent notify{};
    notify.xselection.type = SelectionNotify;
    notify.xselection.requestor = request.requestor;
    notify.xselection.selection = request.selection;
    notify.xselection.target = request.target;
    notify.xselection.property = request.property;
    notify.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, NoEventMask, &notify);
    XFlush(display_);
    return true;
  }

  Display* display_;
  ::Window target_;
  ::Window source_;
};

// The file opens into the current page: its cells fill the screen below
// the status line.
TEST_F(WindowEndToEnd, AFileDroppedOnTheWindowOpensInTheCurrentPage) {
  char folder[] = "/tmp/vellumark-window-drop-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/dropped art.bin";
  {
    // A page of yellow V on blue: BIN, 80 columns of character and attribute.
    std::string page;
    for (int cell = 0; cell < 80 * 200; ++cell) page += "V\x1E";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(page.data(), 1, page.size(), file);
    std::fclose(file);
  }
  ASSERT_TRUE(StartProgram());
  FileDragSource source(server_.display(), window_);
  EXPECT_GE(source.AwareVersion(), 4) << "the window does not take drops";
  EXPECT_EQ(source.Drop("file://" + std::string(folder) + "/dropped%20art.bin"), "");
  EXPECT_TRUE(WaitFor([&] {
    Image image = Grab();
    return CellIs(image, 5, 2, 'V', 0x1E) && CellIs(image, 80, 25, 'V', 0x1E);
  })) << "the dropped page is not shown";
  ASSERT_TRUE(Keys("ctrl+x"));
  EXPECT_EQ(program_.WaitForExit(), 0) << program_.Stderr();
  unlink(path.c_str());
  rmdir(folder);
}

// With a file named, closing the window or losing the display keeps the
// changed page beside its file, in its own format, before the program
// ends with its usual status.
class WindowKeepsPages : public WindowEndToEnd, public testing::WithParamInterface<bool> {};

TEST_P(WindowKeepsPages, TheChangedPageIsKeptBesideItsFile) {
  bool displayLost = GetParam();
  ASSERT_TRUE(StartProgram({.files = {"logo.bin"}}));
  ASSERT_TRUE(Keys("K"));
  ASSERT_TRUE(WaitFor([&] { return CellIs(Grab(), 1, 2, 'K', 0x07); }));
  if (displayLost) {
    server_.Kill();
    EXPECT_EQ(program_.WaitForExit(), 1);
  } else {
    CloseWindow();
    EXPECT_EQ(program_.WaitForExit(), 0);
  }
  std::string said = program_.Stderr();
  EXPECT_NE(said.find("kept in logo.bin.save"), std::string::npos) << said;
  std::string kept = program_.folder() + "/logo.bin.save";
  FILE* file = std::fopen(kept.c_str(), "rb");
  ASSERT_NE(file, nullptr) << "no " << kept;
  unsigned char first[2] = {};
  EXPECT_EQ(std::fread(first, 1, 2, file), 2u);
  std::fclose(file);
  EXPECT_EQ(first[0], 'K');
  EXPECT_EQ(first[1], 0x07);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowKeepsPages, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "DisplayLost" : "WindowClosed"); });

}  // namespace
