#pragma once
// Price lists in and out: each keyed file written as comma-separated values,
// and master items read from such a file, added and changed all together or
// not at all.
//
// Other folders may use everything here; the file utility is its user.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "store/storage_location.h"

namespace tarven::store {

enum class PriceList { masters, quotes, items };

// The file's records as CSV: a header row of column names, then one row per
// record in key order, texts in UTF-8 without their trailing padding, figures
// as figureText writes them; with byteOrderMark the UTF-8 byte order mark
// first, by which a spreadsheet opening the file knows its character set.
// Returns what went wrong, or an empty text.
std::string exportPriceList(const StorageLocation& location, PriceList list, std::ostream& out,
                            bool byteOrderMark = false);

// The same into a file, as OutputFile writes one: never over a data file of
// the location's data folder; a regular file takes its name only once it is
// complete, so that a failed or killed export never leaves half a price list
// that could pass for a whole one, and the file it replaces stays whole
// until then; a device or a named pipe gets the rows as they come.
std::string exportPriceListToFile(const StorageLocation& location, PriceList list,
                                  const std::filesystem::path& file, bool byteOrderMark = false);

// The shortest decimal text that reads back as exactly value, always in
// fixed notation, since a spreadsheet or a reader takes 1e-05 for a word.
std::string figureText(double value);

// A figure as a price list gives it: an optional +, digits with commas
// between thousands, an optional point and decimals, one currency sign ($,
// € or £) before or after it, blanks around it ignored; an empty text is 0.
// With a decimal comma the comma stands before the decimals, and a point, a
// blank or a no-break space between thousands (1.234,50). A minus sign is
// refused, since no entry field takes one, and so are exponents, infinity
// and NaN.
enum class DecimalMark : std::uint8_t { point, comma };
struct FigureRead {
  double value = 0;
  std::string fault;  // empty when the figure reads
};
FigureRead readFigure(std::string_view text, DecimalMark mark = DecimalMark::point);

// A value of a price list as a message shows it, between double quotes:
// control characters, bytes that are not UTF-8, characters that would turn
// or hide the text around them, and the backslash escaped (\x1b, \u202e,
// \\), so that nothing in a file can act on the terminal that shows the
// message; a long value is cut to its first 40 characters and "...".
// charactersCut counts characters of the value that the caller no longer
// holds.
std::string shownValue(std::string_view value, std::uint64_t charactersCut = 0);

// A price list names at most this many faults; the others are counted.
inline constexpr std::size_t faultsKept = 20;

struct PriceListFault {
  std::int64_t line = 0;
  std::string column;  // "header" or "row" when no one column is at fault
  std::string what;
};

// A remark on a file that is imported all the same: a column left out, the
// character set it is read in. Line 0 is the file as a whole.
struct PriceListNote {
  std::int64_t line = 0;
  std::string what;
};

struct ImportOutcome {
  std::int64_t added = 0;
  std::int64_t changed = 0;
  std::int64_t unchanged = 0;
  // The first faultsKept faults of the price list in the order of its
  // lines, and how many there are in all; when there is any, the master
  // file was not touched.
  std::vector<PriceListFault> faults;
  std::uint64_t faultCount = 0;
  // The price list or the master file could not be read, or the master file
  // not written; nothing of the import is in the file then.
  std::string failure;
  // Said of the file whatever the outcome; none once it is found to be no
  // CSV text at all.
  std::vector<PriceListNote> notes;
};

// Is told one line for each record an import would add or change, in key
// order, as the plan finds them: "add 700 DRYWALL 1/2 IN", "change 604
// price 4.75 -> 4.95, labor 0.2 -> 0.25".
using ImportListing = std::function<void(const std::string& line)>;

// A price list read, checked, sorted and matched against the master file,
// and what writing it would do. Making one holds no lock on the master
// file beyond the moments of reading it, so that other programs write to
// it meanwhile; the rows it keeps are all the memory it takes.
class PlannedImport {
 public:
  PlannedImport();
  ~PlannedImport();
  PlannedImport(PlannedImport&&) noexcept;
  PlannedImport& operator=(PlannedImport&&) noexcept;

  // The counts it would give, or the faults or the failure that stop it.
  const ImportOutcome& outcome() const { return outcome_; }

 private:
  friend PlannedImport planMasterImport(const StorageLocation&, const std::filesystem::path&,
                                       const ImportListing&);
  friend ImportOutcome writeMasterImport(const StorageLocation&, PlannedImport&&);
  struct Rows;
  std::unique_ptr<Rows> rows_;
  ImportOutcome outcome_;
};

// Adds and changes master items from a price list with the master columns.
// The master number matches a row to an item: a new number adds an item, a
// known one changes it, and an identical row leaves it alone. A column left
// out keeps the stored value; a new item gets blanks and zeros there. A
// listing, when given, is told each record added or changed.
PlannedImport planMasterImport(const StorageLocation& location, const std::filesystem::path& priceList,
                               const ImportListing& listing = {});

// Writes a plan that has neither faults nor a failure: all its rows in one
// transaction, or none. Only the items it adds or changes are read again,
// under the write lock, so that a change another program made to one of them
// since the plan was made is kept in the columns the price list leaves out.
ImportOutcome writeMasterImport(const StorageLocation& location, PlannedImport&& plan);

// Both, or with dryRun only the plan.
ImportOutcome importMasterItems(const StorageLocation& location, const std::filesystem::path& priceList,
                                bool dryRun, const ImportListing& listing = {});

}  // namespace tarven::store
