#include "base/picture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace tarven {
namespace {

using Kind = PictureField::Kind;

struct ScanCase {
  std::string picture;
  std::vector<PictureField> fields;
};

TEST(PictureTest, FindsItsFieldsAndLeavesEverythingElseLiteral) {
  const std::vector<ScanCase> cases = {
      {"#####", {{Kind::Number, 0, 5, 5, 0, false, false}}},
      {"#####.###", {{Kind::Number, 0, 9, 5, 3, true, false}}},
      {"###,###,###.##", {{Kind::Number, 0, 14, 11, 2, true, true}}},
      // Where the comma stands does not matter; it only switches grouping on.
      {"#,####", {{Kind::Number, 0, 6, 6, 0, false, true}}},
      {".##", {{Kind::Number, 0, 3, 0, 2, true, false}}},
      // A point without a "#" after it, and a comma after the decimals, are literal.
      {"TOTAL ##. ", {{Kind::Number, 6, 2, 2, 0, false, false}}},
      {"#.##,##", {{Kind::Number, 0, 4, 1, 2, true, false}, {Kind::Number, 5, 2, 2, 0, false, false}}},
      {"\\   \\ ##", {{Kind::Text, 0, 5}, {Kind::Number, 6, 2, 2, 0, false, false}}},
      {"A\\\\B", {{Kind::Text, 1, 2}}},
      {"NO. \\ x \\ #", {{Kind::Number, 10, 1, 1, 0, false, false}}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE("picture \"" + c.picture + "\"");
    const Picture picture(c.picture);
    const std::vector<PictureField>& found = picture.fields();
    ASSERT_EQ(found.size(), c.fields.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].kind, c.fields[i].kind) << "field " << i;
      EXPECT_EQ(found[i].start, c.fields[i].start) << "field " << i;
      EXPECT_EQ(found[i].width, c.fields[i].width) << "field " << i;
      EXPECT_EQ(found[i].integerPlaces, c.fields[i].integerPlaces) << "field " << i;
      EXPECT_EQ(found[i].decimals, c.fields[i].decimals) << "field " << i;
      EXPECT_EQ(found[i].hasPoint, c.fields[i].hasPoint) << "field " << i;
      EXPECT_EQ(found[i].grouping, c.fields[i].grouping) << "field " << i;
    }
  }
}

struct NumberCase {
  std::string picture;
  double value;
  std::string expected;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.value << " in \"" << c.picture << "\""; }

// A case's name: the value, the field's integer places (P), decimals (D) and
// grouping (G), and what is printed without its leading blanks, a point
// written as "_": 2_675_in_P5D2_gives_2_68.
std::string numberCaseName(const testing::TestParamInfo<NumberCase>& info) {
  auto spelled = [](std::string_view text) {
    std::string name;
    for (const char c : text) {
      if (c == '-') name += "minus";
      else if (c == '%') name += "overflow_";
      else if (c == '.') name += '_';
      else if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name;
  };
  const NumberCase& c = info.param;
  char value[64];
  const auto end = std::to_chars(value, value + sizeof value, c.value, std::chars_format::fixed).ptr;
  const PictureField field = Picture(c.picture).fields().at(0);
  return spelled(std::string_view(value, static_cast<std::size_t>(end - value))) + "_in_P" +
         std::to_string(field.integerPlaces) + "D" + std::to_string(field.decimals) + (field.grouping ? "G" : "") +
         "_gives_" + spelled(c.expected);
}

class FormatsNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(FormatsNumbers, IntoTheirField) {
  const PictureField field = Picture(GetParam().picture).fields().at(0);
  EXPECT_EQ(formatNumber(field, GetParam().value), GetParam().expected);
  // Put into its cells in a laid-out line, between literals, it is the same.
  const Picture between("<" + GetParam().picture + ">");
  EXPECT_EQ(formatLine(between, {GetParam().value}), "<" + GetParam().expected + ">");
}

INSTANTIATE_TEST_SUITE_P(
    PictureTest, FormatsNumbers,
    testing::Values(
        // Halves of the 16-digit decimal form round away from zero, although
        // the nearest doubles lie just below the half or exactly on it.
        NumberCase{"#####.##", 2.675, "    2.68"},
        NumberCase{"#####.##", 1.005, "    1.01"},
        NumberCase{"###.##", 0.125, "  0.13"},
        NumberCase{"#####.##", -2.675, "   -2.68"},
        NumberCase{"###", 2.5, "  3"},
        NumberCase{"###", -2.5, " -3"},
        // The 16-digit reduction drops what lies beyond it before rounding.
        NumberCase{"#.################", 1.0000000000000002, "1.0000000000000000"},
        // Zero and the leading 0 before the point.
        NumberCase{"#####", 0, "    0"},
        NumberCase{"#######.###", 0, "      0.000"},
        NumberCase{"###.##", -0.0, "  0.00"},
        NumberCase{"#####.###", 0.5, "    0.500"},
        NumberCase{"###.##", -0.5, " -0.50"},
        NumberCase{"#.##", -0.5, "-.50"},
        NumberCase{".##", 0.5, ".50"},
        // One integer place has room for the 0, unless a sign takes it.
        NumberCase{"#.##", 0.5, "0.50"},
        NumberCase{"###", 0.4, "  0"},
        // A negative value that rounds to zero keeps its sign.
        NumberCase{"###.##", 0.0004, "  0.00"},
        NumberCase{"###.##", -0.0004, " -0.00"},
        NumberCase{"###.##", -0.004, " -0.00"},
        NumberCase{"###", -0.4, " -0"},
        // Rounding may add an integer digit. 9.995 is held as 9.99499999999999921...,
        // whose 16 digits end in ...4999, so it rounds down, unlike 99.995.
        NumberCase{"###.##", 99.995, "100.00"},
        NumberCase{"###.##", 9.995, "  9.99"},
        // Grouping.
        NumberCase{"#####,###.##", 1234567.891, "1,234,567.89"},
        NumberCase{"###,###,###.##", -1234.5, "     -1,234.50"},
        NumberCase{"#,####", 1234, " 1,234"},
        NumberCase{"#,####", 999, "   999"},
        // Too wide by 1 to 4: "%" and the whole number.
        NumberCase{"#####,###.##", 12345678.9, "%12,345,678.90"},
        NumberCase{"#####,###.##", -1234567.891, "%-1,234,567.89"},
        NumberCase{"###,###,###.##", 999999999.995, "%1,000,000,000.00"},
        NumberCase{"#####", 999999999, "%999999999"},
        // Too wide by 5 or more: "%" and the exponent form.
        NumberCase{"#####.###", 12345678901234, "% 1234.568D+10"},
        NumberCase{"#####.###", -12345678901234, "%-1234.568D+10"},
        NumberCase{"#####", 1234567890, "% 1235D+06"},
        NumberCase{"###.#", 99999999999, "% 10.0D+10"},
        NumberCase{"#", 123456, "% 1D+05"}),
    numberCaseName);

TEST(PictureTest, LaysALineOutWholeAndMovesWhatFollowsAFormOfAnotherWidth) {
  const Picture picture("<###.#> \\  \\ <#######.###>|");
  EXPECT_EQ(formatLine(picture, {12.25, "AB", -0.25}), "< 12.3> AB   <     -0.250>|");
  EXPECT_EQ(formatLine(picture, {123456.0, "ABCDEF", std::nan("")}), "<%123456.0> ABCD <% NAN>|");
  EXPECT_EQ(formatLine(picture, {-9999999.0, "", 1e20}), "<%-10.0D+06>      <% 100000.000D+15>|");
  // Appended after what the line holds, which a failure leaves as it was.
  std::string line = "TOTAL ";
  appendLine(line, Picture("#####"), {7.0});
  EXPECT_EQ(line, "TOTAL     7");
  EXPECT_THROW(appendLine(line, picture, {1.0, 2.0, 3.0}), Failure);
  EXPECT_EQ(line, "TOTAL     7");
}

TEST(PictureTest, CutsOrPadsTextsToTheirField) {
  PictureField field = Picture("\\                            \\").fields().at(0);
  ASSERT_EQ(field.width, 30u);
  const std::string thirty = "HAUL AND DISPOSE OF OLD CARPET";
  EXPECT_EQ(formatText(field, thirty), thirty);
  EXPECT_EQ(formatText(field, thirty + "S"), thirty);
  EXPECT_EQ(formatText(field, ""), std::string(30, ' '));
  EXPECT_EQ(formatText(field, "TILE"), "TILE" + std::string(26, ' '));
}

TEST(PictureTest, FormatsAWholeLineWithItsLiterals) {
  const Picture picture("NO. \\  \\ COST ###.## EACH");
  EXPECT_EQ(formatLine(picture, {"AB12", 3.456}), "NO. AB12 COST   3.46 EACH");
  // One value a field, each of the field's kind.
  for (auto values : {std::initializer_list<PictureValue>{"AB12"}, {"AB12", 1.0, 2.0}, {1.0, "AB12"}}) {
    EXPECT_THROW(formatLine(picture, values), Failure);
  }
}

}  // namespace
}  // namespace tarven
