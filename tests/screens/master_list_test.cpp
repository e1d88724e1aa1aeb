/*
 * Prints the master list from records put on disk and compares the captured printer lines with
 * whole expected pages. The expected text is put together from a heading and two lines per item,
 * joined and then laid out by page. The listing polls the keyboard once before the first item and
 * once after each item, and the cancel tests count their keys by that rhythm.
 */
#include <string>
#include <vector>

#include "base/text.h"
#include "printed_pages.h"
#include "program_fixture.h"
#include "reports/reports.h"

namespace tarven {
namespace {

using testing_support::expectListingScreen;
using testing_support::expectPrinted;
using testing_support::page;
using testing_support::joined;
using testing_support::ProgramFixture;

const std::string rule(75, '=');
const std::vector<std::string> columnHeadings = {
    "  MASTER  DESCRIPTION                        UNIT",
    "  NO.             LABOR    EQUIPMENT    MATERIALS      OUTSIDE       PRICES",
};

// Nine lines, against eight on later pages. With 26 items of two lines each, the first page holds
// 9 + 52 = 61 lines of text.
std::vector<std::string> firstHeading() {
  return {"   ", "", "", rule, "                   * * *  QUOTES MASTER LIST  * * *              03-07-1994",
          columnHeadings[0], columnHeadings[1], rule, ""};
}

// No title and no date after the first page.
std::vector<std::string> continuationHeading() {
  return {"   ", "", "", rule, columnHeadings[0], columnHeadings[1], rule, ""};
}

class MasterList : public ProgramFixture {
 protected:
  // Wall studs numbered 101, 102, ...; returns their two printed lines each.
  std::vector<std::string> addStuds(int count) {
    std::vector<std::string> lines;
    // Starting at 101 keeps every number three digits wide, so the blanks after it can be fixed
    // text below.
    for (int n = 101; n < 101 + count; ++n) {
      addMaster({fitText(std::to_string(n), 5), "Wall stud", "EA", 0.25, 0, 3.1, 0, 7.75});
      lines.push_back("  " + std::to_string(n) + "     Wall stud                           EA");
      // Twelve blanks, four costs of 13 characters and a price of 11 make 75, the width of the
      // rule. Costs have three decimals and the price two.
      lines.push_back("            " "      0.250  " "      0.000  " "      3.100  " "      0.000  " "       7.75");
    }
    return lines;
  }

  // Without keys the polls find nothing and the listing runs to its end. With keys, none may
  // remain, so a script also proves how many times the listing polled.
  void run(const std::string& keys = "") {
    console.type(keys);
    reports::printMasterList(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }

};

// The items are added in reverse, so the expected order comes from the numbers and not from the
// order of entry. Digits sort before letters, which puts 10 ahead of A7.
TEST_F(MasterList, PrintsEachItemOnTwoLinesInNumberOrder) {
  addMaster({"A7   ", "Door, hollow core", "EA", 12, 3.5, 45, 0, 95});
  addMaster({"10   ", "Concrete slab", "SF", 1.5, 0, 2.25, 0, 12.5});
  run();
  expectPrinted(printer.lines, page(joined({firstHeading(), {
      //         1         2         3         4         5         6         7
      //12345678901234567890123456789012345678901234567890
      "  10      Concrete slab                       SF",
      "            " "      1.500  " "      0.000  " "      2.250  " "      0.000  " "      12.50",
      "  A7      Door, hollow core                   EA",
      "            " "     12.000  " "      3.500  " "     45.000  " "      0.000  " "      95.00",
  }})));
  EXPECT_EQ(printer.jobsBegun, 1);
  EXPECT_EQ(printer.jobsEnded, 1);
  EXPECT_EQ(printer.jobNames.at(0).report, "master-list");
}

// Item 26 completes the page and the next heading is printed although no item follows it.
TEST_F(MasterList, TwentySixItemsFillTheFirstPageAndLeaveASecondWithTheHeadingOnly) {
  const std::vector<std::string> items = addStuds(26);
  run();
  expectPrinted(printer.lines, joined({page(joined({firstHeading(), items})), page(continuationHeading())}));
  EXPECT_EQ(printer.jobsBegun, 1);
}

TEST_F(MasterList, AnEmptyFilePrintsOnePageWithTheHeading) {
  run();
  expectPrinted(printer.lines, page(firstHeading()));
}

TEST_F(MasterList, CStopsAfterTheCurrentItemAndOtherKeysAreIgnored) {
  const std::vector<std::string> items = addStuds(3);
  // x before the first item and after it; c after the second.
  run("xxc");
  // Four lines are two items: the c is read after the second item is complete, so an item is not
  // cut in half. The job is still ended properly.
  expectPrinted(printer.lines, page(joined({firstHeading(), {items.begin(), items.begin() + 4}})));
  EXPECT_EQ(printer.jobsBegun, 1);
  EXPECT_EQ(printer.jobsEnded, 1);
}

// The same 26 items as in the full page test, but without a second heading. The poll after an item
// therefore comes before the new page is started.
TEST_F(MasterList, CancellingOnTheItemThatFillsThePageStartsNoOther) {
  const std::vector<std::string> items = addStuds(26);
  // One x for the poll before the listing and for each of items 1 to 25.
  run(std::string(26, 'x') + "c");
  expectPrinted(printer.lines, page(joined({firstHeading(), items})));
}

// The first poll comes after the screen is presented and before the print job begins, so
// cancelling there leaves no empty job behind. A capital C cancels like a small one.
TEST_F(MasterList, CTypedAheadPrintsNothingOnceTheScreenIsShown) {
  addStuds(2);
  run("C");
  EXPECT_TRUE(printer.lines.empty());
  EXPECT_EQ(printer.jobsBegun, 0);
  // Guards the call to back() below, which needs at least one presented screen.
  ASSERT_EQ(console.presented.size(), 1u);
  const ui::ScreenModel& shown = console.presented.back();
  expectListingScreen(shown, "MASTER LISTING", "Printing Master List.");
  EXPECT_EQ(shown.rowText(10), std::string(80, ' '));
  EXPECT_EQ(shown.at(7, 31).foreground, 3);
  EXPECT_EQ(shown.at(8, 33).foreground, 6);
  EXPECT_EQ(shown.at(12, 29).foreground, 3);
  EXPECT_EQ(shown.at(14, 29).foreground, 4);
}

}  // namespace
}  // namespace tarven
