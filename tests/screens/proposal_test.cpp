/*
 * Checks the proposal of one quote, both as printed pages and as a total shown on the screen. A
 * test stores the quote and its items, queues the quote number and the answer to the question,
 * then calls printProposal, which takes its keys from that queue. Printed results are compared
 * with pages put together from firstPageHeading() and item lines. For the on-screen total, checks
 * queued between the keys look at the cells while the report waits, and the printer must receive
 * nothing.
 */
#include <ostream>
#include <string>
#include <vector>

#include "printed_pages.h"
#include "program_fixture.h"
#include "reports/reports.h"
#include "screen_text.h"
#include "support/case_names.h"

namespace tarven {
namespace {

using testing_support::edgeRow;
using testing_support::expectPrinted;
using testing_support::page;
using testing_support::joined;
using testing_support::ProgramFixture;
using testing_support::screenRow;

const std::string rule(78, '=');
// 65 blanks and 13 dashes end at column 78, where the full rule and the extension column end too.
const std::string totalRule = std::string(65, ' ') + "-------------";
const std::string columnHeading = "DESCRIPTION                      UNIT     QUANTITY        PRICE      EXTENSION";
// Quote 12 as the heading picture places it: number, name, reference.
const std::string quoteLine = "No: 12    "
                              "    Name: Main Street              "
                              "   Ref: Kitchen                  ";

class Proposal : public ProgramFixture {
 protected:
  // The name has 25 letters, which gives the 26 blanks before it in firstPageHeading().
  Proposal() { program->companyData.companyName = "Hillside Building Company"; }

  void addQuote12(double salesTaxRate) { addQuote({"12   ", "Main Street", "Kitchen", salesTaxRate, 22.5}); }
  void addItem(std::string quote, std::string item, std::string description, std::string unit, double price,
               double quantity) {
    // Price comes before quantity here, while the printed line shows the quantity first. The four
    // fixed figures appear in no expected line.
    addQuoteItem({quote, item, description, unit, 3, 1, 2, 0, price, quantity});
  }
  // Items of quote 12 worth 1000.00 in all.
  void addThousandInItems() {
    // 200 x 4 = 800 and 16 x 12.5 = 200; the sum is just large enough to need a thousands comma.
    addItem("12   ", "1   ", "Cabinets", "EA", 200, 4);
    addItem("12   ", "2   ", "Countertop", "LF", 16, 12.5);
  }

  // Chooses quote 12, answers the question, then types the keys the report
  // polls while it prints.
  void run(const std::string& answer, const std::string& keysWhilePrinting = "") {
    console.type("12<Enter>").type(answer).type(keysWhilePrinting);
    reports::printProposal(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }

  std::vector<std::string> firstPageHeading() {
    return {"   ", "", "", rule, "",
            "                        * * * * *  QUOTATION  * * * * *             03-07-1994",
            std::string(26, ' ') + "Hillside Building Company", "", quoteLine, "", columnHeading, rule, ""};
  }
};

// The tax is 1000 x 0.0775 = 77.50, which makes 1,077.50 in all. The item of quote 13 follows
// those of quote 12 in key order, so the walk reads it and must stop there; counted in, it would
// make the first total 1,005.00.
TEST_F(Proposal, PrintsTheItemsTheTotalTheSalesTaxAndTheGrandTotal) {
  addQuote12(0.0775);
  addThousandInItems();
  addItem("13   ", "1   ", "Not this quote", "EA", 5, 1);
  run("<Enter>");
  expectPrinted(printer.lines, page(joined({firstPageHeading(), {
      //         1         2         3         4         5         6         7
      //12345678901234567890123456789012345678901234567890123456789012345678901234567890
      "Cabinets                          EA         4.000      200.000         800.00",
      "",
      "Countertop                        LF        12.500       16.000         200.00",
      "",
      totalRule,
      std::string(64, ' ') + "      1,000.00",
      "",
      "SALES TAX    7.75 %" + std::string(46, ' ') + "        77.50",
      totalRule,
      "TOTAL" + std::string(59, ' ') + "      1,077.50",
  }})));
  EXPECT_EQ(printer.jobsBegun, 1);
  EXPECT_EQ(printer.jobsEnded, 1);
  EXPECT_EQ(printer.jobNames.at(0).report, "proposal");
  EXPECT_EQ(printer.jobNames.at(0).quoteNumber, "12   ");
  // The shared item record holds the quote's last item, not the first of
  // quote 13 that ended the walk.
  EXPECT_EQ(program->files.currentQuoteItem.quoteNumber, "12   ");
}

struct CentredNameCase {
  const char* what;
  std::size_t length;
  std::size_t spaces;
};

// GoogleTest finds this through the namespace of its argument, so it must stay beside the type.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const CentredNameCase& c, std::ostream* out) { *out << c.what; }

// The company name's line of the heading, for a name of N letters.
class CentredCompanyName : public Proposal, public testing::WithParamInterface<CentredNameCase> {};

// The blanks are half of what the name leaves of 78 columns, with ties going to the even number:
// 25 letters give 26.5 and so 26, 23 give 27.5 and so 28. 79 letters give -0.5, which becomes 0,
// so a name wider than the line still starts at its left edge.
TEST_P(CentredCompanyName, HalvesGoToTheEvenNeighbour) {
  const CentredNameCase& c = GetParam();
  addQuote12(0);
  program->companyData.companyName = std::string(c.length, 'N');
  run("<Enter>");
  ASSERT_GE(printer.lines.size(), 7u);
  EXPECT_EQ(printer.lines[6], std::string(c.spaces, ' ') + std::string(c.length, 'N'));
}

INSTANTIATE_TEST_SUITE_P(Proposal, CentredCompanyName,
                         testing::Values(CentredNameCase{"25 letters after 26 blanks", 25, 26},
                                         CentredNameCase{"24 letters after 27 blanks", 24, 27},
                                         CentredNameCase{"23 letters after 28 blanks", 23, 28},
                                         CentredNameCase{"no name gives 39 blanks", 0, 39},
                                         CentredNameCase{"79 letters after none", 79, 0}),
                         testing_support::NamedByWhat());

// The page breaks after the last item, so the second page carries only the totals under a shorter
// heading, without the title and company name. With no sales tax the one total, 24 x 10.00, closes
// the report.
TEST_F(Proposal, TheTwentyFourthItemBreaksThePage) {
  addQuote12(0);
  std::vector<std::string> firstPage = firstPageHeading();
  for (int n = 1; n <= 24; ++n) {
    // The leading zero keeps key order the same as counting order; without it "10" would come
    // before "2".
    const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
    addItem("12   ", number + "  ", "Item " + number, "EA", 10, 1);
    firstPage.push_back("Item " + number + std::string(25 - number.size(), ' ') +
                        "    EA         1.000       10.000          10.00");
    firstPage.push_back("");
  }
  // 13 heading lines and 48 of items: 61, more than 60.
  ASSERT_EQ(firstPage.size(), 61u);
  run("<Enter>");
  expectPrinted(printer.lines,
                joined({page(firstPage),
                       page({"   ", "", "", quoteLine, "", columnHeading, rule, "", totalRule,
                             std::string(64, ' ') + "        240.00"})}));
  EXPECT_EQ(printer.jobsBegun, 1);
}

// The third item is left out of both the lines and the sums: the tax is 200 x 0.0775 = 15.50. The
// job still ends as usual.
TEST_F(Proposal, CancelPrintsTheTotalsOfTheItemsPrintedSoFar) {
  addQuote12(0.0775);
  for (const char* item : {"1   ", "2   ", "3   "}) addItem("12   ", item, "Fence post", "EA", 100, 1);
  // x after the first item is not the cancel key; c after the second is.
  run("<Enter>", "xc");
  expectPrinted(printer.lines, page(joined({firstPageHeading(), {
      "Fence post                        EA         1.000      100.000         100.00",
      "",
      "Fence post                        EA         1.000      100.000         100.00",
      "",
      totalRule,
      std::string(64, ' ') + "        200.00",
      "",
      "SALES TAX    7.75 %" + std::string(46, ' ') + "        15.50",
      totalRule,
      "TOTAL" + std::string(59, ' ') + "        215.50",
  }})));
  EXPECT_EQ(printer.jobsBegun, 1);
  EXPECT_EQ(printer.jobsEnded, 1);
}

// With no item record at all, a message takes the place of the totals. Once quote 13 has an item,
// quote 12 still has none, yet its closing lines are printed instead of the message.
TEST_F(Proposal, AQuoteWithoutItems) {
  addQuote12(0);
  run("<Enter>");
  expectPrinted(printer.lines, page(joined({firstPageHeading(), {"  *** NO ITEMS TO PRINT! "}})));

  // A later quote's items: the closing lines with a total of 0.00.
  printer.lines.clear();
  addItem("13   ", "1   ", "Not this quote", "EA", 5, 1);
  run("<Enter>");
  const std::string zeroTotal = std::string(64, ' ') + "          0.00";
  expectPrinted(printer.lines, page(joined({firstPageHeading(), {totalRule, zeroTotal}})));
}

TEST_F(Proposal, OnlyFTenAtTheQuestionLeavesUnprinted) {
  addQuote12(0);
  // F4 on the quote number goes on with it, and F10 still works at the question.
  console.type("12<F4><F10>");
  reports::printProposal(*program);
  EXPECT_EQ(console.pendingKeys(), 0u);
  EXPECT_TRUE(printer.lines.empty());
  EXPECT_EQ(printer.jobsBegun, 0);
  // An answer that is neither Y nor N prints as well. The 66 lines are one whole page, blank lines
  // included.
  run("Q<Enter>");
  EXPECT_EQ(printer.lines.size(), 66u);
}

TEST_F(Proposal, TheOnScreenTotalLeavesTheQuotesLastItemAsTheCurrentOne) {
  addQuote12(0.0775);
  addThousandInItems();
  addItem("13   ", "1   ", "Not this quote", "EA", 5, 1);
  console.type("12<Enter>Y<Enter>x");
  reports::printProposal(*program);
  EXPECT_TRUE(printer.lines.empty());
  // The record of quote 13 that ended the sum was read, not loaded.
  EXPECT_EQ(program->files.currentQuoteItem.quoteNumber, "12   ");
  EXPECT_EQ(program->files.currentQuoteItem.itemNumber, "2   ");
}

struct DisplayTotalCase {
  const char* what;
  double salesTaxRate;
  bool items;
  const char* answer;
  // The text inside the frame from column 18 on, 44 columns wide: places of 14, 13 and 14 with one
  // and two blanks between them.
  const char* row15;
  const char* row16;
};

void PrintTo(const DisplayTotalCase& c, std::ostream* out) { *out << c.what; }

class DisplayTotal : public Proposal, public testing::WithParamInterface<DisplayTotalCase> {};

TEST_P(DisplayTotal, ShowsTheTotalsCellForCellAndPrintsNothing) {
  const DisplayTotalCase& c = GetParam();
  addQuote12(c.salesTaxRate);
  if (c.items) addThousandInItems();
  // These checks are only queued here. They run inside printProposal once the keys before them are
  // used up, while the total is still on the screen; the x queued after them then ends the
  // display.
  console.type("12<Enter>").type(c.answer).type("<Enter>").then([&] {
    EXPECT_EQ(console.row(12), screenRow({25, 53}, {{12, 27, "Main Street              "}}));
    EXPECT_EQ(console.row(13), edgeRow(25, 53, ui::box::leftTee, ui::box::rightTee));
    EXPECT_EQ(console.row(14), edgeRow(16, 63, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(15), screenRow({16, 63}, {{15, 18, c.row15}}));
    EXPECT_EQ(console.row(16), screenRow({16, 63}, {{16, 18, c.row16}}));
    EXPECT_EQ(console.row(17), edgeRow(16, 63, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(18), screenRow({}, {{18, 18, "               Press any key to continue..."}}));
    EXPECT_EQ(console.row(19), screenRow({24}, {}));
    EXPECT_EQ(console.row(20), screenRow({24, 55}, {{20, 26, "Display Total only? (Y/N)"}, {20, 53, c.answer}}));
    EXPECT_EQ(console.row(21), edgeRow(24, 55, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.cell(12, 27).foreground, 3);
    EXPECT_EQ(console.cell(14, 16).foreground, 2);
    EXPECT_EQ(console.cell(15, 18).foreground, 2);
    EXPECT_EQ(console.cell(16, 61).foreground, 3);
    EXPECT_EQ(console.cell(18, 33).foreground, 6);
    EXPECT_EQ(console.cell(20, 26).foreground, 6) << "the question";
    EXPECT_EQ(console.cell(21, 24).foreground, 3) << "the option box";
    EXPECT_EQ(console.beepCount(), 1);
  });
  console.type("x");
  reports::printProposal(*program);
  EXPECT_EQ(console.pendingKeys(), 0u) << "any key ends the display";
  EXPECT_TRUE(printer.lines.empty());
  EXPECT_EQ(printer.jobsBegun, 0);
}

// A rate of 0.001 shows the total alone, under an empty row 15. Without item records the display
// shows zeros, where the printed report has its message. The texts in "what" become test names
// unchanged, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Proposal, DisplayTotal,
    testing::Values(
        DisplayTotalCase{"SalesTax", 0.0775, true, "Y", "Without Tax        Sales Tax     Grand Total",
                         "      1,000.00         77.50        1,077.50"},
        DisplayTotalCase{"ARateOf0001IsNone", 0.001, true, "y", "", "         TOTAL          1,000.00            "},
        DisplayTotalCase{"NoItemRecordAtAll", 0.0775, false, "Y", "Without Tax        Sales Tax     Grand Total",
                         "          0.00" " " "         0.00" "  " "          0.00"}),
    [](const testing::TestParamInfo<DisplayTotalCase>& info) { return std::string(info.param.what); });

// Totals of ten integer digits, wider than their places: each fills its own
// place with "%", and its neighbour and the frame stay where they are.
TEST_F(Proposal, OnScreenTotalsTooWideForTheirPlacesKeepToTheirCells) {
  // 10,000,000 x 100 is 1,000,000,000.00, 16 characters for a place of 14. The tax of one percent,
  // 10,000,000.00, fills its 13 columns exactly and so is still shown between two overflowing
  // neighbours.
  const struct {
    const char* what;
    const char* quote;
    double salesTaxRate;
    const char* row16;
  } cases[] = {
      {"with sales tax", "12   ", 0.01, "%%%%%%%%%%%%%% 10,000,000.00  %%%%%%%%%%%%%%"},
      {"the total alone", "13   ", 0, "         TOTAL    %%%%%%%%%%%%%%            "},
  };
  for (const auto& c : cases) {
    addQuote({c.quote, "Towers", "", c.salesTaxRate, 22.5});
    addItem(c.quote, "1   ", "Tower", "EA", 10'000'000, 100);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The check refers to the loop's c, which is still alive because printProposal runs it within
    // the same turn.
    console.type(std::string(c.quote) + "<Enter>Y<Enter>").then([&] {
      EXPECT_EQ(console.row(16), screenRow({16, 63}, {{16, 18, c.row16}}));
    });
    console.type("x");
    reports::printProposal(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }
}

}  // namespace
}  // namespace tarven
