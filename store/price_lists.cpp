#include "store/price_lists.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>

#include "store/csv.h"
#include "store/keyed_files.h"
#include "store/output_file.h"
#include "ui/code_page.h"
#include "ui/failure.h"

namespace tarven::store {

namespace {

// One keyed file of the data folder, opened on its own: a price list needs
// only the file it reads or writes.
struct OpenedFile {
  OpenedFile(const StorageLocation& location, const KeyedFileLayout& layout)
      : manager(location), file(manager, layout, lastStatus, false) {
    const std::int16_t opened = file.call(RecordOperation::open);
    if (opened != status::ok) {
      const std::string name =
          location.shared() ? std::string(layout.fileName) : (location.dataFolder / layout.fileName).string();
      fault = name + ": cannot open, status " + std::to_string(opened);
    }
  }

  RecordManager manager;
  std::int16_t lastStatus = 0;
  KeyedFile file;  // made after the manager and the status it keeps
  std::string fault;  // empty when the file is open
};

// ---- Export ----

// A stored text as a price list shows it: its padding gone, in UTF-8.
std::string listText(std::string_view stored) {
  const std::size_t end = stored.find_last_not_of(' ');
  return ui::codePageToUtf8(stored.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// One row of a price list; the row ends when the writer goes.
class RowWriter {
 public:
  explicit RowWriter(std::string& out) : out_(out) {}
  RowWriter& text(std::string_view stored) { return field(listText(stored)); }
  RowWriter& figure(double value) { return field(figureText(value)); }
  RowWriter& field(std::string_view value) {
    if (!first_) out_ += ',';
    first_ = false;
    csv::appendField(out_, value);
    return *this;
  }
  ~RowWriter() { out_ += csv::rowEnd; }

 private:
  std::string& out_;
  bool first_ = true;
};

struct ExportShape {
  const KeyedFileLayout& layout;
  std::string_view header;
  void (*row)(std::span<const std::uint8_t> image, std::string& out);
};

ExportShape exportShape(PriceList list) {
  switch (list) {
    case PriceList::masters:
      return {keyedFileLayouts[0], "number,description,unit,labor,equipment,materials,outside,price",
              [](std::span<const std::uint8_t> image, std::string& out) {
                const MasterRecord r = decodeMasterRecord(image);
                RowWriter(out).text(r.masterNumber).text(r.description).text(r.unit).figure(r.laborCost)
                    .figure(r.equipmentCost).figure(r.materialCost).figure(r.outsideCost).figure(r.price);
              }};
    case PriceList::quotes:
      return {keyedFileLayouts[1], "number,name,description,labor_rate,sales_tax_rate",
              [](std::span<const std::uint8_t> image, std::string& out) {
                const QuoteNameRecord r = decodeQuoteNameRecord(image);
                RowWriter(out).text(r.quoteNumber).text(r.name).text(r.description).figure(r.laborRate)
                    .figure(r.salesTaxRate);
              }};
    case PriceList::items: break;
  }
  return {keyedFileLayouts[2], "quote,item,description,unit,labor,equipment,materials,outside,price,quantity",
          [](std::span<const std::uint8_t> image, std::string& out) {
            const QuoteItemRecord r = decodeQuoteItemRecord(image);
            RowWriter(out).text(r.quoteNumber).text(r.itemNumber).text(r.description).text(r.unit)
                .figure(r.laborCost).figure(r.equipmentCost).figure(r.materialCost).figure(r.outsideCost)
                .figure(r.price).figure(r.quantity);
          }};
}

// ---- Figures ----

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// The digits before the point with their thousands commas taken out, or none
// when a comma stands anywhere but between groups of three.
std::optional<std::string> withoutThousandsCommas(std::string_view whole) {
  if (whole.find(',') == std::string_view::npos) return std::string(whole);
  std::string digits;
  std::size_t groupStart = 0;
  for (std::size_t comma = whole.find(','); comma != std::string_view::npos; comma = whole.find(',', groupStart)) {
    const std::size_t group = comma - groupStart;
    if (group == 0 || group > 3 || (groupStart > 0 && group != 3)) return std::nullopt;
    digits += whole.substr(groupStart, group);
    groupStart = comma + 1;
  }
  if (whole.size() - groupStart != 3) return std::nullopt;
  digits += whole.substr(groupStart);
  return digits;
}

// ---- Import ----

enum MasterColumn { number, description, unit, labor, equipment, materials, outside, price, columnCount };

constexpr std::array<std::string_view, columnCount> masterColumnNames{
    "number", "description", "unit", "labor", "equipment", "materials", "outside", "price"};

// Where each column lies in a master record's image, the columns being the
// record's fields in their order. The import works on images rather than
// records: a file of 100,000 rows would otherwise spend more time making and
// freeing strings than the record manager spends storing them.
const std::span<const ImageField> masterFieldPlaces = imageFieldsOf(masterRecordLength);

using MasterImage = std::array<std::uint8_t, masterRecordLength>;

std::span<const std::uint8_t> keyOf(const MasterImage& image) {
  return std::span(image).first(masterFieldPlaces[number].width);
}

bool keyBefore(const MasterImage& a, const MasterImage& b) {
  return std::memcmp(a.data(), b.data(), masterFieldPlaces[number].width) < 0;
}

bool sameKey(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A row as the image of a new item: blanks and zeros where the file gives
// no column.
struct ImportRow {
  int line = 0;
  MasterImage image{};
};

MasterImage blankMasterImage() {
  MasterImage image{};
  encodeMasterRecord(MasterRecord{}, image);
  return image;
}

class PriceListReader {
 public:
  explicit PriceListReader(std::vector<PriceListFault>& faults) : faults_(faults) {}

  // The rows of a sound file in key order; none once a fault is found in
  // the header.
  std::vector<ImportRow> read(std::string_view text) {
    csv::Reader reader(text);
    csv::Row row;
    if (!reader.next(row)) {
      fault(1, "header", "the file is empty; its first row names the columns");
      return {};
    }
    if (!readHeader(row)) return {};
    std::vector<ImportRow> rows;
    rows.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    while (reader.next(row)) {
      if (!readRow(row, rows.emplace_back())) rows.pop_back();
    }
    // Sorted, a number given twice lies beside its first line, and the
    // writes go through the file in key order.
    const auto byKey = [](const ImportRow& a, const ImportRow& b) { return keyBefore(a.image, b.image); };
    if (!std::is_sorted(rows.begin(), rows.end(), byKey)) std::stable_sort(rows.begin(), rows.end(), byKey);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (sameKey(keyOf(rows[i - 1].image), keyOf(rows[i].image))) {
        std::size_t first = i - 1;
        while (first > 0 && sameKey(keyOf(rows[first - 1].image), keyOf(rows[i].image))) --first;
        const std::string_view key(reinterpret_cast<const char*>(rows[i].image.data()), keyOf(rows[i].image).size());
        fault(rows[i].line, "number", "master number \"" + listText(key) + "\" is also on line " +
                                          std::to_string(rows[first].line));
      }
    }
    std::stable_sort(faults_.begin(), faults_.end(),
                     [](const PriceListFault& a, const PriceListFault& b) { return a.line < b.line; });
    return rows;
  }

  // Which of the master columns the file holds.
  std::array<bool, columnCount> present{};

 private:
  void fault(int line, std::string_view column, std::string what) {
    faults_.push_back({line, std::string(column), std::move(what)});
  }

  bool readHeader(const csv::Row& row) {
    const std::size_t faultsBefore = faults_.size();
    if (!row.fault.empty()) {
      fault(row.line, "header", row.fault);
      return false;
    }
    for (std::size_t field = 0; field < row.fields.size(); ++field) {
      const std::string& name = row.fields[field];
      const auto* known = std::find(masterColumnNames.begin(), masterColumnNames.end(), name);
      if (known == masterColumnNames.end()) {
        // Spreadsheets like to add columns without a name at the end.
        fault(row.line, name.empty() ? "column " + std::to_string(field + 1) : name,
              "unknown column; the columns are number, description, unit, labor, equipment, materials, outside "
              "and price");
        continue;
      }
      const auto column = static_cast<std::size_t>(known - masterColumnNames.begin());
      if (present[column]) fault(row.line, name, "column named twice");
      present[column] = true;
      columnOfField_.push_back(static_cast<MasterColumn>(column));
    }
    if (!present[number]) fault(row.line, "number", "missing column; it matches each row to its master item");
    return faults_.size() == faultsBefore;
  }

  bool readRow(const csv::Row& row, ImportRow& read) {
    if (!row.fault.empty()) {
      fault(row.line, columnName(row.faultField), row.fault);
      return false;
    }
    if (row.fields.size() != columnOfField_.size()) {
      // Mostly a comma in a text or a figure that is not between quotes.
      const bool more = row.fields.size() > columnOfField_.size();
      fault(row.line, "row", std::to_string(row.fields.size()) + " fields where the header has " +
                                 std::to_string(columnOfField_.size()) +
                                 (more ? "; a field that holds a comma goes between double quotes" : ""));
      return false;
    }
    read.line = row.line;
    read.image = blankImage_;
    bool sound = true;
    for (std::size_t field = 0; field < row.fields.size(); ++field) {
      const MasterColumn column = columnOfField_[field];
      const std::span<std::uint8_t> place =
          std::span(read.image).subspan(masterFieldPlaces[column].offset, masterFieldPlaces[column].width);
      sound &= masterFieldPlaces[column].isNumber ? readNumber(row.line, column, row.fields[field], place)
                                                  : readText(row.line, column, row.fields[field], place);
    }
    return sound;
  }

  std::string columnName(std::size_t field) const {
    return field < columnOfField_.size() ? std::string(masterColumnNames[columnOfField_[field]]) : "row";
  }

  // A text in code page bytes, padded to its field. Blanks at its end are
  // the field's own padding and never make it too long; anything longer is
  // refused rather than cut.
  bool readText(int line, MasterColumn column, std::string_view value, std::span<std::uint8_t> place) {
    // Printable ASCII, as most price lists are, is its own code page text.
    const bool plain = std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    const ui::CodePageConversion converted = plain ? ui::CodePageConversion{} : ui::utf8ToCodePage(value);
    if (!converted.fault.empty()) {
      fault(line, masterColumnNames[column], converted.fault);
      return false;
    }
    const std::string_view codes = plain ? value : std::string_view(converted.codes);
    const std::size_t end = codes.find_last_not_of(' ');
    const std::size_t length = end == std::string::npos ? 0 : end + 1;
    if (length > place.size()) {
      fault(line, masterColumnNames[column], std::to_string(length) + " characters where the field holds " +
                                                 std::to_string(place.size()));
      return false;
    }
    if (column == number && length == 0) {
      fault(line, masterColumnNames[column], "empty; every row needs its master number");
      return false;
    }
    std::fill(std::copy_n(codes.begin(), length, place.begin()), place.end(), ' ');
    return true;
  }

  bool readNumber(int line, MasterColumn column, std::string_view value, std::span<std::uint8_t> place) {
    const FigureRead read = readFigure(value);
    if (!read.fault.empty()) {
      fault(line, masterColumnNames[column], read.fault);
      return false;
    }
    putNumberAt(place, 0, read.value);
    return true;
  }

  std::vector<PriceListFault>& faults_;
  std::vector<MasterColumn> columnOfField_;
  const MasterImage blankImage_ = blankMasterImage();
};

// The stored image with the columns the price list gives.
MasterImage merged(std::span<const std::uint8_t> stored, const MasterImage& given,
                   const std::array<bool, columnCount>& present) {
  MasterImage image;
  std::copy(stored.begin(), stored.end(), image.begin());
  for (std::size_t column = 0; column < columnCount; ++column) {
    if (!present[column]) continue;
    const ImageField& place = masterFieldPlaces[column];
    const auto from = given.begin() + static_cast<std::ptrdiff_t>(place.offset);
    std::copy(from, from + static_cast<std::ptrdiff_t>(place.width),
              image.begin() + static_cast<std::ptrdiff_t>(place.offset));
  }
  return image;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string& failure) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    failure = path.string() + ": cannot read: " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream whole;
  whole << in.rdbuf();
  std::string text = std::move(whole).str();
  if (in.bad()) {
    failure = path.string() + ": cannot read";
    return std::nullopt;
  }
  return text;
}

void checkStatus(const KeyedFile& file, std::int16_t result, std::string_view whatWasDone) {
  if (result != status::ok) {
    throw Failure(failure::deviceIoError, file.fileName + ": " + std::string(whatWasDone) + " failed with status " +
                                              std::to_string(result));
  }
}

// What the rows do to the file: each row's image once it is written, and
// whether it is a new item. Rows that change nothing are only counted.
struct Change {
  const MasterImage* image;
  bool isNew;
};

// One walk through the master file beside the rows, both in key order,
// which costs far less than looking each row up by its key.
std::vector<Change> plannedChanges(KeyedFile& master, std::vector<ImportRow>& rows,
                                   const std::array<bool, columnCount>& present, ImportOutcome& outcome) {
  std::vector<Change> changes;
  std::int16_t walk = master.call(RecordOperation::getFirst);
  for (ImportRow& row : rows) {
    const std::span<const std::uint8_t> stored(master.recordImage);
    while (walk == status::ok && std::memcmp(stored.data(), row.image.data(), keyOf(row.image).size()) < 0) {
      walk = master.call(RecordOperation::getNext);
    }
    if (walk != status::ok && walk != status::endOfFile) checkStatus(master, walk, "reading");
    if (walk == status::ok && sameKey(stored.first(keyOf(row.image).size()), keyOf(row.image))) {
      row.image = merged(stored, row.image, present);
      if (std::equal(row.image.begin(), row.image.end(), stored.begin())) {
        ++outcome.unchanged;
      } else {
        ++outcome.changed;
        changes.push_back({&row.image, false});
      }
    } else {
      ++outcome.added;
      changes.push_back({&row.image, true});
    }
  }
  return changes;
}

void writeChanges(KeyedFile& master, const std::vector<Change>& changes) {
  for (const Change& change : changes) {
    if (!change.isNew) {
      // An update replaces the record the last get returned.
      master.keyBuffer.assign(reinterpret_cast<const char*>(change.image->data()), keyOf(*change.image).size());
      checkStatus(master, master.call(RecordOperation::getEqual), "reading");
    }
    std::copy(change.image->begin(), change.image->end(), master.recordImage.begin());
    checkStatus(master, master.call(change.isNew ? RecordOperation::insert : RecordOperation::update), "writing");
  }
}

}  // namespace

namespace {

// The rows go to write 64 KiB at a time; write answers false when it failed,
// and has then said why.
template <typename Write>
std::string exportRows(const StorageLocation& location, PriceList list, Write write) {
  const ExportShape shape = exportShape(list);
  OpenedFile opened(location, shape.layout);
  if (!opened.fault.empty()) return opened.fault;
  KeyedFile& file = opened.file;
  std::string rows(shape.header);
  rows += csv::rowEnd;
  constexpr std::size_t flushSize = 64 * 1024;
  std::int16_t result = file.call(RecordOperation::getFirst);
  for (; result == status::ok; result = file.call(RecordOperation::getNext)) {
    shape.row(file.recordImage, rows);
    if (rows.size() >= flushSize) {
      if (!write(rows)) return {};
      rows.clear();
    }
  }
  if (result != status::endOfFile) return file.fileName + ": reading stopped with status " + std::to_string(result);
  write(rows);
  return {};
}

}  // namespace

std::string exportPriceList(const StorageLocation& location, PriceList list, std::ostream& out) {
  bool written = true;
  std::string fault = exportRows(location, list, [&](std::string_view rows) {
    written = static_cast<bool>(out.write(rows.data(), static_cast<std::streamsize>(rows.size())));
    return written;
  });
  if (fault.empty() && !out.flush()) fault = "writing the price list failed";
  return fault;
}

std::string exportPriceListToFile(const StorageLocation& location, PriceList list,
                                  const std::filesystem::path& file) {
  // Opened before the keyed file, so that a refused output is refused before
  // anything is read.
  OutputFile output(file, location.dataFolder);
  if (!output.fault().empty()) return output.fault();
  std::string fault = exportRows(location, list, [&](std::string_view rows) { return output.write(rows); });
  if (fault.empty()) fault = output.fault();
  return fault.empty() ? output.finish() : fault;
}

std::string figureText(double value) {
  // The fixed form of the largest double has 309 digits, of the smallest 327
  // characters.
  char text[400];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, written.ptr);
}

FigureRead readFigure(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  const auto quoted = [&text] { return "\"" + std::string(text) + "\""; };

  std::string_view unsigned_ = text;
  const bool negative = unsigned_.front() == '-';
  if (negative || unsigned_.front() == '+') unsigned_.remove_prefix(1);
  if (equalsIgnoringCase(unsigned_, "inf") || equalsIgnoringCase(unsigned_, "infinity") ||
      equalsIgnoringCase(unsigned_, "nan")) {
    return {0, quoted() + " is not a figure: infinity and NaN are refused"};
  }
  const std::size_t point = unsigned_.find('.');
  const std::string_view whole = unsigned_.substr(0, point);
  const std::string_view decimals = point == std::string_view::npos ? "" : unsigned_.substr(point + 1);
  const bool wellFormed =
      std::all_of(whole.begin(), whole.end(), [](char c) { return isDigit(c) || c == ','; }) &&
      std::all_of(decimals.begin(), decimals.end(), isDigit) &&
      std::any_of(unsigned_.begin(), unsigned_.end(), isDigit);
  constexpr std::string_view commaFault =
      " is not a figure: a comma may only stand between thousands, before the point";
  if (!wellFormed && decimals.find(',') != std::string_view::npos) return {0, quoted() + std::string(commaFault)};
  if (!wellFormed) {
    const bool exponent = unsigned_.find_first_of("eE") != std::string_view::npos &&
                          unsigned_.find_first_not_of("0123456789.,eE+-") == std::string_view::npos;
    return {0, quoted() + (exponent ? " is not a figure: write it without an exponent" : " is not a figure")};
  }

  FigureRead read;
  const auto parses = [&read](std::string_view digits) {
    const std::from_chars_result parsed =
        std::from_chars(digits.data(), digits.data() + digits.size(), read.value, std::chars_format::fixed);
    return parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size();
  };
  bool parsed = false;
  if (whole.find(',') == std::string_view::npos && text.front() != '+') {
    parsed = parses(text);
  } else {
    const std::optional<std::string> digits = withoutThousandsCommas(whole);
    if (!digits) return {0, quoted() + std::string(commaFault)};
    std::string plain = negative ? "-" : "";
    plain += *digits;
    if (point != std::string_view::npos) plain += "." + std::string(decimals);
    parsed = parses(plain);
  }
  if (!parsed) return {0, quoted() + " is not a figure: too large or too small for a double"};
  return read;
}

ImportOutcome importMasterItems(const StorageLocation& location, const std::filesystem::path& priceList,
                                bool dryRun) {
  ImportOutcome outcome;
  const std::optional<std::string> text = readWholeFile(priceList, outcome.failure);
  if (!text) return outcome;
  PriceListReader reader(outcome.faults);
  std::vector<ImportRow> rows = reader.read(*text);
  if (!outcome.faults.empty()) return outcome;

  OpenedFile opened(location, keyedFileLayouts[0]);
  if (!opened.fault.empty()) {
    outcome.failure = opened.fault;
    return outcome;
  }
  KeyedFile& master = opened.file;
  // A dry run only reads, and holds no transaction that would keep others
  // waiting.
  if (dryRun) {
    plannedChanges(master, rows, reader.present, outcome);
    return outcome;
  }
  // The rows are matched inside the transaction, so that what is counted is
  // what is written.
  const std::int16_t begun = master.call(RecordOperation::beginTransaction);
  if (begun != status::ok) {
    outcome.failure = master.fileName + ": cannot begin a transaction, status " + std::to_string(begun);
    return outcome;
  }
  try {
    writeChanges(master, plannedChanges(master, rows, reader.present, outcome));
    checkStatus(master, master.call(RecordOperation::endTransaction), "the commit");
  } catch (const Failure& failed) {
    master.call(RecordOperation::abortTransaction);
    outcome = ImportOutcome{};
    outcome.failure = failed.what();
  }
  return outcome;
}

}  // namespace tarven::store
