#include "store/price_lists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <span>
#include <tuple>

#include "base/code_page.h"
#include "base/failure.h"
#include "store/csv.h"
#include "store/keyed_files.h"
#include "store/output_file.h"
#include "store/sheets.h"

namespace tarven::store {

namespace {

// One keyed file of the data folder, opened on its own: a price list needs
// only the file it reads or writes.
struct OpenedFile {
  OpenedFile(const StorageLocation& location, const KeyedFileLayout& layout)
      : manager(location), file(manager, layout, lastStatus, false) {
    const std::int16_t opened = file.call(RecordOperation::open);
    if (opened != status::ok) {
      fault = shownFileName(location, layout.fileName) + ": cannot open, status " + std::to_string(opened);
    }
  }

  RecordManager manager;
  std::int16_t lastStatus = 0;
  KeyedFile file;  // made after the manager and the status it keeps
  std::string fault;  // empty when the file is open
};

// ---- Export ----

// One row of a price list; the row ends when the writer goes.
class RowWriter {
 public:
  explicit RowWriter(std::string& out) : out_(out) {}
  RowWriter& text(std::string_view stored) { return field(sheets::listText(stored)); }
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

std::span<const std::uint8_t> keyOf(std::span<const std::uint8_t> image) {
  return image.first(masterFieldPlaces[number].width);
}

bool sameKey(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// What a row does to the master file, as far as the plan can tell.
enum class Planned : std::uint8_t { unchanged, changed, added };

// A row as the image of a new item, blanks and zeros where the file gives
// no column; once matched, the image it gives the stored item.
struct ImportRow {
  std::int64_t line = 0;
  MasterImage image{};
  Planned planned = Planned::added;
};

MasterImage blankMasterImage() {
  MasterImage image{};
  encodeMasterRecord(MasterRecord{}, image);
  return image;
}

// The master columns that hold figures, and the one every sheet must give.
constexpr std::array<bool, columnCount> masterFigureColumns{false, false, false, true, true, true, true, true};
constexpr std::array<std::string_view, columnCount> masterColumnsRequired{
    "it matches each row to its master item", "", "", "", "", "", "", ""};
constexpr sheets::SheetColumns masterColumns{masterColumnNames, masterFigureColumns, masterColumnsRequired};

class PriceListReader {
 public:
  explicit PriceListReader(sheets::FaultList& faults) : faults_(faults), sheet_(masterColumns, faults) {}

  // The rows of a sound file in key order; none once a fault is found in
  // the header or the file is no CSV text that can be read (failure()).
  std::vector<ImportRow> read(const std::filesystem::path& path) {
    if (!sheet_.start(path)) return {};
    for (std::size_t column = 0; column < columnCount; ++column) present[column] = sheet_.present(column);
    std::vector<ImportRow> rows;
    for (const csv::Row* row = nullptr; sheet_.next(row);) {
      if (!readRow(*row, rows.emplace_back())) rows.pop_back();
    }
    // Sorted, a number given twice lies beside its first line, and the
    // writes go through the file in key order.
    const auto byKeyThenLine = [](const ImportRow& a, const ImportRow& b) {
      const int order = std::memcmp(a.image.data(), b.image.data(), masterFieldPlaces[number].width);
      return order < 0 || (order == 0 && a.line < b.line);
    };
    if (!std::is_sorted(rows.begin(), rows.end(), byKeyThenLine)) std::sort(rows.begin(), rows.end(), byKeyThenLine);
    std::size_t firstOfKey = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (!sameKey(keyOf(rows[i - 1].image), keyOf(rows[i].image))) {
        firstOfKey = i;
        continue;
      }
      faults_.add(rows[i].line, "number", [&] {
        const std::span<const std::uint8_t> key = keyOf(rows[i].image);
        return "master number " +
               shownValue(sheets::listText({reinterpret_cast<const char*>(key.data()), key.size()})) +
               " is also on line " + std::to_string(rows[firstOfKey].line);
      });
    }
    return rows;
  }

  // Which of the master columns the file holds.
  std::array<bool, columnCount> present{};
  const sheets::SheetReader& sheet() const { return sheet_; }

 private:
  bool readRow(const csv::Row& row, ImportRow& read) {
    read.line = row.line;
    read.image = blankImage_;
    bool sound = true;
    for (std::size_t field = 0; field < row.fields.size(); ++field) {
      const int known = sheet_.columnOf(field);
      if (known < 0) continue;
      const auto column = static_cast<MasterColumn>(known);
      const std::span<std::uint8_t> place =
          std::span(read.image).subspan(masterFieldPlaces[column].offset, masterFieldPlaces[column].width);
      const std::string_view name = masterColumnNames[column];
      if (masterFieldPlaces[column].isNumber) {
        double value = 0;
        const bool figure = sheet_.figure(row.line, name, row.fields[field], value);
        if (figure) putNumberAt(place, 0, value);
        sound &= figure;
      } else {
        sound &= sheet_.text(row.line, name, row.fields[field], place,
                             column == number ? sheets::SheetReader::TextKind::key : sheets::SheetReader::TextKind::text,
                             "every row needs its master number");
      }
    }
    return sound;
  }

  sheets::FaultList& faults_;
  sheets::SheetReader sheet_;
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

// On a data folder a walk keeps the file locked for reading, and a program
// that saves meanwhile waits for the walk to end: the walk that matches the
// rows starts afresh after so many records, which lets such a save in.
constexpr int recordsBetweenPauses = 4096;

// A column of a master image as a listing shows it: a text without its
// padding ("" when it is empty), a figure as a price list writes it.
std::string shownColumn(std::span<const std::uint8_t> image, MasterColumn column) {
  const ImageField& place = masterFieldPlaces[column];
  if (place.isNumber) return figureText(numberAt(image, place.offset));
  const std::string text =
      sheets::listText({reinterpret_cast<const char*>(image.data() + place.offset), place.width});
  return text.empty() ? "\"\"" : text;
}

std::string addedLine(std::span<const std::uint8_t> image) {
  std::string line = "add " + shownColumn(image, number);
  const ImageField& place = masterFieldPlaces[description];
  const std::string text = sheets::listText({reinterpret_cast<const char*>(image.data() + place.offset), place.width});
  if (!text.empty()) line += " " + text;
  return sheets::escapedText(line);
}

// The columns that differ, in the order of the file's header.
std::string changedLine(std::span<const std::uint8_t> stored, std::span<const std::uint8_t> image,
                        const std::vector<std::size_t>& columnsInOrder) {
  std::string line = "change " + shownColumn(image, number);
  const char* separator = " ";
  for (const std::size_t each : columnsInOrder) {
    const auto column = static_cast<MasterColumn>(each);
    const ImageField& place = masterFieldPlaces[column];
    if (std::equal(stored.begin() + static_cast<std::ptrdiff_t>(place.offset),
                   stored.begin() + static_cast<std::ptrdiff_t>(place.offset + place.width),
                   image.begin() + static_cast<std::ptrdiff_t>(place.offset))) {
      continue;
    }
    line += separator + std::string(masterColumnNames[column]) + " " + shownColumn(stored, column) + " -> " +
            shownColumn(image, column);
    separator = ", ";
  }
  return sheets::escapedText(line);
}

// Matches the rows against one walk through the master file, both in key
// order, which costs far less than looking each row up by its key; a
// listing is told each row that adds or changes an item.
void matchRows(KeyedFile& master, std::vector<ImportRow>& rows, const std::array<bool, columnCount>& present,
               bool pauseWalk, const ImportListing& listing, const std::vector<std::size_t>& columnsInOrder,
               ImportOutcome& outcome) {
  std::int16_t walk = master.call(RecordOperation::getFirst);
  int sincePause = 0;
  for (ImportRow& row : rows) {
    const std::span<const std::uint8_t> stored(master.recordImage);
    while (walk == status::ok && std::memcmp(stored.data(), row.image.data(), keyOf(row.image).size()) < 0) {
      walk = master.call(RecordOperation::getNext);
      if (pauseWalk && walk == status::ok && ++sincePause == recordsBetweenPauses) {
        sincePause = 0;
        const std::span<const std::uint8_t> key = keyOf(stored);
        master.keyBuffer.assign(key.begin(), key.end());
        walk = master.call(RecordOperation::getGreaterOrEqual);
      }
    }
    if (walk != status::ok && walk != status::endOfFile) sheets::checkStatus(master, walk, "reading");
    if (walk == status::ok && sameKey(keyOf(stored), keyOf(row.image))) {
      row.image = merged(stored, row.image, present);
      const bool same = std::equal(row.image.begin(), row.image.end(), stored.begin());
      row.planned = same ? Planned::unchanged : Planned::changed;
      ++(same ? outcome.unchanged : outcome.changed);
      if (!same && listing) listing(changedLine(stored, row.image, columnsInOrder));
    } else {
      row.planned = Planned::added;
      ++outcome.added;
      if (listing) listing(addedLine(row.image));
    }
  }
}

// Writes one row that adds or changes an item. The item is read again
// first, under the write lock: another program may have added, changed or
// deleted it since the plan was made, and what is written and counted is
// the row over what is stored now.
void writeRow(KeyedFile& master, const ImportRow& row, const std::array<bool, columnCount>& present,
              ImportOutcome& outcome) {
  const auto put = [&master](const MasterImage& image, RecordOperation operation) {
    std::copy(image.begin(), image.end(), master.recordImage.begin());
    sheets::checkStatus(master, master.call(operation), "writing");
  };
  if (row.planned == Planned::added) {
    std::copy(row.image.begin(), row.image.end(), master.recordImage.begin());
    const std::int16_t inserted = master.call(RecordOperation::insert);
    if (inserted != status::duplicateKey) {
      sheets::checkStatus(master, inserted, "writing");
      return;
    }
    --outcome.added;
  } else {
    --outcome.changed;
  }
  const std::span<const std::uint8_t> key = keyOf(row.image);
  master.keyBuffer.assign(key.begin(), key.end());
  const std::int16_t found = master.call(RecordOperation::getEqual);
  if (found == status::keyNotFound) {
    static const MasterImage blank = blankMasterImage();
    put(merged(blank, row.image, present), RecordOperation::insert);
    ++outcome.added;
    return;
  }
  sheets::checkStatus(master, found, "reading");
  const MasterImage image = merged(master.recordImage, row.image, present);
  if (std::equal(image.begin(), image.end(), master.recordImage.begin())) {
    ++outcome.unchanged;
    return;
  }
  put(image, RecordOperation::update);
  ++outcome.changed;
}

}  // namespace

struct PlannedImport::Rows {
  std::vector<ImportRow> rows;
  std::array<bool, columnCount> present{};
};

namespace {

// The rows go to write 64 KiB at a time; write answers false when it failed,
// and has then said why.
template <typename Write>
std::string exportRows(const StorageLocation& location, PriceList list, bool byteOrderMark, Write write) {
  const ExportShape shape = exportShape(list);
  OpenedFile opened(location, shape.layout);
  if (!opened.fault.empty()) return opened.fault;
  KeyedFile& file = opened.file;
  std::string rows(byteOrderMark ? "\xEF\xBB\xBF" : "");
  rows += shape.header;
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

std::string exportPriceList(const StorageLocation& location, PriceList list, std::ostream& out,
                            bool byteOrderMark) {
  std::string fault = exportRows(location, list, byteOrderMark, [&](std::string_view rows) {
    return static_cast<bool>(out.write(rows.data(), static_cast<std::streamsize>(rows.size())));
  });
  if (fault.empty() && !out.flush()) fault = "writing the price list failed";
  return fault;
}

std::string exportPriceListToFile(const StorageLocation& location, PriceList list,
                                  const std::filesystem::path& file, bool byteOrderMark) {
  // Opened before the keyed file, so that a refused output is refused before
  // anything is read.
  OutputFile output(file, location.dataFolder);
  if (!output.fault().empty()) return output.fault();
  std::string fault =
      exportRows(location, list, byteOrderMark, [&](std::string_view rows) { return output.write(rows); });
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

namespace {

// Blanks a spreadsheet puts around a figure or between its thousands: the
// plain one, the no-break space and the narrow no-break space.
constexpr std::array<std::string_view, 3> figureBlanks{" ", "\xC2\xA0", "\xE2\x80\xAF"};
constexpr std::array<std::string_view, 3> currencySigns{"$", "\xE2\x82\xAC", "\xC2\xA3"};

bool dropPrefix(std::string_view& text, std::span<const std::string_view> any) {
  for (const std::string_view each : any) {
    if (text.starts_with(each)) {
      text.remove_prefix(each.size());
      return true;
    }
  }
  return false;
}

bool dropSuffix(std::string_view& text, std::span<const std::string_view> any) {
  for (const std::string_view each : any) {
    if (text.ends_with(each)) {
      text.remove_suffix(each.size());
      return true;
    }
  }
  return false;
}

std::string_view withoutFigureBlanks(std::string_view text) {
  while (dropPrefix(text, figureBlanks)) {
  }
  while (dropSuffix(text, figureBlanks)) {
  }
  return text;
}

// A figure with a point before its decimals and commas between thousands,
// in place of one written with a decimal comma and points or blanks between
// thousands.
std::string withDecimalPoint(std::string_view text) {
  std::string canonical;
  while (!text.empty()) {
    if (dropPrefix(text, figureBlanks)) {
      canonical += ',';
      continue;
    }
    const char c = text.front();
    canonical += c == ',' ? '.' : c == '.' ? ',' : c;
    text.remove_prefix(1);
  }
  return canonical;
}

// A figure with a point before its decimals; messages show it as the file
// gave it, shownText, made only for a fault since most figures have none.
FigureRead readCanonicalFigure(std::string_view text, std::string_view shownText, DecimalMark mark) {
  const auto quoted = [shownText] { return shownValue(shownText); };
  std::string_view unsigned_ = text;
  const bool negative = !unsigned_.empty() && unsigned_.front() == '-';
  if (negative || (!unsigned_.empty() && unsigned_.front() == '+')) unsigned_.remove_prefix(1);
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
  const std::string_view groupFault =
      mark == DecimalMark::comma
          ? " is not a figure: a point or a blank may only stand between thousands, before the comma"
          : " is not a figure: a comma may only stand between thousands, before the point";
  if (!wellFormed && decimals.find(',') != std::string_view::npos) return {0, quoted() + std::string(groupFault)};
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
    if (!digits) return {0, quoted() + std::string(groupFault)};
    std::string plain = negative ? "-" : "";
    plain += *digits;
    if (point != std::string_view::npos) plain += "." + std::string(decimals);
    parsed = parses(plain);
  }
  if (!parsed) return {0, quoted() + " is not a figure: too large or too small for a double"};
  if (negative) return {0, quoted() + " has a minus sign; the entry fields take no negative figures"};
  return read;
}

}  // namespace

FigureRead readFigure(std::string_view text, DecimalMark mark) {
  text = withoutFigureBlanks(text);
  if (text.empty()) return {};
  // One currency sign before the figure (after its sign, if any: -$5) or
  // after it, with or without a blank between.
  // Most figures are plain: no sign of money, a decimal point.
  const bool plain = mark == DecimalMark::point && text.find_first_of("$\xC2\xE2") == std::string_view::npos;
  if (plain) return readCanonicalFigure(text, text, mark);
  std::string_view figure = text;
  std::string sign;
  if (figure.front() == '+' || figure.front() == '-') {
    sign = figure.front();
    figure.remove_prefix(1);
  }
  if (dropPrefix(figure, currencySigns) || dropSuffix(figure, currencySigns)) {
    figure = withoutFigureBlanks(figure);
    if (figure.empty()) return {0, shownValue(text) + " is not a figure"};
  }
  const std::string signed_ = sign + std::string(figure);
  return readCanonicalFigure(mark == DecimalMark::comma ? withDecimalPoint(signed_) : signed_, text, mark);
}

std::string shownValue(std::string_view value, std::uint64_t charactersCut) {
  return '"' + sheets::shownName(value, charactersCut) + '"';
}

PlannedImport::PlannedImport() = default;
PlannedImport::~PlannedImport() = default;
PlannedImport::PlannedImport(PlannedImport&&) noexcept = default;
PlannedImport& PlannedImport::operator=(PlannedImport&&) noexcept = default;

PlannedImport planMasterImport(const StorageLocation& location, const std::filesystem::path& priceList,
                               const ImportListing& listing) {
  PlannedImport plan;
  ImportOutcome& outcome = plan.outcome_;
  auto rows = std::make_unique<PlannedImport::Rows>();
  try {
    sheets::FaultList faults;
    PriceListReader reader(faults);
    rows->rows = reader.read(priceList);
    outcome.notes = reader.sheet().notes();
    outcome.failure = reader.sheet().failure();
    if (!outcome.failure.empty()) {
      outcome.notes.clear();
      return plan;
    }
    outcome.faultCount = faults.count();
    outcome.faults = std::move(faults).inLineOrder();
    if (outcome.faultCount > 0) return plan;
    rows->present = reader.present;

    OpenedFile opened(location, keyedFileLayouts[0]);
    if (!opened.fault.empty()) {
      outcome.failure = opened.fault;
      return plan;
    }
    // A shared database's reads hold no lock that a writer waits for.
    matchRows(opened.file, rows->rows, rows->present, !location.shared(), listing, reader.sheet().columnsInOrder(),
              outcome);
  } catch (const std::bad_alloc&) {
    rows.reset();
    outcome = sheets::failedImport(sheets::tooLarge(priceList));
    return plan;
  } catch (const Failure& failed) {
    outcome = sheets::failedImport(failed.what());
    return plan;
  }
  plan.rows_ = std::move(rows);
  return plan;
}

ImportOutcome writeMasterImport(const StorageLocation& location, PlannedImport&& plan) {
  ImportOutcome outcome = std::move(plan.outcome_);
  const std::unique_ptr<PlannedImport::Rows> rows = std::move(plan.rows_);
  if (!rows || outcome.added + outcome.changed == 0) return outcome;
  OpenedFile opened(location, keyedFileLayouts[0]);
  if (!opened.fault.empty()) return sheets::failedImport(opened.fault);
  KeyedFile& master = opened.file;
  const std::int16_t begun = master.call(RecordOperation::beginTransaction);
  if (begun != status::ok) {
    return sheets::failedImport(master.fileName + ": cannot begin a transaction, status " + std::to_string(begun));
  }
  try {
    for (const ImportRow& row : rows->rows) {
      if (row.planned != Planned::unchanged) writeRow(master, row, rows->present, outcome);
    }
    sheets::checkStatus(master, master.call(RecordOperation::endTransaction), "the commit");
  } catch (const Failure& failed) {
    master.call(RecordOperation::abortTransaction);
    outcome = sheets::failedImport(failed.what());
  }
  return outcome;
}

ImportOutcome importMasterItems(const StorageLocation& location, const std::filesystem::path& priceList,
                                bool dryRun, const ImportListing& listing) {
  PlannedImport plan = planMasterImport(location, priceList, listing);
  if (dryRun) return plan.outcome();
  return writeMasterImport(location, std::move(plan));
}

}  // namespace tarven::store
