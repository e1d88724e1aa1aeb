#pragma once
// Price lists in and out: each keyed file written as comma-separated values,
// and master items read from such a file, added and changed all together or
// not at all.
//
// Other folders may use everything here; the file utility is its user.

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "store/storage_location.h"

namespace tarven::store {

enum class PriceList { masters, quotes, items };

// The file's records as CSV: a header row of column names, then one row per
// record in key order, texts in UTF-8 without their trailing padding, figures
// as figureText writes them. Returns what went wrong, or an empty text.
std::string exportPriceList(const StorageLocation& location, PriceList list, std::ostream& out);

// The same into a file, as OutputFile writes one: never over a data file of
// the location's data folder; a regular file takes its name only once it is
// complete, so that a failed or killed export never leaves half a price list
// that could pass for a whole one, and the file it replaces stays whole
// until then; a device or a named pipe gets the rows as they come.
std::string exportPriceListToFile(const StorageLocation& location, PriceList list,
                                  const std::filesystem::path& file);

// The shortest decimal text that reads back as exactly value, always in
// fixed notation, since a spreadsheet or a reader takes 1e-05 for a word.
std::string figureText(double value);

// A figure as a price list gives it: an optional + or -, digits with commas
// between thousands, an optional point and decimals, blanks around it
// ignored; an empty text is 0. Exponents, infinity and NaN are refused.
struct FigureRead {
  double value = 0;
  std::string fault;  // empty when the figure reads
};
FigureRead readFigure(std::string_view text);

struct PriceListFault {
  int line = 0;
  std::string column;  // "header" or "row" when no one column is at fault
  std::string what;
};

struct ImportOutcome {
  int added = 0;
  int changed = 0;
  int unchanged = 0;
  // Every fault of the price list, in the order of its lines; when there is
  // any, the master file was not touched.
  std::vector<PriceListFault> faults;
  // The price list or the master file could not be read, or the master file
  // not written; nothing of the import is in the file then.
  std::string failure;
};

// Adds and changes master items from a price list with the master columns.
// The master number matches a row to an item: a new number adds an item, a
// known one changes it, and an identical row leaves it alone. A column left
// out keeps the stored value; a new item gets blanks and zeros there. All
// rows go into the file in one transaction, or none; a dry run only counts.
ImportOutcome importMasterItems(const StorageLocation& location, const std::filesystem::path& priceList,
                                bool dryRun);

}  // namespace tarven::store
