#include <optional>
#include <string>

#include "quotes/screens.h"
#include "state/changed_elsewhere.h"
#include "state/look_ups.h"
#include "state/screen_help.h"
#include "ui/kit.h"

namespace tarven::quotes {

namespace {

using store::RecordOperation;
using ui::EditExit;
using ui::Then;

void drawQuoteNumberScreen(ui::Console& console) {
  console.setColors(6, 0);
  console.clearScreen();
  ui::drawBox(console, 4, 12, 58, 3);
  ui::drawBox(console, 6, 12, 58, 3);
  ui::writeAt(console, 3, 0, 5, 35, "QUOTE NAME");
  ui::writeAt(console, 6, 0, 7, 14, "Quote No.");
  ui::writeAt(console, 0, 6, 13, 34, " F10 = MENU ");
}

// The typed quote number; none when the user leaves for the menu.
std::optional<std::string> readQuoteNumber(Program& program) {
  for (;;) {
    std::optional<std::string> number =
        ui::readArmedField(program.console, program.form, {7, 24, 5, 'A'}, quoteLookUp(program));
    if (!number || !number->empty()) return number;
    program.console.beep();
  }
}

// The two frames around the change and the new quote forms, below the quote
// number's.
void drawQuoteDetailFrame(ui::Console& console) {
  console.setColors(6, 0);
  ui::drawBox(console, 9, 12, 58, 7);
  ui::drawBox(console, 15, 12, 58, 4);
}

void describeQuoteForm(ui::FieldForm& form, const std::string& name, const std::string& description,
                       double laborRate, double salesTaxRate) {
  ui::describeForm(form, {
      {7, 42, 25, 'A', 0, 2, 0},
      {10, 35, 25, 'A', 1, 3, 1},
      {12, 44, 7, 'N', 2, 4, 2},
      {14, 44, 6, 'N', 3, 0, 3},
  });
  form.defaultText[1] = name;
  form.defaultText[2] = description;
  form.defaultText[3] = ui::threeDecimalText(laborRate);
  form.defaultText[4] = ui::threeDecimalText(salesTaxRate);
  form.functionKeysArmed = true;
}

// Runs the quote form until it ends otherwise than with an empty name, which
// is refused with a beep; each run starts again from the given values.
EditExit runQuoteForm(Program& program, const std::string& name, const std::string& description,
                      double laborRate, double salesTaxRate) {
  for (;;) {
    describeQuoteForm(program.form, name, description, laborRate, salesTaxRate);
    const EditExit exit = ui::runForm(program.console, program.form);
    if (exit != EditExit::Next || !program.form.value[1].empty()) return exit;
    program.console.beep();
  }
}

void storeTypedQuote(Program& program) {
  store::QuoteNameRecord& quote = program.files.currentQuoteName;
  const ui::FieldForm& form = program.form;
  quote.laborRate = ui::numericValue(form.value[3]);
  quote.salesTaxRate = ui::numericValue(form.value[4]);
  program.files.storeQuoteNameRecord({quote.quoteNumber, form.value[1], form.value[2], quote.salesTaxRate,
                                      quote.laborRate});
}

// Removes the quote found last on the name file and every item of it. To the
// user this is one deletion, so it runs as one transaction: a failure on the
// way leaves the quote and all of its items as they were.
void deleteQuote(Program& program) {
  ui::Console& console = program.console;
  console.beep();
  ui::writeAt(console, 7, 4, 23, 26, " DELETE THIS JOB? (Y/N) ");
  console.setColors(7, 0);
  if (!ui::readYesKey(console)) return;
  ui::writeAt(console, 7, 4, 24, 26, "Deleting Quote...");
  // A quote of many items takes a while, and no key is asked for.
  console.present();

  store::DataFiles& files = program.files;
  const std::string quoteNumber = files.currentQuoteName.quoteNumber;
  // The item file asks for the transaction, so that nothing comes between
  // the name file's get and its delete. A quote or item that another program
  // changed meanwhile keeps the whole quote; the user is told once nothing
  // is held any more.
  struct ChangedElsewhere {};
  try {
    store::inOneTransaction(files.quoteItemFile, [&] {
      if (changedElsewhere(program, files.quoteNameFile.call(RecordOperation::deleteRecord))) throw ChangedElsewhere{};
      // A blank item number sorts before every other, so the walk starts at
      // the quote's first item; the first item of another quote ends it.
      files.setItemKey(quoteNumber, "");
      for (auto status = files.quoteItemFile.call(RecordOperation::getGreaterOrEqual); status == 0;
           status = files.quoteItemFile.call(RecordOperation::getNext)) {
        files.loadQuoteItemRecord();
        if (files.currentQuoteItem.quoteNumber != quoteNumber) break;
        if (changedElsewhere(program, files.quoteItemFile.call(RecordOperation::deleteRecord))) {
          throw ChangedElsewhere{};
        }
      }
    });
  } catch (const ChangedElsewhere&) {
    tellChangedElsewhere(program);
  }
}

Then changeQuote(Program& program) {
  ui::Console& console = program.console;
  store::DataFiles& files = program.files;
  files.loadQuoteNameRecord();
  console.playTone(1300, 1);
  const store::QuoteNameRecord stored = files.currentQuoteName;

  drawQuoteDetailFrame(console);
  ui::writeLabels(console, {
      {7, 35, "Name:  "},
      {10, 21, "Description:  "},
      {12, 21, "Unit Labor Rate:       "},
      {14, 21, "Sales Tax Percentage:  "},
      {17, 14, "F4 = DELETE JOB       F8 = RE-SELECT        F10 = MENU"},
  });
  // The values, where the form will offer them.
  describeQuoteForm(program.form, stored.name, stored.description, stored.laborRate, stored.salesTaxRate);
  ui::showDefaultTexts(console, program.form);

  switch (runQuoteForm(program, stored.name, stored.description, stored.laborRate, stored.salesTaxRate)) {
    case EditExit::Menu: return Then::Menu;
    case EditExit::Delete: deleteQuote(program); return Then::Restart;
    case EditExit::Next:
      storeTypedQuote(program);
      // Replaces the record the quote number found: nothing of this program
      // came between.
      refusedAsChangedElsewhere(program, files.quoteNameFile.call(RecordOperation::update));
      return Then::Restart;
    default: return Then::Restart;  // Reselect
  }
}

Then createQuote(Program& program) {
  ui::Console& console = program.console;
  const store::CompanyData& company = program.companyData;

  drawQuoteDetailFrame(console);
  ui::writeLabels(console, {
      {7, 35, "Name:"},
      {10, 21, "Description:"},
      {12, 21, "Unit Labor Rate:       "},
      {14, 21, "Sales Tax Percentage:  "},
      {17, 14, "        F8 = RE-SELECT      F10 = MENU"},
  });
  // The two defaults alone are shown before the form runs.
  describeQuoteForm(program.form, "", "", company.defaultLaborRate, company.defaultSalesTaxRate);
  ui::showDefaultTexts(console, program.form);

  switch (runQuoteForm(program, "New Job", "", company.defaultLaborRate, company.defaultSalesTaxRate)) {
    case EditExit::Menu:
    case EditExit::Delete: return Then::Menu;
    case EditExit::Next:
      // A new quote never goes without a labor rate; a cleared sales tax is
      // simply none.
      if (program.form.value[3].empty()) program.form.value[3] = "1";
      storeTypedQuote(program);
      refusedAsChangedElsewhere(program, program.files.quoteNameFile.call(RecordOperation::insert));
      return Then::Restart;
    default: return Then::Restart;  // Reselect
  }
}

}  // namespace

void maintainQuoteNames(Program& program) {
  const ScreenHelp help(program, HelpScreen::quoteName);
  Then then = Then::Restart;
  while (then == Then::Restart) {
    drawQuoteNumberScreen(program.console);
    const std::optional<std::string> quoteNumber = readQuoteNumber(program);
    if (!quoteNumber) return;
    program.files.currentQuoteName.quoteNumber = *quoteNumber;
    ui::writeAt(program.console, 7, 0, 13, 34, std::string(12, ' '));

    program.files.setQuoteNameKey(*quoteNumber);
    then = program.files.quoteNameFile.call(RecordOperation::getEqual) == 0 ? changeQuote(program)
                                                                           : createQuote(program);
  }
}

}  // namespace tarven::quotes
