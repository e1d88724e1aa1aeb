/*
 * Prints the quote name file as a paged report, one line to a quote, with a screen that offers C
 * to cancel. The drawn screen is brought up to date by printEveryRecord, which then reads the file
 * in key order and calls back here to head pages and print quotes. The heading sets the printer's
 * line count and each quote adds to it.
 */
#include <string>
#include <string_view>

#include "base/picture.h"
#include "printing/printer.h"
#include "reports/item_visit.h"
#include "reports/report_formats.h"
#include "reports/reports.h"
#include "ui/kit.h"

namespace tarven::reports {

namespace {

// Four of the eight are sent by printHeading itself; the rest are counted for printHeadingTop, so
// a change to either must be matched here.
constexpr int headingLines = 8;

constexpr std::string_view title = "                * * *  QUOTES NAME LIST  * * *                      ";
constexpr std::string_view columnHeading =
    "NO.    NAME                       DESCRIPTION                 LABOR  SALES-TAX";

// The first field and its gap take 5 + 2 columns, so names start in column 8, under NAME in
// columnHeading.
const Picture& nameLinePicture() {
  static const Picture picture(
      "\\   \\  \\                       \\  \\                       \\ ###.###    ###.###");
  return picture;
}

void drawNameListScreen(ui::Console& console) {
  console.setColors(2, 0);
  console.clearScreen();
  ui::drawBox(console, 7, 31, 18, 3);
  ui::writeAt(console, 8, 33, " NAME LISTING");
  ui::drawBox(console, 11, 27, 26, 3);
  ui::drawBox(console, 13, 27, 26, 3);
  ui::writeAt(console, 12, 29, "Printing Qte Name List.");
  ui::writeAt(console, 4, 0, 14, 29, "Press <C> to Cancel. ");
}

// The same on every page, the date read afresh each time.
void printHeading(Program& program) {
  printing::ReportPrinter& printer = program.printer;
  printHeadingTop(printer);
  printer.printLine(std::string(title) + printing::currentDateText(program.clock));
  printer.printLine(columnHeading);
  printer.printLine(equalsRule);
  printer.printLine("");
  printer.printedLineCount = headingLines;
}

void printQuote(printing::ReportPrinter& printer, const store::QuoteNameRecord& quote) {
  printer.usePicture(nameLinePicture());
  printer.printValue(quote.quoteNumber);
  printer.printValue(quote.name);
  printer.printValue(quote.description);
  printer.printValue(quote.laborRate);
  printer.printValue(quote.salesTaxRate);
  printer.endLine();
  // With 8 heading lines, the 53rd quote brings the count to 61, past the walk's limit of 60, and
  // the page is turned.
  printer.printedLineCount += 1;
}

}  // namespace

void printNameList(Program& program) {
  drawNameListScreen(program.console);
  store::DataFiles& files = program.files;
  printEveryRecord(
      program, files.quoteNameFile, "name-list", [&](bool) { printHeading(program); },
      [&] {
        files.loadQuoteNameRecord();
        printQuote(program.printer, files.currentQuoteName);
      });
}

}  // namespace tarven::reports
