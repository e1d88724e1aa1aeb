#pragma once
// The full text of a stored double, for the file utility's listings and
// exchange files: the same characters as printf's "%.17g" (seventeen
// significant digits, enough to give back the very same double, halves
// rounded to the even neighbour, trailing zeros dropped, fixed notation for a
// decimal exponent from -4 to 16; "-0", "inf", "-nan"), without the locale
// and without allocating. The digits come from exact integer arithmetic for
// the values between 1e-5 and 1e17, and from std::to_chars for the others.
//
// Other folders may use: numberTextLength, writeNumberText, appendNumberText.

#include <cstddef>
#include <string>

namespace tarven::store {

// The longest such text, "-2.2250738585072014e-308", has 24 characters.
inline constexpr std::size_t numberTextLength = 24;

// Writes the text at out, which has room for numberTextLength characters, and
// returns the end of what it wrote.
char* writeNumberText(char* out, double value);

inline void appendNumberText(std::string& text, double value) {
  char digits[numberTextLength];
  text.append(digits, writeNumberText(digits, value));
}

}  // namespace tarven::store
