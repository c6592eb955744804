// The file format screen. Without the file mode none of the formats it
// lists exists: whatever key is pressed only closes it, and no file is ever
// opened. In the file mode a choice writes the current page in its format.
#include "formats/formats.h"

#include "app/app.h"
#include "console/console.h"
#include "formats/art_programs.h"
#include "formats/file_mode.h"
#include "status/status.h"

namespace {

// Screen rows 2 to 10, columns 1 to 80. Attributes one letter a column, in
// groups of ten: g 7 light grey, d 8 dark grey, b 9 light blue, W 15 white.
constexpr ImageRowAsText kFormatRowsAsText[kFormatScreenRows] = {
    {"    ▄■▀▀▀▀ ▀▀▀▀▀▀ ▀ ▀▀▀▀ ▀■▄ choose the file format ▄■▀▀ ▀▀  ▀ ▀▀▀▀ ▀▀▀▀▀▀■▄    ",
     "ggggdddddd dddddddddd dddddddddW WWWWWWWWWW WWWWWWWWWW Wddddddddd dddddddddd ddddddgggg"},
    {"   █                                                                        █   ",
     "gggddggggg gggggggggg gggggggggg gggggggggg gggggggggg gggggggggg gggggggggg ggggggdggg"},
    {"   ▀  (1) QOR : Qor format   (6) BIN : Binary colors  (B) ASM : ASM table   ▄   ",
     "gggdggdgdg bbbgddgggg gggggggggd gdgbbbgddg gggggggggg ggggdgddbb bdddgggggg gggdggdggg"},
    {"   █  (2) ANS : ANSI         (7) PAS : Pascal table   (C) PCX : PCX file    █   ",
     "gggdggdgdg bbbdddgggg dggggggggd gdgbbbdddg gggggggggg ggggdgddbb bdddgggggg gggdggdggg"},
    {"   ▀  (3) ASC : ASCII        (8) BAS : Basic table    (D) AN2 : ANSI²       ▄   ",
     "gggdggdgdg bbbdddgggg gddddggggd gdgbbbdddg gggggggggg ggggdgdgbb bdddgggggg ggggggdggg"},
    {"   ▓  (4) PCB : PCB codes    (9) COM : Com file       (E) EXE : scroller    █   ",
     "gggdggdgdg bbbdddgggg gggggggggd gddbbbdddg gggggggggg ggggdgdgbb bbdbgggggg ggggggdggg"},
    {"   █  (5) BIN : no cols BIN  (A) C   : C table        (F) EXE : qor exe     █   ",
     "gggdggdgdg bbbdddgggg gggggggggd gddbdddddg dgggggddgg ggggdgdgbb bgdggggggg ggggggdggg"},
    {"   █                                                                        ▓   ",
     "gggdgggggg gggggggggg gggggggggg gggggggggg gggggggggg gggggggggg gggggggggg ggggdgdggg"},
    {"    ▀■▄▄▄▄▄ ▄▄ ▄▄ ▄▄▄▄▄▄ ▄▄▄ ▄ ▄▄▄▄▄ ▄▄▄▄▄ ▄▄▄▄ ▄▄▄ ▄▄▄▄▄ ▄▄▄▄▄ ▄▄▄▄  ▄ ▄▄■▀    ",
     "gggddddddd dddddddddd dddddddddd dddddddddd dddddddddd dddddddddd dddddddddd ddddddgggg"},
};

constexpr int kFirstRow = 2;

constexpr uint8_t AttributeOfLetter(char letter, int) {
  switch (letter) {
    case 'g': return kLightGrey;
    case 'd': return kDarkGrey;
    case 'b': return kLightBlue;
    case 'W': return kWhite;
    default: ImageRowHasAnUnknownAttributeLetter(); return 0;
  }
}

constexpr bool HoldsNoTransparentByte(const std::array<uint8_t, kFormatScreenBytes>& image) {
  for (uint8_t byte : image) {
    if (byte == 255) return false;
  }
  return true;
}

}  // namespace

constinit const std::array<uint8_t, kFormatScreenBytes> FormatScreenImage =
    ImageFromRows(kFormatRowsAsText, AttributeOfLetter);
// A 255 would let the editor screen show through the list.
static_assert(HoldsNoTransparentByte(ImageFromRows(kFormatRowsAsText, AttributeOfLetter)));

namespace {

// The screen's choices as the file mode takes them: a text format, a
// program format, or none where this version has no writer.
enum class Writer : uint8_t { kNone, kText, kProgram };
struct FormatChoice {
  char key;
  const char* code;  // as the screen lists it
  Writer writer;
  ArtFormat text;
  ProgramFormat program;
};
constexpr FormatChoice kFormatChoices[] = {
    {'1', "QOR", Writer::kNone, {}, {}},
    {'2', "ANS", Writer::kText, ArtFormat::kAnsi, {}},
    {'3', "ASC", Writer::kText, ArtFormat::kAscii, {}},
    {'4', "PCB", Writer::kText, ArtFormat::kPcBoard, {}},
    {'5', "BIN", Writer::kText, ArtFormat::kBinaryChars, {}},
    {'6', "BIN", Writer::kText, ArtFormat::kBinary, {}},
    {'7', "PAS", Writer::kProgram, {}, ProgramFormat::kPascalTable},
    {'8', "BAS", Writer::kProgram, {}, ProgramFormat::kBasicTable},
    {'9', "COM", Writer::kProgram, {}, ProgramFormat::kComFile},
    {'A', "C", Writer::kProgram, {}, ProgramFormat::kCTable},
    {'B', "ASM", Writer::kProgram, {}, ProgramFormat::kAsmTable},
    {'C', "PCX", Writer::kProgram, {}, ProgramFormat::kPcx},
    {'D', "AN2", Writer::kNone, {}, {}},
    {'E', "EXE", Writer::kProgram, {}, ProgramFormat::kExeScroller},
    {'F', "EXE", Writer::kNone, {}, {}},
};

// The question goes on the screen's own empty row inside its frame.
constexpr int kQuestionRow = 9;
constexpr int kQuestionColumn = 6;
constexpr int kQuestionWidth = 70;

const FormatChoice* ChoiceOfKey(uint8_t key) {
  if (key >= 'a' && key <= 'f') key = static_cast<uint8_t>(key - 'a' + 'A');
  for (const FormatChoice& choice : kFormatChoices) {
    if (choice.key == key) return &choice;
  }
  return nullptr;
}

// One whole key: an extended key's scan code is read too. True for a plain key.
bool ReadWholeKey() {
  while (!KeyAvailable()) {
  }
  editor.lastKey = ReadKeyCode();
  if (editor.lastKey != 0) return true;
  editor.lastKey = ReadKeyCode();
  return false;
}

// A file this run did not open or save is replaced only when the same key
// comes again.
bool ConfirmReplacing(const std::string& path, uint8_t key) {
  std::string question = "\"" + ScreenNameOf(path) + "\" exists: " + static_cast<char>(key) +
                         " again replaces it, any other key keeps it";
  if (question.size() > kQuestionWidth) question = "..." + question.substr(question.size() - kQuestionWidth + 3);
  WriteScreenText(kQuestionColumn, kQuestionRow, kWhite, question);
  return ReadWholeKey() && editor.lastKey == key;
}

std::string WriteChoice(const FormatChoice& choice, uint8_t key) {
  if (choice.writer == Writer::kNone) {
    return std::string("not written: this version has no writer for ") + choice.code;
  }
  std::string name = NameOfPage(editor.currentPage);
  std::string path = choice.writer == Writer::kText ? NameWithFormat(name, choice.text)
                                                    : NameWithProgramFormat(name, choice.program);
  if (!IsOwnOrMissing(path) && !ConfirmReplacing(path, key)) {
    return "not saved: " + ScreenNameOf(path) + " exists and was kept";
  }
  return choice.writer == Writer::kText ? SavePageAs(editor.currentPage, choice.text, path)
                                        : SavePageAsProgram(editor.currentPage, choice.program, path);
}

}  // namespace

// The key is read whole, an extended key's scan code too, and dropped: the
// caller clears lastKey so that nothing of it reaches the edit loop.
void ShowFormatScreen() {
  CopyCellsTransparent(FormatScreenImage.data(), ScreenBytesAt(1, kFirstRow), kFormatScreenBytes);
  if (!ReadWholeKey() || !InFileMode()) return;
  uint8_t key = editor.lastKey;
  const FormatChoice* choice = ChoiceOfKey(key);
  if (choice != nullptr) ShowStatusReport(WriteChoice(*choice, key));
}
