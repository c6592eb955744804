// The program's own virtual terminal taken as the PC's: the ioctls of the
// Linux console. Each part is saved before it is changed, and a flag says
// so; giving back puts exactly those back, with nothing but ioctls on data
// prepared beforehand, so that a signal handler can do it.
// Whatever the console refuses (the program runs on someone else's
// terminal, or without the right) stays as it was and is said at the exit.
#include <linux/input-event-codes.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/major.h>
#include <linux/tiocl.h>
#include <linux/vt.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/palette.h"
#include "console/signals.h"
#include "console/vt/vt.h"
#include "console/vga/font.h"

namespace {

constexpr int kFontSlotBytes = 32 * 4;   // the console's font layout: 32 rows a glyph, up to 32 pixels wide
constexpr int kMostFontGlyphs = 512;
constexpr int kMostMapPairs = 16384;
constexpr int kReleaseSignal = SIGUSR1;  // the kernel asks us to let another VT be shown
constexpr int kAcquireSignal = SIGUSR2;  // and tells us when ours is shown again

// The parts the console may refuse, each said once at the exit.
enum Refusal : unsigned {
  kRefusedKeyboard = 1,
  kRefusedPalette = 2,
  kRefusedFont = 4,
  kRefusedSwitching = 8,
};

struct VtState {
  bool own;               // standard input is a virtual terminal
  int number;             // N of /dev/ttyN; 0 where unknown
  bool keyCodes;          // its keyboard is ours, in key codes
  bool paletteSaved;      // saved, so given back on every way out
  bool fontSaved;
  bool switchingOurs;     // VT switches are ours to allow (VT_PROCESS)
  bool shown;             // our VT is shown, and holds our settings
  bool ledsOurs;          // the lights show our locks, not the keymap's flags
  int rows;               // 25 or 50: the font loaded for them
  unsigned refused;
  int savedKeyboardMode;
  unsigned char savedPalette[48];
  vt_mode savedVtMode;
  console_font_op savedFont;
  unsigned char savedFontData[kMostFontGlyphs * kFontSlotBytes];
  unimapdesc savedMap;
  unipair savedPairs[kMostMapPairs];
  unipair ourPairs[256];
  unsigned short ourPairCount;
  unsigned char vgaPalette[48];
  VtLayout layout;
  VtKeyboard keyboard;
  void (*wake)();
};

VtState vt;
volatile sig_atomic_t releaseAsked;
volatile sig_atomic_t acquireTold;
std::string functionStrings[256];  // the keymap's function key strings, when key codes are refused

int Ioctl(unsigned long request, void* argument) {
  int result;
  do {
    result = ioctl(STDIN_FILENO, request, argument);
  } while (result < 0 && errno == EINTR);
  return result;
}

int IoctlValue(unsigned long request, long value) {
  int result;
  do {
    result = ioctl(STDIN_FILENO, request, value);
  } while (result < 0 && errno == EINTR);
  return result;
}

void OnRelease(int) {
  releaseAsked = 1;
  if (vt.wake != nullptr) vt.wake();
}

void OnAcquire(int) {
  acquireTold = 1;
  if (vt.wake != nullptr) vt.wake();
}

// ---- The palette ----

// The console numbers its colours as ANSI does; each gets the VGA's value
// of the PC colour that the presenter sends as that number.
void PrepareVgaPalette() {
  for (int pc = 0; pc < 16; ++pc) {
    int ansi = AnsiColor(pc);
    uint32_t rgb = VgaRgb(pc);
    vt.vgaPalette[ansi * 3] = static_cast<unsigned char>(rgb >> 16);
    vt.vgaPalette[ansi * 3 + 1] = static_cast<unsigned char>(rgb >> 8);
    vt.vgaPalette[ansi * 3 + 2] = static_cast<unsigned char>(rgb);
  }
}

void SavePalette() {
  vt.paletteSaved = Ioctl(GIO_CMAP, vt.savedPalette) == 0;
  if (!vt.paletteSaved) vt.refused |= kRefusedPalette;
}

void TakePalette() {
  if (vt.paletteSaved && Ioctl(PIO_CMAP, vt.vgaPalette) != 0) vt.refused |= kRefusedPalette;
}

// ---- The font and its Unicode map ----

unsigned char vgaFontData[256 * 32];

// Each glyph in a slot of 32 rows, as the console takes fonts.
bool LoadVgaFont(int rows) {
  int height = rows == 50 ? 8 : 16;
  std::memset(vgaFontData, 0, sizeof vgaFontData);
  for (int glyph = 0; glyph < 256; ++glyph) {
    const uint8_t* source = height == 8 ? kVgaFont8x8[glyph] : kVgaFont8x16[glyph];
    std::memcpy(vgaFontData + glyph * 32, source, static_cast<size_t>(height));
  }
  console_font_op font{};
  font.op = KD_FONT_OP_SET;
  font.width = 8;
  font.height = static_cast<unsigned>(height);
  font.charcount = 256;
  font.data = vgaFontData;
  return Ioctl(KDFONTOP, &font) == 0;
}

// Every glyph by its code page 437 character, so that what the presenter
// sends lands on the byte's own glyph.
void PrepareOurMap() {
  vt.ourPairCount = 0;
  for (int byte = 0; byte < 256; ++byte) {
    char32_t glyph = kCodePage437[byte];
    if (CodePageByte(glyph) != byte) continue;  // a glyph shown twice goes to its own byte
    vt.ourPairs[vt.ourPairCount++] = {static_cast<unsigned short>(glyph), static_cast<unsigned short>(byte)};
  }
}

bool LoadMap(unipair* pairs, unsigned short count) {
  unimapinit reset{};
  if (Ioctl(PIO_UNIMAPCLR, &reset) != 0) return false;
  unimapdesc map{count, pairs};
  return Ioctl(PIO_UNIMAP, &map) == 0;
}

void SaveFont() {
  vt.savedFont = {};
  vt.savedFont.op = KD_FONT_OP_GET;
  vt.savedFont.width = 32;
  vt.savedFont.height = 32;
  vt.savedFont.charcount = kMostFontGlyphs;
  vt.savedFont.data = vt.savedFontData;
  vt.savedMap = {kMostMapPairs, vt.savedPairs};
  // A font without its map is not taken: its glyphs would be found wrong.
  vt.fontSaved = Ioctl(KDFONTOP, &vt.savedFont) == 0 && Ioctl(GIO_UNIMAP, &vt.savedMap) == 0;
  vt.savedFont.op = KD_FONT_OP_SET;
  if (!vt.fontSaved) vt.refused |= kRefusedFont;
}

void TakeFont(int rows) {
  if (!vt.fontSaved) return;
  if (!LoadVgaFont(rows) || !LoadMap(vt.ourPairs, vt.ourPairCount)) vt.refused |= kRefusedFont;
}

// ---- The keyboard ----

// The layout's characters come as Unicode only while the keyboard types
// Unicode, so they are read in that mode whatever the user had.
bool ReadLayout() {
  bool switched = vt.savedKeyboardMode != K_UNICODE && IoctlValue(KDSKBMODE, K_UNICODE) == 0;
  bool complete = true;
  for (int table = 0; table < kVtLayoutTables; ++table) {
    for (int code = 0; code < kVtKeyCodes; ++code) {
      kbentry entry{static_cast<unsigned char>(table), static_cast<unsigned char>(code), 0};
      if (Ioctl(KDGKBENT, &entry) != 0) complete = false;
      vt.layout.entries[table][code] = entry.kb_value;
    }
  }
  static kbdiacrsuc accents;
  accents.kb_cnt = 0;
  if (Ioctl(KDGKBDIACRUC, &accents) == 0) {
    vt.layout.accentCount = static_cast<int>(std::min<unsigned>(accents.kb_cnt, kMostAccentRules));
    for (int i = 0; i < vt.layout.accentCount; ++i) {
      const kbdiacruc& rule = accents.kbdiacruc[i];
      vt.layout.accents[i] = {rule.diacr, rule.base, rule.result};
    }
  }
  uint16_t rightAlt = vt.layout.entries[0][KEY_RIGHTALT];
  vt.layout.rightAltIsAlt = KTYP(rightAlt) == KT_SHIFT && KVAL(rightAlt) == KG_ALT;
  if (switched) IoctlValue(KDSKBMODE, vt.savedKeyboardMode);
  return complete;
}

void ReadLocks() {
  char flags = 0;
  if (Ioctl(KDGKBLED, &flags) != 0) return;
  vt.keyboard.capsLock = (flags & K_CAPSLOCK) != 0;
  vt.keyboard.numLock = (flags & K_NUMLOCK) != 0;
}

// Characters typed before the switch cannot be told from key codes: they
// are dropped.
bool EnterKeyCodes() {
  if (IoctlValue(KDSKBMODE, K_MEDIUMRAW) != 0) return false;
  tcflush(STDIN_FILENO, TCIFLUSH);
  return true;
}

// With key codes the console no longer keeps the locks, so their lights
// show ours; given back, they show the console's own flags again.
void ShowLocks() {
  long lights = (vt.keyboard.capsLock ? LED_CAP : 0) | (vt.keyboard.numLock ? LED_NUM : 0);
  vt.ledsOurs = IoctlValue(KDSETLED, lights) == 0;
}

void TakeKeyboard() {
  if (!EnterKeyCodes()) {
    vt.refused |= kRefusedKeyboard;
    return;
  }
  vt.keyCodes = true;
  ReadLocks();
}

const char* FunctionString(int function) {
  return functionStrings[function & 255].empty() ? nullptr : functionStrings[function & 255].c_str();
}

// Keymap function n's string, read once; false when it cannot be read.
bool ReadFunctionString(int function) {
  if (!functionStrings[function].empty()) return true;
  kbsentry text{};
  text.kb_func = static_cast<unsigned char>(function);
  if (Ioctl(KDGKBSENT, &text) != 0) return false;
  text.kb_string[sizeof text.kb_string - 1] = 0;
  functionStrings[function] = reinterpret_cast<const char*>(text.kb_string);
  return true;
}

// The F-keys' strings as this console's keymap has them, for the byte
// decoder: Shift+F1 is Shift+F1 under any map that gives it a string. The
// editing keys' strings are read too, so that where a shifted F-key sends
// one of them (Shift+F9 as Home's under a map that gives it F21, the
// kernel's Find) the key without a modifier is read.
void ReadFunctionKeyStrings(KeyDecoder& decoder) {
  struct ModifierTable {
    int table;
    uint8_t modifiers;
  };
  constexpr ModifierTable kTables[] = {{0, 0}, {1 << KG_SHIFT, kModShift}, {1 << KG_CTRL, kModCtrl},
                                       {1 << KG_ALT, kModAlt}};
  constexpr int kFunctionKeyCodes[12] = {KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5,  KEY_F6,
                                         KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12};
  struct EditingKey {
    int code;
    PcKey key;
  };
  constexpr EditingKey kEditingKeys[] = {{KEY_HOME, PcKey::kHome},     {KEY_END, PcKey::kEnd},
                                         {KEY_INSERT, PcKey::kIns},    {KEY_DELETE, PcKey::kDel},
                                         {KEY_PAGEUP, PcKey::kPgUp},   {KEY_PAGEDOWN, PcKey::kPgDn}};
  ConsoleKeyEntry entries[12 * 4 + 6];
  int count = 0;
  for (const EditingKey& editing : kEditingKeys) {
    kbentry entry{0, static_cast<unsigned char>(editing.code), 0};
    if (Ioctl(KDGKBENT, &entry) != 0 || KTYP(entry.kb_value) != KT_FN) continue;
    if (!ReadFunctionString(KVAL(entry.kb_value))) continue;
    entries[count++] = {{editing.key, 0}, entry.kb_value};
  }
  for (const ModifierTable& table : kTables) {
    for (int f = 0; f < 12; ++f) {
      kbentry entry{static_cast<unsigned char>(table.table), static_cast<unsigned char>(kFunctionKeyCodes[f]), 0};
      if (Ioctl(KDGKBENT, &entry) != 0 || KTYP(entry.kb_value) != KT_FN) continue;
      if (!ReadFunctionString(KVAL(entry.kb_value))) continue;
      entries[count++] = {{static_cast<PcKey>(static_cast<int>(PcKey::kF1) + f), table.modifiers}, entry.kb_value};
    }
  }
  AddConsoleKeyStrings(decoder, std::span<const ConsoleKeyEntry>(entries, static_cast<size_t>(count)), FunctionString);
}

// ---- VT switching ----

void TakeSwitching() {
  if (Ioctl(VT_GETMODE, &vt.savedVtMode) != 0) {
    vt.refused |= kRefusedSwitching;
    return;
  }
  CatchSignal(kReleaseSignal, OnRelease);
  CatchSignal(kAcquireSignal, OnAcquire);
  vt_mode ours{};
  ours.mode = VT_PROCESS;
  ours.relsig = kReleaseSignal;
  ours.acqsig = kAcquireSignal;
  if (Ioctl(VT_SETMODE, &ours) != 0) {
    vt.refused |= kRefusedSwitching;
    return;
  }
  vt.switchingOurs = true;
}

// While another VT is shown it has the palette and (on a VGA, where one
// font serves every VT) the font as they were; ours keeps its VT mode so
// that the kernel tells us when it is shown again.
void GiveScreenAndKeyboardBack() {
  if (vt.keyCodes) IoctlValue(KDSKBMODE, vt.savedKeyboardMode);
  if (vt.ledsOurs) IoctlValue(KDSETLED, 0xFF);  // any value beyond the three lights
  if (!vt.shown) return;
  vt.shown = false;
  if (vt.paletteSaved) Ioctl(PIO_CMAP, vt.savedPalette);
  if (vt.fontSaved) LoadMap(vt.savedPairs, vt.savedMap.entry_ct);
  if (vt.fontSaved) Ioctl(KDFONTOP, &vt.savedFont);
}

// The kernel counts the modifiers held on every console, whatever the
// keyboard's mode; 0 where it will not say.
unsigned KernelShiftState() {
  char state = TIOCL_GETSHIFTSTATE;
  if (Ioctl(TIOCLINUX, &state) != 0) return 0;
  return static_cast<unsigned char>(state);
}

void TakeScreenAndKeyboardAgain() {
  if (vt.keyCodes) EnterKeyCodes();
  if (vt.shown) return;
  TakePalette();
  TakeFont(vt.rows);
  // Keys held when we were left were let go elsewhere; the modifiers held
  // now (Ctrl+Alt kept down through a switch back to us) are the kernel's
  // word, read once the key codes are ours so that none falls between.
  ResetVtKeyboard(vt.keyboard, KernelShiftState());
  if (vt.keyCodes) ShowLocks();
  vt.shown = true;
}

// The palette is every VT's and, on a VGA, the font too: they are ours to
// change only while our VT is the one shown.
bool OurVtShown() {
  vt_stat state{};
  if (vt.number == 0 || Ioctl(VT_GETSTATE, &state) != 0) return true;
  return state.v_active == vt.number;
}

int NumberOfOurVt() {
  struct stat status{};
  if (fstat(STDIN_FILENO, &status) != 0 || major(status.st_rdev) != TTY_MAJOR) return 0;
  unsigned number = minor(status.st_rdev);
  return number >= 1 && number <= MAX_NR_CONSOLES ? static_cast<int>(number) : 0;
}

// Keys read on one console and the screen drawn on another (or on no
// console at all) make no PC: taking the one would change a console nobody
// looks at. Such a pair is a plain terminal.
bool InputAndOutputAreOneDevice() {
  struct stat input{}, output{};
  if (fstat(STDIN_FILENO, &input) != 0 || fstat(STDOUT_FILENO, &output) != 0) return false;
  return S_ISCHR(input.st_mode) && S_ISCHR(output.st_mode) && input.st_rdev == output.st_rdev;
}

}  // namespace

bool VtShowsGraphics() {
  int mode = KD_TEXT;
  return ioctl(STDOUT_FILENO, KDGETMODE, &mode) == 0 && mode == KD_GRAPHICS;
}

bool TakeVirtualTerminal(KeyDecoder& decoder, void (*wake)()) {
  vt = VtState{};
  vt.wake = wake;
  vt.rows = 25;
  char type = 0;
  if (!InputAndOutputAreOneDevice() || Ioctl(KDGKBTYPE, &type) != 0) return false;
  vt.own = true;
  vt.number = NumberOfOurVt();
  if (Ioctl(KDGKBMODE, &vt.savedKeyboardMode) != 0) vt.savedKeyboardMode = K_UNICODE;
  PrepareVgaPalette();
  PrepareOurMap();
  TakeSwitching();
  SavePalette();
  SaveFont();
  // Without the kernel's word on switches, nothing would tell when ours is
  // shown: key codes only where it is shown now, or they would be read as
  // bytes.
  if (!ReadLayout()) vt.refused |= kRefusedKeyboard;
  else if (vt.switchingOurs || OurVtShown()) TakeKeyboard();
  if (!vt.keyCodes) ReadFunctionKeyStrings(decoder);
  // Not shown now: taken when the kernel says ours is shown.
  if (OurVtShown()) TakeScreenAndKeyboardAgain();
  return true;
}

void GiveVirtualTerminalBack() {
  if (!vt.own) return;
  GiveScreenAndKeyboardBack();
  if (vt.switchingOurs) Ioctl(VT_SETMODE, &vt.savedVtMode);
}

void TakeVirtualTerminalAgain() {
  if (!vt.own) return;
  if (vt.switchingOurs) {
    vt_mode ours{};
    ours.mode = VT_PROCESS;
    ours.relsig = kReleaseSignal;
    ours.acqsig = kAcquireSignal;
    Ioctl(VT_SETMODE, &ours);
  }
  if (vt.keyCodes) EnterKeyCodes();
  if (OurVtShown()) TakeScreenAndKeyboardAgain();
}

bool VtKeyCodesArrive() { return vt.keyCodes && vt.shown; }

// The kernel names the console drivers bound to the VTs; its VGA text
// console calls itself "VGA+".
bool VtIsVgaText() {
  if (!vt.own) return false;
  for (int driver = 0; driver < 8; ++driver) {
    char path[64];
    std::snprintf(path, sizeof path, "/sys/class/vtconsole/vtcon%d/bind", driver);
    std::FILE* bind = std::fopen(path, "r");
    if (bind == nullptr) continue;
    bool bound = std::fgetc(bind) == '1';
    std::fclose(bind);
    std::snprintf(path, sizeof path, "/sys/class/vtconsole/vtcon%d/name", driver);
    std::FILE* nameFile = std::fopen(path, "r");
    if (nameFile == nullptr) continue;
    char name[64] = {};
    bool read = std::fgets(name, sizeof name, nameFile) != nullptr;
    std::fclose(nameFile);
    if (bound && read && std::strstr(name, "VGA+") != nullptr) return true;
  }
  return false;
}

size_t DecodeVtKeys(std::span<const uint8_t> bytes, void (*deliver)(const VtEvent& event)) {
  size_t taken = 0;
  while (taken < bytes.size()) {
    int code = 0;
    bool pressed = false;
    size_t length = NextVtKeyCode(bytes.subspan(taken), code, pressed);
    if (length == 0) break;
    taken += length;
    VtKeyboard before = vt.keyboard;
    VtEvent event = TranslateVtKeyCode(code, pressed, vt.layout, vt.keyboard);
    if (before.capsLock != vt.keyboard.capsLock || before.numLock != vt.keyboard.numLock) ShowLocks();
    if (event.switchTo != 0) {
      IoctlValue(VT_ACTIVATE, event.switchTo);
    } else if (event.given.kind != KeyResultKind::kNothing) {
      deliver(event);
    }
  }
  return taken;
}

void SelectVtRows(int rows) {
  if (!vt.own || rows == vt.rows) return;
  vt.rows = rows;
  if (vt.fontSaved && vt.shown && !LoadVgaFont(rows)) vt.refused |= kRefusedFont;
}

bool HandleVtSwitchSignals() {
  bool again = false;
  if (releaseAsked) {
    releaseAsked = 0;
    GiveScreenAndKeyboardBack();
    // Asked by nobody (a stray signal): ours again at once.
    if (IoctlValue(VT_RELDISP, 1) != 0) {
      TakeScreenAndKeyboardAgain();
      again = true;
    }
  }
  if (acquireTold) {
    acquireTold = 0;
    IoctlValue(VT_RELDISP, VT_ACKACQ);
    if (!vt.shown) TakeScreenAndKeyboardAgain();
    again = true;
  }
  return again;
}

void ReportVtRefusals() {
  if (!vt.own || vt.refused == 0) return;
  std::string parts;
  auto add = [&parts](const char* part) {
    if (!parts.empty()) parts += ", ";
    parts += part;
  };
  if (vt.refused & kRefusedKeyboard) add("the keyboard's key codes (the F-keys are read from its keymap)");
  if (vt.refused & kRefusedPalette) add("the palette");
  if (vt.refused & kRefusedFont) add("the VGA font");
  if (vt.refused & kRefusedSwitching) add("the handling of VT switches");
  std::fprintf(stderr, "vellumark: the console refused %s; the program ran without them\n", parts.c_str());
}
