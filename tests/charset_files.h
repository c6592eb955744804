// A fresh directory of the test's own for ANSI.TAB files, removed afterwards,
// and the check of what a load left in the table.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/headless/headless.h"
#include "status/status.h"

class CharSetFileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vellumark-charsets-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    path = dir + "/ANSI.TAB";
    std::memset(&charSetTable, 0, sizeof charSetTable);
    HeadlessReset();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void WriteFile(const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
  }

  // The table must hold the first `fromFile` bytes of `bytes` and the
  // built-in characters after them.
  void ExpectTable(const std::string& bytes, size_t fromFile, const std::string& what) {
    for (size_t p = 0; p < kCharSetTableBytes; ++p) {
      uint8_t expected = p < fromFile ? static_cast<uint8_t>(bytes[p]) : DefaultCharSets.bytes[p];
      ASSERT_EQ(charSetTable.bytes[p], expected) << what << ", table byte " << p + 1;
    }
  }
  void ExpectTable(const std::string& line, const std::string& what) {
    ExpectTable(line, line.size(), what);
  }

  std::string dir;
  std::string path;
};
