#pragma once
// The texts of fields and numbers that the screens, the reports and the
// store share: texts cut or padded to a field's width, item numbers filled
// with zeros, the three-decimal texts that entry fields offer numbers in, and
// the number a typed text begins with.
//
// Other folders may use everything here.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarven {

// 0.001 held in single precision: amounts and rates below it count as none.
inline constexpr double presenceThreshold = static_cast<double>(0.001f);

// The magnitude of x with three decimals, as the entry fields offer numbers.
// An infinite x raises the overflow Failure.
std::string threeDecimalText(double x);

// The number threeDecimalText(x) reads back as, bit for bit, worked out
// without the text wherever the digits cannot be in doubt (nearly always),
// since re-pricing rounds every value of a quote this way.
double threeDecimalValue(double x);

// The decimal number a typed text begins with; an empty or unreadable text is
// 0, and a second point ends the number.
double numericValue(std::string_view text);

// A text cut or padded with blanks to exactly width characters.
std::string fitText(std::string_view text, std::size_t width);

// A text with zeros put before it up to width characters, as typed item
// numbers are filled; a text as wide or wider comes back as it is.
std::string zeroFilled(std::string_view text, std::size_t width);

}  // namespace tarven
