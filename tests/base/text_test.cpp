// The texts of fields and numbers: three-decimal texts and the number a
// typed text begins with.

#include "base/text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "base/failure.h"
#include "support/case_names.h"

namespace tarven {
namespace {

struct ThreeDecimalCase {
  double x;
  const char* text;
};

void PrintTo(const ThreeDecimalCase& c, std::ostream* out) { *out << c.x; }

class ThreeDecimalText : public testing::TestWithParam<ThreeDecimalCase> {};

TEST_P(ThreeDecimalText, Of) { EXPECT_EQ(threeDecimalText(GetParam().x), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Text, ThreeDecimalText,
    testing::Values(ThreeDecimalCase{12.5, "12.500"}, ThreeDecimalCase{0.5, "0.500"},
                    ThreeDecimalCase{2.0005, "2.000"}, ThreeDecimalCase{2.00051, "2.001"},
                    ThreeDecimalCase{-7.25, "7.250"}, ThreeDecimalCase{0, "0.000"}, ThreeDecimalCase{-0.0, "0.000"},
                    ThreeDecimalCase{0.001, "0.000"}, ThreeDecimalCase{0.0011, "0.001"},
                    ThreeDecimalCase{0.9985, "0.998"}, ThreeDecimalCase{0.999, ".999"},
                    ThreeDecimalCase{0.9996, "1.000"}, ThreeDecimalCase{1.23456, "1.235"},
                    ThreeDecimalCase{1.2345, "1.234"}, ThreeDecimalCase{0.0725, "0.072"},
                    ThreeDecimalCase{0.0756, "0.076"}, ThreeDecimalCase{0.0625, "0.062"}, ThreeDecimalCase{2.0, "2.000"},
                    ThreeDecimalCase{14.5, "14.500"}, ThreeDecimalCase{123456.7891, "123456.789"},
                    ThreeDecimalCase{1, "1.000"}, ThreeDecimalCase{100, "100.000"}, ThreeDecimalCase{0.15, "0.150"}),
    [](const testing::TestParamInfo<ThreeDecimalCase>& info) {
      return testing_support::spelledNumber(info.param.x) + "_gives_" + testing_support::spelledText(info.param.text);
    });

TEST(ThreeDecimalTextOfInfinity, IsAnOverflowFailure) {
  for (double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    try {
      threeDecimalText(x);
      ADD_FAILURE() << "no failure for " << x;
    } catch (const Failure& raised) {
      EXPECT_EQ(raised.code(), failure::overflow);
    }
  }
}

struct NumericCase {
  const char* text;
  double value;
};

void PrintTo(const NumericCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

// The leading decimal number of a typed text.
class NumericValue : public testing::TestWithParam<NumericCase> {};

TEST_P(NumericValue, Of) { EXPECT_DOUBLE_EQ(numericValue(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(
    Text, NumericValue,
    testing::Values(NumericCase{"", 0}, NumericCase{"abc", 0}, NumericCase{".5", 0.5}, NumericCase{"3.", 3},
                    NumericCase{"1.2.3", 1.2}, NumericCase{"12", 12}, NumericCase{"  7", 7}, NumericCase{"3.5x", 3.5},
                    NumericCase{"0.072", 0.072}, NumericCase{".", 0}),
    [](const testing::TestParamInfo<NumericCase>& info) {
      return testing_support::spelledText(info.param.text) + "_gives_" + testing_support::spelledNumber(info.param.value);
    });

// Re-pricing stores threeDecimalValue where it stored the text read back:
// the two must agree bit for bit on every value a walk can meet. Drawn here:
// stored three-decimal values scaled by the factors of the screen, new prices
// raised by their allowance, doubles of every size up to where the text
// loses its decimals, and the values nearest the points where the digits
// turn from one thousandth to the next, where the text has to decide.
// bench/three_decimal_check compares tens of millions more in a Release build.
TEST(ThreeDecimalValue, IsTheTextReadBack) {
  std::mt19937_64 random(20261225);
  const auto agree = [](double x) {
    const double fromText = numericValue(threeDecimalText(x));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(threeDecimalValue(x)), std::bit_cast<std::uint64_t>(fromText))
        << std::hexfloat << x;
  };
  for (int draw = 0; draw < 150'000; ++draw) {
    const std::uint64_t bits = random();
    const double stored = static_cast<double>(bits % 1'000'000'000) / 1000;
    switch (draw % 5) {
      case 0: agree(stored * (static_cast<double>(500 + (bits >> 40) % 1501) / 1000)); break;
      case 1: agree(stored * (1 + static_cast<double>((bits >> 40) % 100000) / 1e5) * static_cast<double>(1.0025f)); break;
      case 2: agree(std::ldexp(static_cast<double>(bits >> 11) / 0x1p53, static_cast<int>((bits >> 3) % 54) - 10)); break;
      case 3: agree(std::bit_cast<double>(bits)); break;
      case 4: {
        // Where m = x + 0.00049f crosses a thousandth, and the doubles beside it.
        const double turn = static_cast<double>(bits % 10'000'000'000) / 1000 - static_cast<double>(0.00049f);
        double x = turn;
        for (int step = 0; step < 4; ++step) x = std::nextafter(x, 0.0);
        for (int step = 0; step < 9; ++step, x = std::nextafter(x, 1e300)) agree(x);
        break;
      }
    }
  }
  for (const double x : {0.0, -0.0, 0.001, 0.0011, 0.9985, 0.999, 0.9996, 1e12, 1e13, 1e15, 1e300,
                         std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()}) {
    agree(x);
  }
}

}  // namespace
}  // namespace tarven
