// F1 on the real screens: each shows its own help box, and any key closes
// it with the screen as it was, cell for cell.

#include <functional>
#include <string>

#include "app/main_menu.h"
#include "masters/screens.h"
#include "program_fixture.h"
#include "quotes/screens.h"
#include "reports/reports.h"
#include "screen_text.h"
#include "state/screen_help.h"
#include "ui/failure.h"

namespace tarven {
namespace {

using testing_support::expectSameScreen;
using testing_support::ProgramFixture;

class ScreenHelpBoxes : public ProgramFixture {
 protected:
  ScreenHelpBoxes() {
    program->reportDestination = reportDestination("", folder.path());
    addMaster({"B1", "Concrete slab 4 inch", "SF", 0.85, 0.1, 2.15, 0, 4.95});
    addQuote({"1042", "Jones kitchen", "Remodel", 0.06, 20});
    addQuoteItem({"1042", "0001", "Concrete slab 4 inch", "SF", 0.85, 0.1, 2.15, 0, 4.95, 120});
    // A saved address, so that choice 11 asks before it opens its screen.
    program->settings.saveCompanyAddress({"ACME", "555-0100", "1 Main St", "Springfield"});
  }

  // Whether a row shows the name and, after it, the text.
  bool shownInOneRow(const std::string& name, const std::string& text) const {
    for (int row = 1; row <= ui::screenRows; ++row) {
      const std::string shown = console.row(row);
      const std::size_t at = shown.find(name);
      if (at != std::string::npos && shown.find(text, at + name.size()) != std::string::npos) return true;
    }
    return false;
  }

  // Opens the help with F1, checks that it names the screen and holds a row
  // of the name and the text, closes it with the key and checks that the
  // screen is back.
  void expectHelp(const std::string& title, const std::string& name, const std::string& text,
                  const char* closingKey) {
    console.then([&] { before = console.model(); });
    console.type("<F1>").then([&, title, name, text] {
      EXPECT_TRUE(shownInOneRow(" HELP: " + title + " ", "")) << title;
      EXPECT_TRUE(shownInOneRow(name, text)) << name << " ... " << text;
    });
    console.type(closingKey).then([&] { expectSameScreen(console.model(), before); });
  }

  ui::ScreenModel before;
};

TEST_F(ScreenHelpBoxes, EveryScreenShowsItsOwnHelpAndAnyKeyClosesItLeavingTheScreenAsItWas) {
  struct Visit {
    const char* where;
    std::function<void(Program&)> screen;
    const char* toTheForm;
    const char* title;
    const char* name;  // a row of the box shows it, then the text
    const char* text;
    const char* closingKey;
    const char* leave;
  };
  const std::string printerFolder = "PRINTER.TXT in the folder " + folder.path().string() + ".";
  const Visit visits[] = {
      {"QUOTE NAME", quotes::maintainQuoteNames, "", "QUOTE NAME", "Quote No.", "up to 5 characters", "<Enter>",
       "<F10>"},
      {"QUOTE NAME, a quote shown", quotes::maintainQuoteNames, "1042<Enter>", "QUOTE NAME",
       "F4", "delete the quote shown", "<F10>", "<F10>"},
      {"ITEM ENTRIES", quotes::enterQuoteItems, "", "ITEM ENTRIES", "Master File No.", "the master item", "<Up>",
       "<F10>"},
      {"ITEM ENTRIES, quantity", quotes::enterQuoteItems, "1042<Enter>2<Enter>B1<Enter>", "ITEM ENTRIES",
       "Quantity", "how many units", "<F1>", "<F10><F10>"},
      {"ITEM CHANGES", quotes::changeQuoteItems, "", "ITEM CHANGES", "Item No.", "the item's number", "y",
       "<F10>"},
      {"ITEM CHANGES, an item shown", quotes::changeQuoteItems, "1042<Enter>1<Enter><Enter>", "ITEM CHANGES",
       "PRICE", "its unit price", "<F4>", "<F10>"},
      {"CHANGE ALL UNITS", quotes::changeAllUnits, "", "CHANGE ALL UNITS", "Factor to use", "the factor or the mark-up",
       "<F8>", "<F10>"},
      {"PRINT ESTIMATE", reports::printEstimate, "", "PRINT ESTIMATE", "Reports go to", printerFolder.c_str(),
       "<Esc>", "<F10>"},
      {"PRINT ANALYSIS", reports::printQuoteAnalysis, "", "PRINT ANALYSIS", "Reports go to", printerFolder.c_str(),
       "<BS>", "<F10>"},
      {"PROPOSAL LISTING", reports::printProposal, "", "PROPOSAL LISTING", "Reports go to", printerFolder.c_str(),
       "<Del>", "<F10>"},
      {"PROPOSAL LISTING, the question", reports::printProposal, "1042<Enter>", "PROPOSAL LISTING",
       "Display Total only?", "Y shows the totals", "Y", "<F10>"},
      {"QUOTES MASTER FILE", masters::masterMaintenance, "", "QUOTES MASTER FILE", "Master No.", "the item's number",
       "<PgDn>", "<F10>"},
      {"QUOTES MASTER FILE, an item shown", masters::masterMaintenance, "B1<Enter><Enter>", "QUOTES MASTER FILE",
       "Unit", "up to 2 characters", "<Home>", "<F10>"},
      {"MATERIAL UPDATES", masters::updateMaterialCosts, "", "MATERIAL UPDATES", "Master No.", "the item's number",
       "<F2>", "<F10>"},
      {"MATERIAL UPDATES, the cost", masters::updateMaterialCosts, "B1<Enter>", "MATERIAL UPDATES",
       "Unit Cost", "the new material cost", "5", "<F10>"},
      // A refusal's message box belongs to its screen.
      {"MATERIAL UPDATES, a message", masters::updateMaterialCosts, "99<Enter>", "MATERIAL UPDATES",
       "Unit Cost", "the new material cost", "<Enter>", "<Enter><F10>"},
      {"STANDARD DATA", masters::companyDataChoice, "<Enter><Enter>", "STANDARD DATA", "Reports go to",
       printerFolder.c_str(), "<^D>", "<F10>"},
      {"COMPANY NAME INFORMATION", masters::companyDataChoice,
       "<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>Y<Enter>",
       "COMPANY NAME INFORMATION", "City-State-Zip", "the city line", "<Right>", "<F10>"},
      // Last, as choice 12 closes the files.
      {"the main menu", mainMenu, "", "MAIN MENU", "Choice", "a number from 1 to 12", "x", "12<Enter>"},
  };
  for (const Visit& visit : visits) {
    SCOPED_TRACE(visit.where);
    console.type(visit.toTheForm);
    expectHelp(visit.title, visit.name, visit.text, visit.closingKey);
    console.type(visit.leave);
    try {
      visit.screen(*program);
    } catch (const ProgramExit&) {
      // The main menu ends only so.
    } catch (const ui::ScriptExhausted& exhausted) {
      ADD_FAILURE() << exhausted.what();
      return;
    }
    EXPECT_EQ(console.pendingKeys(), 0u);
  }
}

// A screen opened from another has its own help, and the other's comes
// back when it returns.
TEST_F(ScreenHelpBoxes, ChangeAllUnitsHasItsOwnHelpAndGivesItemChangesItsBack) {
  console.type("<F8>");
  expectHelp("CHANGE ALL UNITS", "Changes every item of one quote", "", "x");
  console.type("<F10>");
  expectHelp("ITEM CHANGES", "Changes or deletes one item of a quote", "", "x");
  console.type("<F10>");
  quotes::changeQuoteItems(*program);
  EXPECT_EQ(console.pendingKeys(), 0u);
}

}  // namespace
}  // namespace tarven
