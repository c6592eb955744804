// Names for the rows of a case table run as a parameterised test, so that a
// failing row reports itself by name and the rows after it still run.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

// Letters and digits are kept; every other run of characters becomes one
// underscore ("Alt+O, the byte of Ctrl-X" gives Alt_O_the_byte_of_Ctrl_X).
inline std::string TestNameOf(std::string_view text) {
  std::string name;
  bool gap = false;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap && !name.empty()) name.push_back('_');
      name.push_back(c);
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

// For INSTANTIATE_TEST_SUITE_P over a table whose rows carry a `name`.
struct NameOfCase {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return TestNameOf(info.param.name);
  }
};
