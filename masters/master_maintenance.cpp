#include <optional>
#include <string>

#include "masters/screens.h"
#include "state/changed_elsewhere.h"
#include "state/look_ups.h"
#include "state/screen_help.h"
#include "ui/kit.h"

namespace tarven::masters {

namespace {

using store::MasterRecord;
using store::RecordOperation;
using ui::EditExit;
using ui::Then;

void drawSelectionScreen(ui::Console& console) {
  console.setColors(2, 0);
  console.clearScreen();
  ui::drawBox(console, 3, 28, 24, 3);
  ui::drawBox(console, 5, 28, 24, 3);
  ui::writeAt(console, 6, 0, 4, 31, "QUOTES MASTER FILE");
  ui::writeAt(console, 2, 0, 6, 31, "Master No.");
  ui::writeAt(console, 0, 6, 8, 34, " F10 = MENU ");
}

// The typed master number, empty when nothing was typed; none when the user
// leaves for the menu (F4 and F8 lead there too from this field).
std::optional<std::string> readMasterNumber(Program& program) {
  std::optional<std::string> number =
      ui::readArmedField(program.console, program.form, {6, 43, 5, 'A'}, masterLookUp(program));
  if (number) ui::writeAt(program.console, 7, 0, 8, 34, std::string(12, ' '));
  return number;
}

void drawItemFrame(ui::Console& console) {
  console.setColors(2, 0);
  ui::drawBox(console, 11, 8, 65, 3);
  ui::drawBox(console, 13, 8, 65, 6);
}

// The same seven fields for a found and a new item. Left leads back one field
// and Down on to the next; the description has nothing before it and the
// price nothing after it, so there those keys stay in the field.
void describeItemForm(ui::FieldForm& form) {
  ui::describeForm(form, {
      {12, 24, 30, 'A', 0, 2, 0},
      {12, 69, 2, 'A', 1, 3, 1},
      {14, 24, 10, 'N', 2, 4, 1},
      {14, 61, 10, 'N', 3, 5, 3},
      {15, 24, 10, 'N', 4, 6, 3},
      {15, 61, 10, 'N', 5, 7, 5},
      {17, 39, 10, 'N', 6, 0, 5},
  });
  form.functionKeysArmed = true;
}

// The record as the item form ended: the numbers are what the typed texts
// begin with, so an offered three-decimal text is stored as that value.
MasterRecord typedItem(const ui::FieldForm& form, const std::string& masterNumber) {
  return {masterNumber,
          form.value[1],
          form.value[2],
          ui::numericValue(form.value[3]),
          ui::numericValue(form.value[4]),
          ui::numericValue(form.value[5]),
          ui::numericValue(form.value[6]),
          ui::numericValue(form.value[7])};
}

// Deletes the item found at the selection on Y or y; the get that found it
// was the last call on the master file, so the delete acts on that record.
void askToDelete(Program& program) {
  ui::writeAt(program.console, 4, 0, 23, 27, "DELETE THIS RECORD? (Y/N) ");
  if (ui::readYesKey(program.console)) {
    refusedAsChangedElsewhere(program, program.files.masterFile.call(RecordOperation::deleteRecord));
  }
}

Then changeItem(Program& program) {
  ui::Console& console = program.console;
  store::DataFiles& files = program.files;
  files.loadMasterRecord();
  console.playTone(1250, 1);
  const MasterRecord found = files.currentMaster;
  const std::string labor = ui::threeDecimalText(found.laborCost);
  const std::string equipment = ui::threeDecimalText(found.equipmentCost);
  const std::string materials = ui::threeDecimalText(found.materialCost);
  const std::string outside = ui::threeDecimalText(found.outsideCost);
  const std::string price = ui::threeDecimalText(found.price);

  describeItemForm(program.form);
  program.form.defaultText[1] = found.description;
  program.form.defaultText[2] = found.unit;
  program.form.defaultText[3] = labor;
  program.form.defaultText[4] = equipment;
  program.form.defaultText[5] = materials;
  program.form.defaultText[6] = outside;
  program.form.defaultText[7] = price;

  // Each label ends where its field begins; the values follow in its colours.
  drawItemFrame(console);
  ui::writeLabels(console, {
      {12, 10, "Description:  "},
      {12, 62, "Unit:  "},
      {14, 10, "Labor Costs:  "},
      {14, 43, "Equipment Costs:  "},
      {15, 10, "Materials:    "},
      {15, 43, "Outside Costs:    "},
      {17, 31, "Price:  "},
  });
  ui::showDefaultTexts(console, program.form);
  ui::writeAt(console, 0, 3, 19, 10, " F4 = DELETE             F8 = RE-SELECT            F10 = MENU ");
  switch (ui::runForm(console, program.form)) {
    case EditExit::Menu: return Then::Menu;
    case EditExit::Delete: askToDelete(program); return Then::Restart;
    case EditExit::Next:
      files.storeMasterRecord(typedItem(program.form, found.masterNumber));
      refusedAsChangedElsewhere(program, files.masterFile.call(RecordOperation::update));
      return Then::Restart;
    default: return Then::Restart;  // Reselect
  }
}

Then addItem(Program& program, const std::string& masterNumber) {
  ui::Console& console = program.console;
  drawItemFrame(console);
  ui::writeLabels(console, {
      {12, 10, "Description:  "},
      {12, 62, "Unit:"},
      {14, 10, "Labor Costs:"},
      {14, 43, "Equipment Costs:"},
      {15, 10, "Materials:"},
      {15, 43, "Outside Costs:"},
      {17, 31, "Price:"},
  });
  ui::writeAt(console, 0, 3, 19, 10, " F8 = RE-SELECT                                    F10 = MENU ");

  describeItemForm(program.form);
  program.form.defaultText[1] = "New Item";
  switch (ui::runForm(console, program.form)) {
    case EditExit::Menu: return Then::Menu;
    case EditExit::Next:
      program.files.storeMasterRecord(typedItem(program.form, masterNumber));
      refusedAsChangedElsewhere(program, program.files.masterFile.call(RecordOperation::insert));
      return Then::Restart;
    default: return Then::Restart;  // Reselect, and F4: there is nothing to delete yet
  }
}

}  // namespace

void masterMaintenance(Program& program) {
  const ScreenHelp help(program, HelpScreen::masterFile);
  Then then = Then::Restart;
  while (then == Then::Restart) {
    drawSelectionScreen(program.console);
    const std::optional<std::string> masterNumber = readMasterNumber(program);
    if (!masterNumber) return;
    if (masterNumber->empty()) {
      program.console.beep();
      continue;
    }
    // The number is the key as typed, case and blanks kept.
    program.files.setMasterKey(*masterNumber);
    then = program.files.masterFile.call(RecordOperation::getEqual) == 0 ? changeItem(program)
                                                                        : addItem(program, *masterNumber);
  }
}

}  // namespace tarven::masters
