/*
 * Shows the main menu and runs the screen chosen from it, over and over. mainMenu draws the whole
 * menu again before each choice, and readChoice hands it a number from 1 to 12, or 0 for anything
 * else. The loop has no end of its own: choice 12 throws ProgramExit, and an exception from a
 * screen passes through too.
 */
#include "app/main_menu.h"

#include <cmath>

#include "masters/screens.h"
#include "quotes/screens.h"
#include "reports/reports.h"
#include "state/screen_help.h"
#include "ui/failure.h"
#include "ui/kit.h"

namespace tarven {

namespace {

// The company name is cut to 67 characters, this width less two at each side, so the two numbers
// must change together.
constexpr int menuWidth = 71;
constexpr std::string_view titleLine = "TARVEN  -  Job Quoting for Contractors";

void drawMainMenu(Program& program) {
  ui::Console& console = program.console;
  console.setColors(3, 0);
  console.clearScreen();
  ui::drawBox(console, 2, 4, menuWidth, 4);
  ui::writeAt(console, 3, 6, titleLine);
  // The owner line names the company this copy keeps its quotes for.
  ui::writeAt(console, 4, 6, program.companyData.companyName.substr(0, 67));
  ui::drawBox(console, 6, 4, menuWidth, 4);
  ui::drawBox(console, 9, 4, menuWidth, 13);
  ui::writeAt(console, 6, 0, 7, 27, "      T A R V E N S      ");
  ui::writeAt(console, 2, 0, 8, 30, "  -   M E N U   -");
  // Set again because the two lines above are given other colours; the labels then do not depend
  // on what those calls leave set.
  console.setColors(3, 0);
  // One-digit choices on the right start at column 50 and two-digit ones at 49, which puts their
  // full stops in one column, 51.
  ui::writeLabels(console, {
      {10, 11, "QUOTES"},
      {10, 49, "MASTER FILES"},
      {12, 11, "1.  Names"},
      {12, 50, "8.  Quotes Master File"},
      {13, 11, "2.  Print Name List"},
      {13, 50, "9.  Master File List "},
      {14, 11, "3.  Items Entry"},
      {14, 49, "10.  Material Updates "},
      {15, 11, "4.  Update Items"},
      {16, 49, "11.  Company Data"},
      {17, 11, "5.  Print Estimate"},
      {18, 11, "6.  Print Analysis"},
      {18, 49, "12.  EXIT"},
      {19, 11, "7.  Print Proposal"},
      {22, 32, "Choice:"},
  });
  ui::writeAt(console, 11, 11, std::string(19, static_cast<char>(ui::box::single)));
  ui::writeAt(console, 11, 49, std::string(23, static_cast<char>(ui::box::single)));
}

// The typed choice as a whole number, halves going to the even neighbour;
// 0 for an empty or unreadable entry.
int readChoice(Program& program) {
  ui::describeForm(program.form, {{22, 41, 2, 'N'}});
  program.form.defaultText[1].clear();
  ui::runForm(program.console, program.form);
  // The range is tested before the cast, since casting a double too large for an int is undefined.
  // An entry of .5 rounds to 0 and counts as no choice.
  const double typed = std::nearbyint(ui::numericValue(program.form.value[1]));
  return typed >= 1 && typed <= 12 ? static_cast<int>(typed) : 0;
}

// Closes the data files before throwing. Status 0 and an empty farewell make this the quiet,
// successful end.
[[noreturn]] void shutDown(Program& program) {
  program.files.closeDataFiles();
  program.console.clearScreen();
  throw ProgramExit{0, ""};
}

}  // namespace

void mainMenu(Program& program) {
  const ScreenHelp help(program, HelpScreen::mainMenu);
  for (;;) {
    drawMainMenu(program);
    switch (readChoice(program)) {
      case 1: quotes::maintainQuoteNames(program); break;
      case 2: reports::printNameList(program); break;
      case 3:
        // Each visit starts on a blank quote with item 1.
        program.itemEntry.quoteNumber = "    ";
        program.itemEntry.nextItemNumber = "1";
        quotes::enterQuoteItems(program);
        break;
      case 4: quotes::changeQuoteItems(program); break;
      case 5: reports::printEstimate(program); break;
      case 6: reports::printQuoteAnalysis(program); break;
      case 7: reports::printProposal(program); break;
      case 8: masters::masterMaintenance(program); break;
      case 9: reports::printMasterList(program); break;
      case 10: masters::updateMaterialCosts(program); break;
      case 11: masters::companyDataChoice(program); break;
      case 12: shutDown(program);
      // A choice of 0 only beeps; the loop then draws the menu and asks again.
      default: program.console.beep(); break;
    }
  }
}

}  // namespace tarven
