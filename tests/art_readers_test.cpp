// The art files' readers on hand-made files: each form a reader takes, and
// hostile files (numbers that would wrap, a megabyte of digits or of one
// line, headers that claim more than the file holds), each giving the
// right cells or one clear line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art_fixtures.h"

namespace {

// Text laid from a cell to the right, in one attribute.
struct Run {
  int column, line;
  std::string text;
  uint8_t attribute;
};

struct ReaderCase {
  const char* name;
  ArtFormat format;
  std::vector<uint8_t> file;
  std::vector<Run> runs;  // on a blank page, the cells expected
  int lines;
  std::string notes;
  bool brightBackgrounds = false;
};

ArtPage PageOf(const std::vector<Run>& runs) {
  ArtPage page = BlankArtPage();
  for (const Run& run : runs) {
    for (size_t k = 0; k < run.text.size(); ++k) {
      SetArtCell(page, run.column + static_cast<int>(k), run.line, static_cast<uint8_t>(run.text[k]), run.attribute);
    }
  }
  return page;
}

void ExpectCases(const std::vector<ReaderCase>& cases) {
  for (const ReaderCase& c : cases) {
    LoadResult result = ReadArtFile(c.file, c.format);
    ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
    EXPECT_EQ(FirstDifference(result.page, PageOf(c.runs)), "") << c.name;
    EXPECT_EQ(result.lines, c.lines) << c.name;
    EXPECT_EQ(result.notes, c.notes) << c.name;
    EXPECT_EQ(result.brightBackgrounds, c.brightBackgrounds) << c.name;
  }
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One run a line: the same text at column 1 of lines 1 to lines.
std::vector<Run> SameLines(const std::string& text, int lines, uint8_t attribute = 7) {
  std::vector<Run> runs;
  for (int line = 1; line <= lines; ++line) runs.push_back({1, line, text, attribute});
  return runs;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

constexpr ArtFormat kAns = ArtFormat::kAnsi;
constexpr ArtFormat kPcb = ArtFormat::kPcBoard;

TEST(AnsiReaderTest, ColoursFromSgr) {
  ExpectCases({
      {"plain text", kAns, ArtBytes("AB"), {{1, 1, "AB", 0x07}}, 1, ""},
      {"colours in ANSI order", kAns, ArtBytes("\x1b[31mR\x1b[44mB"), {{1, 1, "R", 0x04}, {2, 1, "B", 0x14}}, 1, ""},
      {"bold is the bright foreground, 22 ends it", kAns, ArtBytes("\x1b[1;34mX\x1b[22mY"),
       {{1, 1, "X", 0x09}, {2, 1, "Y", 0x01}}, 1, ""},
      {"blink is bit 7, 25 ends it", kAns, ArtBytes("\x1b[5;41mA\x1b[25mB"), {{1, 1, "A", 0xC7}, {2, 1, "B", 0x47}}, 1, ""},
      {"39 and 49 give the default colours back", kAns, ArtBytes("\x1b[1;32;45mA\x1b[39mB\x1b[49mC"),
       {{1, 1, "A", 0x5A}, {2, 1, "B", 0x5F}, {3, 1, "C", 0x0F}}, 1, ""},
      {"0 and nothing reset", kAns, ArtBytes("\x1b[1;5;31;42mA\x1b[0mB\x1b[1;33mC\x1b[mD\x1b[;31mE"),
       {{1, 1, "A", 0xAC}, {2, 1, "B", 0x07}, {3, 1, "C", 0x0E}, {4, 1, "D", 0x07}, {5, 1, "E", 0x04}}, 1, ""},
      // Reverse swaps the colours; bold stays on the foreground shown and
      // blink on bit 7.
      {"reverse with bold and blink", kAns, ArtBytes("\x1b[1;5;7;31;44mA\x1b[0;7mB\x1b[27mC"),
       {{1, 1, "A", 0xC9}, {2, 1, "B", 0x70}, {3, 1, "C", 0x07}}, 1, ""},
      {"codes it does not know change nothing", kAns, ArtBytes("\x1b[31;4;38;90;3mX"), {{1, 1, "X", 0x04}}, 1, ""},
  });
}

TEST(AnsiReaderTest, CursorMovesAndErasing) {
  ExpectCases({
      {"H and f, 1-based, defaults 1", kAns, ArtBytes("\x1b[3;5HX\x1b[HY\x1b[;10fZ"),
       {{5, 3, "X", 7}, {1, 1, "Y", 7}, {10, 1, "Z", 7}}, 3, ""},
      {"H clamped to the page", kAns, ArtBytes("\x1b[999;999HQ"), {{80, 200, "Q", 7}}, 200, ""},
      {"A B C D, clamped", kAns, ArtBytes("\x1b[5;5H\x1b[2AU\x1b[3BD\x1b[10CR\x1b[20DL\x1b[99AT"),
       {{5, 3, "U", 7}, {6, 6, "D", 7}, {17, 6, "R", 7}, {1, 6, "L", 7}, {2, 1, "T", 7}}, 6, ""},
      {"a count of 0 moves 1", kAns, ArtBytes("A\x1b[0CB"), {{1, 1, "A", 7}, {3, 1, "B", 7}}, 1, ""},
      {"s and u", kAns, ArtBytes("AB\x1b[sCD\x1b[uE"), {{1, 1, "ABED", 7}}, 1, ""},
      {"2J clears the page and goes home", kAns, ArtBytes("junk\r\nmore\x1b[2JX"), {{1, 1, "X", 7}}, 1, ""},
      {"K blanks to the line's end", kAns, ArtBytes("\x1b[44mABCDE\r\x1b[2C\x1b[K"), {{1, 1, "AB", 0x17}}, 1, ""},
      {"1K and 2K", kAns, ArtBytes("ABCDE\x1b[3D\x1b[1K\r\nFGH\x1b[2K"), {{4, 1, "DE", 7}}, 2, ""},
      {"K right after column 80 keeps it", kAns, ArtBytes(std::string(80, 'k') + "\x1b[K"), {{1, 1, std::string(80, 'k'), 7}}, 1, ""},
  });
}

TEST(AnsiReaderTest, ControlsWrapAndTheEnd) {
  ExpectCases({
      {"CR goes to column 1", kAns, ArtBytes("ABC\rX"), {{1, 1, "XBC", 7}}, 1, ""},
      {"LF alone starts the next line", kAns, ArtBytes("AB\nC\r\nD"), {{1, 1, "AB", 7}, {1, 2, "C", 7}, {1, 3, "D", 7}}, 3, ""},
      {"TAB to the next multiple of 8, never past 80", kAns, ArtBytes("A\tB" + std::string(11, '\t') + "Z"),
       {{1, 1, "A", 7}, {9, 1, "B", 7}, {80, 1, "Z", 7}}, 1, ""},
      {"a TAB right after column 80 keeps the wrap", kAns, ArtBytes(std::string(80, 'a') + "\tb"),
       {{1, 1, std::string(80, 'a'), 7}, {1, 2, "b", 7}}, 2, ""},
      {"wrap at column 80", kAns, ArtBytes(std::string(81, 'w')), {{1, 1, std::string(80, 'w'), 7}, {1, 2, "w", 7}}, 2, ""},
      {"a full line and LF is one line", kAns, ArtBytes(std::string(80, 'a') + "\nb"),
       {{1, 1, std::string(80, 'a'), 7}, {1, 2, "b", 7}}, 2, ""},
      {"a full line and CR LF is one line", kAns, ArtBytes(std::string(80, 'a') + "\r\nb"),
       {{1, 1, std::string(80, 'a'), 7}, {1, 2, "b", 7}}, 2, ""},
      {"two breaks after a full line leave one empty line", kAns, ArtBytes(std::string(80, 'a') + "\r\n\r\nb"),
       {{1, 1, std::string(80, 'a'), 7}, {1, 3, "b", 7}}, 3, ""},
      {"1Ah ends the file", kAns, ArtBytes("AB\x1a" "CD"), {{1, 1, "AB", 7}}, 1, ""},
      {"other controls are glyphs", kAns, ArtBytes("\x01\x08\x7f\xff"), {{1, 1, "\x01\x08\x7f\xff", 7}}, 1, ""},
      {"other sequences are skipped whole", kAns, ArtBytes("\x1b[?25lA\x1b[5nB\x1b(0C\x1b" "7D\x1b[1 qE\x1b[=3hF"),
       {{1, 1, "ABCDEF", 7}}, 1, ""},
      {"ESC before a control is dropped alone", kAns, ArtBytes("A\x1b\nB"), {{1, 1, "A", 7}, {1, 2, "B", 7}}, 2, ""},
      {"a sequence broken by a control is dropped", kAns, ArtBytes("A\x1b[3\nB"), {{1, 1, "A", 7}, {1, 2, "B", 7}}, 2, ""},
      {"an escape cut off by the end", kAns, ArtBytes("A\x1b[1;3"), {{1, 1, "A", 7}}, 1, ""},
      {"lines past 200 dropped", kAns, ArtBytes(Repeat("x\r\n", 205)), SameLines("x", 200), 200, "5 lines past 200 dropped"},
      {"one line past 200", kAns, ArtBytes(Repeat("\n", 200) + "y"), {}, 200, "1 line past 200 dropped"},
  });
}

TEST(AnsiReaderTest, SauceWidthsAndBrightBackgrounds) {
  std::vector<uint8_t> wide = ArtBytes(std::string(160, 'a') + std::string(160, 'b'));
  std::vector<uint8_t> blink = ArtBytes("\x1b[5;41mA");
  ExpectCases({
      {"a width of 160 wraps at 160 and is clipped", kAns, WithSauce(wide, {.tInfo1 = 160, .tInfo2 = 2}),
       {{1, 1, std::string(80, 'a'), 7}, {1, 2, std::string(80, 'b'), 7}}, 2, "clipped from 160 columns to 80"},
      {"a width of 40 wraps at 40", kAns, WithSauce(ArtBytes(std::string(50, 'n')), {.tInfo1 = 40}),
       {{1, 1, std::string(40, 'n'), 7}, {1, 2, std::string(10, 'n'), 7}}, 2, ""},
      {"a width of 0 is 80", kAns, WithSauce(ArtBytes(std::string(81, 'z')), {.tInfo1 = 0}),
       {{1, 1, std::string(80, 'z'), 7}, {1, 2, "z", 7}}, 2, ""},
      {"the iCE bit: bright backgrounds asked for, the attribute kept", kAns, WithSauce(blink, {.flags = 1}),
       {{1, 1, "A", 0xC7}}, 1, "asks for bright backgrounds: shown blinking, as the PC shows it", true},
      {"255 comment lines that are not there", kAns, WithSauce(ArtBytes("ok"), {.comments = 255}), {{1, 1, "ok", 7}}, 1, ""},
      {"a record that is not SAUCE is text", kAns, ArtBytes(std::string(128, 'r')),
       {{1, 1, std::string(80, 'r'), 7}, {1, 2, std::string(48, 'r'), 7}}, 2, ""},
      {"SAUCE with no 1Ah before it and no size that fits is text", kAns, ArtBytes("SAUCE00" + std::string(121, 's')),
       {{1, 1, "SAUCE00" + std::string(73, 's'), 7}, {1, 2, std::string(48, 's'), 7}}, 2, ""},
  });
}

TEST(AnsiReaderTest, HostileNumbersAndLengths) {
  std::string digits(1 << 20, '9');
  std::vector<uint8_t> longLine = ArtBytes(std::string(1 << 20, 'x'));
  ArtPage full = BlankArtPage();
  for (int offset = 0; offset < kArtPageBytes; offset += 2) full.bytes[offset] = 'x';
  LoadResult result = ReadArtFile(longLine, kAns);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(FirstDifference(result.page, full), "");
  EXPECT_EQ(result.notes, "12908 lines past 200 dropped");  // 1,048,576 / 80 = 13,107.2 lines

  ExpectCases({
      {"a column that would wrap stops at 80", kAns, ArtBytes("\x1b[4294967295CXY"), {{80, 1, "X", 7}, {1, 2, "Y", 7}}, 2, ""},
      {"a line that would wrap stops at 200", kAns, ArtBytes("\x1b[4294967295;4294967295HZ"), {{80, 200, "Z", 7}}, 200, ""},
      {"a megabyte of digits", kAns, ArtBytes("\x1b[" + digits + "CX\x1b[" + digits + "mY"),
       {{80, 1, "X", 7}, {1, 2, "Y", 7}}, 2, ""},
      {"a megabyte of digits with no end", kAns, ArtBytes("A\x1b[" + digits), {{1, 1, "A", 7}}, 1, ""},
      {"a thousand parameters: the first sixteen count", kAns, ArtBytes("\x1b[" + Repeat("1;", 1000) + "31mX"),
       {{1, 1, "X", 0x0F}}, 1, ""},
  });
}

TEST(PcBoardReaderTest, AtCodesAndText) {
  ExpectCases({
      {"@X, background then foreground", kPcb, ArtBytes("@X1FA@X8cB"), {{1, 1, "A", 0x1F}, {2, 1, "B", 0x8C}}, 1, ""},
      {"lower case too", kPcb, ArtBytes("@x4eC"), {{1, 1, "C", 0x4E}}, 1, ""},
      {"any other @ is a character", kPcb, ArtBytes("a@b@XG0@X4"), {{1, 1, "a@b@XG0@X4", 7}}, 1, ""},
      {"@CLS@ clears", kPcb, ArtBytes("junk\r\n@X1Fmore@CLS@Z"), {{1, 1, "Z", 0x1F}}, 1, ""},
      {"lines, tabs and the end", kPcb, ArtBytes("@X02a\r\nb\nc\td\x1a@X1Fe"),
       {{1, 1, "a", 2}, {1, 2, "b", 2}, {1, 3, "c", 2}, {9, 3, "d", 2}}, 3, ""},
      {"a full line wraps once", kPcb, ArtBytes(std::string(80, 'p') + "\r\nq"), {{1, 1, std::string(80, 'p'), 7}, {1, 2, "q", 7}}, 2, ""},
      {"SAUCE skipped", kPcb, WithSauce(ArtBytes("@X71s"), {.fileType = kSaucePcBoard}), {{1, 1, "s", 0x71}}, 1, ""},
  });
}

std::vector<uint8_t> CountingBytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t k = 0; k < count; ++k) bytes[k] = static_cast<uint8_t>(k * 7 + k / 256);
  return bytes;
}

// The page a BIN of a given width gives: cell n of the file at (n % width,
// n / width), those past column 80 or line 200 dropped.
ArtPage BinaryPageOf(const std::vector<uint8_t>& data, size_t width) {
  ArtPage page = BlankArtPage();
  for (size_t cell = 0; cell * 2 + 1 < data.size(); ++cell) {
    size_t column = cell % width + 1, line = cell / width + 1;
    if (column <= 80 && line <= 200) {
      SetArtCell(page, static_cast<int>(column), static_cast<int>(line), data[cell * 2], data[cell * 2 + 1]);
    }
  }
  return page;
}

TEST(BinaryReaderTest, WidthsLengthsAndSauce) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;      // the cells
    std::vector<uint8_t> file;      // as the reader gets it
    size_t width;
    int lines;
    std::string notes;
    bool brightBackgrounds;
  };
  std::vector<uint8_t> page = CountingBytes(32000);
  std::vector<uint8_t> wide = CountingBytes(2 * 160 * 3);
  std::vector<uint8_t> narrow = CountingBytes(2 * 40 * 3);
  std::vector<uint8_t> comment = ArtBytes("COMNT" + std::string(64, 'c') + std::string(64, 'd'));
  std::vector<uint8_t> withComment = page;
  withComment.push_back(kEndOfText);
  withComment.insert(withComment.end(), comment.begin(), comment.end());
  std::vector<uint8_t> record = SauceRecordOf({.dataType = 5, .fileType = 40, .comments = 2});
  withComment.insert(withComment.end(), record.begin(), record.end());
  std::vector<uint8_t> endsInEof = CountingBytes(160);
  endsInEof.back() = kEndOfText;
  std::vector<uint8_t> endsInEofSauce = endsInEof;  // no 1Ah of its own before the record: FileSize says so
  std::vector<uint8_t> endRecord = SauceRecordOf({.dataType = 5, .fileType = 40, .fileSize = 160});
  endsInEofSauce.insert(endsInEofSauce.end(), endRecord.begin(), endRecord.end());
  std::vector<uint8_t> odd = CountingBytes(161);
  std::vector<uint8_t> tall = CountingBytes(32160);

  const Case cases[] = {
      {"a whole page", page, page, 80, 200, "", false},
      {"a line", CountingBytes(160), CountingBytes(160), 80, 1, "", false},
      {"an odd length", odd, odd, 80, 1, "an odd length: the last byte dropped", false},
      {"201 lines", tall, tall, 80, 200, "1 line past 200 dropped", false},
      {"SAUCE's width of 160", wide, WithSauce(wide, {.dataType = 5, .fileType = 80}), 160, 3,
       "clipped from 160 columns to 80", false},
      {"a width in TInfo1 when the file type is 0", narrow, WithSauce(narrow, {.dataType = 5, .fileType = 0, .tInfo1 = 40}),
       40, 3, "", false},
      {"the iCE bit", page, WithSauce(page, {.dataType = 5, .fileType = 40, .flags = 1}), 80, 200,
       "asks for bright backgrounds: shown blinking, as the PC shows it", true},
      {"255 comment lines that are not there", page, WithSauce(page, {.dataType = 5, .fileType = 40, .comments = 255}), 80,
       200, "", false},
      {"a comment block", page, withComment, 80, 200, "", false},
      {"a last byte of 1Ah that FileSize keeps", endsInEof, endsInEofSauce, 80, 1, "", false},
      {"a Character record gives no width", wide, WithSauce(wide, {.tInfo1 = 160}), 80, 6, "", false},
  };
  for (const Case& c : cases) {
    LoadResult result = ReadArtFile(c.file, ArtFormat::kBinary);
    ASSERT_TRUE(result.ok) << c.name;
    EXPECT_EQ(FirstDifference(result.page, BinaryPageOf(c.data, c.width)), "") << c.name;
    EXPECT_EQ(result.lines, c.lines) << c.name;
    EXPECT_EQ(result.notes, c.notes) << c.name;
    EXPECT_EQ(result.brightBackgrounds, c.brightBackgrounds) << c.name;
  }
}

TEST(BinaryReaderTest, TheCharactersAloneAreLightGreyEightyALine) {
  ExpectCases({
      {"characters", ArtFormat::kBinaryChars, ArtBytes(std::string(80, 'c') + "d\x1a\x1b"),
       {{1, 1, std::string(80, 'c'), 7}, {1, 2, "d\x1a\x1b", 7}}, 2, ""},
      {"lines past 200", ArtFormat::kBinaryChars, ArtBytes(std::string(16000 + 161, 'e')),
       SameLines(std::string(80, 'e'), 200), 200, "3 lines past 200 dropped"},
  });
}

// An XBin file: the header, then what follows it.
std::vector<uint8_t> XBin(uint16_t width, uint16_t height, uint8_t fontHeight, uint8_t flags,
                          const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> file = {'X', 'B', 'I', 'N', 0x1A, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                               static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), fontHeight, flags};
  return file + rest;
}

TEST(XBinReaderTest, HeaderBlocksAndRuns) {
  std::vector<uint8_t> twoRows = ArtBytes("a\x01" "b\x02" "c\x03" "d\x04");
  std::vector<uint8_t> palette(48, 0x3F);
  std::vector<uint8_t> font(16 * 256, 0xAA);
  std::vector<uint8_t> font512(8 * 512, 0x55);
  // Each kind of run: pairs, one character and attributes, one attribute
  // and characters, one pair for all; the last runs on into the next row.
  std::vector<uint8_t> runs = {0x01, 'p', 0x1F, 'q', 0x2F, 0x42, 'r', 0x31, 0x32, 0x33,
                               0x81, 0x4E, 's', 't', 0xC4, 'u', 0x07};
  ExpectCases({
      {"plain cells", ArtFormat::kXBin, XBin(2, 2, 16, 0, twoRows), {{1, 1, "a", 1}, {2, 1, "b", 2}, {1, 2, "c", 3}, {2, 2, "d", 4}}, 2, ""},
      {"palette and font skipped", ArtFormat::kXBin, XBin(2, 1, 16, 0x03, palette + font + twoRows),
       {{1, 1, "a", 1}, {2, 1, "b", 2}}, 1, ""},
      {"512 characters: the font twice as long", ArtFormat::kXBin, XBin(2, 1, 8, 0x12, font512 + twoRows),
       {{1, 1, "a", 1}, {2, 1, "b", 2}}, 1, ""},
      {"compressed runs of every kind", ArtFormat::kXBin, XBin(10, 2, 16, 0x04, runs),
       {{1, 1, "p", 0x1F}, {2, 1, "q", 0x2F}, {3, 1, "r", 0x31}, {4, 1, "r", 0x32}, {5, 1, "r", 0x33}, {6, 1, "st", 0x4E},
        {8, 1, "uuu", 0x07}, {1, 2, "uu", 0x07}}, 2, "cut short: its cells end in line 2 of 2"},
      {"a run past the end stops there", ArtFormat::kXBin, XBin(10, 1, 16, 0x04, {0x00, 'v', 0x05, 0x03, 'w', 0x06}),
       {{1, 1, "v", 0x05}}, 1, "cut short: its cells end in line 1 of 1"},
      {"a width of 160 clipped", ArtFormat::kXBin, XBin(160, 1, 16, 0x04, {0xFF, 'x', 0x70, 0xFF, 'y', 0x70, 0xDF, 'z', 0x70}),
       {{1, 1, std::string(64, 'x') + std::string(16, 'y'), 0x70}}, 1, "clipped from 160 columns to 80"},
      {"the non-blink flag", ArtFormat::kXBin, XBin(2, 1, 16, 0x08, twoRows), {{1, 1, "a", 1}, {2, 1, "b", 2}}, 1,
       "asks for bright backgrounds: shown blinking, as the PC shows it", true},
      {"a height of 65535 with four bytes", ArtFormat::kXBin, XBin(80, 65535, 16, 0, ArtBytes("h\x01i\x02")),
       {{1, 1, "h", 1}, {2, 1, "i", 2}}, 1, "cut short: its cells end in line 1 of 65535"},
      {"201 rows", ArtFormat::kXBin, XBin(1, 201, 16, 0x04, {0xFF, 'g', 0x07, 0xFF, 'g', 0x07, 0xFF, 'g', 0x07, 0xC8, 'g', 0x07}),
       SameLines("g", 200), 200, "1 line past 200 dropped"},
      {"a height of 0", ArtFormat::kXBin, XBin(80, 0, 16, 0, twoRows), {}, 0, ""},
  });
}

TEST(XBinReaderTest, CorruptHeadersGiveOneLine) {
  struct Case {
    std::vector<uint8_t> file;
    const char* error;
  };
  const Case cases[] = {
      {ArtBytes("XBIN\x1a\x50"), "not an XBin file: the header is cut short"},
      {ArtBytes(std::string("XBIM\x1a\x50\x00\x19\x00\x10\x00", 11)), "not an XBin file: it does not begin with XBIN and 1Ah"},
      {XBin(80, 25, 0, 0, {}), "XBin font height 0 is not 1 to 32"},
      {XBin(80, 25, 33, 0, {}), "XBin font height 33 is not 1 to 32"},
      {XBin(0, 25, 16, 0, {}), "XBin width 0: the file has no columns"},
      {XBin(80, 25, 16, 0x01, std::vector<uint8_t>(47)), "XBin palette runs past the file's end"},
      {XBin(80, 25, 32, 0x12, std::vector<uint8_t>(16383)), "XBin font of 16384 bytes runs past the file's end"},
  };
  for (const Case& c : cases) {
    LoadResult result = ReadArtFile(c.file, ArtFormat::kXBin);
    EXPECT_FALSE(result.ok) << c.error;
    EXPECT_EQ(result.error, c.error);
  }
}

}  // namespace
