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

constexpr QuoteSelectLook analysisLook{3, "PRINT ANALYSIS", 6, 33, 3, "F10 = MENU", 6, "Printing Analysis..."};

constexpr std::string_view analysisTitle = "                      ***  QUOTE ANALYSIS  ***";
constexpr std::string_view analysisColumnHeading =
    "         DIRECT       OTHER        TOTAL      PROFIT      PERCENT";

// The cost summary's 7 lines end by line 64 of a page, leaving the foot of
// the page clear; a page fuller than this sends it to the next.
constexpr int lastLineBeforeSummary = 57;

void printFirstPageHeading(Program& program) {
  printing::ReportPrinter& printer = program.printer;
  printHeadingTop(printer);
  printer.printLine(analysisTitle);
  printEstimateNumberLine(program);
  printer.printLine(hyphenRule);
  printer.printLine(itemColumnHeading);
  printer.printLine(analysisColumnHeading);
  printer.printLine(equalsRule);
  printer.printLine("");
  printer.printedLineCount = 11;
}

void printCostLine(printing::ReportPrinter& printer, const costing::Analysis& costs) {
  static const Picture costLine(R"(    ########.## ########.## #########.## ########.##    #####.##)");
  printer.usePicture(costLine);
  printer.printValue(costs.direct);
  printer.printValue(costs.other);
  printer.printValue(costs.total);
  printer.printValue(costs.profit);
  printer.printValue(costs.percent);
  printer.printText("%");
  printer.endLine();
}

// The closing quote total, then, when the quote makes a profit, the cost
// summary of the whole quote, on a page of its own when it would not fit.
void printCostSummary(Program& program, const costing::AnalysisTotals& totals) {
  printing::ReportPrinter& printer = program.printer;
  printQuoteTotalLines(printer, totals.quote);
  const costing::Analysis summary = costing::summariseAnalysis(totals);
  if (summary.hasPercent) {
    if (printer.printedLineCount > lastLineBeforeSummary) {
      printer.fillPage();
      printFirstPageHeading(program);
    }
    printer.printLine("");
    printer.printLine("");
    printer.printLine("*** COST SUMMARY:");
    printCostLine(printer, summary);
    printer.printLine("");
    printer.printLine("");
    static const Picture laborRateLine(R"(    QUOTE LABOR RATE:         ######.###)");
    printer.usePicture(laborRateLine);
    printer.printValue(program.files.currentQuoteName.laborRate);
    printer.endLine();
    printer.printedLineCount += 7;
  }
  printer.fillPage();
}

}  // namespace

void printQuoteAnalysis(Program& program) {
  const ScreenHelp help(program, HelpScreen::printAnalysis);
  const std::optional<std::string> quoteNumber = selectQuote(program, analysisLook);
  if (!quoteNumber) return;
  printing::ReportPrinter& printer = program.printer;
  nameCancellableReport(program, "analysis", program.files.currentQuoteName.quoteNumber);
  printFirstPageHeading(program);
  const costing::OverheadRates rates = overheadRates(program.companyData);
  costing::AnalysisTotals totals;
  const bool anyItemRecord = printQuoteItems(
      program, *quoteNumber,
      [&](const store::QuoteItemRecord& item) {
        const costing::Analysis costs =
            costing::analyseItem(costingItem(item), program.files.currentQuoteName.laborRate, rates);
        totals.add(costs);
        printItemLine(printer, item, costs.extension);
        printCostLine(printer, costs);
        printer.printLine("");
        printer.printedLineCount += 2;
      },
      [&] { printContinuationHeading(printer, analysisColumnHeading); });
  if (anyItemRecord) {
    printCostSummary(program, totals);
  } else {
    printNoItemsEnding(printer);
  }
  printer.endReport();
}

}  // namespace tarven::reports
