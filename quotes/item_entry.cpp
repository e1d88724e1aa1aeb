#include <cmath>
#include <string>

#include "quotes/screens.h"
#include "reports/picture.h"
#include "store/records.h"
#include "state/changed_elsewhere.h"
#include "state/look_ups.h"
#include "state/screen_help.h"
#include "ui/kit.h"
#include "ui/messages.h"

namespace tarven::quotes {

namespace {

using store::RecordOperation;
using ui::EditExit;

constexpr std::size_t itemNumberWidth = 4;

void drawItemEntryScreen(ui::Console& console, const ItemEntryValues& entry, const std::string& masterNumber) {
  console.setColors(3, 0);
  console.clearScreen();
  ui::drawBox(console, 3, 29, 18, 3);
  ui::writeAt(console, 6, 0, 4, 31, " ITEM ENTRIES ");
  console.setColors(3, 0);
  ui::drawBox(console, 6, 1, 78, 4);
  ui::writeLabels(console, {
      {7, 3, "Quote No. " + entry.quoteNumber},
      {8, 3, "Item No.  " + entry.nextItemNumber},
      {8, 28, "Master File No. " + masterNumber},
  });
  ui::writeAt(console, 0, 6, 10, 32, " F10 = MENU ");
}

// The number after the item just stored; empty when it no longer fits the
// item number, so that the user has to type one and nothing is ever stored
// under a number cut short.
std::string nextItemNumber(const std::string& itemNumber) {
  const double next = std::nearbyint(ui::numericValue(itemNumber) + 1);
  const std::string digits = std::to_string(static_cast<long long>(next));
  return digits.size() <= itemNumberWidth ? digits : "";
}

// Runs the selection form until the three numbers name a found quote, a free
// item number of it and a found master item; false when the user leaves for
// the menu. Every refusal runs the form again with the values as entered.
bool selectNewItem(Program& program, std::string& masterNumber) {
  ItemEntryValues& entry = program.itemEntry;
  store::DataFiles& files = program.files;
  ui::FieldForm& form = program.form;
  for (;;) {
    ui::describeForm(form, {
        {7, 13, 5, 'A', 0, 2, 0},
        {8, 13, 4, 'N', 1, 3, 1},
        {8, 44, 5, 'A', 2, 0, 2},
    });
    form.defaultText[1] = entry.quoteNumber;
    form.defaultText[2] = entry.nextItemNumber;
    form.defaultText[3] = masterNumber;
    form.lookUp[1] = quoteLookUp(program);
    form.lookUp[3] = masterLookUp(program);
    form.functionKeysArmed = true;
    if (ui::runForm(program.console, form) != EditExit::Next) return false;
    entry.quoteNumber = form.value[1];
    entry.nextItemNumber = form.value[2];
    masterNumber = form.value[3];
    if (entry.quoteNumber.empty() || entry.nextItemNumber.empty() || masterNumber.empty()) {
      program.console.beep();
      continue;
    }

    if (entry.quoteNumber != entry.lastFoundQuoteNumber) {
      files.setQuoteNameKey(entry.quoteNumber);
      if (files.quoteNameFile.call(RecordOperation::getEqual) != 0) {
        ui::showAndClearMessage(program.console, program.form, "JOB NAME NOT FOUND!");
        continue;
      }
      entry.lastFoundQuoteNumber = entry.quoteNumber;
    }
    // The padded number is also what the form offers after a refusal.
    entry.nextItemNumber = ui::zeroFilled(entry.nextItemNumber, itemNumberWidth);

    files.setItemKey(entry.quoteNumber, entry.nextItemNumber);
    if (files.quoteItemFile.call(RecordOperation::getEqual) == 0) {
      ui::showAndClearMessage(program.console, program.form, "JOB ITEM NUMBER EXISTS!");
      continue;
    }
    files.setMasterKey(masterNumber);
    if (files.masterFile.call(RecordOperation::getEqual) != 0) {
      ui::showAndClearMessage(program.console, program.form, "NO MASTER ITEM FOUND!");
      continue;
    }
    return true;
  }
}

// Shows the master item just found and stores the new item with the typed
// quantity, unless the user re-selects.
void enterQuantity(Program& program) {
  ui::Console& console = program.console;
  store::DataFiles& files = program.files;
  ItemEntryValues& entry = program.itemEntry;
  files.loadMasterRecord();
  const store::MasterRecord& master = files.currentMaster;

  ui::writeAt(console, 7, 0, 10, 32, std::string(12, ' '));
  console.setColors(3, 0);
  ui::drawBox(console, 10, 1, 78, 3);
  ui::drawBox(console, 12, 1, 78, 4);
  ui::writeAt(console, 6, 0, 11, 28, master.description + "  " + master.unit);
  console.setColors(3, 0);
  ui::writeLabels(console, {
      {13, 3, "      LABOR"},
      {13, 19, " EQUIPMENT       MATERIALS         OUTSIDE"},
      {13, 67, "     PRICE"},
  });
  // A figure too wide for its place (a file edited by hand) fills it with
  // "%", so that the line stays inside its frame.
  static const reports::Picture costLine(
      "#######.###    #######.###     #######.###     #######.###     ########.##");
  ui::writeAt(console, 14, 3,
              reports::formatLineInCells(costLine, {master.laborCost, master.equipmentCost, master.materialCost,
                                                    master.outsideCost, master.price}));
  ui::drawBox(console, 16, 1, 78, 3);
  ui::writeAt(console, 17, 30, "Quantity:");
  ui::writeAt(console, 0, 6, 19, 31, " F10 = RESELECT ");

  ui::describeForm(program.form, {{17, 41, 10, 'N'}});
  program.form.functionKeysArmed = true;
  if (ui::runForm(console, program.form) != EditExit::Next) return;

  // The item keeps the master values of this day, copied as stored.
  files.storeQuoteItemRecord(store::quoteItemFromMaster(entry.quoteNumber, entry.nextItemNumber, master,
                                                        ui::numericValue(program.form.value[1])));
  // When another program took the number meanwhile, the next one is
  // offered as after a stored item.
  refusedAsChangedElsewhere(program, files.quoteItemFile.call(RecordOperation::insert));
  entry.nextItemNumber = nextItemNumber(entry.nextItemNumber);
}

}  // namespace

void enterQuoteItems(Program& program) {
  const ScreenHelp help(program, HelpScreen::itemEntries);
  for (;;) {
    std::string masterNumber(5, ' ');
    drawItemEntryScreen(program.console, program.itemEntry, masterNumber);
    if (!selectNewItem(program, masterNumber)) break;
    enterQuantity(program);
  }
  program.itemEntry.lastFoundQuoteNumber.clear();
  program.itemEntry.nextItemNumber.clear();
}

}  // namespace tarven::quotes
