/*
 * Draws the quote number screen and asks until the number typed names a stored quote. An empty
 * entry beeps and is asked again on the same screen, while a number without a quote shows a
 * message and starts over on a freshly drawn one. Once a quote is found, its record is loaded and
 * the number goes back to the caller, fitted to 5 characters as it was for the key.
 */
#include "reports/quote_select_screen.h"

#include "state/look_ups.h"
#include "ui/kit.h"
#include "ui/messages.h"

namespace tarven::reports {

namespace {

void drawQuoteSelectScreen(ui::Console& console, const QuoteSelectLook& look) {
  console.setColors(look.frameColor, 0);
  console.clearScreen();
  // One frame from row 7 to row 16, divided at rows 9, 11 and 13.
  ui::drawBox(console, 7, 25, 29, 3);
  ui::drawBox(console, 9, 25, 29, 3);
  ui::drawBox(console, 11, 25, 29, 3);
  ui::drawBox(console, 13, 25, 29, 4);
  ui::writeAt(console, look.titleColor, 0, 8, look.titleColumn, look.title);
  ui::writeAt(console, look.labelColor, 0, 10, 27, "Quote Number:");
  ui::writeAt(console, look.labelColor, 0, 14, 27, look.menuLine);
}

}  // namespace

std::optional<std::string> selectQuote(Program& program, const QuoteSelectLook& look) {
  ui::Console& console = program.console;
  ui::FieldForm& form = program.form;
  for (;;) {
    drawQuoteSelectScreen(console, look);
    std::string typed;
    do {
      ui::describeForm(form, {{10, 42, 5, 'A'}});
      form.defaultText[1].clear();
      form.lookUp[1] = quoteLookUp(program);
      form.functionKeysArmed = true;
      // F4 and F8 go on with what was typed; only F10 leaves.
      if (ui::runForm(console, form) == ui::EditExit::Menu) return std::nullopt;
      typed = form.value[1];
      if (typed.empty()) console.beep();
    } while (typed.empty());

    const std::string quoteNumber = ui::fitText(typed, 5);
    // The get looks for the key set here, and the load takes what the get read, so the three calls
    // keep this order.
    program.files.setQuoteNameKey(quoteNumber);
    if (program.files.quoteNameFile.call(store::RecordOperation::getEqual) != 0) {
      ui::showAndClearMessage(console, form, "JOB NOT FOUND!");
      continue;
    }
    program.files.loadQuoteNameRecord();
    ui::writeAt(console, look.foundColor, 0, 12, 27, program.files.currentQuoteName.name);
    // This goes over the menu line in the same row, so it has to be at least as long to cover it:
    // "Printing Analysis..." has 20 characters, "F10 = MENU" has 10.
    ui::writeAt(console, look.foundColor, 0, 14, 27, look.printingLine);
    ui::writeAt(console, 4, 0, 15, 27, "Press <C> to Cancel.");
    console.present();
    return quoteNumber;
  }
}

}  // namespace tarven::reports
