#include <fstream>
#include <string>

#include "app/main_menu.h"
#include "printed_pages.h"
#include "program_fixture.h"
#include "reports/reports.h"
#include "store/take_off.h"
#include "ui/failure.h"

namespace tarven {
namespace {

using testing_support::expectedPages;
using testing_support::expectPrinted;
using testing_support::ProgramFixture;

class Estimate : public ProgramFixture {
 protected:
  Estimate() { addQuote({"12   ", "Main Street", "Kitchen", 0.06, 12.5}); }

  // A plain item of quote 12: one of a price, no costs.
  void addPricedItem(const std::string& number, const std::string& description, double price,
                     double laborCost = 0) {
    addQuoteItem({"12   ", number, description, "EA", laborCost, 0, 0, 0, price, 1});
  }

  // Every kind of overhead line: printed, left out at exactly 0.001, left
  // out at 0.
  void setRates() {
    store::CompanyData& rates = program->companyData;
    rates.payrollTaxRate = 0.10;
    rates.laborInsuranceRate = 0.001;
    rates.equipmentInsuranceRate = 0;
    rates.outsideInsuranceRate = 0.02;
    rates.quoteInsuranceRate = 0.01;
    rates.commissionRate = 0;
    rates.materialSalesTaxRate = 0.05;
    rates.outsideOverheadRate = 0.15;
    rates.generalOverheadRate = 0.10;
  }

  // Selects quote 12 and prints; the report must be one job, ended.
  void printQuote12(const std::string& keysAfterSelection = "") {
    console.type("12<Enter>" + keysAfterSelection);
    reports::printEstimate(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
    EXPECT_EQ(printer.jobsBegun, 1);
    EXPECT_EQ(printer.jobsEnded, 1);
  }
};

TEST_F(Estimate, PrintsTheItemsWithTheirCostsAndTheQuoteTotalPage) {
  setRates();
  // Labor 3 at the quote's rate of 12.50 is 37.500 a unit and 75.000 for 2.
  addQuoteItem({"12   ", "1   ", "FRAME WALLS", "LF", 3, 0, 0, 0, 150, 2});
  addQuoteItem({"12   ", "2   ", "DRYWALL", "SF", 0.5, 1.25, 10, 2, 25, 100});
  addQuoteItem({"13   ", "1   ", "NOT THIS QUOTE", "EA", 1, 1, 1, 1, 1, 1});
  printQuote12();
  // Materials of 1000.00 carry 50.00 of sales tax, in the direct costs and
  // in the general overhead base (10 % of 700 + 125 + 1050).
  expectPrinted(printer.lines, expectedPages("estimate-two-items.txt"));
  EXPECT_EQ(printer.jobNames.at(0).report, "estimate");
  EXPECT_EQ(printer.jobNames.at(0).quoteNumber, "12   ");
  EXPECT_EQ(program->files.currentQuoteItem.quoteNumber, "12   ")
      << "the quote's last item, not the later quote's record that ended the walk, is the one item changes offers";
}

// The same two items as above, the second brought in from a take-off sheet
// onto the quote that has the first (numbered as the item entry screen
// numbers it): numbered on as 0002 and printed as the item typed in.
TEST_F(Estimate, PrintsTheItemsOfATakeOffSheet) {
  setRates();
  addQuoteItem({"12   ", "0001", "FRAME WALLS", "LF", 3, 0, 0, 0, 150, 2});
  addMaster({"DW", "DRYWALL", "SF", 0.5, 1.25, 10, 2, 25});
  std::ofstream(folder / "take-off.csv") << "master,quantity\nDW,100\n";
  const store::ImportOutcome imported = store::importTakeOff(folder.path(), "12", folder / "take-off.csv", false);
  ASSERT_EQ(imported.failure, "");
  ASSERT_EQ(imported.faultCount, 0u);
  EXPECT_EQ(imported.added, 1);
  EXPECT_EQ(testing_support::itemKeys(quoteItemsOnDisk()), (std::vector<std::string>{"12   0001", "12   0002"}));
  printQuote12();
  expectPrinted(printer.lines, expectedPages("estimate-two-items.txt"));
}

TEST_F(Estimate, AQuoteWithoutItemsBeforeALaterOnePrintsZeroTotalsAndALoss) {
  setRates();
  addQuoteItem({"11   ", "1   ", "EARLIER QUOTE", "EA", 1, 1, 1, 1, 1, 1});
  addQuoteItem({"13   ", "1   ", "LATER QUOTE", "EA", 1, 1, 1, 1, 1, 1});
  printQuote12();
  // A rate above the limit prints its line on a base of 0; a profit of 0 is
  // a loss; a sales tax rate without materials prints neither line.
  expectPrinted(printer.lines, expectedPages("estimate-no-items-later-quote.txt"));
}

TEST_F(Estimate, NoItemRecordAfterTheKeyEndsAfterTheHeading) {
  setRates();
  addQuoteItem({"11   ", "1   ", "EARLIER QUOTE", "EA", 1, 1, 1, 1, 1, 1});
  printQuote12();
  expectPrinted(printer.lines, expectedPages("estimate-no-item-records.txt"));
}

TEST_F(Estimate, TheOtherOverheadLinesTakeTheirOwnBases) {
  store::CompanyData& rates = program->companyData;
  rates.laborInsuranceRate = 0.04;
  rates.equipmentInsuranceRate = 0.03;
  rates.commissionRate = 0.05;
  // 4 of labor 2 at 12.50 is 100.00, of equipment 5 is 20.00, at 50.00 is 200.00.
  addQuoteItem({"12   ", "1   ", "FORMS", "EA", 2, 5, 0, 0, 50, 4});
  printQuote12();
  ASSERT_EQ(printer.lines.size(), 132u);
  EXPECT_EQ(printer.lines[82], "OTHER COSTS:");
  EXPECT_EQ(printer.lines[83], "      PAYROLL INSURANCE                          4.00");
  EXPECT_EQ(printer.lines[84], "      EQUIPMENT INSURANCE                        0.60");
  EXPECT_EQ(printer.lines[85], "      COMMISSIONS                               10.00");
  EXPECT_EQ(printer.lines[86], std::string(40, ' ') + "-------------");
}

TEST_F(Estimate, ThirteenItemsFillTheFirstPageAndTheTotalGoesOnTheNext) {
  for (const char* number : {"1   ", "2   ", "3   ", "4   ", "5   ", "6   ", "7   ", "8   ", "9   ", "10  ",
                             "11  ", "12  ", "13  "}) {
    addQuoteItem({"12   ", number, "PAINT", "SF", 0, 0, 0, 0, 10, 1});
  }
  printQuote12();
  // Keys order the items 1, 10 ... 13, 2 ... 9; the thirteenth leaves 62
  // lines, so 4 blank lines end the page.
  expectPrinted(printer.lines, expectedPages("estimate-thirteen-items.txt"));
}

TEST_F(Estimate, CancellingOnTheItemThatFillsThePageKeepsTheQuoteTotalOnIt) {
  for (int n = 1; n <= 14; ++n) addPricedItem(std::to_string(n), "PAINT", 10);
  // The cancel key is polled before the page test: the thirteenth item's
  // 62 lines start no new page, and the closing lines follow on this one.
  printQuote12(std::string(12, 'x') + "c");
  ASSERT_EQ(printer.lines.size(), 132u);
  EXPECT_EQ(printer.lines[62], std::string(65, ' ') + "-------------");
  EXPECT_EQ(printer.lines[63], "       *** QUOTE TOTAL" + std::string(42, ' ') + "        130.00");
}

TEST_F(Estimate, CancellingAfterTheThirdItemStillPrintsTheTotalsSoFar) {
  for (int n = 1; n <= 4; ++n) addPricedItem(std::to_string(n), "ITEM " + std::to_string(n), 100.0 * n, 1);
  // Other keys, an extended one among them, are consumed without cancelling;
  // a lower-case c cancels.
  printQuote12("x<F4>c");
  expectPrinted(printer.lines, expectedPages("estimate-cancelled.txt"));
  EXPECT_EQ(program->files.currentQuoteItem.itemNumber, "3   ");
}

TEST_F(Estimate, TheLimitsAreHeldInSinglePrecision) {
  // An equipment total of 0.00100000002 is above 0.001 but not above it in
  // single precision, so it is no direct cost; a profit of 0.0001 is above
  // 0.0001 in single precision, so it is a profit.
  addQuoteItem({"12   ", "1   ", "TINY", "EA", 0, 0.00100000002, 0, 0, 0.0001, 1});
  printQuote12();
  ASSERT_EQ(printer.lines.size(), 132u);
  EXPECT_EQ(printer.lines[77], "      TOTAL LABOR:" + std::string(31, ' ') + "0.00");
  EXPECT_EQ(printer.lines[78], std::string(40, ' ') + "-------------") << "no equipment line";
  EXPECT_EQ(printer.lines[87], "PROFIT" + std::string(58, ' ') + "          0.00");
}

TEST_F(Estimate, ANumberTooWideForItsColumnPushesTheRestOfTheLineRight) {
  addQuoteItem({"12   ", "1   ", "OVERSIZE", "EA", 0, 0, 0, 0, 10, 123456.5});
  addPricedItem("2", "OVERSIZE", 1e15);
  printQuote12();
  ASSERT_GE(printer.lines.size(), 15u);
  // The quantity needs one place more than it has: "%" and the two extra
  // characters move the price and the extension right.
  EXPECT_EQ(printer.lines[10],
            "    1  OVERSIZE                       EA   %123456.500       10.000 1,234,565.00");
  // Far too wide: the exponent form, with as many digits as the field holds.
  EXPECT_EQ(printer.lines[14],
            "    2  OVERSIZE                       EA       1.000  % 100000.000D+10 % 10000000.00D+08");
}

TEST_F(Estimate, F10PrintsNothing) {
  console.type("<F10>");
  reports::printEstimate(*program);
  EXPECT_TRUE(printer.lines.empty());
  EXPECT_EQ(printer.jobsBegun, 0);
}

TEST_F(Estimate, MenuChoiceFivePrintsAndItemChangesThenOffersTheQuoteOfItsLastItem) {
  addPricedItem("1", "ONE", 10);
  addQuoteItem({"13   ", "1   ", "LATER QUOTE", "EA", 1, 1, 1, 1, 1, 1});
  console.type("5<Enter>").then([&] { EXPECT_EQ(console.text(8, 33, 46), "PRINT ESTIMATE"); });
  // The x is typed ahead and consumed by the cancel key's poll after the item.
  console.type("12<Enter>x").then([&] { EXPECT_EQ(console.text(17, 11, 28), "5.  Print Estimate"); });
  // The record that ended quote 12's items, quote 13's first, was only read.
  console.type("4<Enter>").then([&] { EXPECT_EQ(console.text(7, 32, 36), "12   "); });
  console.type("<F10>12<Enter>");
  try {
    mainMenu(*program);
  } catch (const ProgramExit&) {
  }
  EXPECT_EQ(printer.lines.size(), 132u);
}

}  // namespace
}  // namespace tarven
