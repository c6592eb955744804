// The names the page gives the files a browser hands it: whatever the
// browser's name holds, the file lands in the page's one folder, under a
// name that is one plain component and keeps its extension.
#include <gtest/gtest.h>

#include <string>

#include "console/web/files.h"

namespace {

struct NameCase {
  const char* what;
  std::string browserName;
  std::string path;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class PageFileName : public testing::TestWithParam<NameCase> {};

TEST_P(PageFileName, IsOneNameInThePagesFolder) { EXPECT_EQ(PageFilePath(GetParam().browserName), GetParam().path); }

const std::string kLongStem(300, 'a');
// 150 two-byte characters: a cut at 200 bytes minus ".ans" falls inside none.
std::string Umlauts(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xC3\xA4";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Names, PageFileName,
    testing::Values(
        NameCase{"a plain name", "logo.ans", "/files/logo.ans"},
        NameCase{"spaces and UTF-8 kept", "m\xC3\xBCll und so.bin", "/files/m\xC3\xBCll und so.bin"},
        NameCase{"a slash cannot reach a folder", "../../etc/passwd", "/files/.._.._etc_passwd"},
        NameCase{"nor a backslash", "..\\x.ans", "/files/.._x.ans"},
        NameCase{"dot dot alone", "..", "/files/unnamed"},
        NameCase{"dot alone", ".", "/files/unnamed"},
        NameCase{"no name", "", "/files/unnamed"},
        NameCase{"a NUL cannot end it early", std::string("a\0b.ans", 7), "/files/a_b.ans"},
        NameCase{"control characters", "a\tb\nc\x1B[2J\x7F.ans", "/files/a_b_c_[2J_.ans"},
        NameCase{"a dot file stays", ".hidden", "/files/.hidden"},
        NameCase{"a long name keeps its extension", kLongStem + ".chars.bin",
                 "/files/" + std::string(190, 'a') + ".chars.bin"},
        NameCase{"cut at a whole character", Umlauts(150) + ".ans", "/files/" + Umlauts(98) + ".ans"},
        NameCase{"a long extension is cut as name", "x." + kLongStem, "/files/x." + std::string(198, 'a')}));

}  // namespace
