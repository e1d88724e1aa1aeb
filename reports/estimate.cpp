#include <optional>
#include <string>
#include <string_view>

#include "reports/item_visit.h"
#include "reports/quote_select_screen.h"
#include "reports/report_formats.h"
#include "reports/reports.h"
#include "state/screen_help.h"
#include "ui/kit.h"

namespace tarven::reports {

namespace {

using store::CompanyData;

constexpr QuoteSelectLook estimateLook{3, "PRINT ESTIMATE", 6, 33, 3, "    F10 = MENU", 6, "Printing Estimate..."};

// A profit must be above this to count as one; break-even is a loss.
constexpr double profitThreshold = static_cast<double>(0.0001f);

const Picture& fourCostPicture() {
  static const Picture picture(R"(     #######.### #######.### #######.### #######.###)");
  return picture;
}

void printFirstPageHeading(Program& program) {
  ReportPrinter& printer = program.printer;
  printHeadingTop(printer);
  printEstimateNumberLine(program);
  printer.printLine(hyphenRule);
  printer.printLine(itemColumnHeading);
  printer.printLine(costColumnHeading);
  printer.printLine(equalsRule);
  printer.printLine("");
  printer.printedLineCount = 10;
}

void printFourCosts(ReportPrinter& printer, double labor, double equipment, double materials, double outside) {
  printer.usePicture(fourCostPicture());
  printer.printValue(labor);
  printer.printValue(equipment);
  printer.printValue(materials);
  printer.printValue(outside);
  printer.endLine();
}

// Prints the item's four lines and adds it to the totals.
void printItemBlock(Program& program, const store::QuoteItemRecord& item, EstimateTotals& totals) {
  ReportPrinter& printer = program.printer;
  const double extension = item.price * item.quantity;
  // Labor is the one cost the quote scales, by its labor rate.
  const double unitLaborAmount = item.laborCost * program.files.currentQuoteName.laborRate;
  const double laborExtended = unitLaborAmount * item.quantity;
  const double equipmentExtended = item.quantity * item.equipmentCost;
  const double materialsExtended = item.quantity * item.materialCost;
  const double outsideExtended = item.quantity * item.outsideCost;
  totals.quote += extension;
  totals.labor += laborExtended;
  totals.equipment += equipmentExtended;
  totals.materials += materialsExtended;
  totals.outside += outsideExtended;

  printItemLine(printer, item, extension);
  printFourCosts(printer, unitLaborAmount, item.equipmentCost, item.materialCost, item.outsideCost);
  printFourCosts(printer, laborExtended, equipmentExtended, materialsExtended, outsideExtended);
  printer.printLine("");
  printer.printedLineCount += 3;
}

// A label in columns 4 to 36 and its amount in columns 40 to 53.
void printTotalLine(ReportPrinter& printer, std::string_view label, double amount) {
  static const Picture totalLine(R"(   \                               \   ###,###,###.##)");
  printer.usePicture(totalLine);
  printer.printValue(label);
  printer.printValue(amount);
  printer.endLine();
  ++printer.printedLineCount;
}

void printSubtotalRule(ReportPrinter& printer) {
  printer.printSpaces(40);
  printer.printLine("-------------");
  ++printer.printedLineCount;
}

struct Overhead {
  std::string_view label;
  double CompanyData::*rate;
  double base;
};

}  // namespace

void printQuoteTotalPage(Program& program, EstimateTotals totals) {
  ReportPrinter& printer = program.printer;
  const CompanyData& rates = program.companyData;

  printHeadingTop(printer);
  printEstimateNumberLine(program);
  printer.printLine(equalsRule);
  printer.printLine("");
  printer.printedLineCount = 7;

  printAmountLine(printer, "QUOTE TOTAL", totals.quote);
  printer.printLine("");
  printer.printLine("");
  printer.printLine("DIRECT COSTS:");
  printer.printedLineCount += 3;
  printTotalLine(printer, "   TOTAL LABOR:", totals.labor);
  double directCosts = totals.labor;
  if (totals.equipment > ui::presenceThreshold) {
    printTotalLine(printer, "   TOTAL EQUIPMENT:", totals.equipment);
    directCosts += totals.equipment;
  }
  if (totals.materials > ui::presenceThreshold) {
    printTotalLine(printer, "   TOTAL MATERIALS:", totals.materials);
    directCosts += totals.materials;
    // Sales tax is owed on materials only, and counts as part of them from
    // here on, in the general overhead base too.
    if (rates.materialSalesTaxRate > ui::presenceThreshold) {
      const double salesTaxes = totals.materials * rates.materialSalesTaxRate;
      printTotalLine(printer, "   SALES TAXES:", salesTaxes);
      directCosts += salesTaxes;
      totals.materials += salesTaxes;
    }
  }
  if (totals.outside > ui::presenceThreshold) {
    printTotalLine(printer, "   TOTAL OUTSIDE COSTS:", totals.outside);
    directCosts += totals.outside;
  }
  printSubtotalRule(printer);
  printAmountLine(printer, "        *** TOTAL DIRECT COSTS", directCosts);
  printer.printLine("");
  printer.printLine("OTHER COSTS:");
  printer.printedLineCount += 2;

  // A rate above the limit prints its line even on a base of zero.
  const Overhead overheads[] = {
      {"   PAYROLL TAXES", &CompanyData::payrollTaxRate, totals.labor},
      {"   PAYROLL INSURANCE", &CompanyData::laborInsuranceRate, totals.labor},
      {"   EQUIPMENT INSURANCE", &CompanyData::equipmentInsuranceRate, totals.equipment},
      {"   OUTSIDE COSTS INS", &CompanyData::outsideInsuranceRate, totals.outside},
      {"   QUOTE INSURANCE", &CompanyData::quoteInsuranceRate, totals.quote},
      {"   COMMISSIONS", &CompanyData::commissionRate, totals.quote},
      {"   OUTSIDE COSTS OVERHEAD", &CompanyData::outsideOverheadRate, totals.outside},
      {"   GENERAL OVERHEAD", &CompanyData::generalOverheadRate, totals.labor + totals.equipment + totals.materials},
  };
  double otherCosts = 0;
  for (const Overhead& overhead : overheads) {
    const double rate = rates.*overhead.rate;
    if (rate <= ui::presenceThreshold) continue;
    const double amount = rate * overhead.base;
    printTotalLine(printer, overhead.label, amount);
    otherCosts += amount;
  }

  printSubtotalRule(printer);
  printAmountLine(printer, "        *** TOTAL OTHER COSTS", otherCosts);
  printer.printLine("");
  printer.printSpaces(65);
  printer.printLine("=============");
  printer.printLine("");
  const double profit = totals.quote - (otherCosts + directCosts);
  printAmountLine(printer, profit > profitThreshold ? "PROFIT" : "LOSS", profit);
  printer.printedLineCount += 3;
  printer.fillPage();
}

void printEstimate(Program& program) {
  const ScreenHelp help(program, HelpScreen::printEstimate);
  const std::optional<std::string> quoteNumber = selectQuote(program, estimateLook);
  if (!quoteNumber) return;
  ReportPrinter& printer = program.printer;
  nameCancellableReport(program, "estimate", program.files.currentQuoteName.quoteNumber);
  printFirstPageHeading(program);
  EstimateTotals totals;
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
