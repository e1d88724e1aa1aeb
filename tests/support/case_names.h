#pragma once
// Names for the cases of a table-driven test, so that the test list says
// what each case types and expects: its description with the words run
// together, each begun with a capital, a decimal point before a digit
// written as "_", and everything else but letters and digits dropped
// ("12, Left, Left, X gives X2" becomes 12LeftLeftXGivesX2, "a rate of .072"
// ARateOf_072).

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <string>
#include <string_view>

namespace tarven::testing_support {

inline std::string caseName(std::string_view description) {
  std::string name;
  bool wordStart = true;
  for (std::size_t i = 0; i < description.size(); ++i) {
    const char c = description[i];
    if (c == '.' && i + 1 < description.size() && std::isdigit(static_cast<unsigned char>(description[i + 1]))) {
      name += '_';
      wordStart = false;
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  return name;
}

// A typed or shown text spelt out for a case's name: letters and digits as
// they are, a point as "_", a minus as "minus", a blank as "Blank", the rest
// dropped; nothing at all is "Empty".
inline std::string spelledText(std::string_view text) {
  if (text.empty()) return "Empty";
  std::string name;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    else if (c == '.') name += '_';
    else if (c == '-') name += "minus";
    else if (c == ' ') name += "Blank";
  }
  return name;
}

// A number spelt out the same way, in its shortest plain decimal form.
inline std::string spelledNumber(double value) {
  char text[400];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
  return spelledText(std::string_view(text, static_cast<std::size_t>(end - text)));
}

// For INSTANTIATE_TEST_SUITE_P over cases with a `what` description.
struct NamedByWhat {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return caseName(info.param.what);
  }
};

}  // namespace tarven::testing_support
