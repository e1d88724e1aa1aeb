#pragma once
// The printed reports, each run from the main menu and returning to it.
//
// app/ may use everything here.

#include "state/program.h"

namespace tarven::reports {

// PROPOSAL LISTING: the customer's quotation of one quote, or, when the user
// asks for the total only, its totals on the screen.
void printProposal(Program& program);

// MASTER LISTING: every master item, in master-number order.
void printMasterList(Program& program);

// NAME LISTING: every quote, in quote-number order.
void printNameList(Program& program);

}  // namespace tarven::reports
