// The terminal side of the console, without a terminal: code page 437 glyphs
// as UTF-8, the PC palette in the terminal's colour forms, the presenter that
// turns the TextScreen into the bytes that update a terminal, the key
// decoder that turns a terminal's bytes back into PC keystrokes, and the
// terminal's abilities read from its description and answers. All of it is
// pure (no file descriptor, no clock), so tests, benchmarks and fuzzers call
// it directly. Private to console/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/alt_numpad.h"
#include "console/backend.h"
#include "console/console.h"
#include "console/glyphs.h"
#include "console/keymap.h"
#include "console/palette.h"

// ---- Presenter ----

constexpr int kMaxRows = 50;
constexpr int kMaxCells = 80 * kMaxRows;
constexpr int kSyncFrameBytes = 1024;    // frames larger than this are wrapped in a synchronised update

// What the terminal shows now, as far as the presenter knows: one shadow copy
// of the cells, the pen, the cursor, and the terminal's size and abilities.
struct PresenterState {
  ColorMode colorMode = ColorMode::kIndexed;
  bool synchronizedUpdates = false;  // the terminal said it supports mode 2026
  bool editCharacters = false;       // it inserts and deletes characters (CSI n @, CSI n P)
  bool editLines = false;            // it inserts and deletes lines (CSI n L, CSI n M)
  bool eraseInPen = false;           // erasing to the end of a line (CSI K) fills with the pen's background
  bool blinkAttribute = false;       // it blinks SGR 5 as a VGA does: bit 7 is sent, never drawn here
  int terminalColumns = 80;
  int terminalRows = 25;
  bool blinkVisible = true;  // phase of the blink: characters shown, or only their background

  // Set whenever the terminal's contents are unknown (start, resize, mode
  // selection): the next frame clears it and draws every cell.
  bool redrawAll = true;
  bool hadBlinkingCell = false;  // the last frame showed a blinking cell
  int viewTop = 1;               // screen row shown on the terminal's first row
  int shownRows = 0;             // screen rows the last frame covered
  uint16_t shown[kMaxCells];     // character | visible attribute << 8, per screen cell
  int penForeground = -1;        // -1: unknown
  int penBackground = -1;
  bool penBlinks = false;        // SGR 5 is on (only with blinkAttribute); off whenever the pen is unknown
  int cursorRow = -1;            // terminal cursor, from 1; -1: unknown
  int cursorColumn = -1;
  bool noticeShown = false;      // the too-small notice is on the terminal
};

// Appends to out the bytes that bring the terminal from what state says it
// shows to the screen of `rows` rows (25 or 50) with the visible cursor at
// cursorX, cursorY (from 1). Appends nothing when nothing changed.
void PresentFrame(const Cell* screen, int rows, int cursorX, int cursorY,
                  PresenterState& state, std::string& out);

// ---- Key decoder ----

// A lone ESC, or ESC and one byte, is a key (Esc, Alt and that key) once this
// long has passed since the ESC came; later bytes do not extend the wait.
constexpr int kEscTimeoutMs = 50;
// A sequence that has clearly begun (ESC, an introducer and one more byte)
// waits this long for each next byte before it is given up and dropped.
// ESC [, ESC O, ESC ] and ESC P wait this long too, from their second byte,
// so that a slow line's keys and answers are not typed; alone they are then
// Alt and that key. A string (ESC ] ... to BEL or ST) that stops this long
// is over: the bytes after it are keys again.
constexpr int kSequenceTimeoutMs = 500;
constexpr size_t kMaxSequenceBytes = 256;

enum class DecodeKind : uint8_t {
  kKey,       // `given` is a keystroke, or Ctrl+Break (Ctrl+C: the interrupt key)
  kReport,    // a terminal's answer to one of our queries (see ReadTerminalReport)
  kDrop,      // bytes that are no key (unknown sequence, character without glyph)
  kNeedMore,  // the bytes begin a sequence: wait for more, up to deadlineMs
};

struct DecodeResult {
  DecodeKind kind;
  size_t length;      // bytes consumed (0 for kNeedMore)
  KeyResult given;     // for kKey; nothing for the other kinds
  int64_t deadlineMs; // for kNeedMore: when to give up waiting
};

// A key of the PC keyboard and the modifiers (kModShift ...) held with it.
struct TerminalKey {
  PcKey key;
  uint8_t modifiers;
};
constexpr TerminalKey kNoTerminalKey = {PcKey::kNone, 0};

// A key string from the terminal's description and the key it stands for.
struct KeyString {
  std::string bytes;
  TerminalKey key;
};

// What is still to come of a sequence that was dropped unfinished: its late
// bytes are dropped too, never typed.
enum class SequenceTail : uint8_t {
  kNone,
  kCsi,     // parameter and intermediate bytes, then a final byte
  kFinal,   // one final byte (SS3 after its modifier digit, the Linux console's CSI [)
  kBytes,   // tailBytes more bytes (a mouse report's)
  kString,  // a string longer than any we take: up to its terminator, while its bytes keep coming
  kStringEnd,  // the backslash that would end a string's terminator
};

struct KeyDecoder {
  uint8_t backspaceByte = 0x7F;      // what the terminal sends for Backspace
  uint8_t eraseByte = 0x7F;          // the terminal's erase character (VERASE)
  bool linuxConsole = false;         // TERM=linux: the console's own function keys
  bool consoleKeyStrings = false;    // the console's keymap said what its keys send: keyStrings lead
  bool rxvt = false;                 // TERM=rxvt...: its F13-F20 are Shift+F3-F10
  bool st = false;                   // TERM=st...: its own forms of the editing keys
  std::vector<KeyString> keyStrings;  // from terminfo, tried before the built-in forms
  SequenceTail tail = SequenceTail::kNone;
  int tailBytes = 0;                 // kBytes: bytes still to come; kString: a character's bytes still to come
  uint8_t tailLead = 0;              // kString: the first byte of the character it ends inside, or 0
  int64_t tailLastMs = -1;           // kString, kStringEnd: when its latest byte came
  // Alt held and a number typed on kitty's keypad. While a number is open
  // the terminal layer has kitty report every key, so that Alt's release,
  // which gives the byte, is seen.
  AltNumpad altNumber{};
  bool altNumberOpen = false;
};

// Sets the readings of the terminals whose keys no description tells
// rightly, from the terminal's name (TERM; nullptr where unset).
void SetKeyDecoderTerminal(KeyDecoder& decoder, const char* term);

// Adds the key strings of a terminal description: lookup(capability name)
// gives the string, or nullptr where the description has none.
void AddDescriptionKeys(KeyDecoder& decoder, const char* (*lookup)(const char* capName));

// Decodes the key at the front of bytes (never empty), each byte with the
// time it came (arrivalMs, one for each byte, in order), at time nowMs. The
// waits are judged by when the bytes came, not by when they are decoded: an
// Esc and a key that lay a second apart are two keys, however late they are
// read. The caller drops `length` bytes after every result other than
// kNeedMore, and asks again when more bytes come or at the deadline.
DecodeResult DecodeNextKey(std::span<const uint8_t> bytes, std::span<const int64_t> arrivalMs, int64_t nowMs,
                           KeyDecoder& decoder);
// The same for bytes that all came together, at arrivedMs.
DecodeResult DecodeNextKey(std::span<const uint8_t> bytes, int64_t arrivedMs, int64_t nowMs, KeyDecoder& decoder);

// Forgets the tail of a dropped sequence: the bytes it was waiting for were
// flushed.
void ResetKeyDecoder(KeyDecoder& decoder);

// What a terminal said about itself, from the answers to our queries.
struct TerminalReport {
  int synchronizedUpdates = -1;  // -1 no answer, 0 no, 1 yes
  int colors = -1;               // -1 no answer
  int directColor = -1;          // -1 no answer, 0 no, 1 yes
  int kittyKeyboard = -1;        // -1 no answer, else the keyboard protocol's flags
  int directColorKept = -1;      // a direct colour set and asked back: -1 no answer, 0 not kept, 1 kept
  int cursorShape = -1;          // the cursor's shape as DECSCUSR numbers it (0-6); -1 no answer
};

// Reads one kReport sequence into report.
void ReadTerminalReport(std::span<const uint8_t> sequence, TerminalReport& report);

// An answer as the readers of answers take it: an 8-bit introducer (9Bh
// CSI, 90h DCS, 9Dh OSC ..., alone or in UTF-8) and an 8-bit string
// terminator (9Ch) written in their 7-bit forms (ESC [, ESC P, ESC ] ...,
// ESC \); any other sequence as it is.
std::string SevenBitForm(std::span<const uint8_t> sequence);

// ---- The terminal's abilities ----

// A terminal description's lookups: terminfo's in the backend.
struct TerminalDescription {
  const char* (*string)(const char* capName);  // nullptr where absent
  int (*number)(const char* capName);          // -1 where absent
  bool (*flag)(const char* capName);
};

// Everything the program learns of its terminal: the environment, the
// description, the terminal's modes and, later, its answers.
struct TerminalFacts {
  const char* term = nullptr;       // TERM; nullptr when unset
  const char* colorTerm = nullptr;  // COLORTERM; nullptr when unset
  int eraseCharacter = -1;          // the modes' erase character (VERASE); -1 when disabled
  TerminalReport report;            // the answers so far
};

// How the terminal is to be drawn on and read, decided once from the facts
// and again after every answer.
struct TerminalAbilities {
  bool placesCursor = false;     // the description has cup: without it nothing can be shown
  bool linuxConsole = false;     // TERM=linux: no query, no cursor shape, no Alt setting
  ColorMode colorMode = ColorMode::kAnsi;
  bool asksColors = false;       // the description promised few colours: the terminal is asked
  bool synchronizedUpdates = false;
  bool editCharacters = false;   // CSI n @, CSI n P
  bool editLines = false;        // CSI n L, CSI n M
  bool eraseInPen = false;       // CSI K fills with the pen's background (bce)
  bool underlineCursor = false;  // the PC's underline cursor is shown (DECSCUSR 3)
  bool cursorColor = false;      // the cursor's colour can be set (OSC 12)
  uint8_t eraseByte = 0x7F;      // the byte that is Backspace besides the description's
};

TerminalAbilities ReadTerminalAbilities(const TerminalDescription& description, const TerminalFacts& facts);

// The questions sent with the first frame: synchronised updates, kitty's
// keyboard flags, the colours where the description promised few (one
// name a request, as some terminals answer no other way), and the
// cursor's colour and shape, to be given back as they were.
std::string TerminalQuestions(const TerminalAbilities& abilities);

// Reads the answer to a setting's question (DECRQSS: DCS 1 $ r ... ST)
// into report: whether a direct background colour was kept as set, and
// the cursor's shape.
void ReadSettingAnswer(std::span<const uint8_t> sequence, TerminalReport& report);
// The cursor colour in an answer to OSC 12 ; ? (OSC 12 ; rgb:... ST or
// BEL), or "" when the sequence is no such answer or the colour has bytes
// that no colour name has.
std::string CursorColorAnswer(std::span<const uint8_t> sequence);
// What gives the cursor back as the terminal had it before the program:
// the shape it answered, or its default shape (CSI 0 SP q); the colour it
// answered (answeredColor, from CursorColorAnswer), or its default colour
// (OSC 112). Nothing on the Linux console, which would print it.
std::string CursorGivenBack(const TerminalAbilities& abilities, const TerminalReport& report,
                            std::string_view answeredColor);

// ---- Key table (which terminal bytes name which PC key) ----

// The key of a CSI or SS3 sequence's final letter ("CSI 1;5D", "SS3 A").
PcKey KeyOfFinalLetter(uint8_t final);
// The key of a CSI number ending in a tilde ("CSI 6;5~"); kNoTerminalKey
// where none. F13-F20 are Shift+F3-F10, as the Linux console sends them.
TerminalKey KeyOfTildeNumber(int number);
// The modifiers that rxvt's final byte after a key's number stands for
// ("CSI 11^" is Ctrl+F1), or -1 for a byte that is none of its finals.
int ModifiersOfNumberFinal(uint8_t final);
// st's own form of an editing key at the front of bytes (outside its
// keypad mode: "CSI P" is Del), and its length; kNoTerminalKey where none.
TerminalKey KeyOfStForm(std::span<const uint8_t> bytes, size_t& length);
// A control byte 00h-1Fh or DEL alone, as the key that sends it (Backspace
// aside: which byte it sends is the terminal's choice, see KeyDecoder).
TerminalKey KeyOfControlByte(uint8_t byte);
// A printable ASCII character as the US key that types it, with Shift where
// it is a shifted character ('A', '!', '{' ...); kNoTerminalKey for others.
TerminalKey KeyOfCharacter(char32_t character);
// The same after an ESC, where * and + are the keypad's, as terminals send
// Alt with them.
TerminalKey KeyOfAltCharacter(uint8_t character);
// The kitty keyboard protocol's keypad keys (57399 KP_0 ... 57427 KP_BEGIN).
// `typed` is set for the keys that stand for a character (digits, point):
// they give it only without Ctrl and Alt.
PcKey KeyOfKittyKeypadCode(int code, bool& typed);

// The terminfo capabilities we read and the key each names, ncurses'
// numbered function keys (kf13 is Shift+F1) and modified keys (kUP5 is
// Ctrl+Up) included.
struct DescriptionKey {
  std::string capName;
  TerminalKey key;
};
const std::vector<DescriptionKey>& DescriptionKeys();

// ---- The terminal's description (terminfo; only in the terminal backend) ----

// Loads the description of terminal type `name` (nullptr: none); false when
// there is none, and the lookups below then find nothing.
bool LoadTerminalDescription(const char* name, int fd);
const char* DescriptionString(const char* capName);  // nullptr where absent
int DescriptionNumber(const char* capName);          // -1 where absent
bool DescriptionFlag(const char* capName);
