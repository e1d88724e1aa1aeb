#pragma once
// The printed reports, each run from the main menu and returning to it.
//
// app/ may use everything here; the tests use it too.

#include "state/program.h"

namespace tarven::reports {

// ESTIMATE: each item of a quote with its costs, the quote total, then the
// quote total page.
void printEstimate(Program& program);

// What an estimate adds up over its items; its quote total page is printed
// from these.
struct EstimateTotals {
  double quote = 0;
  double labor = 0;
  double equipment = 0;
  double materials = 0;
  double outside = 0;
};

// The page of direct costs, overhead costs and the profit or loss of the
// current quote, completed to its end.
void printQuoteTotalPage(Program& program, EstimateTotals totals);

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
