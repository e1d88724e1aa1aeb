#pragma once
// A take-off sheet: quantities of master items, taken off a drawing in a
// spreadsheet, added to an existing quote as its items, all rows or none.
// Each item is made from its master item as the item entry screen makes it.
//
// Other folders may use everything here; the file utility is its user.

#include <filesystem>
#include <memory>
#include <string_view>

#include "store/price_lists.h"
#include "store/storage_location.h"

namespace tarven::store {

// Item numbers are four characters wide, the last one 9999.
inline constexpr int lastItemNumber = 9999;

// A take-off sheet read, checked and matched against the quote and the
// master file, and what writing it would add. Making one holds no lock
// beyond the moments of reading, so that other programs write meanwhile.
class PlannedTakeOff {
 public:
  PlannedTakeOff();
  ~PlannedTakeOff();
  PlannedTakeOff(PlannedTakeOff&&) noexcept;
  PlannedTakeOff& operator=(PlannedTakeOff&&) noexcept;

  // The items it would add (in added), or the faults or the failure that
  // stop it.
  const ImportOutcome& outcome() const { return outcome_; }

 private:
  friend PlannedTakeOff planTakeOff(const StorageLocation&, std::string_view, const std::filesystem::path&,
                                    const ImportListing&);
  friend ImportOutcome writeTakeOff(const StorageLocation&, PlannedTakeOff&&);
  struct Items;
  std::unique_ptr<Items> items_;
  ImportOutcome outcome_;
};

// The sheet's columns are master and quantity, and optionally item. Each
// row adds one item to the quote: numbered as the row's item says, else on
// from the highest item number of the quote and of the sheet, in the order
// of the rows; with the master item's description, unit and values copied
// as stored. A listing, when given, is told each item it adds.
PlannedTakeOff planTakeOff(const StorageLocation& location, std::string_view quoteNumber,
                           const std::filesystem::path& sheet, const ImportListing& listing = {});

// Writes a plan that has neither faults nor a failure: all its items in one
// transaction, or none. Under the write lock the quote is looked up again
// and its items walked, so that a quote deleted meanwhile gets no items and
// items another program added meanwhile push the sheet's own numbering on.
ImportOutcome writeTakeOff(const StorageLocation& location, PlannedTakeOff&& plan);

// Both, or with dryRun only the plan.
ImportOutcome importTakeOff(const StorageLocation& location, std::string_view quoteNumber,
                            const std::filesystem::path& sheet, bool dryRun, const ImportListing& listing = {});

}  // namespace tarven::store
