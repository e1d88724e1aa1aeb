#pragma once
// The quote screens, each run from the main menu and returning to it.
//
// app/ may use everything here.

#include "state/program.h"

namespace tarven::quotes {

// QUOTE NAME: create, change and delete quotes (a deletion takes the quote's
// items with it).
void maintainQuoteNames(Program& program);

}  // namespace tarven::quotes
