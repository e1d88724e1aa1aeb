#include <string>

#include "quotes/screens.h"
#include "reports/picture.h"
#include "state/changed_elsewhere.h"
#include "state/look_ups.h"
#include "state/screen_help.h"
#include "ui/kit.h"
#include "ui/messages.h"

namespace tarven::quotes {

namespace {

using store::QuoteItemRecord;
using store::RecordOperation;
using ui::EditExit;
using ui::Then;

void drawItemChangesScreen(ui::Console& console) {
  console.setColors(6, 0);
  console.clearScreen();
  ui::drawBox(console, 4, 1, 78, 3);
  ui::drawBox(console, 6, 1, 78, 3);
  ui::writeAt(console, 3, 0, 5, 31, "  ITEM CHANGES  ");
  console.setColors(6, 0);
  ui::writeLabels(console, {{7, 22, "Quote No."}, {7, 43, "Item No."}});
  // Exactly as wide as the blanks that erase it once an item is found.
  ui::writeAt(console, 0, 6, 13, 21, " F8 = CHANGE ALL UNITS     F10 = MENU ");
}

// How the selection form ended: an item found, or the user's way out.
enum class Selection { Found, Menu, ChangeAllUnits };

// Runs the selection form until the quote and item numbers find an item; the
// quote number typed stays offered after a refusal.
Selection selectItem(Program& program) {
  store::DataFiles& files = program.files;
  ui::FieldForm& form = program.form;
  for (;;) {
    ui::describeForm(form, {
        {7, 32, 5, 'A', 0, 2, 0},
        {7, 52, 4, 'N', 1, 0, 1},
    });
    // The quote of the item loaded last anywhere in the program, or typed here.
    form.defaultText[1] = files.currentQuoteItem.quoteNumber;
    form.lookUp[1] = quoteLookUp(program);
    // The items of the quote the first field ended with.
    form.lookUp[2] = quoteItemLookUp(program, [&form] { return form.value[1]; });
    form.functionKeysArmed = true;
    switch (ui::runForm(program.console, form)) {
      case EditExit::Next: break;
      case EditExit::Reselect: return Selection::ChangeAllUnits;
      default: return Selection::Menu;
    }
    if (form.value[1].empty() || form.value[2].empty()) {
      program.console.beep();
      continue;
    }
    files.currentQuoteItem.quoteNumber = form.value[1];
    files.setItemKey(form.value[1], ui::zeroFilled(form.value[2], 4));
    if (files.quoteItemFile.call(RecordOperation::getEqual) == 0) return Selection::Found;
    ui::showAndClearMessage(program.console, form, "BID ITEM NOT FOUND!");
  }
}

void describeChangeForm(ui::FieldForm& form, const QuoteItemRecord& item) {
  // Up from any figure of the cost row goes to the unit, and from the
  // quantity to the labor cost.
  ui::describeForm(form, {
      {11, 16, 30, 'A', 0, 2, 0},
      {11, 63, 2, 'A', 1, 3, 1},
      {14, 3, 10, 'N', 2, 4, 2},
      {14, 18, 10, 'N', 3, 5, 2},
      {14, 34, 10, 'N', 4, 6, 2},
      {14, 50, 10, 'N', 5, 7, 2},
      {14, 67, 10, 'N', 6, 8, 2},
      {17, 40, 10, 'N', 7, 0, 3},
  });
  form.defaultText[1] = item.description;
  form.defaultText[2] = item.unit;
  form.defaultText[3] = ui::threeDecimalText(item.laborCost);
  form.defaultText[4] = ui::threeDecimalText(item.equipmentCost);
  form.defaultText[5] = ui::threeDecimalText(item.materialCost);
  form.defaultText[6] = ui::threeDecimalText(item.outsideCost);
  form.defaultText[7] = ui::threeDecimalText(item.price);
  form.defaultText[8] = ui::threeDecimalText(item.quantity);
  form.functionKeysArmed = true;
}

// The item as the change form ended, under the key it was found with: the
// figures are what the typed texts begin with, so an offered three-decimal
// text is stored as that value.
QuoteItemRecord typedItem(const ui::FieldForm& form, const QuoteItemRecord& found) {
  return {found.quoteNumber,
          found.itemNumber,
          form.value[1],
          form.value[2],
          ui::numericValue(form.value[3]),
          ui::numericValue(form.value[4]),
          ui::numericValue(form.value[5]),
          ui::numericValue(form.value[6]),
          ui::numericValue(form.value[7]),
          ui::numericValue(form.value[8])};
}

// Shows the item found and changes or deletes it as the change form ends.
// The get that found it was the last call on the item file, so the update
// and the delete act on that record.
Then changeItem(Program& program) {
  ui::Console& console = program.console;
  store::DataFiles& files = program.files;
  ui::writeAt(console, 7, 0, 13, 21, std::string(38, ' '));
  files.loadQuoteItemRecord();
  const QuoteItemRecord found = files.currentQuoteItem;

  console.setColors(6, 0);
  ui::drawBox(console, 10, 1, 78, 3);
  ui::drawBox(console, 12, 1, 78, 4);
  ui::writeLabels(console, {
      {11, 8, "Descr:  " + found.description},
      {11, 56, "Unit:  " + found.unit},
      {13, 3, "     LABOR"},
      {13, 19, "EQUIPMENT       MATERIALS         OUTSIDE"},
      {13, 67, "     PRICE "},
  });
  // The figures are shown as the form offers them, through the text picture.
  describeChangeForm(program.form, found);
  const auto& offered = program.form.defaultText;
  static const reports::Picture textLine(
      R"( \         \    \         \     \         \     \         \      \         \)");
  ui::writeAt(console, 14, 2,
              reports::formatLine(textLine, {offered[3], offered[4], offered[5], offered[6], offered[7]}));
  ui::drawBox(console, 16, 1, 78, 3);
  ui::writeAt(console, 17, 30, "Quantity: " + offered[8]);
  ui::writeAt(console, 0, 6, 19, 10, " F4 = DELETE             F8 = RE-SELECT            F10 = MENU ");

  switch (ui::runForm(console, program.form)) {
    case EditExit::Menu: return Then::Menu;
    case EditExit::Delete:
      ui::writeAt(console, 4, 0, 23, 27, "DELETE THIS RECORD? (Y/N) ");
      if (ui::readYesKey(console)) {
        refusedAsChangedElsewhere(program, files.quoteItemFile.call(RecordOperation::deleteRecord));
      }
      return Then::Restart;
    case EditExit::Next:
      files.storeQuoteItemRecord(typedItem(program.form, found));
      refusedAsChangedElsewhere(program, files.quoteItemFile.call(RecordOperation::update));
      return Then::Restart;
    default: return Then::Restart;  // Reselect
  }
}

}  // namespace

void changeQuoteItems(Program& program) {
  const ScreenHelp help(program, HelpScreen::itemChanges);
  for (;;) {
    drawItemChangesScreen(program.console);
    switch (selectItem(program)) {
      case Selection::Menu: return;
      case Selection::ChangeAllUnits: changeAllUnits(program); break;
      case Selection::Found:
        if (changeItem(program) == Then::Menu) return;
        break;
    }
  }
}

}  // namespace tarven::quotes
