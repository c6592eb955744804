// A PC of the tests' own: a Debian kernel under QEMU (TCG, the standard VGA)
// booting an initramfs made here, with the program, its libraries, the
// `linux` terminfo entry and a small init that takes orders on the serial
// port. The host drives it through the QEMU monitor: keys in, text memory,
// the CRT controller and screendumps out.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Where the machine's parts are; empty fields were not found, and the
// reason says which.
struct MachineParts {
  std::string qemu;       // qemu-system-x86_64
  std::string kernel;     // /boot/vmlinuz-VERSION
  std::string modules;    // /lib/modules/VERSION
  std::string terminfo;   // the compiled `linux` entry
  // The console tools a user mends a console with, from the kbd package,
  // put in the machine's /bin where the host has them; empty where not.
  std::string kbdMode;    // kbd_mode
  std::string setfont;    // setfont
  std::string missing;    // why the machine cannot be made, or empty
};
MachineParts FindMachineParts();

struct BootOptions {
  // The text console of the VGA (nomodeset vga=normal), or the bochs DRM
  // driver's framebuffer console.
  bool framebuffer = false;
};

struct Machine {
  pid_t qemu = -1;
  int monitor = -1;          // QMP
  int serial = -1;           // the init's orders and reports
  std::string directory;     // the machine's files: sockets, initramfs, dumps
  std::string serialPending;   // bytes read from the serial port, not yet a line
  std::string monitorPending;  // the same of the monitor
  std::string log;           // every serial line, for a failure's message
  // QEMU delivers a chord's keys one hold time apart after it has answered:
  // the time at which the chords sent so far will all have reached the
  // machine's keyboard.
  long long chordsOverMs = 0;
};

// Boots and waits for the init's "ready"; false with the reason in error.
bool BootMachine(Machine& machine, const MachineParts& parts, const BootOptions& options,
                 std::string& error);
// Ends QEMU and removes the machine's files.
void StopMachine(Machine& machine);

// The init's side: an order, and the next line that starts with one of the
// given words (other lines are kept in the log). Empty on a timeout.
void SendOrder(Machine& machine, const std::string& order);
std::string AwaitLine(Machine& machine, const std::vector<std::string>& starts, int timeoutMs);

// One chord: the keys (QEMU's key names: "ctrl", "alt", "x", "f1",
// "kp_1") pressed in order and released together.
bool SendChord(Machine& machine, const std::vector<std::string>& keys);
// Waits until the chords sent so far have all reached the machine.
void AwaitChordsOver(Machine& machine);
// The keys pressed in order (or let go), and left so: keys held down
// through what happens meanwhile. They go once the chords sent before are
// over, or they would come between a chord's keys.
bool PressKeys(Machine& machine, const std::vector<std::string>& keys);
bool ReleaseKeys(Machine& machine, const std::vector<std::string>& keys);

// Guest physical memory.
std::vector<uint8_t> ReadMemory(Machine& machine, uint32_t address, uint32_t size);

// The CRT controller's registers 00h-18h, read with the machine stopped so
// that the guest's own index writes cannot come between.
struct CrtcRegisters {
  uint8_t value[0x19] = {};
  bool read = false;
};
CrtcRegisters ReadCrtc(Machine& machine);

// What the VGA shows of text mode: the cells from the start address, the
// cursor and the character height.
struct TextView {
  std::vector<uint8_t> cells;  // character, attribute; rows x 80
  int rows = 0;                // visible rows: vertical display end / character height
  int characterHeight = 0;
  int cursorColumn = 0;        // from 1
  int cursorRow = 0;           // from 1
  bool cursorShown = false;
  int cursorStart = 0, cursorEnd = 0;  // scan lines
};
bool ReadTextView(Machine& machine, TextView& view);

// A PPM of what the display shows.
bool DumpScreen(Machine& machine, const std::string& path);

// The monitor's raw answer line to a QMP command, for the few not above.
std::string AskMonitor(Machine& machine, const std::string& command);
