#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/text.h"
#include "costing/costing.h"
#include "quotes/screens.h"
#include "state/costing_figures.h"
#include "state/look_ups.h"
#include "state/screen_help.h"
#include "ui/kit.h"
#include "ui/messages.h"

namespace tarven::quotes {

namespace {

using store::QuoteItemRecord;
using store::RecordOperation;
using ui::EditExit;

// Scaling factors outside these bounds are refused; new prices take any
// mark-up from 1 up.
constexpr double smallestScale = 0.5;
constexpr double largestScale = 2.0;
constexpr double smallestMarkUp = 1.0;

struct ScaledField {
  char letter;
  double QuoteItemRecord::*field;
  std::string_view message;  // shown at row 20 while the walk runs
  int column;
};

constexpr ScaledField scaledFields[] = {
    {'P', &QuoteItemRecord::price, "Adjusting Price Values...", 27},
    {'E', &QuoteItemRecord::equipmentCost, " Adjusting Equipment Values... ", 24},
    {'L', &QuoteItemRecord::laborCost, " Adjusting Labor Values... ", 26},
    {'M', &QuoteItemRecord::materialCost, " Adjusting Material Values... ", 24},
    {'O', &QuoteItemRecord::outsideCost, " Adjusting Outside Costs...  ", 24},
};

const ScaledField* scaledField(char letter) {
  for (const ScaledField& scaled : scaledFields) {
    if (scaled.letter == letter) return &scaled;
  }
  return nullptr;
}

void drawChangeAllUnitsScreen(ui::Console& console) {
  console.setColors(3, 0);
  console.clearScreen();
  ui::drawBox(console, 2, 17, 49, 4);
  ui::writeLabels(console, {
      {3, 19, "THIS OPTION CHANGES ALL UNIT VALUES IN QUOTES"},
      {4, 19, "SEE INSTRUCTIONS BEFORE USING."},
  });
  ui::drawBox(console, 7, 16, 51, 3);
  ui::drawBox(console, 9, 16, 51, 3);
  ui::drawBox(console, 11, 16, 51, 4);
  ui::drawBox(console, 14, 16, 51, 3);
  ui::writeAt(console, 6, 0, 8, 32, "CHANGE ALL UNITS");
  console.setColors(3, 0);
  ui::writeLabels(console, {
      {10, 18, "Quote Number:"},
      {12, 18, "Change: <P>rice  <L>abor  <E>qpt  <M>ats  <O>ut"},
      {13, 18, "or  <C>reate NEW prices?   (P/L/E/M/O/C)    "},
      {15, 18, "Factor to use:  "},
  });
  ui::writeAt(console, 6, 0, 18, 25, " F10 = RETURN TO UPDATE ITEMS ");
  console.setColors(3, 0);
}

// Walks the items of one quote in key order, inside one transaction, and
// gives the number at valueAt of each the value that newValue works out from
// its image; every other byte is written back as it was read. The progress
// message goes up once the first record is read, and reaches the terminal
// before the first write. False when nothing at all lies from the quote's
// first key on.
template <typename NewValue>
bool rewriteQuoteItems(Program& program, std::string_view quoteNumber, std::string_view message, int column,
                       std::size_t valueAt, NewValue newValue) {
  store::DataFiles& files = program.files;
  store::KeyedFile& items = files.quoteItemFile;
  const std::string saved = fitText(quoteNumber, 5);
  // To the user the walk is one action, so that a failure on the way leaves
  // every item of the quote as it was.
  bool anyRecord = false;
  store::inOneTransaction(items, [&] {
    files.setItemKey(saved, "");
    auto status = items.call(RecordOperation::getGreaterOrEqual);
    if (status != 0) return;
    anyRecord = true;
    ui::writeAt(program.console, 7, 4, 20, column, message);
    program.console.present();
    for (; status == 0; status = items.call(RecordOperation::getNext)) {
      std::vector<std::uint8_t>& image = items.recordImage;
      // The key, the quote number and then the item number, stands first.
      const std::string_view key(reinterpret_cast<const char*>(image.data()),
                                 static_cast<std::size_t>(items.keyLength));
      if (key.substr(0, saved.size()) != saved) break;
      store::putNumberAt(image, valueAt, newValue(std::span<const std::uint8_t>(image)));
      files.setItemKey(key.substr(0, saved.size()), key.substr(saved.size()));
      items.call(RecordOperation::update);
    }
  });
  return anyRecord;
}

// Runs the form until a walk has run (true, the screen starts again) or the
// user leaves (false). Refusals run the form again on the same screen.
bool runOneWalk(Program& program) {
  ui::FieldForm& form = program.form;
  store::DataFiles& files = program.files;
  for (;;) {
    ui::describeForm(form, {
        {10, 33, 5, 'A', 0, 2, 0},
        {13, 63, 1, 'U', 1, 3, 1},
        {15, 34, 5, 'N', 2, 0, 2},
    });
    form.defaultText[2] = "P";
    form.defaultText[3] = "1.05";
    form.lookUp[1] = quoteLookUp(program);
    form.functionKeysArmed = true;
    if (ui::runForm(program.console, form) != EditExit::Next) return false;
    if (form.value[1].empty() || form.value[2].empty() || form.value[3].empty()) {
      program.console.beep();
      continue;
    }
    const std::string quoteNumber = form.value[1];
    const char selection = form.value[2][0];
    const double factor = numericValue(form.value[3]);

    files.setQuoteNameKey(quoteNumber);
    if (files.quoteNameFile.call(RecordOperation::getEqual) != 0) {
      ui::showAndClearMessage(program.console, program.form, "QUOTE NOT FOUND!   ");
      continue;
    }
    files.loadQuoteNameRecord();

    bool walked = false;
    if (selection == 'C') {
      if (factor < smallestMarkUp) {
        ui::showAndClearMessage(program.console, program.form, "IMPROPER FACTOR!");
        continue;
      }
      walked = createNewPrices(program, factor, quoteNumber, files.currentQuoteName.laborRate, program.companyData);
    } else if (scaledField(selection)) {
      if (factor > largestScale || factor < smallestScale) {
        ui::showAndClearMessage(program.console, program.form, "IMPROPER FACTOR!");
        continue;
      }
      walked = adjustUnitValues(program, selection, factor, quoteNumber);
    } else {
      ui::showAndClearMessage(program.console, program.form, "IMPROPER SELECTION!");
      continue;
    }
    if (walked) return true;
  }
}

}  // namespace

bool adjustUnitValues(Program& program, char selection, double factor, std::string_view quoteNumber) {
  const ScaledField* scaled = scaledField(selection);
  if (!scaled) throw Failure(failure::badArgument, "no unit value for the selection");
  const std::size_t valueAt = store::quoteItemNumberOffset(scaled->field);
  return rewriteQuoteItems(program, quoteNumber, scaled->message, scaled->column, valueAt,
                           [&](std::span<const std::uint8_t> image) {
                             return costing::scaledValue(store::numberAt(image, valueAt), factor);
                           });
}

bool createNewPrices(Program& program, double factor, std::string_view quoteNumber, double laborRate,
                     const store::CompanyData& rates) {
  const costing::OverheadRates overheads = overheadRates(rates);
  return rewriteQuoteItems(program, quoteNumber, " CREATING NEW PRICES...     ", 25,
                           store::quoteItemNumberOffset(&QuoteItemRecord::price),
                           [&](std::span<const std::uint8_t>) {
                             // The item walked stays the current one, its price as it was read.
                             program.files.loadQuoteItemRecord();
                             return costing::newPrice(costingItem(program.files.currentQuoteItem), laborRate,
                                                      overheads, factor);
                           });
}

void changeAllUnits(Program& program) {
  const ScreenHelp help(program, HelpScreen::changeAllUnits);
  do {
    drawChangeAllUnitsScreen(program.console);
  } while (runOneWalk(program));
}

}  // namespace tarven::quotes
