/*
 * Drives a report printer against a port held in memory and compares the lines and jobs the port
 * recorded with what each report should give. Texts, blanks and picture values gather in one
 * pending line, which goes to the port when it is ended. The first finished line opens the job,
 * and ending the report closes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "doubles/memory_printer.h"
#include "printing/printer.h"
#include "support/case_names.h"

namespace tarven::printing {
namespace {

using Lines = std::vector<std::string>;

class ReportPrinterTest : public testing::Test {
 protected:
  MemoryPrinter port;
  // Declared after the port because it is built on it.
  ReportPrinter printer{port};
};

TEST_F(ReportPrinterTest, PrintsTheLiteralTailDirectlyAfterTheLastValue) {
  // The heading picture with the date appended, as start-up builds it.
  printer.usePicture(Picture("EST NO. \\   \\ 03-07-1994"));
  printer.printValue("00042");
  printer.endLine();
  EXPECT_EQ(port.lines, Lines{"EST NO. 00042 03-07-1994"});
}

TEST_F(ReportPrinterTest, StartsThePictureOverWhenALineHasMoreValuesThanFields) {
  printer.usePicture(Picture("| ### |"));
  printer.printValue(1);
  // The value 1 used up the only field, so the picture's tail and its start meet as "||" before
  // the 2.
  printer.printValue(2);
  printer.endLine();
  EXPECT_EQ(port.lines, Lines{"|   1 ||   2 |"});
}

TEST_F(ReportPrinterTest, PrintsAWholeLineOfAPictureAfterWhatTheLineHolds) {
  const Picture costs("#####.## ##,###.##");
  printer.printText("LABOR ");
  // 123456 has six digits and the field room for five, so it prints in full behind a percent sign.
  printer.printLine(costs, {12.5, 123456.0});
  printer.printLine(costs, {0.0, 7.0});
  EXPECT_EQ(port.lines, (Lines{"LABOR    12.50 %123,456.00", "    0.00      7.00"}));
}

TEST_F(ReportPrinterTest, PrintsNothingForFieldsThatReceiveNoValue) {
  printer.usePicture(Picture("A ## B ## C"));
  printer.printValue(1);
  // The text up to the unfilled field is printed, but the C behind it is not.
  printer.endLine();
  EXPECT_EQ(port.lines, Lines{"A  1 B "});
}

TEST_F(ReportPrinterTest, BuildsALineFromTextsSpacesAndPictures) {
  printer.printText("SALES TAX");
  printer.usePicture(Picture("#####.##"));
  printer.printValue(6.5);
  printer.printText(" %");
  printer.printSpaces(46);
  // A negative count adds nothing: exactly 46 blanks follow the percent sign.
  printer.printSpaces(-3);
  // A picture made on the spot lives as long as the line needs it.
  printer.usePicture(Picture("##,###,###.##"));
  printer.printValue(1234.5);
  printer.endLine();
  printer.printLine("");
  EXPECT_EQ(port.lines, (Lines{"SALES TAX    6.50 %" + std::string(46, ' ') + "     1,234.50", ""}));
}

TEST_F(ReportPrinterTest, EndsThePictureWithTheLine) {
  printer.usePicture(Picture("###"));
  printer.printValue(1);
  printer.endLine();
  EXPECT_THROW(printer.printValue(2), Failure);
}

TEST_F(ReportPrinterTest, RefusesAValueOfTheWrongKind) {
  printer.usePicture(Picture("\\  \\"));
  try {
    printer.printValue(1.0);
    FAIL() << "a number went into a text field";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), failure::badArgument);
  }
}

TEST_F(ReportPrinterTest, FillsThePageToSixtySixLinesWithoutChangingTheCount) {
  const struct {
    std::int16_t count;
    // 66 less the count, as 66 - 23 = 43, and none once the count is 66 or more.
    std::size_t blankLines;
  } cases[] = {{0, 66}, {23, 43}, {61, 5}, {66, 0}, {70, 0}};
  for (const auto& c : cases) {
    port.lines.clear();
    printer.printedLineCount = c.count;
    printer.fillPage();
    EXPECT_EQ(port.lines, Lines(c.blankLines, "")) << "count " << c.count;
    EXPECT_EQ(printer.printedLineCount, c.count);
  }
}

TEST_F(ReportPrinterTest, MakesEachReportOneJobFromItsFirstLineToItsEnd) {
  printer.endReport();
  EXPECT_EQ(port.jobsBegun, 0) << "a report that printed nothing sent a job";

  printer.printText("PART");
  EXPECT_EQ(port.jobsBegun, 0) << "the job opened before a line was complete";
  printer.endLine();
  printer.fillPage();
  EXPECT_TRUE(port.jobOpen());
  printer.endReport();
  printer.printLine("NEXT REPORT");
  printer.endReport();

  EXPECT_EQ(port.jobsBegun, 2);
  EXPECT_EQ(port.jobsEnded, 2);
  // Printing a line leaves printedLineCount at 0, so the fill adds a full 66 lines: PART, 66
  // blanks and NEXT REPORT make 68.
  EXPECT_EQ(port.lines.size(), 68u);
}

TEST_F(ReportPrinterTest, BeginsANewJobAfterAPrinterFailure) {
  port.failAfterLines(1, failure::outOfPaper);
  printer.printLine("SENT");
  try {
    // A line built in pieces, which goes with the failure too.
    printer.printText("LO");
    printer.printLine("ST");
    FAIL() << "the planned failure did not come";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), failure::outOfPaper);
  }
  EXPECT_FALSE(port.jobOpen());
  // The failure already closed the job, so this neither ends nor begins one, and the count below
  // stays at 2.
  printer.endReport();

  printer.printLine("AGAIN");
  printer.endReport();
  // The pending "LO" was dropped with the failed line; otherwise it would stand before AGAIN.
  EXPECT_EQ(port.lines, (Lines{"SENT", "AGAIN"}));
  EXPECT_EQ(port.jobsBegun, 2);
}

TEST(DateTextTest, IsMonthDayAndFourDigitYearWithLeadingZeros) {
  EXPECT_EQ(dateText({1994, 3, 7}), "03-07-1994");
  EXPECT_EQ(dateText({2026, 12, 31}), "12-31-2026");
  // Today's date varies, so only its length is checked: 2 + 1 + 2 + 1 + 4.
  EXPECT_EQ(currentDateText(SystemClock()).size(), 10u);
}

}  // namespace
}  // namespace tarven::printing
