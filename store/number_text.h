#pragma once
// The full text of a stored double, for the file utility's listings and
// exchange files: the same characters as printf's "%.17g" (seventeen
// significant digits, enough to give back the very same double, halves
// rounded to the even neighbour, trailing zeros dropped; "-0", "inf", "-nan"),
// written with std::to_chars, which neither takes the locale nor allocates.
//
// Other folders may use: numberTextLength, writeNumberText, appendNumberText.

#include <charconv>
#include <cstddef>
#include <string>

namespace tarven::store {

// The longest such text, "-2.2250738585072014e-308", has 24 characters.
inline constexpr std::size_t numberTextLength = 24;

// Writes the text at out, which has room for numberTextLength characters, and
// returns the end of what it wrote.
inline char* writeNumberText(char* out, double value) {
  return std::to_chars(out, out + numberTextLength, value, std::chars_format::general, 17).ptr;
}

inline void appendNumberText(std::string& text, double value) {
  char digits[numberTextLength];
  text.append(digits, writeNumberText(digits, value));
}

}  // namespace tarven::store
