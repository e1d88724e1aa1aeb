#pragma once
// Sheets as users bring them from a spreadsheet: the file read in pieces,
// its dialect (separator, decimal mark, character set) decided once for the
// whole file, its header matched to the columns an import knows, and the
// fields of each row turned into record texts and figures, every fault
// named by line and column and none of them kept past the first few.
//
// Only the imports of this folder (price_lists.cpp, take_off.cpp) use it.

#include <memory>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/csv.h"
#include "store/keyed_files.h"
#include "store/price_lists.h"

namespace tarven::store::sheets {

// A value of a file within a message of ours: shownValue without the double
// quotes, and the whole of a message that may carry a piece of the file,
// escaped.
std::string shownName(std::string_view value, std::uint64_t charactersCut = 0);
std::string escapedText(std::string_view text);

std::string_view withoutBlanksAround(std::string_view text);

// A stored text as a sheet or a message shows it: its padding gone, in UTF-8.
std::string listText(std::string_view stored);

// An import that did nothing, and why: counts, faults and notes dropped.
ImportOutcome failedImport(std::string why);
// Why an import whose rows did not fit in memory did nothing.
std::string tooLarge(const std::filesystem::path& file);

// Raises the input/output Failure unless result is status::ok: a keyed
// file that cannot be read or written mid-import.
void checkStatus(const KeyedFile& file, std::int16_t result, std::string_view whatWasDone);

// The entry fields offer a figure as its three-decimal text, which has room
// in their 10 cells for six digits before the point.
inline constexpr int integerDigitsShown = 6;
bool showsInEntryField(double value);

// The faults of a file: the first faultsKept in the order of their lines,
// which are all that is shown, and a count of all. Faults may come out of
// the order of their lines (those found once the rows are sorted), so a
// later fault may still push out a kept one.
class FaultList {
 public:
  // A fault's text is made only when the fault is kept: a file that is
  // wrong throughout has millions of them.
  template <typename What>
  void add(std::int64_t line, std::string_view column, const What& what) {
    ++count_;
    if (kept_.size() == faultsKept) {
      auto last = latest();
      if (last->first.line <= line) return;
      *last = {{line, std::string(column), what()}, count_};
    } else {
      kept_.push_back({{line, std::string(column), what()}, count_});
    }
  }

  std::uint64_t count() const { return count_; }
  std::vector<PriceListFault> inLineOrder() &&;

 private:
  using Numbered = std::pair<PriceListFault, std::uint64_t>;  // with the order it was found in
  std::vector<Numbered>::iterator latest();

  std::vector<Numbered> kept_;
  std::uint64_t count_ = 0;
};

// The file, opened without waiting, since a named pipe would wait for a
// writer, and read in pieces up to the size it had then, so that a file
// that keeps growing still ends.
class SheetFile {
 public:
  explicit SheetFile(const std::filesystem::path& path);
  ~SheetFile();
  SheetFile(const SheetFile&) = delete;
  SheetFile& operator=(const SheetFile&) = delete;

  // 0 at the end and after a failure.
  std::size_t read(char* buffer, std::size_t size);
  // Back to the start, for another pass over the same bytes.
  void rewind();

  const std::string& name() const { return name_; }
  // Empty while the file reads.
  const std::string& failure() const { return failure_; }

 private:
  std::string name_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t left_ = 0;
  std::string failure_;
};

// How the whole file is written, decided before any row is taken.
struct Dialect {
  char separator = ',';
  DecimalMark decimalMark = DecimalMark::point;
  bool windows1252 = false;
};

// The columns an import knows: their names as the header gives them (in
// any case, blanks around them trimmed), which hold figures, and which must
// be there, with the reason said when one is missing.
struct SheetColumns {
  std::span<const std::string_view> names;
  std::span<const bool> figures;
  std::span<const std::string_view> whyRequired;  // empty for an optional column
};

// Reads a sheet in two passes: the first decides its dialect, the second
// gives its rows. Rows of only empty fields are skipped; a row that breaks
// the quoting rules or has another number of fields than the header is a
// fault and not given.
class SheetReader {
 public:
  SheetReader(const SheetColumns& columns, FaultList& faults);

  // Opens the file, decides the dialect and reads the header; false when
  // the file cannot be read (failure()), is no CSV text (failure() says
  // what it is instead) or its header has a fault.
  bool start(const std::filesystem::path& path);
  // The next row to take, or false at the end of the file.
  bool next(const csv::Row*& row);

  // The column of a field of the header, or -1 for one that is left out.
  int columnOf(std::size_t field) const { return columnOfField_[field]; }
  bool present(std::size_t column) const { return present_[column]; }
  // The known columns in the order of the header.
  const std::vector<std::size_t>& columnsInOrder() const { return columnsInOrder_; }

  // A text of the file in code page bytes, padded to place, or a fault
  // named after column. Blanks at its end are the field's own padding and
  // never make it too long; anything longer is refused rather than cut.
  // A key may be neither empty nor begin with a blank.
  enum class TextKind { text, key };
  bool text(std::int64_t line, std::string_view column, const csv::Field& field, std::span<std::uint8_t> place,
            TextKind kind = TextKind::text, std::string_view whyKey = {});
  // A figure of the file in its decimal mark, no larger than the entry
  // fields show, or a fault named after column.
  bool figure(std::int64_t line, std::string_view column, const csv::Field& field, double& value);

  // The file's failure, when it is no CSV text or cannot be read; empty
  // otherwise.
  std::string failure() const;
  const std::vector<PriceListNote>& notes() const { return notes_; }
  const Dialect& dialect() const { return dialect_; }

 private:
  void decideDialect();
  bool readHeader(const csv::Row& row);
  // The field as UTF-8 text, from Windows-1252 when the file is written so.
  std::string_view utf8Of(const csv::Field& field);

  const SheetColumns& columns_;
  FaultList& faults_;
  std::unique_ptr<SheetFile> file_;
  std::unique_ptr<csv::Reader> reader_;
  csv::Row row_;
  Dialect dialect_;
  std::string cause_;
  std::vector<int> columnOfField_;
  std::vector<bool> present_;
  std::vector<std::size_t> columnsInOrder_;
  std::vector<PriceListNote> notes_;
  std::string converted_;
};

}  // namespace tarven::store::sheets
