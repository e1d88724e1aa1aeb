#include <string>

#include "masters/screens.h"
#include "state/changed_elsewhere.h"
#include "state/look_ups.h"
#include "state/screen_help.h"
#include "ui/kit.h"
#include "ui/messages.h"

namespace tarven::masters {

namespace {

using store::RecordOperation;
using ui::EditExit;

void drawMaterialUpdates(ui::Console& console) {
  console.setColors(2, 0);
  console.clearScreen();
  for (int top = 6; top <= 12; top += 2) ui::drawBox(console, top, 23, 35, 3);
  ui::writeAt(console, 6, 0, 7, 32, "MATERIAL UPDATES");
  ui::writeAt(console, 2, 0, 9, 25, "Master No.");
  ui::drawBox(console, 16, 33, 14, 3);
  ui::writeAt(console, 17, 35, "F10 = MENU");
}

// Asks for master numbers until one is found, which is then the current
// record of the master file; false when the user leaves for the menu.
bool findMasterItem(Program& program) {
  ui::Console& console = program.console;
  ui::FieldForm& form = program.form;
  for (;;) {
    const std::optional<std::string> number = ui::readArmedField(console, form, {9, 36, 5, 'A'}, masterLookUp(program));
    if (!number) return false;
    if (number->empty()) {
      console.beep();
      continue;
    }
    program.files.setMasterKey(*number);
    if (program.files.masterFile.call(RecordOperation::getEqual) == 0) return true;
    ui::showAndClearMessage(console, form, "ITEM NOT FOUND!");
  }
}

}  // namespace

void updateMaterialCosts(Program& program) {
  const ScreenHelp help(program, HelpScreen::materialUpdates);
  ui::Console& console = program.console;
  ui::FieldForm& form = program.form;
  store::DataFiles& files = program.files;
  for (;;) {
    drawMaterialUpdates(console);
    if (!findMasterItem(program)) return;
    files.loadMasterRecord();
    const std::string cost = ui::threeDecimalText(files.currentMaster.materialCost);
    // The function keys are still armed from the master number.
    ui::describeForm(form, {{13, 37, 10, 'N'}});
    form.defaultText[1] = cost;
    ui::writeAt(console, 6, 0, 11, 25, files.currentMaster.description);
    ui::writeAt(console, 2, 0, 13, 25, "Unit Cost:  ");
    ui::showDefaultTexts(console, form);
    // F10 still leads to the menu from the cost, although its hint is gone.
    for (int row = 16; row <= 18; ++row) ui::writeAt(console, row, 33, std::string(14, ' '));

    if (ui::runForm(console, form) != EditExit::Next) return;
    // The rest of the record goes back as it was loaded, byte for byte.
    files.currentMaster.materialCost = ui::numericValue(form.value[1]);
    files.storeMasterRecord(files.currentMaster);
    refusedAsChangedElsewhere(program, files.masterFile.call(RecordOperation::update));
  }
}

}  // namespace tarven::masters
