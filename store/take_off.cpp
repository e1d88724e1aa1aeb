/*
 * Adds the rows of a CSV sheet, each a master item and a quantity, to a quote as new items.
 * Planning reads the sheet, finds the master items, numbers the rows and gathers the faults, but
 * inserts nothing. Writing takes the plan, opens the files again and repeats the checks of quote
 * and item numbers inside a transaction, since either may have changed in between. The record
 * images are made while planning, so writing has only to correct their numbers where needed and
 * insert them. A plan with a fault carries no rows, so a faulty sheet adds nothing at all.
 */
#include "store/take_off.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numeric>
#include <optional>
#include <vector>

#include "base/code_page.h"
#include "base/failure.h"
#include "base/text.h"
#include "store/keyed_files.h"
#include "store/sheets.h"

namespace tarven::store {

namespace {

// The values index the three arrays below, which must keep this order.
enum TakeOffColumn { master, quantity, item, columnCount };

constexpr std::array<std::string_view, columnCount> columnNames{"master", "quantity", "item"};
constexpr std::array<bool, columnCount> figureColumns{false, true, false};
constexpr std::array<std::string_view, columnCount> columnsRequired{
    "it names the master item of each row", "it gives the quantity of each row", ""};
constexpr sheets::SheetColumns takeOffColumns{columnNames, figureColumns, columnsRequired};

constexpr std::size_t itemNumberWidth = 4;
// An item record begins with the quote number in bytes 0 to 4, and the item number follows in
// bytes 5 to 8.
constexpr std::size_t itemNumberOffset = 5;

using MasterKey = std::array<std::uint8_t, 5>;
using ItemImage = std::array<std::uint8_t, quoteItemRecordLength>;

// Only a view: the bytes must outlive it, and padding stays in it.
std::string_view textOf(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Below 0, the lowest item number, so it is never taken for one and can start a search for the
// highest.
constexpr int noItemGiven = -1;

// One row of the sheet; once its master item is found, the image of the
// item it adds, whose number is put in last.
struct TakeOffRow {
  // Kept because faults found long after the reading, such as a missing master item, are still
  // told by line.
  std::int64_t line = 0;
  MasterKey master{};
  // Stays as it is when the sheet has no item column, as readRow then sets nothing here.
  int givenItem = noItemGiven;
  // The number the item is stored under: givenItem, or one that numberRows counts out.
  int item = 0;
  double quantity = 0;
  ItemImage image{};
};

std::string itemNumberText(int number) { return zeroFilled(std::to_string(number), itemNumberWidth); }

// An item number as a sheet gives it: a whole number from 0 to 9999, with
// or without the zeros the item entry screen puts before it (which takes 0
// as 0000 too); noItemGiven when the field is empty.
std::optional<int> readItemNumber(const csv::Field& field, std::string& fault) {
  const std::string_view text = sheets::withoutBlanksAround(field.text);
  // An empty text means no number only in a whole field; any other falls through to the second
  // fault below.
  if (text.empty() && field.whole()) return noItemGiven;
  const bool digits = field.whole() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // For zeros alone find_first_not_of gives npos, which std::min turns into the length: 0000 has
  // no significant digits, 00012 has two.
  const std::size_t significant = digits ? std::min(text.find_first_not_of('0'), text.size()) : 0;
  // Counting digits before converting keeps a number such as 99999999999 away from std::stoi,
  // which would throw.
  if (digits && text.size() - significant > itemNumberWidth) {
    fault = shownValue(text) + " is past " + std::to_string(lastItemNumber) + ", the last item number";
    return std::nullopt;
  }
  if (!digits || text.empty()) {
    fault = shownValue(text, field.charactersCut) + " is not an item number, a whole number from 0 to " +
            std::to_string(lastItemNumber);
    return std::nullopt;
  }
  // The 0 in front gives std::stoi a digit to read when the field held only zeros and nothing is
  // left of it.
  return std::stoi("0" + std::string(text.substr(significant)));
}

// Finds the faults that the sheet alone can show; what needs the data files is checked by
// planTakeOff. The fault list is the caller's, shared with the sheet reader, and must outlive this
// object.
class TakeOffReader {
 public:
  explicit TakeOffReader(sheets::FaultList& faults) : faults_(faults), sheet_(takeOffColumns, faults) {}

  // The rows of a sound sheet in the order of its lines; none once a fault
  // is found in the header or the file is no CSV text (sheet().failure()).
  std::vector<TakeOffRow> read(const std::filesystem::path& path) {
    if (!sheet_.start(path)) return {};
    std::vector<TakeOffRow> rows;
    for (const csv::Row* row = nullptr; sheet_.next(row);) {
      // The row is filled in place and taken off again when it is faulty: its faults stay in the
      // list, and later steps see only rows that read in full.
      if (!readRow(*row, rows.emplace_back())) rows.pop_back();
    }
    faultItemsGivenTwice(rows);
    return rows;
  }

  const sheets::SheetReader& sheet() const { return sheet_; }

 private:
  // Goes on after a faulty field, so that one pass tells all the faults of a row; false when there
  // was one.
  bool readRow(const csv::Row& row, TakeOffRow& read) {
    read.line = row.line;
    bool sound = true;
    for (std::size_t field = 0; field < row.fields.size(); ++field) {
      // Fields are matched by column, not by place, so the columns may come in any order; a field
      // of no known column is passed over.
      const int column = sheet_.columnOf(field);
      const csv::Field& value = row.fields[field];
      if (column == master) {
        sound &= sheet_.text(row.line, columnNames[master], value, read.master, sheets::SheetReader::TextKind::key,
                             "every row needs its master number");
      } else if (column == quantity) {
        sound &= sheet_.figure(row.line, columnNames[quantity], value, read.quantity);
      } else if (column == item) {
        std::string fault;
        const std::optional<int> number = readItemNumber(value, fault);
        if (!number) faults_.add(row.line, columnNames[item], [&] { return fault; });
        read.givenItem = number.value_or(noItemGiven);
        sound &= number.has_value();
      }
    }
    return sound;
  }

  void faultItemsGivenTwice(const std::vector<TakeOffRow>& rows) {
    std::vector<std::size_t> given;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].givenItem != noItemGiven) given.push_back(i);
    }
    std::stable_sort(given.begin(), given.end(),
                     [&](std::size_t a, std::size_t b) { return rows[a].givenItem < rows[b].givenItem; });
    for (std::size_t i = 1; i < given.size(); ++i) {
      const TakeOffRow& first = rows[given[i - 1]];
      const TakeOffRow& again = rows[given[i]];
      if (first.givenItem != again.givenItem) continue;
      faults_.add(again.line, columnNames[item], [&] {
        return "item number " + itemNumberText(again.givenItem) + " is also on line " + std::to_string(first.line);
      });
    }
  }

  sheets::FaultList& faults_;
  sheets::SheetReader sheet_;
};

// The three keyed files of the location, open.
struct OpenFiles {
  // A file that will not open is told in fault, which a caller must look at before using files.
  explicit OpenFiles(const StorageLocation& location) : manager(location), files(manager) {
    const OpenReport report = files.openDataFiles();
    if (report.failed == OpenReport::Failed::None) return;
    // The failed file's place in keyedFileLayouts, for its name in the message.
    const std::size_t which = report.failed == OpenReport::Failed::Master      ? 0
                              : report.failed == OpenReport::Failed::QuoteName ? 1
                                                                               : 2;
    fault = shownFileName(location, keyedFileLayouts[which].fileName) + ": cannot open, status " +
            std::to_string(report.status);
  }

  // Must stay declared before files, which is built on it: members are made in this order and
  // destroyed in the reverse.
  RecordManager manager;
  DataFiles files;
  std::string fault;  // empty when the files are open
};

// The quote's item numbers as they stand, in key order, and the first whole
// number after the highest of them.
struct QuoteItems {
  // The binary search in has() depends on this order, which comes from walking the file by key.
  std::vector<std::array<char, 4>> numbers;
  // Stays 1 for a quote without items.
  int nextNumber = 1;

  // Compares the four characters, not the value: 7 is looked for as 0007.
  bool has(int number) const {
    std::array<char, 4> wanted{};
    const std::string text = itemNumberText(number);
    std::copy_n(text.begin(), wanted.size(), wanted.begin());
    return std::binary_search(numbers.begin(), numbers.end(), wanted);
  }
};

// Starts at the quote's key with an empty item number and walks on from there. The walk reads into
// the item file's recordImage, so a record put there earlier is lost.
QuoteItems itemsOfQuote(DataFiles& files, std::string_view quoteKey) {
  QuoteItems items;
  double highest = 0;
  KeyedFile& itemFile = files.quoteItemFile;
  files.setItemKey(quoteKey, "");
  std::int16_t walk = itemFile.call(RecordOperation::getGreaterOrEqual);
  for (; walk == status::ok; walk = itemFile.call(RecordOperation::getNext)) {
    const std::span<const std::uint8_t> image(itemFile.recordImage);
    // The items of other quotes are in the same file, so the first foreign quote number ends the
    // walk.
    if (textOf(image.first(quoteKey.size())) != quoteKey) break;
    std::array<char, 4> number{};
    std::copy_n(image.begin() + itemNumberOffset, number.size(), number.begin());
    items.numbers.push_back(number);
    highest = std::max(highest, numericValue(std::string_view(number.data(), number.size())));
  }
  // A walk ended by the break leaves ok, one that ran out of records endOfFile; both are normal
  // ends.
  if (walk != status::ok && walk != status::endOfFile) sheets::checkStatus(itemFile, walk, "reading");
  // Numbers are whole on the screens; one typed with decimals (2.5) is
  // still passed, never met again.
  items.nextNumber = static_cast<int>(std::min<double>(std::floor(highest), lastItemNumber)) + 1;
  return items;
}

// The quote number as it is keyed, in code page bytes padded to its width;
// empty with the fault when it cannot be one.
std::string quoteKeyOf(std::string_view quoteNumber, std::string& fault) {
  const CodePageConversion converted = utf8ToCodePage(quoteNumber);
  const std::string shown = "quote " + shownValue(quoteNumber);
  if (!converted.fault.empty()) {
    fault = shown + ": " + sheets::escapedText(converted.fault);
    return {};
  }
  // Blanks at the end do not count towards the length. It is measured after the conversion, in the
  // bytes that the key will hold.
  const std::size_t end = converted.codes.find_last_not_of(' ');
  if (end == std::string::npos) {
    fault = "quote: empty; name the quote that the items are added to";
    return {};
  }
  if (end + 1 > 5) {
    fault = shown + ": " + std::to_string(end + 1) + " characters where the quote number holds 5";
    return {};
  }
  // Only blanks can lie past the fifth byte here, so fitting the text loses nothing of the number.
  return fitText(converted.codes, 5);
}

std::string quoteShown(std::string_view quoteKey) { return "quote " + shownValue(sheets::listText(quoteKey)); }

}  // namespace

// What a plan without faults hands on to writeTakeOff: rows with their images complete, numbers
// included.
struct PlannedTakeOff::Items {
  std::string quoteKey;
  std::vector<TakeOffRow> rows;
  // writeTakeOff compares it with the quote's next free number of that moment, to see whether the
  // rows must be numbered again.
  int firstNumberedOn = 1;  // the number the first row without one gets
};

// These are defaulted here because Items is complete only from this point, and a unique_ptr needs
// the complete type to destroy what it holds.
PlannedTakeOff::PlannedTakeOff() = default;
PlannedTakeOff::~PlannedTakeOff() = default;
PlannedTakeOff::PlannedTakeOff(PlannedTakeOff&&) noexcept = default;
PlannedTakeOff& PlannedTakeOff::operator=(PlannedTakeOff&&) noexcept = default;

namespace {

// Numbers the rows that give none on from first, in the order of the rows;
// the first row that would pass the last item number, or none.
const TakeOffRow* numberRows(std::vector<TakeOffRow>& rows, int first) {
  // A row with its own number does not use up a count: from 13, rows giving none, 12 and none get
  // 13, 12 and 14.
  int next = first;
  for (TakeOffRow& row : rows) {
    row.item = row.givenItem != noItemGiven ? row.givenItem : next++;
    // Must come before the copy: a fifth digit would run over the byte after the item number. The
    // rows after this one stay unnumbered, so the caller has to drop them all.
    if (row.item > lastItemNumber) return &row;
    const std::string number = itemNumberText(row.item);
    std::copy(number.begin(), number.end(), row.image.begin() + itemNumberOffset);
  }
  return nullptr;
}

std::string pastLastNumber(const TakeOffRow& row) {
  return "numbered on, the item would be " + std::to_string(row.item) + ", past " + std::to_string(lastItemNumber) +
         ", the last item number";
}

// Finds each row's master item, one look-up for each master number, and
// makes the row's item from it.
void makeItems(DataFiles& files, std::string_view quoteKey, std::vector<TakeOffRow>& rows,
               sheets::FaultList& faults) {
  // Only the places are sorted; the rows keep the sheet's order, which the numbering follows.
  std::vector<std::size_t> byMaster(rows.size());
  std::iota(byMaster.begin(), byMaster.end(), 0);
  std::stable_sort(byMaster.begin(), byMaster.end(),
                   [&](std::size_t a, std::size_t b) { return rows[a].master < rows[b].master; });
  std::int16_t found = status::keyNotFound;
  for (std::size_t i = 0; i < byMaster.size(); ++i) {
    TakeOffRow& row = rows[byMaster[i]];
    // While the master number stays the same, found and files.currentMaster still hold the last
    // look-up, and every row of a missing master gets its fault.
    if (i == 0 || rows[byMaster[i - 1]].master != row.master) {
      files.setMasterKey(textOf(row.master));
      found = files.masterFile.call(RecordOperation::getEqual);
      if (found == status::ok) files.loadMasterRecord();
    }
    if (found != status::ok) {
      faults.add(row.line, columnNames[master],
                 [&] { return shownValue(sheets::listText(textOf(row.master))) + ": NO MASTER ITEM FOUND!"; });
      continue;
    }
    // The item number is left empty for numberRows, which must therefore run after this: encoding
    // would wipe out a number already in the image.
    encodeQuoteItemRecord(quoteItemFromMaster(quoteKey, "", files.currentMaster, row.quantity), row.image);
  }
}

// Number and description are read back from the image, to show them as they are to be stored. The
// number may still move on in writeTakeOff.
std::string addedLine(const TakeOffRow& row) {
  const QuoteItemRecord item = decodeQuoteItemRecord(row.image);
  std::string line = "add item " + item.itemNumber + ": " + sheets::listText(textOf(row.master));
  const std::string description = sheets::listText(item.description);
  if (!description.empty()) line += " " + description;
  line += ", quantity " + figureText(row.quantity);
  return sheets::escapedText(line);
}

}  // namespace

// Faults of the sheet go into the outcome's faults, and what stops the import outright into its
// failure; either way the plan comes back without items.
PlannedTakeOff planTakeOff(const StorageLocation& location, std::string_view quoteNumber,
                           const std::filesystem::path& sheet, const ImportListing& listing) {
  PlannedTakeOff plan;
  ImportOutcome& outcome = plan.outcome_;
  auto items = std::make_unique<PlannedTakeOff::Items>();
  items->quoteKey = quoteKeyOf(quoteNumber, outcome.failure);
  if (!outcome.failure.empty()) return plan;
  try {
    sheets::FaultList faults;
    TakeOffReader reader(faults);
    items->rows = reader.read(sheet);
    outcome.notes = reader.sheet().notes();
    outcome.failure = reader.sheet().failure();
    if (!outcome.failure.empty()) {
      outcome.notes.clear();
      return plan;
    }
    // The rows that read are matched even when others did not, so that
    // every fault of the sheet is told at once; not after a faulty header.
    if (faults.count() == 0 || !items->rows.empty()) {
      // Lives only in this block, so a plan waiting to be written holds no file open.
      OpenFiles open(location);
      if (!open.fault.empty()) {
        outcome.failure = open.fault;
        return plan;
      }
      DataFiles& files = open.files;
      files.setQuoteNameKey(items->quoteKey);
      if (files.quoteNameFile.call(RecordOperation::getEqual) != status::ok) {
        outcome.failure = quoteShown(items->quoteKey) + ": JOB NAME NOT FOUND!";
        return plan;
      }
      makeItems(files, items->quoteKey, items->rows, faults);
      const QuoteItems stored = itemsOfQuote(files, items->quoteKey);
      int highestGiven = noItemGiven;
      for (const TakeOffRow& row : items->rows) {
        highestGiven = std::max(highestGiven, row.givenItem);
        if (row.givenItem != noItemGiven && stored.has(row.givenItem)) {
          faults.add(row.line, columnNames[item],
                     [&] { return shownValue(itemNumberText(row.givenItem)) + ": JOB ITEM NUMBER EXISTS!"; });
        }
      }
      // Starting past both the stored and the given numbers keeps the counted ones clear of
      // either: with 4 the highest stored and 12 given in the sheet, counting starts at 13. With
      // no number given the second value is 0, and the first, at least 1, decides.
      items->firstNumberedOn = std::max(stored.nextNumber, highestGiven + 1);
      if (const TakeOffRow* past = numberRows(items->rows, items->firstNumberedOn)) {
        faults.add(past->line, columnNames[item], [&] { return pastLastNumber(*past); });
      }
    }
    // Read before the list is given up by the move in the next line.
    outcome.faultCount = faults.count();
    outcome.faults = std::move(faults).inLineOrder();
    if (outcome.faultCount > 0) return plan;
    // Set before anything is written, so a dry run tells the same count; a write that fails puts
    // another outcome in place of this one.
    outcome.added = static_cast<std::int64_t>(items->rows.size());
    if (listing) {
      for (const TakeOffRow& row : items->rows) listing(addedLine(row));
    }
  } catch (const std::bad_alloc&) {
    // Letting the rows go first frees memory for making the message.
    items.reset();
    outcome = sheets::failedImport(sheets::tooLarge(sheet));
    return plan;
  } catch (const Failure& failed) {
    outcome = sheets::failedImport(failed.what());
    return plan;
  }
  // Reached only past every return for a fault, so a plan that holds items is one that may be
  // written.
  plan.items_ = std::move(items);
  return plan;
}

// Takes the items out of the plan, so a plan can be written once. Success returns the outcome that
// planning made; whatever stops the writing returns a failed one instead.
ImportOutcome writeTakeOff(const StorageLocation& location, PlannedTakeOff&& plan) {
  ImportOutcome outcome = std::move(plan.outcome_);
  const std::unique_ptr<PlannedTakeOff::Items> items = std::move(plan.items_);
  // A plan with faults and a sheet without rows both end here, before any file is opened.
  if (!items || items->rows.empty()) return outcome;
  OpenFiles open(location);
  if (!open.fault.empty()) return sheets::failedImport(open.fault);
  DataFiles& files = open.files;
  KeyedFile& itemFile = files.quoteItemFile;
  // The checks and all the inserts share this transaction, so a refusal at the last row takes back
  // the rows before it. It begins outside the try because the handlers abort, which needs a
  // transaction under way.
  const std::int16_t begun = itemFile.call(RecordOperation::beginTransaction);
  if (begun != status::ok) {
    return sheets::failedImport(itemFile.fileName + ": cannot begin a transaction, status " + std::to_string(begun));
  }
  // What is found wrong under the lock ends the transaction and the import.
  struct Refused {
    // Thrown, not returned, so that each refusal passes the handler that aborts the transaction.
    std::string why;
  };
  try {
    const std::string& quoteKey = items->quoteKey;
    files.setQuoteNameKey(quoteKey);
    if (files.quoteNameFile.call(RecordOperation::getEqual) != status::ok) {
      throw Refused{quoteShown(quoteKey) + ": JOB NAME NOT FOUND! (deleted since the sheet was read)"};
    }
    const QuoteItems stored = itemsOfQuote(files, quoteKey);
    for (const TakeOffRow& row : items->rows) {
      if (row.givenItem != noItemGiven && stored.has(row.givenItem)) {
        throw Refused{quoteShown(quoteKey) + ": item " + itemNumberText(row.givenItem) +
                      ": JOB ITEM NUMBER EXISTS! (added since the sheet was read)"};
      }
    }
    // Items added meanwhile move the sheet's own numbering on past them.
    if (stored.nextNumber > items->firstNumberedOn) {
      if (const TakeOffRow* past = numberRows(items->rows, stored.nextNumber)) {
        throw Refused{quoteShown(quoteKey) + ": " + pastLastNumber(*past) +
                      " once the items added since the sheet was read are counted"};
      }
    }
    for (const TakeOffRow& row : items->rows) {
      // The insert takes its record from recordImage, which the walk in itemsOfQuote has
      // overwritten, so each image is copied in whole.
      std::copy(row.image.begin(), row.image.end(), itemFile.recordImage.begin());
      const std::int16_t inserted = itemFile.call(RecordOperation::insert);
      // Both statuses are told as a number taken since the check above; any other goes to
      // checkStatus.
      if (inserted == status::duplicateKey || inserted == status::changedElsewhere) {
        throw Refused{quoteShown(quoteKey) + ": item " + itemNumberText(row.item) +
                      ": JOB ITEM NUMBER EXISTS! (added by another program meanwhile)"};
      }
      sheets::checkStatus(itemFile, inserted, "writing");
    }
    // The rows count as added only once this succeeds; a Failure raised here still leads to the
    // abort below.
    sheets::checkStatus(itemFile, itemFile.call(RecordOperation::endTransaction), "the commit");
  } catch (const Refused& refused) {
    itemFile.call(RecordOperation::abortTransaction);
    return sheets::failedImport(refused.why);
  } catch (const Failure& failure) {
    itemFile.call(RecordOperation::abortTransaction);
    return sheets::failedImport(failure.what());
  }
  return outcome;
}

ImportOutcome importTakeOff(const StorageLocation& location, std::string_view quoteNumber,
                            const std::filesystem::path& sheet, bool dryRun, const ImportListing& listing) {
  PlannedTakeOff plan = planTakeOff(location, quoteNumber, sheet, listing);
  // Planning has already listed the rows, so a dry run differs from an import only in leaving out
  // the writing.
  if (dryRun) return plan.outcome();
  return writeTakeOff(location, std::move(plan));
}

}  // namespace tarven::store
