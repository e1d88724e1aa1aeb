#pragma once
// The quote screens, each run from the main menu and returning to it.
//
// app/ may use everything here.

#include <string_view>

#include "state/program.h"

namespace tarven::quotes {

// QUOTE NAME: create, change and delete quotes (a deletion takes the quote's
// items with it).
void maintainQuoteNames(Program& program);

// ITEM ENTRIES: adds items to a quote, each a quantity of a master item with
// its own copy of the master values. Starts from program.itemEntry, which the
// menu presets.
void enterQuoteItems(Program& program);

// ITEM CHANGES: changes or deletes one item of a quote. F8 on its selection
// form opens CHANGE ALL UNITS, after which the screen starts again.
void changeQuoteItems(Program& program);

// CHANGE ALL UNITS: scales one unit value of every item of a quote, or prices
// them all afresh. Returns when the user leaves it, for ITEM CHANGES to start
// again.
void changeAllUnits(Program& program);

// The two walks of CHANGE ALL UNITS over the items of one quote (the number
// is cut or padded to 5 characters). Each is one transaction: a failure on
// the way leaves every item as it was and is raised on. Both show their
// progress message while they run; both give false, having shown and changed
// nothing, when the item file holds nothing from the quote's first key on.
//
// adjustUnitValues multiplies one field of every item by the factor: 'P'
// price, 'L' labor, 'E' equipment, 'M' materials, 'O' outside costs.
bool adjustUnitValues(Program& program, char selection, double factor, std::string_view quoteNumber);
// createNewPrices prices every item afresh from its four unit costs, the
// quote's labor rate and the company's rates, with the factor as mark-up.
// It leaves the last item it read in program.files.currentQuoteItem.
bool createNewPrices(Program& program, double factor, std::string_view quoteNumber, double laborRate,
                     const store::CompanyData& rates);

}  // namespace tarven::quotes
