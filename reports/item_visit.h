#pragma once
// The walks that the reports print from: the items of one quote, and every
// record of a file. Both poll the cancel key and break pages alike.
//
// The reports of this folder use it; nothing else does.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "state/program.h"
#include "store/records.h"

namespace tarven::reports {

// Visits the items of one quote in key order, each loaded into the program's
// current quote item, so that the quote's last item stays there (the record
// of a later quote that ends the walk is read, not loaded). printItem
// prints one item and counts its lines. After each item the cancel key (C or
// c) is polled once, and ends the walk; then a page holding more than 60
// lines is completed and continued under continuationHeading. Returns false,
// having visited nothing, when the item file holds no record at or after the
// quote's key; true otherwise, even when the first record found belongs to a
// later quote.
bool printQuoteItems(Program& program, std::string_view quoteNumber,
                     const std::function<void(const store::QuoteItemRecord&)>& printItem,
                     const std::function<void()>& continuationHeading);

// Reads the first item record at or after the quote's number with a blank
// item number: the quote's first item, when it has one. The status of the read.
std::int16_t seekItemsOfQuote(store::DataFiles& files, std::string_view quoteNumber);

// Loads the item record just read into the program's current quote item,
// unless it belongs to a later quote: then it is left unloaded, so that the
// current item stays the quote's last, and the answer is false.
bool loadItemOfQuote(store::DataFiles& files, std::string_view quoteNumber);

// Names the job of a report that invites the cancel key while it prints
// ("Press <C> to Cancel."), after report and the quote it is printed for;
// until the report ends, C also ends a wait on a printer that takes nothing.
void nameCancellableReport(Program& program, std::string report, std::string quoteNumber = "");

// The master and the name listing: every record of file in key order. Their
// screen, already drawn, is brought up to date, and a C typed by then leaves
// the report unprinted, with no job begun. Otherwise the job is named after
// report, printHeading(true) heads the first page, and printRecord loads the
// record just read, prints it and counts its lines. After each record the
// cancel key ends the walk, or a page holding more than 60 lines is
// completed and continued under printHeading(false), as for a quote's items.
// The last page is completed and the report ended.
void printEveryRecord(Program& program, store::KeyedFile& file, std::string report,
                      const std::function<void(bool firstPage)>& printHeading,
                      const std::function<void()>& printRecord);

}  // namespace tarven::reports
