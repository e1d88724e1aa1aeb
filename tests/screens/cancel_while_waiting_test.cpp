// C on a printer that takes nothing: the reports that invite "Press <C> to
// Cancel." take it also while the printer waits, and end the job there as
// the printer's time-out would; a report that invites no C leaves the keys
// typed meanwhile alone.

#include <functional>

#include "masters/screens.h"
#include "program_fixture.h"
#include "reports/reports.h"
#include "ui/failure.h"

namespace tarven {
namespace {

using testing_support::ProgramFixture;

class CancelWhileWaiting : public ProgramFixture {
 protected:
  CancelWhileWaiting() {
    addQuote({"12", "Main Street", "", 0.06, 20});
    addMaster({"B1", "Concrete slab", "SF", 1, 2, 3, 4, 5});
  }

  // Runs the report on a printer that takes nothing from its first line on;
  // while it waits, x and then C are typed. The failure code it ends with.
  int printOnAStuckPrinter(const std::function<void(Program&)>& report) {
    printer.stoppedWhileWaiting = false;
    printer.takeNothingAfter(0, [&] { console.type("xC"); });
    try {
      report(*program);
    } catch (const Failure& failure) {
      return failure.code();
    }
    return 0;
  }
};

TEST_F(CancelWhileWaiting, TheReportsThatInviteCEndTheWaitWithIt) {
  const struct {
    const char* report;
    const char* keys;  // to reach the printing
    std::function<void(Program&)> print;
  } reports[] = {
      {"estimate", "12<Enter>", reports::printEstimate},
      {"analysis", "12<Enter>", reports::printQuoteAnalysis},
      {"proposal", "12<Enter><Enter>", reports::printProposal},
      {"master list", "", reports::printMasterList},
      {"name list", "", reports::printNameList},
  };
  for (const auto& r : reports) {
    SCOPED_TRACE(r.report);
    console.type(r.keys);
    EXPECT_EQ(printOnAStuckPrinter(r.print), failure::deviceTimeout);
    EXPECT_TRUE(printer.stoppedWhileWaiting) << "C did not end the wait";
    EXPECT_EQ(console.pendingKeys(), 0u) << "the keys typed while it waited were not taken";
  }

  // The company data page invites no C, so the keys wait for the screen
  // after it, also after a report that took C.
  EXPECT_EQ(printOnAStuckPrinter(masters::printCompanyData), failure::deviceTimeout);
  EXPECT_FALSE(printer.stoppedWhileWaiting);
  EXPECT_EQ(console.pendingKeys(), 2u);
}

}  // namespace
}  // namespace tarven
