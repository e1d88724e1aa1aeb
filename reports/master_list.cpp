/*
 * Prints the master file as a paged report, two lines to a record, while the screen tells the user
 * that C cancels. The screen is drawn first, because printEveryRecord brings it up to date before
 * it reads a record; that walk then calls back here for headings and records. The callbacks keep
 * the printer's line count, from which the walk decides when to turn the page.
 */
#include <string>
#include <string_view>

#include "base/picture.h"
#include "printing/printer.h"
#include "reports/item_visit.h"
#include "reports/reports.h"
#include "ui/kit.h"

namespace tarven::reports {

namespace {

// These must match what printHeading sends, nine lines with the title and eight without, or pages
// break at the wrong place.
constexpr int firstHeadingLines = 9;
constexpr int continuationHeadingLines = 8;

constexpr std::string_view title = "                   * * *  QUOTES MASTER LIST  * * *              ";
constexpr std::string_view textColumnHeading = "  MASTER  DESCRIPTION                        UNIT";
constexpr std::string_view numberColumnHeading =
    "  NO.             LABOR    EQUIPMENT    MATERIALS      OUTSIDE       PRICES";

const Picture& textLinePicture() {
  static const Picture picture("  \\   \\   \\                            \\      \\\\");
  return picture;
}

// The fields end in columns 23, 36, 49, 62 and 75, as the words of numberColumnHeading do; 75 is
// also the length of the rule.
const Picture& numberLinePicture() {
  static const Picture picture(
      "            #######.###  #######.###  #######.###  #######.###  ########.##");
  return picture;
}

const std::string& rule() {
  static const std::string text(75, '=');
  return text;
}

void drawMasterListScreen(ui::Console& console) {
  console.setColors(3, 0);
  console.clearScreen();
  ui::drawBox(console, 7, 31, 18, 3);
  ui::writeAt(console, 6, 0, 8, 33, "MASTER LISTING");
  console.setColors(3, 0);
  ui::drawBox(console, 11, 27, 26, 3);
  ui::drawBox(console, 13, 27, 26, 3);
  ui::writeAt(console, 12, 29, "Printing Master List.");
  ui::writeAt(console, 4, 0, 14, 29, "Press <C> to Cancel. ");
}

// The column headings, between two rules; the first page adds the title and
// the date above them.
void printHeading(Program& program, bool firstPage) {
  printing::ReportPrinter& printer = program.printer;
  printer.printLine("   ");
  printer.printLine("");
  printer.printLine("");
  printer.printLine(rule());
  if (firstPage) printer.printLine(std::string(title) + printing::currentDateText(program.clock));
  printer.printLine(textColumnHeading);
  printer.printLine(numberColumnHeading);
  printer.printLine(rule());
  printer.printLine("");
  // Assigned, not added, so that the count starts over on each page.
  printer.printedLineCount = firstPage ? firstHeadingLines : continuationHeadingLines;
}

void printMaster(printing::ReportPrinter& printer, const store::MasterRecord& master) {
  printer.usePicture(textLinePicture());
  printer.printValue(master.masterNumber);
  printer.printValue(master.description);
  printer.printValue(master.unit);
  printer.endLine();
  printer.usePicture(numberLinePicture());
  printer.printValue(master.laborCost);
  printer.printValue(master.equipmentCost);
  printer.printValue(master.materialCost);
  printer.printValue(master.outsideCost);
  printer.printValue(master.price);
  printer.endLine();
  // The walk turns the page once the count passes 60: after 26 masters on the first page (9 + 52 =
  // 61), after 27 on later ones (8 + 54 = 62). A master's two lines are never parted.
  printer.printedLineCount += 2;
}

}  // namespace

void printMasterList(Program& program) {
  drawMasterListScreen(program.console);
  store::DataFiles& files = program.files;
  printEveryRecord(
      program, files.masterFile, "master-list", [&](bool firstPage) { printHeading(program, firstPage); },
      [&] {
        // The walk has only read the record; it must be loaded before currentMaster is printed.
        files.loadMasterRecord();
        printMaster(program.printer, files.currentMaster);
      });
}

}  // namespace tarven::reports
