#include <string>
#include <string_view>

#include "masters/screens.h"
#include "state/screen_help.h"
#include "ui/failure.h"
#include "ui/kit.h"

namespace tarven::masters {

namespace {

using store::CompanyData;
using ui::EditExit;

// A rate of the screen: its label, placed so that the number after it stands
// where its entry field begins.
struct RateEntry {
  int row;
  int column;
  std::string_view label;
  double CompanyData::*rate;
};

// In the order of the form's fields 2 to 12.
constexpr RateEntry rateEntries[] = {
    {11, 8, "Payroll Taxes:       ", &CompanyData::payrollTaxRate},
    {11, 43, "Insurance on Labor:   ", &CompanyData::laborInsuranceRate},
    {12, 8, "Insurance on Eqpt:   ", &CompanyData::equipmentInsuranceRate},
    {12, 43, "Insurance on OS Cost: ", &CompanyData::outsideInsuranceRate},
    {13, 8, "Insurance on Quote:  ", &CompanyData::quoteInsuranceRate},
    {13, 43, "Commission on Quotes: ", &CompanyData::commissionRate},
    {14, 8, "Material Sales Tax:  ", &CompanyData::materialSalesTaxRate},
    {14, 43, "Overhead on OS Cost:  ", &CompanyData::outsideOverheadRate},
    {15, 8, "Overhead on Labor, Equipment and Materials:              ", &CompanyData::generalOverheadRate},
    {16, 8, "Default Labor Rate:  ", &CompanyData::defaultLaborRate},
    {16, 43, "Default Tax Rate:     ", &CompanyData::defaultSalesTaxRate},
};

constexpr int firstRateField = 2;

// The labels; each ends where its field begins.
void drawStandardData(ui::Console& console) {
  console.setColors(2, 0);
  console.clearScreen();
  ui::drawBox(console, 3, 6, 68, 3);
  ui::drawBox(console, 5, 6, 68, 3);
  ui::writeAt(console, 6, 0, 4, 34, "STANDARD DATA");
  ui::writeAt(console, 2, 0, 6, 8, "Name:  ");
  ui::drawBox(console, 8, 6, 68, 3);
  ui::drawBox(console, 10, 6, 68, 8);
  ui::writeAt(console, 9, 30, "OVERHEAD PERCENTAGES");
  for (const RateEntry& entry : rateEntries) ui::writeAt(console, entry.row, entry.column, entry.label);
  ui::drawBox(console, 19, 20, 39, 4);
  ui::writeAt(console, 6, 0, 20, 22, "ENTER DECIMALS IN PERCENTAGE RATES.");
  ui::writeAt(console, 21, 26, " ENTER ZERO FOR NON USAGE.");
  console.setColors(3, 0);
  console.moveCursor(23, 20);
  console.writeLine("F8 = PRINT DATA     F10 = MENU-NO CHANGE");
  console.setColors(2, 0);
}

// Up from a right-hand field leads to the left one of its row, and from the
// general overhead to the left-hand field above it, not straight up.
void describeStandardDataForm(ui::FieldForm& form, const CompanyData& data) {
  ui::describeForm(form, {
      {6, 15, 56, 'A', 0, 2, 0},
      {11, 29, 7, 'N', 1, 3, 1},
      {11, 65, 7, 'N', 2, 4, 2},
      {12, 29, 7, 'N', 3, 5, 2},
      {12, 65, 7, 'N', 4, 6, 4},
      {13, 29, 7, 'N', 5, 7, 4},
      {13, 65, 7, 'N', 6, 8, 6},
      {14, 29, 7, 'N', 7, 9, 6},
      {14, 65, 7, 'N', 8, 10, 8},
      {15, 65, 7, 'N', 9, 11, 8},
      {16, 29, 7, 'N', 10, 12, 10},
      {16, 65, 6, 'N', 11, 0, 10},
  });
  form.defaultText[1] = data.companyName;
  int field = firstRateField;
  for (const RateEntry& entry : rateEntries) form.defaultText[field++] = ui::threeDecimalText(data.*entry.rate);
}

void storeTypedData(Program& program) {
  CompanyData& data = program.companyData;
  const ui::FieldForm& form = program.form;
  data.companyName = store::settingsText(form.value[1]);
  int field = firstRateField;
  for (const RateEntry& entry : rateEntries) data.*entry.rate = ui::numericValue(form.value[field++]);
  // The reports multiply every item's labor by the quote's labor rate, so a
  // new quote offered none would price all labor at nothing; 1 leaves labor
  // as the items carry it.
  if (data.defaultLaborRate < ui::presenceThreshold) data.defaultLaborRate = 1;
  program.settings.saveCompanyData(data);
}

}  // namespace

bool editStandardData(Program& program) {
  const ScreenHelp help(program, HelpScreen::standardData);
  program.form.functionKeysArmed = true;
  drawStandardData(program.console);
  describeStandardDataForm(program.form, program.companyData);
  ui::showDefaultTexts(program.console, program.form);
  switch (ui::runForm(program.console, program.form)) {
    case EditExit::Next: storeTypedData(program); return true;
    // What was typed is dropped: the page shows the data as it was held.
    case EditExit::Reselect: printCompanyData(program); return false;
    default: return false;
  }
}

void loadCompanyDataAtStartUp(Program& program) {
  if (program.settings.loadCompanyData(program.companyData)) return;
  // The error trap is not in force yet: until the screen ends without a
  // failure, a failure only brings it back, as a failed load would.
  for (;;) {
    program.companyData.defaultLaborRate = 1;
    try {
      editStandardData(program);
      return;
    } catch (const Failure&) {
    }
  }
}

void companyDataChoice(Program& program) {
  if (!editStandardData(program)) return;
  // A missing address is entered at once, on the screen the load falls into.
  if (!loadCompanyAddress(program)) return;
  // A saved one is changed only on a Y: its screen starts with empty fields,
  // so Enter passed through it would save an empty address over it.
  ui::writeAt(program.console, 4, 0, 24, 20, "CHANGE COMPANY NAME INFORMATION? (Y/N) ");
  const bool change = ui::readYesKey(program.console);
  program.console.setColors(7, 0);
  if (change) editCompanyAddress(program);
}

}  // namespace tarven::masters
