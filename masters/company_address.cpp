#include "masters/screens.h"
#include "state/screen_help.h"
#include "ui/failure.h"
#include "ui/kit.h"

namespace tarven::masters {

namespace {

void drawCompanyAddress(ui::Console& console) {
  console.setColors(2, 0);
  console.clearScreen();
  ui::drawBox(console, 6, 13, 57, 3);
  ui::writeAt(console, 6, 0, 7, 28, "COMPANY NAME INFORMATION");
  console.setColors(2, 0);
  ui::drawBox(console, 9, 13, 57, 9);
  ui::writeLabels(console, {
      {10, 15, "Name:"},
      {12, 15, "Phone:"},
      {14, 15, "Address:"},
      {16, 15, "City-State-Zip:"},
  });
  ui::drawBox(console, 19, 31, 19, 3);
  ui::writeAt(console, 20, 33, "F10 = NO CHANGE");
}

// Every field starts empty: the address is typed whole each time, and what
// is held now is not shown.
void describeCompanyAddressForm(ui::FieldForm& form) {
  ui::describeForm(form, {
      {10, 27, 40, 'A', 0, 2, 0},
      {12, 27, 13, 'A', 1, 3, 1},
      {14, 32, 35, 'A', 2, 4, 2},
      {16, 32, 35, 'A', 3, 0, 3},
  });
  for (int field = 1; field <= form.fieldCount; ++field) form.defaultText[field].clear();
}

}  // namespace

void editCompanyAddress(Program& program) {
  const ScreenHelp help(program, HelpScreen::companyName);
  ui::FieldForm& form = program.form;
  form.functionKeysArmed = true;
  drawCompanyAddress(program.console);
  describeCompanyAddressForm(form);
  if (ui::runForm(program.console, form) != ui::EditExit::Next) return;
  store::CompanyAddress& address = program.companyAddress;
  address.name = store::settingsText(form.value[1]);
  address.phone = store::settingsText(form.value[2]);
  address.address = store::settingsText(form.value[3]);
  address.cityStateZip = store::settingsText(form.value[4]);
  program.settings.saveCompanyAddress(address);
}

bool loadCompanyAddress(Program& program) {
  if (program.settings.loadCompanyAddress(program.companyAddress)) return true;
  // Until the screen shown for a missing address ends without a failure, a
  // failure only brings it back, as the failed load did.
  for (;;) {
    try {
      editCompanyAddress(program);
      return false;
    } catch (const Failure&) {
    }
  }
}

}  // namespace tarven::masters
