#include "machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "initramfs.h"

namespace fs = std::filesystem;

namespace {

// Only a machine that never comes up: TCG beside a busy host's other work
// takes what share of a core it gets, and a slow boot is not a fault.
constexpr int kBootTimeoutMs = 400000;   // within the tests' CTest TIMEOUT of 600 s
constexpr int kMonitorTimeoutMs = 20000;
constexpr uint32_t kTextMemory = 0xB8000;
constexpr uint32_t kTextMemoryBytes = 0x8000;  // the 32 KiB the text console scrolls in
constexpr int kVgaCrtcIndex = 0x3D4;
constexpr int kVgaCrtcData = 0x3D5;
constexpr int kHoldTimeMs = 40;     // how long a chord's keys are held
constexpr int kChordSlackMs = 200;

// The kernel command lines. Both keep the kernel's messages off the
// program's screen; the text boot leaves the VGA in text mode 3.
constexpr const char kCommonArguments[] = "console=tty1 quiet loglevel=1 consoleblank=0 rdinit=/init";
// Appended straight to kCommonArguments, so the leading space is needed to keep the last argument
// there apart from this one.
constexpr const char kTextArguments[] = " nomodeset vga=normal";

// Deadlines are taken from the steady clock, so a change of the host's wall clock neither shortens
// nor lengthens a wait.
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Takes the first folder of PATH that holds an executable of that name, as a shell would, with a
// short default when PATH is unset. An empty result is what FindMachineParts reports as not
// installed.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    fs::path candidate = fs::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Debian's kernel images, newest version first: strverscmp puts "6.1.0-10"
// after "6.1.0-9".
std::vector<std::string> KernelVersions() {
  std::vector<std::string> versions;
  std::error_code failure;
  // With the error code passed in, a /boot that cannot be opened gives an empty loop rather than
  // an exception, and so an empty list.
  for (const auto& entry : fs::directory_iterator("/boot", failure)) {
    std::string name = entry.path().filename();
    if (name.rfind("vmlinuz-", 0) == 0) versions.push_back(name.substr(8));
  }
  std::sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
    return strverscmp(a.c_str(), b.c_str()) > 0;
  });
  return versions;
}

// A socket may take only part of the text, so the loop goes on from the bytes already written, and
// a signal's interruption is retried. False means that the text may have gone out in part.
bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

// QEMU makes its sockets some time after it is started, so a refused or missing socket is tried
// again every 20 ms, with a new descriptor for each attempt. The deadline is checked after an
// attempt, so at least one is made. The caller owns the returned descriptor.
int ConnectUnix(const std::string& path, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy is bounded by sun_path, so a longer path would be cut. The machine's own are short:
    // "/tmp/vellumark-qemu-XXXXXX/monitor" has 34 characters.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    if (NowMs() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// One line from a socket, up to the newline; false on a timeout or end.
bool ReadLine(int fd, std::string& pending, std::string& line, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    // Buffered bytes are searched before the socket is read, since one read can bring several
    // lines. If it brings "ready\r\nsta", the line is "ready" and "sta" stays in pending for the
    // next call. A partial line also survives a timeout, so pending must stay with its own socket.
    size_t end = pending.find('\n');
    if (end != std::string::npos) {
      line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, end + 1);
      return true;
    }
    long long left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd wanted{fd, POLLIN, 0};
    // A poll that times out or is interrupted goes back to the top, where the deadline decides
    // whether to go on.
    if (poll(&wanted, 1, static_cast<int>(left)) <= 0) continue;
    char bytes[4096];
    ssize_t count = read(fd, bytes, sizeof bytes);
    if (count <= 0) return false;
    pending.append(bytes, count);
  }
}

// A JSON string's content, with the few escapes QEMU writes.
std::string QuoteJson(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The number after the last "= 0x" of an answer of the monitor's `i`.
int ParsePortValue(const std::string& answer) {
  // The last match is the value itself, whatever address the answer names before it. For an answer
  // with "= 0x0e" the four characters are skipped and strtol reads 0e, giving 14; it stops by
  // itself at the first character that is no hex digit. An empty answer, as after a timeout, gives
  // -1, which no byte can be.
  size_t at = answer.rfind("= 0x");
  if (at == std::string::npos) return -1;
  return static_cast<int>(std::strtol(answer.c_str() + at + 4, nullptr, 16));
}

// Runs a command of QEMU's text monitor through the JSON one. The result is the whole JSON answer
// line with the text inside it, which is why ParsePortValue searches instead of parsing from the
// start.
std::string HumanCommand(Machine& machine, const std::string& command) {
  return AskMonitor(machine,
                    "{\"execute\":\"human-monitor-command\",\"arguments\":{\"command-line\":" +
                        QuoteJson(command) + "}}");
}

int ReadPort(Machine& machine, int port) {
  char command[32];
  std::snprintf(command, sizeof command, "i /b 0x%x", port);
  return ParsePortValue(HumanCommand(machine, command));
}

void WritePort(Machine& machine, int port, int value) {
  char command[40];
  std::snprintf(command, sizeof command, "o /b 0x%x 0x%x", port, value);
  HumanCommand(machine, command);
}

// The library paths ldd names for the program, the loader among them.
std::vector<std::string> SharedLibraries(const std::string& program, std::string& error) {
  std::vector<std::string> libraries;
  std::string command = "ldd '" + program + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    error = "cannot run ldd";
    return libraries;
  }
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    size_t arrow = text.find("=> ");
    // ldd prints "name => /path (address)" for most libraries, but the loader as a bare "/path
    // (address)", so without an arrow the first word is taken. The check for a slash drops the
    // kernel's vdso, which has no file to copy.
    size_t start = arrow != std::string::npos ? arrow + 3 : text.find_first_not_of(" \t");
    if (start == std::string::npos || text[start] != '/') continue;
    size_t end = text.find(' ', start);
    libraries.push_back(text.substr(start, end - start));
  }
  // The exit status is known only here, after the list is filled, so a failure is told through
  // error and not through an empty list. MakeInitramfs has to look at error after using the list.
  if (pclose(pipe) != 0) error = "ldd failed on " + program;
  return libraries;
}

// The display driver and the modules it needs, in the order they load:
// modules.dep lists a module's needs with the most basic last.
std::vector<std::string> FramebufferModules(const std::string& modules, std::string& error) {
  std::ifstream dependencies(modules + "/modules.dep");
  std::string line;
  while (std::getline(dependencies, line)) {
    if (line.find("/bochs.ko:") == std::string::npos) continue;
    std::stringstream words(line);
    std::string first;
    words >> first;
    first.pop_back();  // the colon
    std::vector<std::string> order;
    std::string word;
    while (words >> word) order.insert(order.begin(), word);
    // For a line "x/bochs.ko: a.ko b.ko" the words were put in front one by one, giving b.ko,
    // a.ko; the driver itself goes last, after all it needs.
    order.push_back(first);
    return order;
  }
  error = "the bochs display driver is not among " + modules + "'s modules";
  return {};
}

bool MakeInitramfs(const MachineParts& parts, const BootOptions& options, const std::string& path,
                   std::string& error) {
  Initramfs image;
  AddDirectory(image, "/home/artist", 0755, 1000, 1000);
  AddDirectory(image, "/dev", 0755);
  AddDevice(image, "/dev/console", 0020600, 5, 1);
  AddText(image, "/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nartist:x:1000:1000::/home/artist:/bin/sh\n");
  AddText(image, "/etc/group", "root:x:0:\ntty:x:5:\nartist:x:1000:\n");
  if (!AddFile(image, "/init", VELLUMARK_GUEST_INIT, 0755) ||
      !AddFile(image, "/bin/vellumark", VELLUMARK_PROGRAM, 0755) ||
      !AddFile(image, "/usr/share/terminfo/l/linux", parts.terminfo, 0644)) {
    error = "cannot read the init, the program or the terminfo entry";
    return false;
  }
  std::vector<std::string> programs = {VELLUMARK_PROGRAM};
  for (const std::string* tool : {&parts.kbdMode, &parts.setfont}) {
    if (tool->empty()) continue;
    if (!AddFile(image, "/bin/" + fs::path(*tool).filename().string(), *tool, 0755)) {
      error = "cannot read " + *tool;
      return false;
    }
    programs.push_back(*tool);
  }
  for (const std::string& program : programs) {
    for (const std::string& library : SharedLibraries(program, error)) {
      if (!AddFile(image, library, library, 0755)) {
        error = "cannot read " + library;
        return false;
      }
    }
    if (!error.empty()) return false;
  }
  if (options.framebuffer) {
    std::string order;
    for (const std::string& module : FramebufferModules(parts.modules, error)) {
      std::string name = fs::path(module).filename();
      if (!AddFile(image, "/modules/" + name, parts.modules + "/" + module, 0644)) {
        error = "cannot read " + module;
        return false;
      }
      order += name + "\n";
    }
    if (!error.empty()) return false;
    AddText(image, "/modules/order", order);
  }
  if (!WriteInitramfs(image, path)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

MachineParts FindMachineParts() {
  MachineParts parts;
  parts.qemu = FindOnPath("qemu-system-x86_64");
  for (const std::string& version : KernelVersions()) {
    std::string kernel = "/boot/vmlinuz-" + version;
    if (access(kernel.c_str(), R_OK) != 0) continue;
    parts.kernel = kernel;
    parts.modules = "/lib/modules/" + version;
    break;
  }
  for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::string entry = std::string(folder) + "/l/linux";
    if (access(entry.c_str(), R_OK) == 0) {
      parts.terminfo = entry;
      break;
    }
  }
  parts.kbdMode = FindOnPath("kbd_mode");
  parts.setfont = FindOnPath("setfont");
  if (parts.qemu.empty()) {
    parts.missing = "qemu-system-x86_64 is not installed (Debian package qemu-system-x86)";
  } else if (parts.kernel.empty()) {
    parts.missing = "no readable kernel in /boot (Debian package linux-image-amd64)";
  } else if (parts.terminfo.empty()) {
    parts.missing = "the linux terminfo entry is missing (Debian package ncurses-base)";
  }
  return parts;
}

bool BootMachine(Machine& machine, const MachineParts& parts, const BootOptions& options,
                 std::string& error) {
  char pattern[] = "/tmp/vellumark-qemu-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error = "cannot make a directory for the machine";
    return false;
  }
  // Recorded before anything else can fail, so that StopMachine removes the directory on each
  // later error return. The same holds for the child and the sockets below.
  machine.directory = pattern;
  std::string initramfs = machine.directory + "/initramfs.cpio";
  if (!MakeInitramfs(parts, options, initramfs, error)) return false;

  std::string monitorPath = machine.directory + "/monitor";
  std::string serialPath = machine.directory + "/serial";
  std::string append = kCommonArguments;
  if (!options.framebuffer) append += kTextArguments;
  std::vector<std::string> arguments = {
      parts.qemu, "-nodefaults", "-no-user-config", "-machine", "pc", "-accel", "tcg", "-m", "256",
      "-vga", "std", "-display", "none", "-nic", "none", "-no-reboot",
      "-kernel", parts.kernel, "-initrd", initramfs, "-append", append,
      // The serial port waits for the test: nothing the init says is lost.
      "-chardev", "socket,id=serial,path=" + serialPath + ",server=on,wait=on",
      "-serial", "chardev:serial",
      "-chardev", "socket,id=monitor,path=" + monitorPath + ",server=on,wait=off",
      "-mon", "chardev=monitor,mode=control"};
  std::string qemuLog = machine.directory + "/qemu.log";
  pid_t child = fork();
  if (child < 0) {
    error = "cannot fork";
    return false;
  }
  if (child == 0) {
    // A test that dies leaves no machine running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int log = open(qemuLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit leaves without running the exit handlers or flushing the
    // buffers copied from the parent.
    _exit(127);
  }
  machine.qemu = child;
  // The serial socket must be connected first: with wait=on QEMU halts at that port until a client
  // comes, and the monitor's socket is set up after it.
  machine.serial = ConnectUnix(serialPath, kMonitorTimeoutMs);
  machine.monitor = machine.serial < 0 ? -1 : ConnectUnix(monitorPath, kMonitorTimeoutMs);
  std::string greeting;
  machine.monitorPending.clear();
  // The protocol opens with a greeting and refuses other commands until qmp_capabilities is
  // answered, so both come before any other use of the monitor.
  if (machine.monitor < 0 || !ReadLine(machine.monitor, machine.monitorPending, greeting, kMonitorTimeoutMs) ||
      AskMonitor(machine, "{\"execute\":\"qmp_capabilities\"}").find("\"return\"") == std::string::npos) {
    std::ifstream log(qemuLog);
    error = "QEMU did not start: " + std::string(std::istreambuf_iterator<char>(log), {});
    return false;
  }
  if (AwaitLine(machine, {"ready"}, kBootTimeoutMs).empty()) {
    error = "the machine did not report ready; serial said:\n" + machine.log;
    return false;
  }
  return true;
}

// Works on a Machine at any stage, since each part is guarded by its unset value. QEMU gets five
// seconds to quit before it is killed, and is waited for either way so that no zombie stays. The
// directory goes only after QEMU has ended, and the final reset makes a second call harmless.
void StopMachine(Machine& machine) {
  if (machine.monitor >= 0) {
    WriteAll(machine.monitor, "{\"execute\":\"quit\"}\n");
    close(machine.monitor);
  }
  if (machine.serial >= 0) close(machine.serial);
  if (machine.qemu > 0) {
    long long deadline = NowMs() + 5000;
    int status;
    while (waitpid(machine.qemu, &status, WNOHANG) == 0) {
      if (NowMs() > deadline) {
        kill(machine.qemu, SIGKILL);
        waitpid(machine.qemu, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (!machine.directory.empty()) {
    std::error_code ignored;
    fs::remove_all(machine.directory, ignored);
  }
  machine = Machine{};
}

void SendOrder(Machine& machine, const std::string& order) { WriteAll(machine.serial, order + "\n"); }

std::string AwaitLine(Machine& machine, const std::vector<std::string>& starts, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  std::string line;
  for (;;) {
    // One deadline covers the whole wait: each line read gets only the time left, so a stream of
    // other lines cannot extend it. Lines that do not match are used up, and remain only in the
    // log.
    long long left = deadline - NowMs();
    if (left <= 0 || !ReadLine(machine.serial, machine.serialPending, line, static_cast<int>(left))) return "";
    machine.log += line + "\n";
    for (const std::string& start : starts) {
      if (line.rfind(start, 0) == 0) return line;
    }
  }
}

// Answers carry no mark of their command, so they are matched by order alone: send one command,
// then wait for its answer. The timeout applies to each line read, and an empty result means that
// the write failed or no answer came.
std::string AskMonitor(Machine& machine, const std::string& command) {
  if (!WriteAll(machine.monitor, command + "\n")) return "";
  std::string line;
  while (ReadLine(machine.monitor, machine.monitorPending, line, kMonitorTimeoutMs)) {
    // Events come between the answers; only an answer ends the wait.
    if (line.rfind("{\"return\"", 0) == 0 || line.rfind("{\"error\"", 0) == 0) return line;
  }
  return "";
}

bool SendChord(Machine& machine, const std::vector<std::string>& keys) {
  std::string list;
  for (const std::string& key : keys) {
    if (!list.empty()) list += ",";
    list += "{\"type\":\"qcode\",\"data\":" + QuoteJson(key) + "}";
  }
  std::string answer = AskMonitor(machine, "{\"execute\":\"send-key\",\"arguments\":{\"keys\":[" + list +
                                               "],\"hold-time\":" + std::to_string(kHoldTimeMs) + "}}");
  // Each press and each release waits a hold time after it, behind the
  // chords still on their way.
  long long lasting = 2LL * kHoldTimeMs * static_cast<long long>(keys.size());
  machine.chordsOverMs = std::max(machine.chordsOverMs, NowMs()) + lasting;
  return answer.rfind("{\"return\"", 0) == 0;
}

void AwaitChordsOver(Machine& machine) {
  // A little more than the hold times: the machine's timers run late on a busy host.
  long long left = machine.chordsOverMs + kChordSlackMs - NowMs();
  if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
}

namespace {

bool SendKeyEvents(Machine& machine, const std::vector<std::string>& keys, bool down) {
  AwaitChordsOver(machine);
  std::string events;
  for (const std::string& key : keys) {
    if (!events.empty()) events += ",";
    events += std::string("{\"type\":\"key\",\"data\":{\"down\":") + (down ? "true" : "false") +
              ",\"key\":{\"type\":\"qcode\",\"data\":" + QuoteJson(key) + "}}}";
  }
  std::string answer = AskMonitor(machine, "{\"execute\":\"input-send-event\",\"arguments\":{\"events\":[" +
                                               events + "]}}");
  return answer.rfind("{\"return\"", 0) == 0;
}

}  // namespace

bool PressKeys(Machine& machine, const std::vector<std::string>& keys) { return SendKeyEvents(machine, keys, true); }
bool ReleaseKeys(Machine& machine, const std::vector<std::string>& keys) { return SendKeyEvents(machine, keys, false); }

// QEMU writes the bytes to a file in the machine's directory, which is read back here and
// overwritten by the next call. A file of any other size than asked counts as a failure and gives
// an empty vector.
std::vector<uint8_t> ReadMemory(Machine& machine, uint32_t address, uint32_t size) {
  std::string path = machine.directory + "/memory";
  char command[512];
  std::snprintf(command, sizeof command,
                "{\"execute\":\"pmemsave\",\"arguments\":{\"val\":%u,\"size\":%u,\"filename\":%s}}", address,
                size, QuoteJson(path).c_str());
  if (AskMonitor(machine, command).rfind("{\"return\"", 0) != 0) return {};
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  if (bytes.size() != size) return {};
  return bytes;
}

// Reading a register means writing its number to the index port, which changes the guest's state;
// so the old index is saved first and put back before the guest runs on. The loop ends at the
// first port that cannot be read, and read then stays false, so the values must not be used.
CrtcRegisters ReadCrtc(Machine& machine) {
  CrtcRegisters registers;
  if (AskMonitor(machine, "{\"execute\":\"stop\"}").rfind("{\"return\"", 0) != 0) return registers;
  int index = ReadPort(machine, kVgaCrtcIndex);
  bool complete = index >= 0;
  for (int i = 0; i < 0x19 && complete; ++i) {
    WritePort(machine, kVgaCrtcIndex, i);
    int value = ReadPort(machine, kVgaCrtcData);
    complete = value >= 0;
    registers.value[i] = static_cast<uint8_t>(value);
  }
  // The guest finds its index as it left it.
  if (index >= 0) WritePort(machine, kVgaCrtcIndex, index);
  AskMonitor(machine, "{\"execute\":\"cont\"}");
  registers.read = complete;
  return registers;
}

bool ReadTextView(Machine& machine, TextView& view) {
  CrtcRegisters crtc = ReadCrtc(machine);
  if (!crtc.read) return false;
  const uint8_t* r = crtc.value;
  // The register's low five bits hold the last scan line of a cell, counted from 0: 15 means a
  // height of 16. The sum is at least 1, so the division below is defined.
  view.characterHeight = (r[0x09] & 0x1F) + 1;
  // Vertical display end, with its bits 8 and 9 in the overflow register.
  int displayEnd = r[0x12] | ((r[0x07] & 0x02) << 7) | ((r[0x07] & 0x40) << 3);
  // With 0x8F in the register and overflow bit 1 set, displayEnd is 0x18F, or 399; 400 lines make
  // 25 rows of 16 lines, or 50 rows of 8.
  view.rows = (displayEnd + 1) / view.characterHeight;
  int start = (r[0x0C] << 8) | r[0x0D];
  // Both addresses count cells, not bytes, and the cursor's is absolute, so the start is taken
  // off. With start 160 and cursor address 245 the difference is 85: column 6, row 2.
  int cursor = ((r[0x0E] << 8) | r[0x0F]) - start;
  view.cursorColumn = cursor % 80 + 1;
  view.cursorRow = cursor / 80 + 1;
  // Bit 5 of the cursor start register turns the cursor off; the low five bits are its first scan
  // line.
  view.cursorShown = (r[0x0A] & 0x20) == 0;
  view.cursorStart = r[0x0A] & 0x1F;
  view.cursorEnd = r[0x0B] & 0x1F;
  uint32_t size = static_cast<uint32_t>(view.rows) * 160;
  uint32_t offset = static_cast<uint32_t>(start) * 2;
  // A view must lie whole within the text memory. For 25 rows, 4000 bytes, the highest offset is
  // 28768, which is cell 14384; beyond that the call fails, with the fields above already filled
  // in.
  if (view.rows <= 0 || offset + size > kTextMemoryBytes) return false;
  view.cells = ReadMemory(machine, kTextMemory + offset, size);
  return !view.cells.empty();
}

// QEMU itself writes the picture, so the path must be one that its process can write to.
bool DumpScreen(Machine& machine, const std::string& path) {
  return AskMonitor(machine, "{\"execute\":\"screendump\",\"arguments\":{\"filename\":" + QuoteJson(path) + "}}")
             .rfind("{\"return\"", 0) == 0;
}
