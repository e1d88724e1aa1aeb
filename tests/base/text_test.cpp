// The texts of fields and numbers: three-decimal texts and the number a
// typed text begins with.

#include "base/text.h"

#include <gtest/gtest.h>

#include <limits>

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

}  // namespace
}  // namespace tarven
