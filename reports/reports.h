#pragma once
// The printed reports, each run from the main menu and returning to it.
//
// app/ may use everything here; the tests use it too.

#include "costing/costing.h"
#include "state/program.h"

namespace tarven::reports {

// ESTIMATE: each item of a quote with its costs, the quote total, then the
// quote total page.
void printEstimate(Program& program);

// The page of direct costs, overhead costs and the profit or loss of the
// current quote, from what the estimate added up over its items, completed
// to its end.
void printQuoteTotalPage(Program& program, const costing::EstimateTotals& totals);

// QUOTE ANALYSIS: each item of a quote with its direct cost, overhead share,
// profit and profit percentage, then a cost summary of the quote.
void printQuoteAnalysis(Program& program);

// PROPOSAL LISTING: the customer's quotation of one quote, or, when the user
// asks for the total only, its totals on the screen.
void printProposal(Program& program);

// MASTER LISTING: every master item, in master-number order.
void printMasterList(Program& program);

// NAME LISTING: every quote, in quote-number order.
void printNameList(Program& program);

}  // namespace tarven::reports
