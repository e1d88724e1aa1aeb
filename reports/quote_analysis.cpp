#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "reports/item_visit.h"
#include "reports/quote_select_screen.h"
#include "reports/report_formats.h"
#include "reports/reports.h"
#include "state/screen_help.h"
#include "ui/kit.h"

namespace tarven::reports {

namespace {

constexpr QuoteSelectLook analysisLook{3, "PRINT ANALYSIS", 6, 33, 3, "F10 = MENU", 6, "Printing Analysis..."};

constexpr std::string_view analysisTitle = "                      ***  QUOTE ANALYSIS  ***";
constexpr std::string_view analysisColumnHeading =
    "         DIRECT       OTHER        TOTAL      PROFIT      PERCENT";

// The cost summary's 7 lines end by line 64 of a page, leaving the foot of
// the page clear; a page fuller than this sends it to the next.
constexpr int lastLineBeforeSummary = 57;

// The analysis of one item, or of the whole quote.
struct CostAnalysis {
  double direct = 0;
  double other = 0;
  double total = 0;
  double profit = 0;
  double percent = 0;
};

void printFirstPageHeading(Program& program) {
  ReportPrinter& printer = program.printer;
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

// A percentage is only taken of a profit on a cost large enough to divide by.
bool hasProfitPercent(double profit, double total) {
  return profit >= ui::presenceThreshold && total >= ui::presenceThreshold;
}

void printCostLine(ReportPrinter& printer, const CostAnalysis& costs) {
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

// The item's direct cost, with the material sales tax always in it, and its
// share of each overhead whose rate is above the limit.
CostAnalysis analyseItem(const Program& program, const store::QuoteItemRecord& item, double extension) {
  const store::CompanyData& rates = program.companyData;
  const double labor = (item.laborCost * program.files.currentQuoteName.laborRate) * item.quantity;
  const double equipment = item.quantity * item.equipmentCost;
  double materials = item.quantity * item.materialCost;
  materials = materials * rates.materialSalesTaxRate + materials;
  const double outside = item.quantity * item.outsideCost;

  CostAnalysis costs;
  costs.direct = labor + equipment + materials + outside;
  const std::pair<double, double> overheads[] = {
      {rates.payrollTaxRate, labor},
      {rates.laborInsuranceRate, labor},
      {rates.equipmentInsuranceRate, equipment},
      {rates.outsideInsuranceRate, outside},
      {rates.quoteInsuranceRate, extension},
      {rates.commissionRate, extension},
      {rates.outsideOverheadRate, outside},
      {rates.generalOverheadRate, costs.direct - outside},
  };
  for (const auto& [rate, base] : overheads) {
    if (rate > ui::presenceThreshold) costs.other += rate * base;
  }
  costs.total = costs.direct + costs.other;
  costs.profit = extension - costs.total;
  // A loss shows 0.00 percent.
  if (hasProfitPercent(costs.profit, costs.total)) costs.percent = costs.profit / costs.total * 100;
  return costs;
}

// The closing quote total, then, when the quote makes a profit, the cost
// summary of the whole quote, on a page of its own when it would not fit.
void printCostSummary(Program& program, double quoteTotal, double directSum, double otherSum) {
  ReportPrinter& printer = program.printer;
  printQuoteTotalLines(printer, quoteTotal);
  CostAnalysis summary{directSum, otherSum, directSum + otherSum, 0, 0};
  summary.profit = quoteTotal - summary.total;
  if (hasProfitPercent(summary.profit, summary.total)) {
    summary.percent = summary.profit / summary.total * 100;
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
  ReportPrinter& printer = program.printer;
  nameCancellableReport(program, "analysis", program.files.currentQuoteName.quoteNumber);
  printFirstPageHeading(program);
  double quoteTotal = 0, directSum = 0, otherSum = 0;
  const bool anyItemRecord = printQuoteItems(
      program, *quoteNumber,
      [&](const store::QuoteItemRecord& item) {
        const double extension = item.price * item.quantity;
        const CostAnalysis costs = analyseItem(program, item, extension);
        quoteTotal += extension;
        directSum += costs.direct;
        otherSum += costs.other;
        printItemLine(printer, item, extension);
        printCostLine(printer, costs);
        printer.printLine("");
        printer.printedLineCount += 2;
      },
      [&] { printContinuationHeading(printer, analysisColumnHeading); });
  if (anyItemRecord) {
    printCostSummary(program, quoteTotal, directSum, otherSum);
  } else {
    printNoItemsEnding(printer);
  }
  printer.endReport();
}

}  // namespace tarven::reports
