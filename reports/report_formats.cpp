/*
 * Prints the lines that the quote reports share and keeps the printer's line count in step with
 * them. A heading sets the count outright, whatever it was, and so belongs at the start of a page;
 * the other routines add to it. A caller that prints lines of its own has to add those itself, as
 * the analysis does for the cost line and the blank line after each item.
 */
#include "reports/report_formats.h"

#include <cstdint>
#include <string_view>

#include "base/text.h"

namespace tarven::reports {

// Built on the first call and kept, so the reference stays good for the rest of the run.
const Picture& money14Picture() {
  static const Picture picture(R"(###,###,###.##)");
  return picture;
}

const Picture& money13Picture() {
  static const Picture picture(R"(##,###,###.##)");
  return picture;
}

void printHeadingTop(printing::ReportPrinter& printer) {
  printer.printLine("   ");
  printer.printLine("");
  printer.printLine("");
  printer.printLine(equalsRule);
  printer.printedLineCount = 4;
}

void printContinuationHeading(printing::ReportPrinter& printer, std::string_view secondColumnHeading) {
  printHeadingTop(printer);
  printer.printLine(itemColumnHeading);
  printer.printLine(secondColumnHeading);
  printer.printLine(equalsRule);
  printer.printLine("");
  printer.printedLineCount = 8;
}

// The picture is built on each call because it ends in the program's date. The values fill its
// fields from left to right, so their order here has to follow the picture.
void printEstimateNumberLine(Program& program) {
  // The date follows the description's field directly, as the picture's tail.
  const Picture heading(R"(EST NO. \   \   \                       \ \                       \ )" + program.reportDate);
  const store::QuoteNameRecord& quote = program.files.currentQuoteName;
  printing::ReportPrinter& printer = program.printer;
  printer.usePicture(heading);
  printer.printValue(quote.quoteNumber);
  printer.printValue(quote.name);
  printer.printValue(quote.description);
  printer.endLine();
  ++printer.printedLineCount;
}

namespace {

// The item number read as a number. It is nearly always plain digits, whose
// value is read here directly; anything else is read as the kit reads it.
double itemNumberValue(std::string_view text) {
  // Up to 15 digits a whole number is exact in a double.
  if (text.empty() || text.size() > 15) return numericValue(text);
  // Each digit moves the value one place up: "0012" gives 0, 0, 1 and then 12. A blank or a letter
  // anywhere hands the whole text to numericValue.
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return numericValue(text);
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return static_cast<double>(value);
}

}  // namespace

void printItemLine(printing::ReportPrinter& printer, const store::QuoteItemRecord& item, double extension) {
  static const Picture itemLine(R"(#####  \                            \ \\   #####.###  #######.### #####,###.##)");
  printer.printLine(itemLine, {itemNumberValue(item.itemNumber), item.description, item.unit, item.quantity,
                              item.price, extension});
  ++printer.printedLineCount;
}

void printExtensionRule(printing::ReportPrinter& printer) {
  // 65 blanks and 13 hyphens end at column 78, where the item line's extension and the "=" rule
  // end too.
  printer.printSpaces(65);
  printer.printLine("-------------");
  ++printer.printedLineCount;
}

void printQuoteTotalLines(printing::ReportPrinter& printer, double quoteTotal) {
  printExtensionRule(printer);
  printAmountLine(printer, "       *** QUOTE TOTAL", quoteTotal);
}

void printAmountLine(printing::ReportPrinter& printer, std::string_view label, double amount) {
  // The label's 64 columns and the picture's 14 make 78, so the amount ends under the extension
  // rule. A label of another width would move it out of the column.
  printer.printText(fitText(label, 64));
  printer.usePicture(money14Picture());
  printer.printValue(amount);
  printer.endLine();
  ++printer.printedLineCount;
}

void printNoItemsEnding(printing::ReportPrinter& printer) {
  printer.printLine("  *** NO ITEMS TO PRINT! ");
  ++printer.printedLineCount;
  printer.fillPage();
}

}  // namespace tarven::reports
