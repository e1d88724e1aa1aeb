#include <string>
#include <string_view>

#include "reports/picture.h"
#include "reports/printer.h"
#include "reports/reports.h"
#include "ui/kit.h"

namespace tarven::reports {

namespace {

using store::RecordOperation;

// After a quote, a page with more lines than this is completed and the next begins.
constexpr int pageBreakAfter = 60;
constexpr int headingLines = 8;

constexpr std::string_view title = "                * * *  QUOTES NAME LIST  * * *                      ";
constexpr std::string_view columnHeading =
    "NO.    NAME                       DESCRIPTION                 LABOR  SALES-TAX";

const Picture& nameLinePicture() {
  static const Picture picture(
      "\\   \\  \\                       \\  \\                       \\ ###.###    ###.###");
  return picture;
}

const std::string& rule() {
  static const std::string text(78, '=');
  return text;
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
  ReportPrinter& printer = program.printer;
  printer.printLine("   ");
  printer.printLine("");
  printer.printLine("");
  printer.printLine(rule());
  printer.printLine(std::string(title) + currentDateText(program.clock));
  printer.printLine(columnHeading);
  printer.printLine(rule());
  printer.printLine("");
  printer.printedLineCount = headingLines;
}

void printQuote(ReportPrinter& printer, const store::QuoteNameRecord& quote) {
  printer.usePicture(nameLinePicture());
  printer.printValue(quote.quoteNumber);
  printer.printValue(quote.name);
  printer.printValue(quote.description);
  printer.printValue(quote.laborRate);
  printer.printValue(quote.salesTaxRate);
  printer.endLine();
  printer.printedLineCount += 1;
}

}  // namespace

void printNameList(Program& program) {
  drawNameListScreen(program.console);
  program.console.present();
  // A C typed before the listing starts leaves it unprinted.
  if (pollCancelKey(program.console, 'C')) return;
  ReportPrinter& printer = program.printer;
  store::DataFiles& files = program.files;
  printer.nameReport("name-list");
  printHeading(program);
  for (auto status = files.quoteNameFile.call(RecordOperation::getFirst); status == 0;
       status = files.quoteNameFile.call(RecordOperation::getNext)) {
    files.loadQuoteNameRecord();
    printQuote(printer, files.currentQuoteName);
    if (pollCancelKey(program.console, 'C')) break;
    if (printer.printedLineCount > pageBreakAfter) {
      printer.fillPage();
      printHeading(program);
    }
  }
  printer.fillPage();
  printer.endReport();
}

}  // namespace tarven::reports
