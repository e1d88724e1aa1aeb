#include "reports/picture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ui/failure.h"

namespace tarven::reports {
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

std::string formattedNumber(const std::string& picture, double value) {
  return formatNumber(Picture(picture).fields().at(0), value);
}

TEST(PictureTest, FormatsNumbersIntoTheirFields) {
  const std::vector<NumberCase> cases = {
      // Halves of the 16-digit decimal form round away from zero, although
      // the nearest doubles lie just below the half or exactly on it.
      {"#####.##", 2.675, "    2.68"},
      {"#####.##", 1.005, "    1.01"},
      {"###.##", 0.125, "  0.13"},
      {"#####.##", -2.675, "   -2.68"},
      {"###", 2.5, "  3"},
      {"###", -2.5, " -3"},
      // The 16-digit reduction drops what lies beyond it before rounding.
      {"#.################", 1.0000000000000002, "1.0000000000000000"},
      // Zero and the leading 0 before the point.
      {"#####", 0, "    0"},
      {"#######.###", 0, "      0.000"},
      {"###.##", -0.0, "  0.00"},
      {"#####.###", 0.5, "    0.500"},
      {"###.##", -0.5, " -0.50"},
      {"#.##", -0.5, "-.50"},
      {".##", 0.5, ".50"},
      {"###", 0.4, "  0"},
      // A negative value that rounds to zero keeps its sign.
      {"###.##", 0.0004, "  0.00"},
      {"###.##", -0.0004, " -0.00"},
      {"###.##", -0.004, " -0.00"},
      {"###", -0.4, " -0"},
      // Rounding may add an integer digit. 9.995 is held as 9.99499999999999921...,
      // whose 16 digits end in ...4999, so it rounds down, unlike 99.995.
      {"###.##", 99.995, "100.00"},
      {"###.##", 9.995, "  9.99"},
      // Grouping.
      {"#####,###.##", 1234567.891, "1,234,567.89"},
      {"###,###,###.##", -1234.5, "     -1,234.50"},
      {"#,####", 1234, " 1,234"},
      {"#,####", 999, "   999"},
      // Too wide by 1 to 4: "%" and the whole number.
      {"#####,###.##", 12345678.9, "%12,345,678.90"},
      {"#####,###.##", -1234567.891, "%-1,234,567.89"},
      {"###,###,###.##", 999999999.995, "%1,000,000,000.00"},
      {"#####", 999999999, "%999999999"},
      // Too wide by 5 or more: "%" and the exponent form.
      {"#####.###", 12345678901234, "% 1234.568D+10"},
      {"#####.###", -12345678901234, "%-1234.568D+10"},
      {"#####", 1234567890, "% 1235D+06"},
      {"###.#", 99999999999, "% 10.0D+10"},
      {"#", 123456, "% 1D+05"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(formattedNumber(c.picture, c.value), c.expected) << c.value << " in \"" << c.picture << "\"";
  }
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
}  // namespace tarven::reports
