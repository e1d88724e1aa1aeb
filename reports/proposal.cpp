#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/picture.h"
#include "base/text.h"
#include "printing/printer.h"
#include "reports/item_visit.h"
#include "reports/quote_select_screen.h"
#include "reports/report_formats.h"
#include "reports/reports.h"
#include "state/screen_help.h"
#include "ui/kit.h"

namespace tarven::reports {

namespace {

using store::RecordOperation;

constexpr QuoteSelectLook proposalLook{6, "PROPOSAL LISTING", 2, 32, 6, "F10 = MENU", 3, "Printing Proposal."};

constexpr int pageWidth = 78;
constexpr int firstHeadingLines = 13;
constexpr int continuationHeadingLines = 8;

constexpr std::string_view quotationTitle =
    "                        * * * * *  QUOTATION  * * * * *             ";
constexpr std::string_view columnHeading =
    "DESCRIPTION                      UNIT     QUANTITY        PRICE      EXTENSION";

const Picture& headingPicture() {
  static const Picture picture(
      "No: \\    \\    Name: \\                       \\   Ref: \\                       \\");
  return picture;
}

const Picture& itemPicture() {
  static const Picture picture(
      "\\                            \\    \\\\    ######.###  #######.###  ##,###,###.##");
  return picture;
}

const Picture& taxPercentPicture() {
  static const Picture picture("#####.##");
  return picture;
}

// The on-screen totals: without tax, sales tax and grand total; or the total
// alone. A total too wide for its place fills it with "%", so that it never
// runs into its neighbour or past the frame.
const Picture& screenTotalsPicture() {
  static const Picture picture("###,###,###.## ##,###,###.##  ###,###,###.##");
  return picture;
}

const Picture& screenTotalPicture() {
  static const Picture picture("         TOTAL    ###,###,###.##            ");
  return picture;
}

// The name centred on the page, a half column going to the even neighbour; a
// name wider than the page starts at its left edge.
std::string centredOnPage(const std::string& name) {
  if (name.size() > static_cast<std::size_t>(pageWidth)) return name;
  const double indent = std::nearbyint((pageWidth - static_cast<double>(name.size())) / 2);
  return std::string(static_cast<std::size_t>(indent), ' ') + name;
}

// The lines that close every page's heading: the quote's number, name and
// description, then the column heading under a blank line, over the rule
// and a blank line.
void printQuoteAndColumnHeading(printing::ReportPrinter& printer, const store::QuoteNameRecord& quote) {
  printer.usePicture(headingPicture());
  printer.printValue(quote.quoteNumber);
  printer.printValue(quote.name);
  printer.printValue(quote.description);
  printer.endLine();
  printer.printLine("");
  printer.printLine(columnHeading);
  printer.printLine(equalsRule);
  printer.printLine("");
}

void printFirstPageHeading(Program& program) {
  printing::ReportPrinter& printer = program.printer;
  printHeadingTop(printer);
  printer.printLine("");
  printer.printLine(std::string(quotationTitle) + program.reportDate);
  printer.printLine(centredOnPage(program.companyData.companyName));
  printer.printLine("");
  printQuoteAndColumnHeading(printer, program.files.currentQuoteName);
  printer.printedLineCount = firstHeadingLines;
}

void printContinuationHeading(Program& program) {
  printing::ReportPrinter& printer = program.printer;
  printer.printLine("   ");
  printer.printLine("");
  printer.printLine("");
  printQuoteAndColumnHeading(printer, program.files.currentQuoteName);
  printer.printedLineCount = continuationHeadingLines;
}

void printItem(printing::ReportPrinter& printer, const store::QuoteItemRecord& item, double extension) {
  printer.usePicture(itemPicture());
  printer.printValue(item.description);
  printer.printValue(item.unit);
  printer.printValue(item.quantity);
  printer.printValue(item.price);
  printer.printValue(extension);
  printer.endLine();
  printer.printLine("");
  printer.printedLineCount += 2;
}

// The total of the items printed, then, for a quote that carries a sales tax
// rate, the tax with its percentage and the grand total.
void printClosingLines(printing::ReportPrinter& printer, double salesTaxRate, double quoteTotal) {
  printExtensionRule(printer);
  printAmountLine(printer, "", quoteTotal);
  if (!(salesTaxRate > presenceThreshold)) return;
  const double salesTax = salesTaxRate * quoteTotal;
  printer.printLine("");
  printer.printText("SALES TAX");
  printer.usePicture(taxPercentPicture());
  printer.printValue(salesTaxRate * 100);
  printer.printText(" %");
  printer.printSpaces(46);
  printer.usePicture(money13Picture());
  printer.printValue(salesTax);
  printer.endLine();
  printer.printedLineCount += 2;  // the blank and the tax
  printExtensionRule(printer);
  printAmountLine(printer, "TOTAL", quoteTotal + salesTax);
}

void printProposalOf(Program& program, const std::string& quoteNumber) {
  printing::ReportPrinter& printer = program.printer;
  nameCancellableReport(program, "proposal", program.files.currentQuoteName.quoteNumber);
  printFirstPageHeading(program);
  double quoteTotal = 0;
  const bool anyItemRecord = printQuoteItems(
      program, quoteNumber,
      [&](const store::QuoteItemRecord& item) {
        const double extension = item.price * item.quantity;
        quoteTotal += extension;
        printItem(printer, item, extension);
      },
      [&] { printContinuationHeading(program); });
  if (anyItemRecord) {
    printClosingLines(printer, program.files.currentQuoteName.salesTaxRate, quoteTotal);
    printer.fillPage();
  } else {
    printNoItemsEnding(printer);
  }
  printer.endReport();
}

struct DisplayTotalAnswer {
  std::string value;
  ui::EditExit exit;
};

// The option box below the quote selection frame.
DisplayTotalAnswer askDisplayTotalOnly(ui::Console& console, ui::FieldForm& form) {
  console.setColors(3, 0);
  ui::drawBox(console, 17, 24, 32, 5);
  ui::writeAt(console, 18, 26, "* * * * *  OPTION  * * * * *");
  ui::writeAt(console, 6, 0, 20, 26, "Display Total only? (Y/N)");
  ui::describeForm(form, {{20, 53, 1, 'A'}});
  form.defaultText[1] = "N";
  // The quote number form may have taken the function keys with F4 or F8;
  // F10 must still lead back to the menu here.
  form.functionKeysArmed = true;
  const ui::EditExit exit = ui::runForm(console, form);
  return {form.value[1], exit};
}

// The quote's totals on the screen; nothing is printed. A quote without
// items, also one with no item record at or after its key, totals 0.00.
void showQuoteTotal(Program& program, const std::string& quoteNumber) {
  ui::Console& console = program.console;
  store::DataFiles& files = program.files;
  std::int16_t status = seekItemsOfQuote(files, quoteNumber);
  ui::writeAt(console, 3, 0, 12, 27, files.currentQuoteName.name);
  double quoteTotal = 0;
  while (status == 0 && loadItemOfQuote(files, quoteNumber)) {
    quoteTotal += files.currentQuoteItem.price * files.currentQuoteItem.quantity;
    status = files.quoteItemFile.call(RecordOperation::getNext);
  }
  const double salesTaxRate = files.currentQuoteName.salesTaxRate;
  console.setColors(2, 0);
  ui::drawBox(console, 14, 16, 48, 4);
  if (salesTaxRate > presenceThreshold) {
    const double salesTax = salesTaxRate * quoteTotal;
    ui::writeAt(console, 15, 18, "Without Tax        Sales Tax     Grand Total");
    console.beep();
    const double grandTotal = quoteTotal + salesTax;
    ui::writeAt(console, 3, 0, 16, 18, formatLineInCells(screenTotalsPicture(), {quoteTotal, salesTax, grandTotal}));
  } else {
    ui::writeAt(console, 15, 18, std::string(44, ' '));
    console.beep();
    ui::writeAt(console, 3, 0, 16, 18, formatLineInCells(screenTotalPicture(), {quoteTotal}));
  }
  // Clears the inside of the option box for the closing hint.
  ui::writeAt(console, 18, 25, std::string(32, ' '));
  ui::writeAt(console, 19, 25, std::string(32, ' '));
  ui::writeAt(console, 6, 0, 18, 18, "               Press any key to continue...");
  console.waitKey();
}

}  // namespace

void printProposal(Program& program) {
  const ScreenHelp help(program, HelpScreen::proposal);
  const std::optional<std::string> quoteNumber = selectQuote(program, proposalLook);
  if (!quoteNumber) return;
  const DisplayTotalAnswer answer = askDisplayTotalOnly(program.console, program.form);
  if (answer.exit == ui::EditExit::Menu) return;
  if (answer.value == "Y" || answer.value == "y") {
    showQuoteTotal(program, *quoteNumber);
    return;
  }
  // The answer stands on the terminal while the proposal prints.
  program.console.present();
  printProposalOf(program, *quoteNumber);
}

}  // namespace tarven::reports
