// The first and only process of the test machine: it mounts what the
// program needs, opens a second virtual terminal to switch to, and then
// serves the host's commands, one line each on the serial port:
//
//   state        prints "state ..." with tty1's keyboard mode, VT mode,
//                text/graphics mode, size, termios, palette, font and
//                Unicode map, keymap, and which VT is shown
//   run          starts vellumark on tty1 as an ordinary user with
//                TERM=linux; prints "started PID", and "exit N" or
//                "signal N" when it ends
//   run refused  the same with tty1 not the program's controlling
//                terminal, so the console refuses it its settings
//   run split    the same with standard output and error on tty2
//   show N       shows tty N
//   login        gives tty1 to the artist again after the program's end, as
//                the shell it was started from would still hold it
//   graphics on  puts tty1 in graphics mode, as an X server does ("off":
//                text mode again)
//   as U P A..   runs /bin/P with the arguments as U ("root" or "artist")
//                from another console: in a session of its own whose
//                controlling terminal is tty2; prints each line it wrote
//                as "output ...", then "done N"
//   kill N       sends signal N to the running program
//   ansitab dir  makes the artist's ANSI.TAB a folder, which the program
//                cannot read: a fatal error at start ("ansitab none" again
//                removes it)
//   keymap K     Shift+F1 to Shift+F10 as K's keymap has them: "debian"
//                (console-setup's F13-F22, the machine's start) or
//                "kernel" (the kernel's built-in F11-F20)
//
// At start it makes tty1 unlike a VGA in three ways a program could forget
// to undo, as a system's own settings are: a palette with its own blue, a
// font with its own glyph 0, and console-setup's Shift+F-keys.
// It is linked statically, so the initramfs needs nothing else for it.
#include <fcntl.h>
#include <grp.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uid_t kUserId = 1000;        // the artist, who owns tty1 while the program runs
constexpr gid_t kTtyGroupId = 5;       // tty1's group, as on a Debian system
constexpr const char kProgram[] = "/bin/vellumark";
constexpr const char kHome[] = "/home/artist";
constexpr int kPollMs = 20;
constexpr int kKeyCodes = 128;  // the key codes a keymap table holds

int serial = -1;         // the host's line, /dev/ttyS0
pid_t program = 0;       // the running vellumark, 0 when none

void Say(const char* format, ...) {
  char line[4096];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(line, sizeof line - 1, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  if (length > static_cast<int>(sizeof line) - 2) length = sizeof line - 2;
  line[length++] = '\n';
  for (int done = 0; done < length;) {
    ssize_t written = write(serial, line + done, length - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += written;
  }
}

void MountFileSystems() {
  mkdir("/proc", 0755);
  mkdir("/sys", 0755);
  mkdir("/dev", 0755);
  mount("proc", "/proc", "proc", 0, nullptr);
  mount("sysfs", "/sys", "sysfs", 0, nullptr);
  mount("devtmpfs", "/dev", "devtmpfs", 0, nullptr);
  mkdir("/tmp", 01777);
  mount("tmpfs", "/tmp", "tmpfs", 0, nullptr);
}

// The serial line carries the protocol's bytes untouched: no echo, no
// line editing, no CR added.
int OpenSerial() {
  int fd = open("/dev/ttyS0", O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios mode{};
  tcgetattr(fd, &mode);
  cfmakeraw(&mode);
  cfsetspeed(&mode, B115200);
  tcsetattr(fd, TCSANOW, &mode);
  return fd;
}

// Modules named in /modules/order, loaded in that order (the framebuffer
// boot's display driver and what it needs).
void LoadModules() {
  FILE* order = std::fopen("/modules/order", "r");
  if (order == nullptr) return;
  char name[256];
  while (std::fgets(name, sizeof name, order) != nullptr) {
    name[std::strcspn(name, "\n")] = 0;
    if (name[0] == 0) continue;
    std::string path = std::string("/modules/") + name;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || syscall(SYS_finit_module, fd, "", 0) != 0) {
      if (errno != EEXIST) Say("module %s: %s", name, std::strerror(errno));
    }
    if (fd >= 0) close(fd);
  }
  std::fclose(order);
}

// tty2 must exist for a switch to it; what it shows tells the host that
// it is the one on the screen.
void OpenSecondTerminal() {
  int fd = open("/dev/tty2", O_RDWR | O_NOCTTY);
  if (fd < 0) {
    Say("tty2: %s", std::strerror(errno));
    return;
  }
  const char text[] = "\033[2J\033[Hthis is tty2\r\n";
  (void)!write(fd, text, sizeof text - 1);
  // Kept open so that the terminal stays allocated.
}

uint64_t Fnv(const void* data, size_t size, uint64_t hash = 1469598103934665603ull) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

std::string Hex(const void* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Room for the largest font the console can hold, asked for whole.
constexpr size_t kFontBytes = 512 * 32 * 64;

console_font_op FontRequest(std::vector<uint8_t>& data) {
  console_font_op font{};
  font.op = KD_FONT_OP_GET;
  font.width = 64;
  font.height = 32;
  font.charcount = 512;
  font.data = data.data();
  return font;
}

std::string DescribeFont(int fd) {
  std::vector<uint8_t> data(kFontBytes);
  console_font_op font = FontRequest(data);
  if (ioctl(fd, KDFONTOP, &font) != 0) return std::string("error-") + std::to_string(errno);
  size_t rowBytes = (font.width + 7) / 8;
  size_t size = static_cast<size_t>(font.charcount) * 32 * rowBytes;
  char text[96];
  std::snprintf(text, sizeof text, "%ux%ux%u:%016llx", font.width, font.height, font.charcount,
                static_cast<unsigned long long>(Fnv(data.data(), size)));
  return text;
}

std::string DescribeUnicodeMap(int fd) {
  unimapdesc map{};
  std::vector<unipair> pairs(1);
  map.entry_ct = 0;
  map.entries = pairs.data();
  if (ioctl(fd, GIO_UNIMAP, &map) != 0 && errno != ENOMEM) return std::string("error-") + std::to_string(errno);
  pairs.resize(map.entry_ct == 0 ? 1 : map.entry_ct);
  map.entries = pairs.data();
  if (ioctl(fd, GIO_UNIMAP, &map) != 0) return std::string("error-") + std::to_string(errno);
  char text[64];
  std::snprintf(text, sizeof text, "%u:%016llx", map.entry_ct,
                static_cast<unsigned long long>(Fnv(pairs.data(), map.entry_ct * sizeof(unipair))));
  return text;
}

// The tables loadkeys writes: plain, Shift, AltGr, Ctrl, Alt and Ctrl+Alt.
std::string DescribeKeymap(int fd) {
  uint64_t hash = Fnv(nullptr, 0);
  for (int table : {0, 1, 2, 4, 8, 12}) {
    for (int key = 0; key < kKeyCodes; ++key) {
      kbentry entry{static_cast<unsigned char>(table), static_cast<unsigned char>(key), 0};
      if (ioctl(fd, KDGKBENT, &entry) != 0) return std::string("error-") + std::to_string(errno);
      hash = Fnv(&entry.kb_value, sizeof entry.kb_value, hash);
    }
  }
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Shift+F1..F10 as the kernel's keymap has them (F11-F20) or as
// console-setup's does (F13-F22), on tty1's keyboard.
constexpr int kKeyF1 = 59;  // key codes of F1 to F10, in order
constexpr int kShiftTable = 1;
constexpr int kFunctionKeyType = 1;  // KT_FN: its header clashes with sys/wait.h
bool SetShiftedFunctionKeys(int firstFunction) {
  int fd = open("/dev/tty1", O_RDWR | O_NOCTTY);
  if (fd < 0) return false;
  bool set = true;
  for (int i = 0; i < 10; ++i) {
    kbentry entry{kShiftTable, static_cast<unsigned char>(kKeyF1 + i),
                  static_cast<unsigned short>((kFunctionKeyType << 8) | (firstFunction + i))};
    set = set && ioctl(fd, KDSKBENT, &entry) == 0;
  }
  close(fd);
  return set;
}
constexpr int kKernelShiftF1 = 10;      // F11
constexpr int kConsoleSetupShiftF1 = 12;  // F13

void MakeTerminalOwn() {
  int fd = open("/dev/tty1", O_RDWR | O_NOCTTY);
  if (fd < 0) {
    Say("tty1: %s", std::strerror(errno));
    return;
  }
  unsigned char palette[48];
  if (ioctl(fd, GIO_CMAP, palette) == 0) {
    palette[3] = 0x10, palette[4] = 0x20, palette[5] = 0x90;  // colour 1
    if (ioctl(fd, PIO_CMAP, palette) != 0) Say("palette: %s", std::strerror(errno));
  }
  std::vector<uint8_t> data(kFontBytes);
  console_font_op font = FontRequest(data);
  if (ioctl(fd, KDFONTOP, &font) == 0) {
    for (int line = 0; line < 32; ++line) data[line] ^= 0x5A;  // glyph 0, shown by nothing
    font.op = KD_FONT_OP_SET;
    if (ioctl(fd, KDFONTOP, &font) != 0) Say("font: %s", std::strerror(errno));
  }
  close(fd);
  if (!SetShiftedFunctionKeys(kConsoleSetupShiftF1)) Say("keymap: %s", std::strerror(errno));
}

void ReportState() {
  int fd = open("/dev/tty1", O_RDWR | O_NOCTTY);
  if (fd < 0) {
    Say("state error %s", std::strerror(errno));
    return;
  }
  int keyboardMode = -1;
  ioctl(fd, KDGKBMODE, &keyboardMode);
  int displayMode = -1;
  ioctl(fd, KDGETMODE, &displayMode);
  vt_mode switching{};
  ioctl(fd, VT_GETMODE, &switching);
  vt_stat terminals{};
  ioctl(fd, VT_GETSTATE, &terminals);
  winsize size{};
  ioctl(fd, TIOCGWINSZ, &size);
  termios mode{};
  tcgetattr(fd, &mode);
  unsigned char palette[48] = {};
  ioctl(fd, GIO_CMAP, palette);
  std::string font = DescribeFont(fd);
  std::string unicodeMap = DescribeUnicodeMap(fd);
  std::string keymap = DescribeKeymap(fd);
  close(fd);
  Say("state kbmode=%d kdmode=%d vtmode=%d active=%d rows=%d cols=%d "
      "iflag=%x oflag=%x lflag=%x palette=%s font=%s unimap=%s keymap=%s",
      keyboardMode, displayMode, switching.mode, terminals.v_active, size.ws_row, size.ws_col,
      mode.c_iflag, mode.c_oflag, mode.c_lflag, Hex(palette, sizeof palette).c_str(), font.c_str(),
      unicodeMap.c_str(), keymap.c_str());
}

// The child's side: a session of its own with tty1 as its controlling
// terminal, then the artist's identity, then the program.
enum class Run { kControlling, kRefused, kSplit };

[[noreturn]] void BecomeProgram(Run run) {
  setsid();
  int fd = open("/dev/tty1", run == Run::kRefused ? O_RDWR | O_NOCTTY : O_RDWR);
  int output = run == Run::kSplit ? open("/dev/tty2", O_RDWR | O_NOCTTY) : fd;
  if (fd < 0 || output < 0) _exit(120);
  dup2(fd, 0);
  dup2(output, 1);
  dup2(output, 2);
  if (fd > 2) close(fd);
  if (output > 2 && output != fd) close(output);
  close(serial);
  if (chdir(kHome) != 0) _exit(121);
  if (setgroups(0, nullptr) != 0 || setgid(kUserId) != 0 || setuid(kUserId) != 0) _exit(122);
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char* const arguments[] = {const_cast<char*>("vellumark"), nullptr};
  char* const environment[] = {const_cast<char*>("TERM=linux"), const_cast<char*>("HOME=/home/artist"),
                               const_cast<char*>("PATH=/bin"),
                               nullptr};
  execve(kProgram, arguments, environment);
  _exit(127);
}

void StartProgram(Run run) {
  if (program != 0) {
    Say("busy %d", program);
    return;
  }
  // Each run starts on tty1 shown, whatever the last one left on the screen.
  int console = open("/dev/tty1", O_RDWR | O_NOCTTY);
  if (console >= 0) {
    ioctl(console, VT_ACTIVATE, 1);
    ioctl(console, VT_WAITACTIVE, 1);
    close(console);
  }
  // The VT's owner runs the program, as after a login.
  chown("/dev/tty1", kUserId, kTtyGroupId);
  chmod("/dev/tty1", 0620);
  pid_t child = fork();
  if (child < 0) {
    Say("error fork %s", std::strerror(errno));
    return;
  }
  if (child == 0) BecomeProgram(run);
  program = child;
  Say("started %d", child);
}

// Reaps every child; reports the program's end, and gives tty1 back to root
// as a logout would.
void ReapChildren() {
  int status = 0;
  pid_t child;
  while ((child = waitpid(-1, &status, WNOHANG)) > 0) {
    if (child != program) continue;
    program = 0;
    chown("/dev/tty1", 0, kTtyGroupId);
    if (WIFEXITED(status)) {
      Say("exit %d", WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      Say("signal %d", WTERMSIG(status));
    }
  }
}

void ShowTerminal(int number) {
  int fd = open("/dev/tty1", O_RDWR | O_NOCTTY);
  bool shown = fd >= 0 && ioctl(fd, VT_ACTIVATE, number) == 0 && ioctl(fd, VT_WAITACTIVE, number) == 0;
  if (fd >= 0) close(fd);
  Say(shown ? "shown %d" : "error show %d", number);
}

void SetDisplayMode(bool graphics) {
  int fd = open("/dev/tty1", O_RDWR | O_NOCTTY);
  bool set = fd >= 0 && ioctl(fd, KDSETMODE, graphics ? KD_GRAPHICS : KD_TEXT) == 0;
  if (fd >= 0) close(fd);
  Say(set ? "graphics %s" : "error graphics %s", graphics ? "on" : "off");
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
    size_t end = text.find(' ', start);
    words.push_back(text.substr(start, end - start));
    start = end;
  }
  return words;
}

// "as USER PROGRAM ARGUMENTS...": the tools a user would reach for, run as
// that user logged in on tty2 and waited for. tty1 is not their
// controlling terminal, so only root may change its settings.
void RunAs(const std::vector<std::string>& words) {
  if (words.size() < 3 || (words[1] != "root" && words[1] != "artist")) {
    Say("error as: as root|artist PROGRAM ARGUMENTS...");
    return;
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    Say("error pipe %s", std::strerror(errno));
    return;
  }
  pid_t child = fork();
  if (child == 0) {
    setsid();
    int console = open("/dev/tty2", O_RDWR);  // opened by root, before the user's identity
    if (console < 0) _exit(123);
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(serial);
    if (words[1] == "artist" && (setgroups(0, nullptr) != 0 || setgid(kUserId) != 0 || setuid(kUserId) != 0)) {
      _exit(122);
    }
    std::string path = "/bin/" + words[2];
    std::vector<char*> arguments;
    for (size_t i = 2; i < words.size(); ++i) arguments.push_back(const_cast<char*>(words[i].c_str()));
    arguments.push_back(nullptr);
    char* const environment[] = {const_cast<char*>("PATH=/bin"), nullptr};
    execve(path.c_str(), arguments.data(), environment);
    _exit(127);
  }
  close(pipeFds[1]);
  std::string text;
  char bytes[512];
  ssize_t count;
  while ((count = read(pipeFds[0], bytes, sizeof bytes)) > 0 || (count < 0 && errno == EINTR)) {
    if (count > 0) text.append(bytes, count);
  }
  close(pipeFds[0]);
  int status = 0;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    Say("output %s", text.substr(start, end - start).c_str());
  }
  if (start < text.size()) Say("output %s", text.substr(start).c_str());
  Say("done %d", child < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

void Obey(const std::string& command) {
  if (command == "state") {
    ReportState();
  } else if (command == "run") {
    StartProgram(Run::kControlling);
  } else if (command == "run refused") {
    StartProgram(Run::kRefused);
  } else if (command == "run split") {
    StartProgram(Run::kSplit);
  } else if (command == "login") {
    Say(chown("/dev/tty1", kUserId, kTtyGroupId) == 0 ? "login" : "error login %s", std::strerror(errno));
  } else if (command.rfind("show ", 0) == 0) {
    ShowTerminal(std::atoi(command.c_str() + 5));
  } else if (command == "graphics on" || command == "graphics off") {
    SetDisplayMode(command == "graphics on");
  } else if (command.rfind("as ", 0) == 0) {
    RunAs(Words(command));
  } else if (command.rfind("kill ", 0) == 0) {
    int signalNumber = std::atoi(command.c_str() + 5);
    if (program == 0 || kill(program, signalNumber) != 0) {
      Say("error kill %s", program == 0 ? "no program" : std::strerror(errno));
    } else {
      Say("killed %d", signalNumber);
    }
  } else if (command == "ansitab dir") {
    bool made = mkdir("/home/artist/ANSI.TAB", 0755) == 0 && chown("/home/artist/ANSI.TAB", kUserId, kUserId) == 0;
    Say(made ? "ansitab made" : "error ansitab");
  } else if (command == "ansitab none") {
    Say(rmdir("/home/artist/ANSI.TAB") == 0 ? "ansitab removed" : "error ansitab");
  } else if (command == "keymap debian" || command == "keymap kernel") {
    bool set = SetShiftedFunctionKeys(command == "keymap debian" ? kConsoleSetupShiftF1 : kKernelShiftF1);
    if (set) {
      Say("keymap set");
    } else {
      Say("error keymap %s", std::strerror(errno));
    }
  } else if (!command.empty()) {
    Say("error unknown command '%s'", command.c_str());
  }
}

[[noreturn]] void Serve() {
  std::string pending;
  for (;;) {
    ReapChildren();
    pollfd wanted{serial, POLLIN, 0};
    if (poll(&wanted, 1, kPollMs) <= 0) continue;
    char bytes[256];
    ssize_t count = read(serial, bytes, sizeof bytes);
    if (count <= 0) continue;
    pending.append(bytes, count);
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string command = pending.substr(0, end);
      if (!command.empty() && command.back() == '\r') command.pop_back();
      pending.erase(0, end + 1);
      Obey(command);
    }
  }
}

}  // namespace

int main() {
  MountFileSystems();
  // The kernel's /dev/console is tty1; the program's tty1 is its own.
  for (int fd = 0; fd < 3; ++fd) close(fd);
  int null = open("/dev/null", O_RDWR);
  dup2(null, 1);
  dup2(null, 2);
  serial = OpenSerial();
  if (serial < 0) {
    for (;;) pause();
  }
  LoadModules();
  MakeTerminalOwn();
  OpenSecondTerminal();
  Say("ready");
  Serve();
}
