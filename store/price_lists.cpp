#include "store/price_lists.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <unordered_map>

#include "store/csv.h"
#include "store/keyed_files.h"
#include "ui/code_page.h"
#include "ui/failure.h"
#include "ui/kit.h"

namespace tarven::store {

namespace {

// One keyed file of the data folder, opened on its own: a price list needs
// only the file it reads or writes.
class OpenedFile {
 public:
  OpenedFile(const std::filesystem::path& dataFolder, const KeyedFileLayout& layout)
      : manager_(dataFolder), file(manager_, layout, lastStatus_, false) {
    const std::int16_t opened = file.call(RecordOperation::open);
    if (opened != status::ok) {
      fault = (dataFolder / layout.fileName).string() + ": cannot open, status " + std::to_string(opened);
    }
  }

 private:
  RecordManager manager_;
  std::int16_t lastStatus_ = 0;

 public:
  KeyedFile file;
  std::string fault;  // empty when the file is open
};

// ---- Export ----

// A stored text as a price list shows it: its padding gone, in UTF-8.
std::string listText(std::string_view stored) {
  const std::size_t end = stored.find_last_not_of(' ');
  return ui::codePageToUtf8(stored.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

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

constexpr std::size_t masterNumberWidth = 5;
constexpr std::size_t descriptionWidth = 30;
constexpr std::size_t unitWidth = 2;

struct ImportRow {
  int line = 0;
  MasterRecord given;  // texts fitted to their fields
};

class PriceListReader {
 public:
  explicit PriceListReader(std::vector<PriceListFault>& faults) : faults_(faults) {}

  std::vector<ImportRow> read(std::string_view text) {
    csv::Reader reader(text);
    csv::Row row;
    if (!reader.next(row)) {
      fault(1, "header", "the file is empty; its first row names the columns");
      return {};
    }
    if (!readHeader(row)) return {};
    std::vector<ImportRow> rows;
    while (reader.next(row)) {
      if (std::optional<ImportRow> read = readRow(row)) rows.push_back(std::move(*read));
    }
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
    for (const std::string& name : row.fields) {
      const auto* known = std::find(masterColumnNames.begin(), masterColumnNames.end(), name);
      if (known == masterColumnNames.end()) {
        fault(row.line, name, "unknown column; the columns are number, description, unit, labor, equipment, "
                              "materials, outside and price");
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

  std::optional<ImportRow> readRow(const csv::Row& row) {
    if (!row.fault.empty()) {
      fault(row.line, columnName(row.faultField), row.fault);
      return std::nullopt;
    }
    if (row.fields.size() != columnOfField_.size()) {
      fault(row.line, "row", std::to_string(row.fields.size()) + " fields where the header has " +
                                 std::to_string(columnOfField_.size()));
      return std::nullopt;
    }
    const std::size_t faultsBefore = faults_.size();
    ImportRow read{row.line, {}};
    MasterRecord& record = read.given;
    for (std::size_t field = 0; field < row.fields.size(); ++field) {
      const std::string& value = row.fields[field];
      switch (columnOfField_[field]) {
        case number: readText(row.line, number, value, masterNumberWidth, record.masterNumber); break;
        case description: readText(row.line, description, value, descriptionWidth, record.description); break;
        case unit: readText(row.line, unit, value, unitWidth, record.unit); break;
        case labor: readNumber(row.line, labor, value, record.laborCost); break;
        case equipment: readNumber(row.line, equipment, value, record.equipmentCost); break;
        case materials: readNumber(row.line, materials, value, record.materialCost); break;
        case outside: readNumber(row.line, outside, value, record.outsideCost); break;
        case price: readNumber(row.line, price, value, record.price); break;
        case columnCount: break;
      }
    }
    if (faults_.size() != faultsBefore) return std::nullopt;
    const auto [earlier, isNew] = linesOfNumbers_.try_emplace(record.masterNumber, row.line);
    if (!isNew) {
      fault(row.line, "number", "master number \"" + listText(record.masterNumber) + "\" is also on line " +
                                    std::to_string(earlier->second));
      return std::nullopt;
    }
    return read;
  }

  std::string columnName(std::size_t field) const {
    return field < columnOfField_.size() ? std::string(masterColumnNames[columnOfField_[field]]) : "row";
  }

  // A text in code page bytes, fitted to its field. Blanks at its end are
  // the field's own padding and never make it too long; anything longer is
  // refused rather than cut.
  void readText(int line, MasterColumn column, std::string_view value, std::size_t width, std::string& stored) {
    ui::CodePageConversion converted = ui::utf8ToCodePage(value);
    if (!converted.fault.empty()) {
      fault(line, masterColumnNames[column], converted.fault);
      return;
    }
    const std::size_t end = converted.codes.find_last_not_of(' ');
    const std::size_t length = end == std::string::npos ? 0 : end + 1;
    if (length > width) {
      fault(line, masterColumnNames[column], std::to_string(length) + " characters where the field holds " +
                                                 std::to_string(width));
      return;
    }
    if (column == number && length == 0) {
      fault(line, masterColumnNames[column], "empty; every row needs its master number");
      return;
    }
    stored = ui::fitText(converted.codes, width);
  }

  void readNumber(int line, MasterColumn column, std::string_view value, double& stored) {
    const FigureRead read = readFigure(value);
    if (!read.fault.empty()) {
      fault(line, masterColumnNames[column], read.fault);
      return;
    }
    stored = read.value;
  }

  std::vector<PriceListFault>& faults_;
  std::vector<MasterColumn> columnOfField_;
  std::unordered_map<std::string, int> linesOfNumbers_;
};

// The stored item with the fields the price list gives.
MasterRecord merged(const MasterRecord& stored, const MasterRecord& given, const std::array<bool, columnCount>& present) {
  MasterRecord record = stored;
  if (present[description]) record.description = given.description;
  if (present[unit]) record.unit = given.unit;
  if (present[labor]) record.laborCost = given.laborCost;
  if (present[equipment]) record.equipmentCost = given.equipmentCost;
  if (present[materials]) record.materialCost = given.materialCost;
  if (present[outside]) record.outsideCost = given.outsideCost;
  if (present[price]) record.price = given.price;
  return record;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string& failure) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    failure = path.string() + ": cannot read: " + std::strerror(errno);
    return std::nullopt;
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    failure = path.string() + ": cannot read";
    return std::nullopt;
  }
  return text;
}

// Matches every row to the master file and counts; writes too unless it is a
// dry run. The caller holds the transaction.
void applyRows(KeyedFile& master, const std::vector<ImportRow>& rows, const std::array<bool, columnCount>& present,
               bool dryRun, ImportOutcome& outcome) {
  std::array<std::uint8_t, masterRecordLength> image{};
  for (const ImportRow& row : rows) {
    master.keyBuffer = row.given.masterNumber;
    const std::int16_t found = master.call(RecordOperation::getEqual);
    if (found != status::ok && found != status::keyNotFound) {
      throw Failure(failure::deviceIoError, master.fileName + ": reading failed with status " + std::to_string(found));
    }
    RecordOperation write = RecordOperation::insert;
    if (found == status::ok) {
      encodeMasterRecord(merged(decodeMasterRecord(master.recordImage), row.given, present), image);
      if (std::equal(image.begin(), image.end(), master.recordImage.begin())) {
        ++outcome.unchanged;
        continue;
      }
      ++outcome.changed;
      write = RecordOperation::update;
    } else {
      MasterRecord fresh;
      fresh.masterNumber = row.given.masterNumber;
      encodeMasterRecord(merged(fresh, row.given, present), image);
      ++outcome.added;
    }
    if (dryRun) continue;
    std::copy(image.begin(), image.end(), master.recordImage.begin());
    const std::int16_t written = master.call(write);
    if (written != status::ok) {
      throw Failure(failure::deviceIoError, master.fileName + ": writing line " + std::to_string(row.line) +
                                                " failed with status " + std::to_string(written));
    }
  }
}

}  // namespace

std::string exportPriceList(const std::filesystem::path& dataFolder, PriceList list, std::ostream& out) {
  const ExportShape shape = exportShape(list);
  OpenedFile opened(dataFolder, shape.layout);
  if (!opened.fault.empty()) return opened.fault;
  KeyedFile& file = opened.file;
  std::string rows(shape.header);
  rows += csv::rowEnd;
  constexpr std::size_t flushSize = 64 * 1024;
  std::int16_t result = file.call(RecordOperation::getFirst);
  for (; result == status::ok; result = file.call(RecordOperation::getNext)) {
    shape.row(file.recordImage, rows);
    if (rows.size() >= flushSize) {
      out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
      rows.clear();
    }
  }
  out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
  out.flush();
  if (result != status::endOfFile) return file.fileName + ": reading stopped with status " + std::to_string(result);
  if (!out) return "writing the price list failed";
  return {};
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
  const std::string commaFault = " is not a figure: a comma may only stand between thousands, before the point";
  if (!wellFormed && decimals.find(',') != std::string_view::npos) return {0, quoted() + commaFault};
  if (!wellFormed) {
    const bool exponent = unsigned_.find_first_of("eE") != std::string_view::npos &&
                          unsigned_.find_first_not_of("0123456789.,eE+-") == std::string_view::npos;
    return {0, quoted() + (exponent ? " is not a figure: write it without an exponent"
                                    : " is not a figure")};
  }
  const std::optional<std::string> digits = withoutThousandsCommas(whole);
  if (!digits) return {0, quoted() + commaFault};
  std::string plain = negative ? "-" : "";
  plain += *digits;
  if (point != std::string_view::npos) plain += "." + std::string(decimals);
  FigureRead read;
  const std::from_chars_result parsed =
      std::from_chars(plain.data(), plain.data() + plain.size(), read.value, std::chars_format::fixed);
  if (parsed.ec != std::errc() || parsed.ptr != plain.data() + plain.size()) {
    return {0, quoted() + " is not a figure: too large or too small for a double"};
  }
  return read;
}

ImportOutcome importMasterItems(const std::filesystem::path& dataFolder, const std::filesystem::path& priceList,
                                bool dryRun) {
  ImportOutcome outcome;
  const std::optional<std::string> text = readWholeFile(priceList, outcome.failure);
  if (!text) return outcome;
  PriceListReader reader(outcome.faults);
  const std::vector<ImportRow> rows = reader.read(*text);
  if (!outcome.faults.empty()) return outcome;

  OpenedFile opened(dataFolder, keyedFileLayouts[0]);
  if (!opened.fault.empty()) {
    outcome.failure = opened.fault;
    return outcome;
  }
  KeyedFile& master = opened.file;
  // A dry run reads only, and a transaction would keep others waiting.
  if (dryRun) {
    applyRows(master, rows, reader.present, true, outcome);
    return outcome;
  }
  const std::int16_t begun = master.call(RecordOperation::beginTransaction);
  if (begun != status::ok) {
    outcome.failure = master.fileName + ": cannot begin a transaction, status " + std::to_string(begun);
    return outcome;
  }
  try {
    applyRows(master, rows, reader.present, false, outcome);
    const std::int16_t ended = master.call(RecordOperation::endTransaction);
    if (ended != status::ok) {
      throw Failure(failure::deviceIoError, master.fileName + ": the commit failed with status " +
                                                std::to_string(ended));
    }
  } catch (const Failure& failed) {
    master.call(RecordOperation::abortTransaction);
    outcome = ImportOutcome{};
    outcome.failure = failed.what();
  }
  return outcome;
}

}  // namespace tarven::store
