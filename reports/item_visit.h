#pragma once
// The walk of one quote's items that the quote reports print from, and that
// the proposal's on-screen total sums.
//
// The reports of this folder use it; nothing else does.

#include <functional>
#include <string_view>

#include "state/program.h"
#include "store/records.h"

namespace tarven::reports {

// Visits the items of one quote in key order, each loaded into the shared
// current quote item, so that the quote's last item stays there (the record
// of a later quote that ends the walk is read, not loaded); visitItem gives
// false to end the walk there. Returns false, having visited nothing, when
// the item file holds no record at or after the quote's key.
bool visitQuoteItems(store::DataFiles& files, std::string_view quoteNumber,
                     const std::function<bool(const store::QuoteItemRecord&)>& visitItem);

// The items of one quote visited as above, for a printed report. printItem
// prints one item and counts its lines. After each item the cancel key (C or
// c) is polled once, and ends the walk; then a page holding more than 60
// lines is completed and continued under continuationHeading. Returns false,
// having visited nothing, when the item file holds no record at or after the
// quote's key; true otherwise, even when the first record found belongs to a
// later quote.
bool printQuoteItems(Program& program, std::string_view quoteNumber,
                     const std::function<void(const store::QuoteItemRecord&)>& printItem,
                     const std::function<void()>& continuationHeading);

}  // namespace tarven::reports
