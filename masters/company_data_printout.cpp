/*
 * Prints the held company data as one fixed page: a heading, the company name, then two tables of
 * rates. Each table pairs labels with pointers to members, and one loop turns its rows into
 * printed lines through a shared picture. The line count is a constant kept by hand, so it must
 * follow the layout.
 */
#include <span>
#include <string>
#include <string_view>

#include "masters/screens.h"
#include "reports/picture.h"
#include "reports/printer.h"

namespace tarven::masters {

namespace {

using store::CompanyData;

// A label of 38 characters, then the value with four decimals.
const reports::Picture& ratePicture() {
  static const reports::Picture picture("\\                                    \\                     ######.####");
  return picture;
}

// Holds which member to read, not its value, so the constant tables print whatever the data holds
// at the time.
struct PrintedRate {
  std::string_view label;
  double CompanyData::*rate;
};

// Separate from the entry screen's own table: a rate added there prints only once it has a row
// here too.
constexpr PrintedRate overheadRates[] = {
    {"Payroll Taxes", &CompanyData::payrollTaxRate},
    {"Insurance on Labor", &CompanyData::laborInsuranceRate},
    {"Insurance on Equipment", &CompanyData::equipmentInsuranceRate},
    {"Insurance on Outside Costs", &CompanyData::outsideInsuranceRate},
    {"Insurance on Quotes", &CompanyData::quoteInsuranceRate},
    {"Commission on Quotes", &CompanyData::commissionRate},
    {"Material Sales Tax", &CompanyData::materialSalesTaxRate},
    {"Overhead on Outside Costs", &CompanyData::outsideOverheadRate},
    {"General Overhead (Labor, Eqpt & Mats)", &CompanyData::generalOverheadRate},
};

constexpr PrintedRate quoteDefaults[] = {
    {"Labor Rate", &CompanyData::defaultLaborRate},
    {"Quotes Sales Tax", &CompanyData::defaultSalesTaxRate},
};

// 10 lines down to the overhead heading, 9 rates, a blank, the second heading and 2 defaults: 10 +
// 9 + 1 + 1 + 2 = 23. A new row or line changes it.
constexpr int printedLines = 23;

void printRates(reports::ReportPrinter& printer, const CompanyData& data, std::span<const PrintedRate> rates) {
  for (const PrintedRate& rate : rates) {
    printer.usePicture(ratePicture());
    printer.printValue(rate.label);
    // Printed as held, without scaling: 5 per cent, held as 0.05, comes out as 0.0500.
    printer.printValue(data.*rate.rate);
    printer.endLine();
  }
}

}  // namespace

void printCompanyData(Program& program) {
  reports::ReportPrinter& printer = program.printer;
  const CompanyData& data = program.companyData;
  const std::string rule(70, '=');
  printer.nameReport({"company-data", "", data.companyName});
  printer.printLine("   ");
  printer.printLine("");
  printer.printLine("");
  printer.printLine(rule);
  printer.printLine("                              COMPANY DATA                  " +
                    reports::currentDateText(program.clock));
  printer.printLine(rule);
  printer.printLine("");
  printer.printLine("COMPANY NAME:  " + data.companyName);
  printer.printLine("");
  printer.printLine("OVERHEAD PERCENTAGES:");
  printRates(printer, data, overheadRates);
  printer.printLine("");
  printer.printLine("QUOTE NAME ENTRY DEFAULTS:");
  printRates(printer, data, quoteDefaults);
  // One page, so nothing is polled and no page is broken.
  printer.printedLineCount = printedLines;
  printer.fillPage();
  printer.endReport();
}

}  // namespace tarven::masters
