/*
 * Checks the printed list of quotes and the screen shown while it prints. A test stores its quotes
 * first; run() then queues the keys and prints the list in one call, so a key meant for the
 * printing must be queued before it starts. The printer's lines are compared with whole pages
 * built from heading() and one line a quote.
 */
#include <string>
#include <vector>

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

// The same on every page, date included.
std::vector<std::string> heading() {
  const std::string rule(78, '=');
  return {"   ", "", "", rule,
          "                * * *  QUOTES NAME LIST  * * *                      03-07-1994",
          "NO.    NAME                       DESCRIPTION                 LABOR  SALES-TAX", rule, ""};
}

class NameList : public ProgramFixture {
 protected:
  // Jobs numbered 101, 102, ...; returns their printed lines.
  std::vector<std::string> addJobs(int count) {
    std::vector<std::string> lines;
    for (int n = 101; n < 101 + count; ++n) {
      const std::string number = std::to_string(n);
      // The key is five wide, so a three-digit number takes two blanks. In the line below, 18
      // blanks fill "Job 101" and "Repairs" out to 25 columns each, which holds only while the
      // numbers keep three digits.
      addQuote({number + "  ", "Job " + number, "Repairs", 0, 20});
      lines.push_back(number + "    Job " + number + std::string(18, ' ') + "  Repairs" + std::string(18, ' ') +
                      "  20.000      0.000");
    }
    return lines;
  }

  void run(const std::string& keys = "") {
    console.type(keys);
    reports::printNameList(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }

};

TEST_F(NameList, PrintsEachQuoteInKeyOrderWithItsRates) {
  // Stored as 2, 100, 10, neither key order nor numeric order, so the printed order can come only
  // from the keys.
  addQuote({"2    ", "Barn", "Roof", 0.06, 14.5});
  addQuote({"100  ", "Dock", "Pilings", 0, 1000});
  addQuote({"10   ", "Main Street", "Kitchen", 0.0775, 22.5});
  run();
  // Keys compare byte by byte: "10   " < "100  " < "2    ". A labor rate of
  // 1000 overflows its field, and the rest of the line moves right by two.
  expectPrinted(printer.lines, page(joined({heading(), {
      "10   " "  " "Main Street              " "  " "Kitchen                  " " " " 22.500" "    " "  0.078",
      "100  " "  " "Dock                     " "  " "Pilings                  " " " "%1000.000" "    " "  0.000",
      "2    " "  " "Barn                     " "  " "Roof                     " " " " 14.500" "    " "  0.060",
  }})));
  EXPECT_EQ(printer.jobsBegun, 1);
  EXPECT_EQ(printer.jobsEnded, 1);
  EXPECT_EQ(printer.jobNames.at(0).report, "name-list");
}

// 8 heading lines and 53 quotes make 61, and the page ends there: a second page gets the heading
// though no quote is left for it.
TEST_F(NameList, FiftyThreeQuotesFillThePageAndEveryPageHasTheWholeHeading) {
  const std::vector<std::string> jobs = addJobs(53);
  run();
  expectPrinted(printer.lines, joined({page(joined({heading(), jobs})), page(heading())}));
  EXPECT_EQ(printer.jobsBegun, 1);
}

// The first x is used up before any quote is printed, the second after 101; C after 102 stops the
// list before 103.
TEST_F(NameList, CStopsAfterTheCurrentQuote) {
  const std::vector<std::string> jobs = addJobs(3);
  run("xxC");
  expectPrinted(printer.lines, page(joined({heading(), {jobs[0], jobs[1]}})));
  EXPECT_EQ(printer.jobsEnded, 1);
}

TEST_F(NameList, CTypedAheadPrintsNothingOnceTheScreenIsShown) {
  addJobs(2);
  run("c");
  EXPECT_TRUE(printer.lines.empty());
  EXPECT_EQ(printer.jobsBegun, 0);
  ASSERT_EQ(console.presented.size(), 1u);
  const ui::ScreenModel& shown = console.presented.back();
  expectListingScreen(shown, " NAME LISTING", "Printing Qte Name List.");
  for (int column : {31, 34}) EXPECT_EQ(shown.at(8, column).foreground, 2);
  EXPECT_EQ(shown.at(12, 29).foreground, 2);
  EXPECT_EQ(shown.at(14, 29).foreground, 4);
}

}  // namespace
}  // namespace tarven
