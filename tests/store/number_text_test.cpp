// The text of a double as the file utility writes it, against printf's %.17g.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "store/number_text.h"
#include "support/case_names.h"

namespace tarven::store {
namespace {

std::string printfText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string numberText(double value) {
  std::string text = "=";
  appendNumberText(text, value);
  return text.substr(1);
}

struct AwkwardDouble {
  const char* what;
  double value;
  const char* text;
};

void PrintTo(const AwkwardDouble& c, std::ostream* out) { *out << c.what; }

class AwkwardDoubles : public testing::TestWithParam<AwkwardDouble> {};

TEST_P(AwkwardDoubles, GiveTheirSeventeenDigitText) {
  EXPECT_EQ(numberText(GetParam().value), GetParam().text);
  EXPECT_EQ(printfText(GetParam().value), GetParam().text);
}

constexpr double largest = std::numeric_limits<double>::max();

INSTANTIATE_TEST_SUITE_P(
    NumberText, AwkwardDoubles,
    testing::Values(
        AwkwardDouble{"the smallest subnormal", 5e-324, "4.9406564584124654e-324"},
        AwkwardDouble{"the largest subnormal", 2.2250738585072009e-308, "2.2250738585072009e-308"},
        AwkwardDouble{"the longest text", -2.2250738585072014e-308, "-2.2250738585072014e-308"},
        AwkwardDouble{"minus zero", -0.0, "-0"}, AwkwardDouble{"zero", 0.0, "0"},
        AwkwardDouble{"the largest double", largest, "1.7976931348623157e+308"},
        AwkwardDouble{"minus the largest double", -largest, "-1.7976931348623157e+308"},
        AwkwardDouble{"0.1 rounds up in its last digit", 0.1, "0.10000000000000001"},
        AwkwardDouble{"two thirds", 2.0 / 3, "0.66666666666666663"},
        AwkwardDouble{"12.345", 12.345, "12.345000000000001"},
        AwkwardDouble{"an exact half kept at the even 2", 0x1p-25, "2.9802322387695312e-08"},
        AwkwardDouble{"an exact half raised to the even 8", 3 * 0x1p-25, "8.9406967163085938e-08"},
        // The same between 1e-5 and 1e17, where the digits are worked out apart.
        AwkwardDouble{"an exact half of the common range kept at the even 2", 1 + 0x1p-17, "1.0000076293945312"},
        AwkwardDouble{"an exact half of the common range raised to the even 8", 1 + 3 * 0x1p-17,
                      "1.0000228881835938"},
        AwkwardDouble{"1e23 lies below itself", 1e23, "9.9999999999999992e+22"},
        AwkwardDouble{"1e16 the last power of ten in fixed notation", 1e16, "10000000000000000"},
        AwkwardDouble{"1e17 in exponent form", 1e17, "1e+17"},
        AwkwardDouble{"18 digits rounded to 17", 123456789012345678.0, "1.2345678901234568e+17"},
        AwkwardDouble{"0.0001 without trailing zeros", 0.0001, "0.0001"},
        AwkwardDouble{"0.00001 in exponent form", 0.00001, "1.0000000000000001e-05"},
        AwkwardDouble{"minus 2.5", -2.5, "-2.5"},
        AwkwardDouble{"infinity", std::numeric_limits<double>::infinity(), "inf"},
        AwkwardDouble{"minus infinity", -std::numeric_limits<double>::infinity(), "-inf"},
        AwkwardDouble{"a quiet NaN", std::numeric_limits<double>::quiet_NaN(), "nan"},
        AwkwardDouble{"a negative NaN", std::bit_cast<double>(std::uint64_t{0xfff8000000000000}), "-nan"},
        AwkwardDouble{"a signalling NaN", std::bit_cast<double>(std::uint64_t{0x7ff0000000000001}), "nan"}),
    testing_support::NamedByWhat());

// Every bit pattern is a double some file may hold; prices typed with three
// decimals are the common ones, and the numbers between 1e-5 and 1e17 are
// worked out apart from the others, with exact halves among those made of
// few binary digits. The powers of ten and their neighbours are where the
// choice between fixed and exponent form and the rounding that adds a digit
// turn.
TEST(NumberText, AgreesWithPrintfOnManyDoubles) {
  std::mt19937_64 random(20261223);
  for (int draw = 0; draw < 120000; ++draw) {
    const std::uint64_t bits = random();
    double value = 0;
    switch (draw % 4) {
      case 0: value = std::bit_cast<double>(bits); break;
      case 1: value = static_cast<double>(bits % 100000000) / 1000; break;
      case 2: value = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(bits % 80) - 70); break;
      case 3: value = std::ldexp(static_cast<double>(bits % 1000000), -static_cast<int>(bits % 69)); break;
    }
    ASSERT_EQ(numberText(value), printfText(value)) << std::hex << std::bit_cast<std::uint64_t>(value);
  }
  for (int exponent = -324; exponent <= 308; ++exponent) {
    const double power = std::pow(10.0, exponent);
    for (const double value : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300), -power}) {
      ASSERT_EQ(numberText(value), printfText(value)) << std::hex << std::bit_cast<std::uint64_t>(value);
    }
  }
}

}  // namespace
}  // namespace tarven::store
