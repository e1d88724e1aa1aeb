/*
 * Prints the estimate of one selected quote: a heading, four lines for each item, the quote total
 * and a closing page of cost totals. The item walk hands each record to printItemBlock, which
 * prints it and adds its extended figures to an EstimateTotals owned by printEstimate. Only after
 * the walk do those totals go to printQuoteTotalPage, which turns them into costs and profit or
 * loss. The labor rate comes from program.files.currentQuoteName, so that record must stay the
 * selected quote's until the walk ends.
 */
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "costing/costing.h"
#include "reports/item_visit.h"
#include "reports/quote_select_screen.h"
#include "reports/report_formats.h"
#include "reports/reports.h"
#include "state/costing_figures.h"
#include "state/screen_help.h"

namespace tarven::reports {

namespace {

constexpr QuoteSelectLook estimateLook{3, "PRINT ESTIMATE", 6, 33, 3, "    F10 = MENU", 6, "Printing Estimate..."};

// Built on the first call and then reused. Unit costs and extended costs share it, so both rows
// line up in columns 6-16, 18-28, 30-40 and 42-52.
const Picture& fourCostPicture() {
  static const Picture picture(R"(     #######.### #######.### #######.### #######.###)");
  return picture;
}

void printFirstPageHeading(Program& program) {
  printing::ReportPrinter& printer = program.printer;
  printHeadingTop(printer);
  printEstimateNumberLine(program);
  printer.printLine(hyphenRule);
  printer.printLine(itemColumnHeading);
  printer.printLine(costColumnHeading);
  printer.printLine(equalsRule);
  printer.printLine("");
  // Set rather than added to, because a new page starts here: five lines are printed directly
  // above, and the other five belong to the two heading calls.
  printer.printedLineCount = 10;
}

// Prints the item's four lines and adds it to the totals.
void printItemBlock(Program& program, const store::QuoteItemRecord& item, costing::EstimateTotals& totals) {
  printing::ReportPrinter& printer = program.printer;
  const costing::ExtendedItem extended =
      costing::extendItem(costingItem(item), program.files.currentQuoteName.laborRate);
  totals.add(extended);

  printItemLine(printer, item, extended.extension);
  const Picture& costs = fourCostPicture();
  // The labor figure is the one extendItem worked out with the quote's labor rate, while the other
  // three unit costs come straight from the item.
  printer.printLine(costs, {extended.unitLabor, item.equipmentCost, item.materialCost, item.outsideCost});
  printer.printLine(costs, {extended.labor, extended.equipment, extended.materials, extended.outside});
  printer.printLine("");
  // Counts the two cost rows and the blank line, but not the line printItemLine printed.
  printer.printedLineCount += 3;
}

// A label in columns 4 to 36 and its amount in columns 40 to 53.
void printTotalLine(printing::ReportPrinter& printer, std::string_view label, double amount) {
  static const Picture totalLine(R"(   \                               \   ###,###,###.##)");
  printer.usePicture(totalLine);
  printer.printValue(label);
  printer.printValue(amount);
  printer.endLine();
  ++printer.printedLineCount;
}

// The 13 hyphens fill columns 41 to 53, so the rule ends under the last digit of printTotalLine's
// amounts.
void printSubtotalRule(printing::ReportPrinter& printer) {
  printer.printSpaces(40);
  printer.printLine("-------------");
  ++printer.printedLineCount;
}

// The overheads' labels, in the order of costing::Overhead.
constexpr std::string_view overheadLabels[costing::overheadCount] = {
    "   PAYROLL TAXES",
    "   PAYROLL INSURANCE",
    "   EQUIPMENT INSURANCE",
    "   OUTSIDE COSTS INS",
    "   QUOTE INSURANCE",
    "   COMMISSIONS",
    "   OUTSIDE COSTS OVERHEAD",
    "   GENERAL OVERHEAD",
};

}  // namespace

void printQuoteTotalPage(Program& program, const costing::EstimateTotals& totals) {
  printing::ReportPrinter& printer = program.printer;
  const costing::QuoteCosts costs = costing::costQuote(totals, overheadRates(program.companyData));

  printHeadingTop(printer);
  printEstimateNumberLine(program);
  printer.printLine(equalsRule);
  printer.printLine("");
  // The same five heading lines as on the first page, plus the rule and the blank line printed
  // here.
  printer.printedLineCount = 7;

  printAmountLine(printer, "QUOTE TOTAL", totals.quote);
  printer.printLine("");
  printer.printLine("");
  printer.printLine("DIRECT COSTS:");
  printer.printedLineCount += 3;
  printTotalLine(printer, "   TOTAL LABOR:", costs.labor);
  // Labor is always printed, but a cost without a value gets no line. The page length therefore
  // varies, and printTotalLine counts each line as it prints it.
  if (costs.equipment) printTotalLine(printer, "   TOTAL EQUIPMENT:", *costs.equipment);
  if (costs.materials) printTotalLine(printer, "   TOTAL MATERIALS:", *costs.materials);
  if (costs.salesTaxes) printTotalLine(printer, "   SALES TAXES:", *costs.salesTaxes);
  if (costs.outside) printTotalLine(printer, "   TOTAL OUTSIDE COSTS:", *costs.outside);
  printSubtotalRule(printer);
  printAmountLine(printer, "        *** TOTAL DIRECT COSTS", costs.directCosts);
  printer.printLine("");
  printer.printLine("OTHER COSTS:");
  printer.printedLineCount += 2;

  // The index pairs each label with its overhead, so a change to the order of costing::Overhead
  // must be made in overheadLabels too.
  for (std::size_t i = 0; i < costing::overheadCount; ++i) {
    if (costs.overheads[i]) printTotalLine(printer, overheadLabels[i], *costs.overheads[i]);
  }

  printSubtotalRule(printer);
  printAmountLine(printer, "        *** TOTAL OTHER COSTS", costs.otherCosts);
  printer.printLine("");
  printer.printSpaces(65);
  printer.printLine("=============");
  printer.printLine("");
  printAmountLine(printer, costs.isProfit ? "PROFIT" : "LOSS", costs.profit);
  printer.printedLineCount += 3;
  printer.fillPage();
}

void printEstimate(Program& program) {
  const ScreenHelp help(program, HelpScreen::printEstimate);
  const std::optional<std::string> quoteNumber = selectQuote(program, estimateLook);
  if (!quoteNumber) return;
  printing::ReportPrinter& printer = program.printer;
  nameCancellableReport(program, "estimate", program.files.currentQuoteName.quoteNumber);
  printFirstPageHeading(program);
  costing::EstimateTotals totals;
  // The totals are captured by reference and are complete only once this call returns.
  const bool anyItemRecord = printQuoteItems(
      program, *quoteNumber, [&](const store::QuoteItemRecord& item) { printItemBlock(program, item, totals); },
      [&] { printContinuationHeading(printer, costColumnHeading); });
  if (anyItemRecord) {
    printQuoteTotalLines(printer, totals.quote);
    printer.fillPage();
    printQuoteTotalPage(program, totals);
  } else {
    printNoItemsEnding(printer);
  }
  printer.endReport();
}

}  // namespace tarven::reports
