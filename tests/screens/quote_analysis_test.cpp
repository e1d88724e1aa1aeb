#include <string>

#include "app/main_menu.h"
#include "base/failure.h"
#include "printed_pages.h"
#include "program_fixture.h"
#include "reports/reports.h"

namespace tarven {
namespace {

using testing_support::expectedPages;
using testing_support::expectPrinted;
using testing_support::ProgramFixture;

class QuoteAnalysis : public ProgramFixture {
 protected:
  // The quote's labor rate is 5.00.
  QuoteAnalysis() { addQuote({"12   ", "Main Street", "Kitchen", 0.06, 5}); }

  // Items 1 to count of quote 12, each 5.00 of labor for a price of 10.00.
  void addPaintItems(int count) {
    for (int n = 1; n <= count; ++n) addQuoteItem({"12   ", std::to_string(n), "PAINT", "SF", 1, 0, 0, 0, 10, 1});
  }

  // Selects quote 12 and prints; the report must be one job, ended.
  void printQuote12() {
    console.type("12<Enter>");
    reports::printQuoteAnalysis(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
    EXPECT_EQ(printer.jobsBegun, 1);
    EXPECT_EQ(printer.jobsEnded, 1);
  }
};

TEST_F(QuoteAnalysis, PrintsEachItemsCostsProfitAndPercentThenTheCostSummary) {
  program->companyData.materialSalesTaxRate = 0.05;
  // 10 at 20.00, labor 1 at 5.00 and materials 4.00 taxed at 5 %: 50.00 and
  // 42.00 of direct cost, 108.00 of profit, 117.39 %.
  addQuoteItem({"12   ", "1   ", "FRAME WALLS", "LF", 1, 0, 4, 0, 20, 10});
  // A loss shows its "-" and 0.00 percent.
  addQuoteItem({"12   ", "2   ", "LOSS ITEM", "EA", 10, 0, 0, 0, 30, 1});
  addQuoteItem({"13   ", "1   ", "NOT THIS QUOTE", "EA", 1, 1, 1, 1, 1, 1});
  printQuote12();
  expectPrinted(printer.lines, expectedPages("analysis-example.txt"));
  EXPECT_EQ(printer.jobNames.at(0).report, "analysis");
  EXPECT_EQ(program->files.currentQuoteItem.quoteNumber, "12   ");
  EXPECT_EQ(program->files.currentQuoteItem.itemNumber, "2   ");
}

TEST_F(QuoteAnalysis, EachItemCarriesItsShareOfEveryOverheadAboveTheLimit) {
  store::CompanyData& rates = program->companyData;
  rates.payrollTaxRate = 0.10;
  rates.laborInsuranceRate = 0.001;
  rates.equipmentInsuranceRate = 0.10;
  rates.outsideInsuranceRate = 0.10;
  rates.quoteInsuranceRate = 0.01;
  rates.commissionRate = 0.05;
  rates.materialSalesTaxRate = 0.05;
  rates.outsideOverheadRate = 0.20;
  rates.generalOverheadRate = 0.10;
  // Labor 20, equipment 10, materials 20 + 1.00 of tax, outside 30: 81.00
  // direct. Overheads: 2.00 on labor (none at 0.001), 1.00 on equipment,
  // 3.00 and 6.00 on outside, 2.00 and 10.00 on the extension of 200.00, and
  // 5.10 on the direct cost less outside.
  addQuoteItem({"12   ", "1   ", "ALL COSTS", "EA", 2, 5, 10, 15, 100, 2});
  printQuote12();
  ASSERT_GE(printer.lines.size(), 13u);
  EXPECT_EQ(printer.lines[12], "          81.00       29.10       110.10       89.90       81.65%");
}

TEST_F(QuoteAnalysis, APercentIsTakenOfACostOfExactlyTheLimit) {
  // 0.001 in single precision is the least cost a percentage is taken of,
  // for the item and for the summary alike.
  addQuoteItem({"12   ", "1   ", "TINY", "EA", 0, static_cast<double>(0.001f), 0, 0, 1, 1});
  printQuote12();
  const std::string costLine = "           0.00        0.00         0.00        1.00    99900.00%";
  ASSERT_GE(printer.lines.size(), 20u);
  EXPECT_EQ(printer.lines[12], costLine);
  EXPECT_EQ(printer.lines[18], "*** COST SUMMARY:");
  EXPECT_EQ(printer.lines[19], costLine);
}

TEST_F(QuoteAnalysis, ALossEndsWithoutACostSummary) {
  addQuoteItem({"12   ", "1   ", "LOSS ITEM", "EA", 10, 0, 0, 0, 30, 1});
  printQuote12();
  expectPrinted(printer.lines, expectedPages("analysis-loss.txt"));
}

TEST_F(QuoteAnalysis, AQuoteWithoutItemsBeforeALaterOneEndsWithAZeroTotal) {
  addQuoteItem({"13   ", "1   ", "LATER QUOTE", "EA", 1, 1, 1, 1, 1, 1});
  printQuote12();
  expectPrinted(printer.lines, expectedPages("analysis-no-items-later-quote.txt"));
}

TEST_F(QuoteAnalysis, TheCostSummaryStaysWhenItFitsOnThePage) {
  addPaintItems(14);  // 55 lines after the quote total
  printQuote12();
  expectPrinted(printer.lines, expectedPages("analysis-summary-fits.txt"));
}

TEST_F(QuoteAnalysis, TheCostSummaryStartsANewPageWhenItWouldNotFit) {
  // 17 items fill the first page; 16 more and the quote total leave 58
  // lines on the second, too many for the 7 of the summary.
  addPaintItems(33);
  printQuote12();
  expectPrinted(printer.lines, expectedPages("analysis-summary-moves.txt"));
}

TEST_F(QuoteAnalysis, NoItemRecordAfterTheKeyEndsAfterTheHeading) {
  printQuote12();
  ASSERT_EQ(printer.lines.size(), 66u);
  EXPECT_EQ(printer.lines[10], "");
  EXPECT_EQ(printer.lines[11], "  *** NO ITEMS TO PRINT! ");
  for (std::size_t i = 12; i < 66; ++i) EXPECT_EQ(printer.lines[i], "") << "line " << i + 1;
}

TEST_F(QuoteAnalysis, MenuChoiceSixPrintsFromTheAnalysisScreen) {
  console.type("6<Enter>").then([&] {
    EXPECT_EQ(console.text(8, 33, 46), "PRINT ANALYSIS");
    EXPECT_EQ(console.text(14, 27, 36), "F10 = MENU");
  });
  console.type("12<Enter>").then([&] { EXPECT_EQ(console.text(17, 11, 28), "5.  Print Estimate"); });
  console.type("12<Enter>");
  try {
    mainMenu(*program);
  } catch (const ProgramExit&) {
  }
  ASSERT_FALSE(console.presented.empty());
  const ui::ScreenModel& printing = console.presented.front();
  EXPECT_EQ(printing.rowText(14).substr(26, 20), "Printing Analysis...");
  EXPECT_EQ(printing.at(14, 27).foreground, 6);
  EXPECT_EQ(printer.lines.size(), 66u);
}

}  // namespace
}  // namespace tarven
