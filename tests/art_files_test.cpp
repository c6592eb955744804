// The art files' writers, and what their files read back as: the exact
// bytes of small pages, SAUCE's fields, the line-break rule at column 80,
// the pen codes that every reader understands, and the round trips (BIN
// byte for byte, ANS cell for cell).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "art_fixtures.h"

namespace {

std::string TextOf(const std::vector<uint8_t>& bytes, size_t from = 0, size_t count = std::string::npos) {
  std::string text(bytes.begin(), bytes.end());
  return text.substr(from, count);
}

// The file's data without the 1Ah and the record after it.
std::string DataOf(const ArtFileBytes& file) {
  EXPECT_GE(file.bytes.size(), kSauceBytes + 1);
  EXPECT_EQ(file.bytes[file.bytes.size() - kSauceBytes - 1], kEndOfText);
  return TextOf(file.bytes, 0, file.bytes.size() - kSauceBytes - 1);
}

const uint8_t* RecordOf(const ArtFileBytes& file) { return file.bytes.data() + file.bytes.size() - kSauceBytes; }
int Field16(const uint8_t* record, int at) { return record[at] | record[at + 1] << 8; }

// The page as a text file gives it back: empty cells as blanks, controls
// as spaces in their own colours.
ArtPage AsWrittenToText(const ArtPage& page) {
  ArtPage expected = page;
  for (int offset = 0; offset < kArtPageBytes; offset += 2) {
    uint8_t& character = expected.bytes[offset];
    uint8_t& attribute = expected.bytes[offset + 1];
    if (IsEmptyCell(character, attribute)) {
      character = kBlankCharacter;
      attribute = kBlankAttribute;
    } else if (IsTextControl(character)) {
      character = kBlankCharacter;
    }
  }
  return expected;
}

TEST(ArtNamesTest, ExtensionsChooseTheFormatWhateverTheirCase) {
  struct Case {
    const char* name;
    bool known;
    ArtFormat format;
  };
  const Case cases[] = {
      {"logo.ans", true, ArtFormat::kAnsi},          {"LOGO.ANS", true, ArtFormat::kAnsi},
      {"a.asc", true, ArtFormat::kAscii},            {"read.me.TXT", true, ArtFormat::kAscii},
      {"x.nfo", true, ArtFormat::kAscii},            {"file_id.diz", true, ArtFormat::kAscii},
      {"bbs.pcb", true, ArtFormat::kPcBoard},        {"logo.chars.bin", true, ArtFormat::kBinaryChars},
      {"logo.Chars.BIN", true, ArtFormat::kBinaryChars}, {"logo.bin", true, ArtFormat::kBinary},
      {"chars.bin", true, ArtFormat::kBinary},       {"pic.xb", true, ArtFormat::kXBin},
      {"logo", false, ArtFormat::kAnsi},             {"logo.ans.bak", false, ArtFormat::kAnsi},
      {"folder.ans/logo", false, ArtFormat::kAnsi},  {"logo.xbin", false, ArtFormat::kAnsi},
  };
  for (const Case& c : cases) {
    ArtFormat format = ArtFormat::kXBin;
    EXPECT_EQ(FormatOfName(c.name, format), c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(format, c.format) << c.name;
    }
  }
  for (ArtFormat format : {ArtFormat::kAnsi, ArtFormat::kAscii, ArtFormat::kPcBoard, ArtFormat::kBinaryChars,
                           ArtFormat::kBinary, ArtFormat::kXBin}) {
    ArtFormat named = ArtFormat::kAnsi;
    std::string name = "logo" + std::string(ExtensionOfFormat(format));
    ASSERT_TRUE(FormatOfName(name, named)) << name;
    EXPECT_EQ(named, format) << name;
  }
}

TEST(AnsiWriterTest, WritesPenChangesOnlyTrimsLinesAndEndsWithSauce) {
  ArtPage page = BlankArtPage();
  SetArtCell(page, 1, 1, 'H', 7);
  SetArtCell(page, 2, 1, 'i', 7);
  SetArtCell(page, 3, 1, 'A', 0x1E);  // yellow on blue
  SetArtCell(page, 4, 1, 'B', 0x1E);
  SetArtCell(page, 1, 3, 'C', 0x04);  // red: bold ends with SGR 0
  SetArtCell(page, 2, 3, 'D', 0xC4);  // blinking red on red
  SetArtCell(page, 3, 3, 'E', 0x44);  // blink ends with SGR 0 and the codes still needed
  SetArtCell(page, 80, 4, 'F', 0x07);
  ArtFileBytes file = WriteArtFile(page, ArtFormat::kAnsi, TestSaveFacts());
  EXPECT_EQ(DataOf(file),
            "\x1b[0mHi\x1b[1;33;44mAB\r\n"
            "\r\n"
            "\x1b[0;31mC\x1b[5;41mD\x1b[0;31;41mE\r\n"
            "\x1b[0m" + std::string(79, ' ') + "F"
            "\x1b[0m");
  EXPECT_EQ(file.notes, "");

  const uint8_t* record = RecordOf(file);
  EXPECT_EQ(TextOf(file.bytes, file.bytes.size() - kSauceBytes, 7), "SAUCE00");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + 7, 75), std::string(75, ' '));  // title, author, group
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + 82, 8), "20270104");
  EXPECT_EQ(Field16(record, 90) | Field16(record, 92) << 16, static_cast<int>(file.bytes.size() - kSauceBytes - 1));
  EXPECT_EQ(record[94], 1);  // Character
  EXPECT_EQ(record[95], 1);  // ANSi
  EXPECT_EQ(Field16(record, 96), 80);
  EXPECT_EQ(Field16(record, 98), 4);  // lines written
  EXPECT_EQ(record[104], 0);          // no comment block
  EXPECT_EQ(record[105], 0x04);       // blink, 9-dot letters
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + 106, 22), std::string("IBM VGA") + std::string(15, '\0'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(RecordOf(WriteArtFile(page, ArtFormat::kAnsi, TestSaveFacts(50)))) + 106, 9),
            "IBM VGA50");
}

TEST(AnsiWriterTest, AFullLineGetsNoBreakAndTheEmptyLineAfterItOneBlank) {
  ArtPage page = BlankArtPage();
  for (int column = 1; column <= 80; ++column) {
    SetArtCell(page, column, 1, 'a', 7);
    SetArtCell(page, column, 3, 'c', 7);
  }
  SetArtCell(page, 1, 4, 'd', 7);
  EXPECT_EQ(DataOf(WriteArtFile(page, ArtFormat::kAnsi, TestSaveFacts())),
            "\x1b[0m" + std::string(80, 'a') + " \r\n" + std::string(80, 'c') + "d\r\n\x1b[0m");
}

// Only the codes that every reader takes: no 22, 25, 39 or 49 and no ESC[K.
TEST(AnsiWriterTest, UsesOnlyResetBoldBlinkAndTheEightColours) {
  std::string data = DataOf(WriteArtFile(EveryAttributePage(), ArtFormat::kAnsi, TestSaveFacts()));
  std::set<int> codes;
  size_t sequences = 0;
  for (size_t at = data.find('\x1b'); at != std::string::npos; at = data.find('\x1b', at + 1)) {
    ++sequences;
    size_t end = data.find_first_not_of("0123456789;", at + 2);
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(data[at + 1], '[');
    ASSERT_EQ(data[end], 'm') << "a sequence other than SGR at byte " << at;
    std::string list = data.substr(at + 2, end - at - 2);
    for (size_t from = 0; from <= list.size();) {
      size_t semicolon = std::min(list.find(';', from), list.size());
      ASSERT_LT(from, semicolon) << "an empty code at byte " << at;
      codes.insert(std::stoi(list.substr(from, semicolon - from)));
      from = semicolon + 1;
    }
  }
  EXPECT_GT(sequences, 10000u);
  for (int code : codes) {
    EXPECT_TRUE(code == 0 || code == 1 || code == 5 || (code >= 30 && code <= 37) || (code >= 40 && code <= 47))
        << "SGR " << code;
  }
}

TEST(TextWritersTest, ControlCharactersAndEmptyCellsBecomeSpacesWithANote) {
  ArtPage page = BlankArtPage();
  const uint8_t controls[] = {0x09, 0x0A, 0x0D, 0x1A, 0x1B};
  for (int k = 0; k < 5; ++k) SetArtCell(page, 1 + k, 1, controls[k], 0x17);
  SetArtCell(page, 6, 1, 0, 0x17);  // empty: a blank, and no note
  SetArtCell(page, 7, 1, 'x', 0);
  SetArtCell(page, 8, 1, '@', 0x07);
  ArtFileBytes ansi = WriteArtFile(page, ArtFormat::kAnsi, TestSaveFacts());
  EXPECT_EQ(DataOf(ansi), "\x1b[0m\x1b[44m     \x1b[0m  @\r\n\x1b[0m");
  EXPECT_EQ(ansi.notes, "5 cells with characters ANSI cannot hold written as spaces");

  ArtFileBytes ascii = WriteArtFile(page, ArtFormat::kAscii, TestSaveFacts());
  EXPECT_EQ(TextOf(ascii.bytes), "       @\r\n");
  EXPECT_EQ(ascii.notes, "5 cells with characters ASCII text cannot hold written as spaces");

  ArtFileBytes pcboard = WriteArtFile(page, ArtFormat::kPcBoard, TestSaveFacts());
  EXPECT_EQ(DataOf(pcboard), "@X17     @X07  @\r\n");
  EXPECT_EQ(pcboard.notes,
            "5 cells with characters PCBoard cannot hold written as spaces; "
            "PCBoard viewers drop a lone @: the page holds 1");

  ArtPage one = BlankArtPage();
  SetArtCell(one, 3, 2, 0x1B, 0x07);
  EXPECT_EQ(WriteArtFile(one, ArtFormat::kAnsi, TestSaveFacts()).notes,
            "1 cell with a character ANSI cannot hold written as a space");
}

TEST(AsciiWriterTest, CharactersAloneTrimmedToTheLastLineWithText) {
  ArtPage page = BlankArtPage();
  SetArtCell(page, 1, 1, 'A', 0x4F);
  SetArtCell(page, 3, 1, ' ', 0x40);  // a coloured space is still a space
  for (int column = 1; column <= 80; ++column) SetArtCell(page, column, 3, 'z', 0x02);
  SetArtCell(page, 5, 200, ' ', 0x70);
  ArtFileBytes file = WriteArtFile(page, ArtFormat::kAscii, TestSaveFacts());
  EXPECT_EQ(TextOf(file.bytes), "A\r\n\r\n" + std::string(80, 'z') + "\r\n");
  EXPECT_EQ(file.notes, "");
  EXPECT_EQ(WriteArtFile(BlankArtPage(), ArtFormat::kAscii, TestSaveFacts()).bytes.size(), 0u);
}

TEST(PcBoardWriterTest, BackgroundThenForegroundInUpperCaseHexWhereTheColourChanges) {
  ArtPage page = BlankArtPage();
  SetArtCell(page, 1, 1, 'a', 0x1F);
  SetArtCell(page, 2, 1, 'b', 0x1F);
  SetArtCell(page, 3, 1, 'c', 0xCA);
  SetArtCell(page, 1, 2, 'd', 0x07);
  ArtFileBytes file = WriteArtFile(page, ArtFormat::kPcBoard, TestSaveFacts());
  EXPECT_EQ(DataOf(file), "@X1Fab@XCAc\r\n@X07d\r\n");
  EXPECT_EQ(RecordOf(file)[94], 1);
  EXPECT_EQ(RecordOf(file)[95], 4);
  EXPECT_EQ(Field16(RecordOf(file), 98), 2);
  // A page that ends in colour leaves the viewer in light grey.
  SetArtCell(page, 1, 2, 'd', 0x70);
  EXPECT_EQ(DataOf(WriteArtFile(page, ArtFormat::kPcBoard, TestSaveFacts())), "@X1Fab@XCAc\r\n@X70d\r\n@X07");
}

TEST(BinaryWritersTest, BinIsThePageAndItsSauceAndLoadsBackByteForByte) {
  ArtPage page;
  for (int offset = 0; offset < kArtPageBytes; ++offset) page.bytes[offset] = static_cast<uint8_t>(offset * 131 + offset / 7);
  ArtFileBytes file = WriteArtFile(page, ArtFormat::kBinary, TestSaveFacts(50));
  ASSERT_EQ(file.bytes.size(), 32000u + 1 + kSauceBytes);
  EXPECT_EQ(std::memcmp(file.bytes.data(), page.bytes, kArtPageBytes), 0);
  const uint8_t* record = RecordOf(file);
  EXPECT_EQ(record[94], 5);  // BinaryText
  EXPECT_EQ(record[95], 40);
  EXPECT_EQ(Field16(record, 96), 80);
  EXPECT_EQ(Field16(record, 98), 200);
  EXPECT_EQ(Field16(record, 90) | Field16(record, 92) << 16, 32000);
  EXPECT_EQ(record[105], 0x04);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + 106), "IBM VGA50");

  // Whatever the bytes, the 32,000 come back: with its SAUCE, and alone.
  LoadResult loaded = ReadArtFile(file.bytes, ArtFormat::kBinary);
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.notes, "");
  EXPECT_EQ(loaded.lines, 200);
  EXPECT_EQ(std::memcmp(loaded.page.bytes, page.bytes, kArtPageBytes), 0);
  LoadResult bare = ReadArtFile(std::span(page.bytes, kArtPageBytes), ArtFormat::kBinary);
  ArtFileBytes again = WriteArtFile(bare.page, ArtFormat::kBinary, TestSaveFacts(50));
  EXPECT_EQ(again.bytes, file.bytes);
}

TEST(BinaryWritersTest, TheCharactersAloneAndXBinKeepWhatTheyHold) {
  ArtPage page = EveryAttributePage();
  ArtFileBytes chars = WriteArtFile(page, ArtFormat::kBinaryChars, TestSaveFacts());
  ASSERT_EQ(chars.bytes.size(), 16000u);
  LoadResult loaded = ReadArtFile(chars.bytes, ArtFormat::kBinaryChars);
  ASSERT_TRUE(loaded.ok);
  for (int cell = 0; cell < 16000; ++cell) {
    ASSERT_EQ(loaded.page.bytes[cell * 2], page.bytes[cell * 2]) << cell;
    ASSERT_EQ(loaded.page.bytes[cell * 2 + 1], 7) << cell;
  }

  ArtFileBytes xbin = WriteArtFile(page, ArtFormat::kXBin, TestSaveFacts());
  ASSERT_EQ(xbin.bytes.size(), 11u + 32000);
  EXPECT_EQ(TextOf(xbin.bytes, 0, 11), std::string("XBIN\x1a\x50\x00\xc8\x00\x10\x00", 11));
  loaded = ReadArtFile(xbin.bytes, ArtFormat::kXBin);
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.lines, 200);
  EXPECT_EQ(std::memcmp(loaded.page.bytes, page.bytes, kArtPageBytes), 0);
}

// Pages that test the line rule: full lines, lines of 79, an empty line
// between two full ones, line 200 alone, coloured spaces at a line's end.
ArtPage LinesPage(int which) {
  ArtPage page = BlankArtPage();
  auto fill = [&page](int line, int columns, uint8_t attribute) {
    for (int column = 1; column <= columns; ++column) SetArtCell(page, column, line, HoldableCharacter(column + line), attribute);
  };
  switch (which) {
    case 0: return EveryAttributePage();
    case 1:
      for (int line = 1; line <= 200; ++line) fill(line, 79, static_cast<uint8_t>(line));
      break;
    case 2:
      fill(1, 80, 0x1F);
      fill(3, 80, 0x2E);
      fill(5, 80, 0x07);
      fill(7, 79, 0x07);
      fill(8, 80, 0x07);
      break;
    case 3: fill(200, 80, 0x4E); break;
    case 4:
      fill(10, 1, 0x07);
      SetArtCell(page, 80, 10, ' ', 0x10);
      SetArtCell(page, 80, 11, ' ', 0x87);
      SetArtCell(page, 40, 12, 0, 0x1F);  // empty cells read back as blanks
      SetArtCell(page, 41, 12, 'q', 0);
      break;
  }
  return page;
}

TEST(AnsiRoundTripTest, SavedPagesLoadBackCellForCell) {
  const char* names[] = {"every attribute", "lines of 79", "empty lines between full ones", "line 200 alone",
                         "coloured spaces at the end"};
  const int lines[] = {200, 200, 8, 200, 11};
  for (int which = 0; which < 5; ++which) {
    ArtPage page = LinesPage(which);
    for (ArtFormat format : {ArtFormat::kAnsi, ArtFormat::kPcBoard}) {
      ArtFileBytes file = WriteArtFile(page, format, TestSaveFacts());
      LoadResult loaded = ReadArtFile(file.bytes, format);
      ASSERT_TRUE(loaded.ok) << loaded.error;
      std::string what = std::string(names[which]) + (format == ArtFormat::kAnsi ? " as ANS" : " as PCB");
      // Every holdable character includes '@', which PCBoard writes as it is.
      if (format == ArtFormat::kAnsi) {
        EXPECT_EQ(loaded.notes, "") << what;
      }
      EXPECT_EQ(loaded.lines, lines[which]) << what;
      EXPECT_EQ(FirstDifference(loaded.page, AsWrittenToText(page)), "") << what;
    }
  }
}

TEST(AnsiRoundTripTest, AsciiKeepsTheCharacters) {
  ArtPage page = LinesPage(2);
  LoadResult loaded = ReadArtFile(WriteArtFile(page, ArtFormat::kAscii, TestSaveFacts()).bytes, ArtFormat::kAscii);
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.lines, 8);
  ArtPage expected = AsWrittenToText(page);
  for (int offset = 0; offset < kArtPageBytes; offset += 2) {
    ASSERT_EQ(loaded.page.bytes[offset], expected.bytes[offset]) << offset;
    ASSERT_EQ(loaded.page.bytes[offset + 1], 7) << offset;
  }
}

TEST(AnsiRoundTripTest, AnotherEditorsFullSgrPaddedLinesWithLineFeedsOpenRight) {
  ArtPage page = RunsOfColourPage();
  LoadResult loaded = ReadArtFile(WriteFullSgrAnsi(page), ArtFormat::kAnsi);
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.notes, "");
  EXPECT_EQ(loaded.lines, 200);
  EXPECT_EQ(FirstDifference(loaded.page, page), "");
}

}  // namespace
