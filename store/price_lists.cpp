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

// ---- Messages ----

// Characters that show nothing of their own but turn or hide the text around
// them: marks of direction, joiners, separators and spaces of no width.
bool hidesText(char32_t point) {
  return point == 0x061C || (point >= 0x200B && point <= 0x200F) || (point >= 0x2028 && point <= 0x202E) ||
         (point >= 0x2060 && point <= 0x2069) || point == 0xFEFF;
}

// Appends text with everything escaped that could act on a terminal, at most
// maxCharacters characters of it; false when some were left out.
bool appendEscaped(std::string& out, std::string_view text, std::size_t maxCharacters) {
  for (std::size_t shown = 0; !text.empty(); ++shown) {
    if (shown == maxCharacters) return false;
    const ui::Utf8Character character = ui::nextUtf8Character(text);
    const char32_t point = character.point;
    char escape[16] = "";
    if (character.length == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text.front()));
    } else if (point < 0x20 || point == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(point));
    } else if ((point >= 0x80 && point <= 0x9F) || hidesText(point)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(point));
    } else if (point == '\\') {
      out += "\\\\";
    } else {
      out.append(text.substr(0, character.length));
    }
    out += escape;
    text.remove_prefix(std::max<std::size_t>(character.length, 1));
  }
  return true;
}

// The whole of a message of our own that may carry a piece of the file.
std::string escapedText(std::string_view text) {
  std::string out;
  appendEscaped(out, text, std::string_view::npos);
  return out;
}

constexpr std::size_t charactersShown = 40;

// A value as shownValue gives it, without the double quotes.
std::string shownName(std::string_view value, std::uint64_t charactersCut) {
  std::string out;
  if (!appendEscaped(out, value, charactersShown) || charactersCut > 0) out += "...";
  return out;
}

std::string_view withoutBlanksAround(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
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

// The entry fields offer a figure as its three-decimal text, which has room
// in their 10 cells for six digits before the point. That text rounds by
// adding 0.00049 (held in single precision) and keeping 16 significant
// digits, so from just below 999999.9995 on a figure shows a seventh digit.
constexpr int integerDigitsShown = 6;
bool showsInEntryField(double value) { return value + static_cast<double>(0.00049f) < 999999.99999999995; }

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

// The faults of a price list: the first faultsKept in the order of their
// lines, which are all that is shown, and a count of all. The faults of rows
// come in the order of their lines, those of master numbers given twice only
// once all rows are read, so a later fault may still push out a kept one.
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

  std::vector<PriceListFault> inLineOrder() && {
    std::sort(kept_.begin(), kept_.end(),
              [](const auto& a, const auto& b) { return std::tie(a.first.line, a.second) < std::tie(b.first.line, b.second); });
    std::vector<PriceListFault> faults;
    for (auto& each : kept_) faults.push_back(std::move(each.first));
    return faults;
  }

 private:
  using Numbered = std::pair<PriceListFault, std::uint64_t>;  // with the order it was found in

  std::vector<Numbered>::iterator latest() {
    return std::max_element(kept_.begin(), kept_.end(), [](const Numbered& a, const Numbered& b) {
      return std::tie(a.first.line, a.second) < std::tie(b.first.line, b.second);
    });
  }

  std::vector<Numbered> kept_;
  std::uint64_t count_ = 0;
};

// The price list, opened without waiting, since a named pipe would wait for
// a writer, and read in pieces up to the size it had then, so that a file
// that keeps growing still ends.
class PriceListFile {
 public:
  explicit PriceListFile(const std::filesystem::path& path) : name_(path.string()) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat about {};
    if (fd_ < 0 || fstat(fd_, &about) != 0) {
      failure_ = name_ + ": cannot read: " + std::strerror(errno);
    } else if (S_ISDIR(about.st_mode)) {
      failure_ = name_ + ": is a folder";
    } else if (!S_ISREG(about.st_mode)) {
      failure_ = name_ + ": is not a regular file";
    } else {
      left_ = static_cast<std::uint64_t>(about.st_size);
    }
  }
  ~PriceListFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  PriceListFile(const PriceListFile&) = delete;
  PriceListFile& operator=(const PriceListFile&) = delete;

  // 0 at the end and after a failure.
  std::size_t read(char* buffer, std::size_t size) {
    while (left_ > 0 && failure_.empty()) {
      const ssize_t got = ::read(fd_, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, left_)));
      if (got > 0) {
        left_ -= static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
      }
      if (got == 0) break;
      if (errno != EINTR) failure_ = name_ + ": cannot read: " + std::strerror(errno);
    }
    return 0;
  }

  const std::string& name() const { return name_; }
  // Empty while the file reads.
  const std::string& failure() const { return failure_; }

 private:
  std::string name_;
  int fd_ = -1;
  std::uint64_t left_ = 0;
  std::string failure_;
};

// Whether bytes look like the start of UTF-16 text without a byte order
// mark: Latin letters with a zero byte before or after each.
bool looksLikeUtf16(std::string_view bytes) {
  bytes = bytes.substr(0, 16);
  if (bytes.size() < 2) return false;
  for (const std::size_t zeroAt : {0, 1}) {
    bool alternates = true;
    for (std::size_t i = 0; i < bytes.size() && alternates; ++i) alternates = (bytes[i] == '\0') == (i % 2 == zeroAt);
    if (alternates) return true;
  }
  return false;
}

// Why a header row shows that the file is no CSV text that the import
// reads, in words that say what to do; empty when it may be one.
std::string headerCause(const csv::Row& header) {
  const std::string_view first = header.fields.empty() ? "" : std::string_view(header.fields[0].text);
  using namespace std::string_view_literals;
  if (first.starts_with("\xFF\xFE\0\0"sv) || first.starts_with("\0\0\xFE\xFF"sv)) {
    return "UTF-32 text; save the file as UTF-8";
  }
  if (first.starts_with("\xFF\xFE"sv) || first.starts_with("\xFE\xFF"sv) || looksLikeUtf16(first)) {
    return "UTF-16 text; save the file as UTF-8";
  }
  if (first.starts_with("PK\x03\x04"sv)) return "a spreadsheet's workbook or another ZIP file, not CSV text; save it as CSV";
  if (first.starts_with("\xD0\xCF\x11\xE0"sv)) return "an older spreadsheet's workbook, not CSV text; save it as CSV";
  const bool loneCarriageReturn = std::any_of(header.fields.begin(), header.fields.end(), [](const csv::Field& field) {
    return field.text.find('\r') != std::string::npos;
  });
  if (loneCarriageReturn) return "line ends are CR only; save the file with LF or CR LF line ends";
  return {};
}

std::uint64_t charactersOf(const csv::Field& field) {
  return field.charactersCut + static_cast<std::uint64_t>(std::count_if(field.text.begin(), field.text.end(), [](char c) {
           return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
         }));
}

class PriceListReader {
 public:
  explicit PriceListReader(FaultList& faults) : faults_(faults) {}

  // The rows of a sound file in key order; none once a fault is found in
  // the header or cause() says what the file is instead.
  std::vector<ImportRow> read(csv::Reader& reader) {
    csv::Row row;
    if (!reader.next(row)) {
      fault(1, "header", [] { return std::string("the file is empty; its first row names the columns"); });
      return {};
    }
    if (!readHeader(row)) return {};
    std::vector<ImportRow> rows;
    while (reader.next(row)) {
      if (!readRow(row, rows.emplace_back())) rows.pop_back();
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
      fault(rows[i].line, "number", [&] {
        const std::span<const std::uint8_t> key = keyOf(rows[i].image);
        return "master number " + shownValue(listText({reinterpret_cast<const char*>(key.data()), key.size()})) +
               " is also on line " + std::to_string(rows[firstOfKey].line);
      });
    }
    return rows;
  }

  // Which of the master columns the file holds.
  std::array<bool, columnCount> present{};
  // What the file is, when it is no CSV text at all; empty otherwise.
  std::string cause;

 private:
  template <typename What>
  void fault(std::int64_t line, std::string_view column, const What& what) {
    faults_.add(line, column, what);
  }

  bool readHeader(const csv::Row& row) {
    const std::uint64_t faultsBefore = faults_.count();
    if (!row.fault.empty()) {
      fault(row.line, "header", [&] { return escapedText(row.fault); });
      return false;
    }
    cause = headerCause(row);
    if (!cause.empty()) return false;
    if (row.fieldCount > row.fields.size()) {
      fault(row.line, "header", [&] {
        return std::to_string(row.fieldCount) + " columns; a price list has at most " +
               std::to_string(row.fields.size());
      });
      return false;
    }
    for (std::size_t field = 0; field < row.fields.size(); ++field) {
      const csv::Field& name = row.fields[field];
      const auto* known = name.whole() ? std::find(masterColumnNames.begin(), masterColumnNames.end(), name.text)
                                       : masterColumnNames.end();
      if (known == masterColumnNames.end()) {
        // Spreadsheets like to add columns without a name at the end.
        fault(row.line, name.text.empty() ? "column " + std::to_string(field + 1) : shownName(name.text, name.charactersCut),
              [] {
                return std::string(
                    "unknown column; the columns are number, description, unit, labor, equipment, materials, "
                    "outside and price");
              });
        continue;
      }
      const auto column = static_cast<std::size_t>(known - masterColumnNames.begin());
      if (present[column]) fault(row.line, name.text, [] { return std::string("column named twice"); });
      present[column] = true;
      columnOfField_.push_back(static_cast<MasterColumn>(column));
    }
    if (!present[number]) {
      fault(row.line, "number", [] { return std::string("missing column; it matches each row to its master item"); });
    }
    return faults_.count() == faultsBefore;
  }

  bool readRow(const csv::Row& row, ImportRow& read) {
    if (!row.fault.empty()) {
      fault(row.line, columnName(row.faultField), [&] { return escapedText(row.fault); });
      return false;
    }
    if (row.fieldCount != columnOfField_.size()) {
      // Mostly a comma in a text or a figure that is not between quotes.
      fault(row.line, "row", [&] {
        return std::to_string(row.fieldCount) + " fields where the header has " +
               std::to_string(columnOfField_.size()) +
               (row.fieldCount > columnOfField_.size() ? "; a field that holds a comma goes between double quotes"
                                                       : "");
      });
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
  bool readText(std::int64_t line, MasterColumn column, const csv::Field& field, std::span<std::uint8_t> place) {
    const std::string_view name = masterColumnNames[column];
    const auto tooLong = [&](std::uint64_t characters) {
      fault(line, name, [&] {
        return std::to_string(characters) + " characters where the field holds " + std::to_string(place.size());
      });
      return false;
    };
    if (!field.whole()) return tooLong(charactersOf(field));
    const std::string_view value = field.text;
    // Printable ASCII, as most price lists are, is its own code page text.
    const bool plain = std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    const ui::CodePageConversion converted = plain ? ui::CodePageConversion{} : ui::utf8ToCodePage(value);
    if (!converted.fault.empty()) {
      fault(line, name, [&] { return escapedText(converted.fault); });
      return false;
    }
    const std::string_view codes = plain ? value : std::string_view(converted.codes);
    const std::size_t end = codes.find_last_not_of(' ');
    const std::size_t length = end == std::string::npos ? 0 : end + 1;
    if (length > place.size()) return tooLong(length);
    if (column == number && length == 0) {
      fault(line, name, [] { return std::string("empty; every row needs its master number"); });
      return false;
    }
    std::fill(std::copy_n(codes.begin(), length, place.begin()), place.end(), ' ');
    return true;
  }

  bool readNumber(std::int64_t line, MasterColumn column, const csv::Field& field, std::span<std::uint8_t> place) {
    const std::string_view name = masterColumnNames[column];
    if (!field.whole()) {
      fault(line, name, [&] {
        return shownValue(withoutBlanksAround(field.text), field.charactersCut) + " is not a figure: " +
               std::to_string(charactersOf(field)) + " characters long";
      });
      return false;
    }
    const FigureRead read = readFigure(field.text);
    if (!read.fault.empty()) {
      fault(line, name, [&] { return read.fault; });
      return false;
    }
    if (!showsInEntryField(read.value)) {
      fault(line, name, [&] {
        return shownValue(withoutBlanksAround(field.text)) + " is too large for the " + std::string(name) +
               " field, which holds " + std::to_string(integerDigitsShown) + " digits before the point";
      });
      return false;
    }
    putNumberAt(place, 0, read.value);
    return true;
  }

  FaultList& faults_;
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

void checkStatus(const KeyedFile& file, std::int16_t result, std::string_view whatWasDone) {
  if (result != status::ok) {
    throw Failure(failure::deviceIoError, file.fileName + ": " + std::string(whatWasDone) + " failed with status " +
                                              std::to_string(result));
  }
}

// On a data folder a walk keeps the file locked for reading, and a program
// that saves meanwhile waits for the walk to end: the walk that matches the
// rows starts afresh after so many records, which lets such a save in.
constexpr int recordsBetweenPauses = 4096;

// Matches the rows against one walk through the master file, both in key
// order, which costs far less than looking each row up by its key.
void matchRows(KeyedFile& master, std::vector<ImportRow>& rows, const std::array<bool, columnCount>& present,
               bool pauseWalk, ImportOutcome& outcome) {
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
    if (walk != status::ok && walk != status::endOfFile) checkStatus(master, walk, "reading");
    if (walk == status::ok && sameKey(keyOf(stored), keyOf(row.image))) {
      row.image = merged(stored, row.image, present);
      const bool same = std::equal(row.image.begin(), row.image.end(), stored.begin());
      row.planned = same ? Planned::unchanged : Planned::changed;
      ++(same ? outcome.unchanged : outcome.changed);
    } else {
      row.planned = Planned::added;
      ++outcome.added;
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
    checkStatus(master, master.call(operation), "writing");
  };
  if (row.planned == Planned::added) {
    std::copy(row.image.begin(), row.image.end(), master.recordImage.begin());
    const std::int16_t inserted = master.call(RecordOperation::insert);
    if (inserted != status::duplicateKey) {
      checkStatus(master, inserted, "writing");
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
  checkStatus(master, found, "reading");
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
  std::string fault = exportRows(location, list, [&](std::string_view rows) {
    return static_cast<bool>(out.write(rows.data(), static_cast<std::streamsize>(rows.size())));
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
  const auto quoted = [&text] { return shownValue(text); };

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
  if (negative) return {0, quoted() + " has a minus sign; the entry fields take no negative figures"};
  return read;
}

std::string shownValue(std::string_view value, std::uint64_t charactersCut) {
  return '"' + shownName(value, charactersCut) + '"';
}

PlannedImport::PlannedImport() = default;
PlannedImport::~PlannedImport() = default;
PlannedImport::PlannedImport(PlannedImport&&) noexcept = default;
PlannedImport& PlannedImport::operator=(PlannedImport&&) noexcept = default;

PlannedImport planMasterImport(const StorageLocation& location, const std::filesystem::path& priceList) {
  PlannedImport plan;
  ImportOutcome& outcome = plan.outcome_;
  auto rows = std::make_unique<PlannedImport::Rows>();
  const std::string name = priceList.string();
  try {
    PriceListFile file(priceList);
    if (!file.failure().empty()) {
      outcome.failure = file.failure();
      return plan;
    }
    csv::Reader csvReader([&file](char* buffer, std::size_t size) { return file.read(buffer, size); });
    FaultList faults;
    PriceListReader reader(faults);
    rows->rows = reader.read(csvReader);
    if (!file.failure().empty() || !reader.cause.empty()) {
      outcome.failure = file.failure().empty() ? name + ": " + reader.cause : file.failure();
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
    matchRows(opened.file, rows->rows, rows->present, !location.shared(), outcome);
  } catch (const std::bad_alloc&) {
    rows.reset();
    outcome = ImportOutcome{};
    outcome.failure = name + ": too large: its rows do not fit in memory";
    return plan;
  } catch (const Failure& failed) {
    outcome = ImportOutcome{};
    outcome.failure = failed.what();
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
  if (!opened.fault.empty()) {
    outcome = ImportOutcome{};
    outcome.failure = opened.fault;
    return outcome;
  }
  KeyedFile& master = opened.file;
  const std::int16_t begun = master.call(RecordOperation::beginTransaction);
  if (begun != status::ok) {
    outcome = ImportOutcome{};
    outcome.failure = master.fileName + ": cannot begin a transaction, status " + std::to_string(begun);
    return outcome;
  }
  try {
    for (const ImportRow& row : rows->rows) {
      if (row.planned != Planned::unchanged) writeRow(master, row, rows->present, outcome);
    }
    checkStatus(master, master.call(RecordOperation::endTransaction), "the commit");
  } catch (const Failure& failed) {
    master.call(RecordOperation::abortTransaction);
    outcome = ImportOutcome{};
    outcome.failure = failed.what();
  }
  return outcome;
}

ImportOutcome importMasterItems(const StorageLocation& location, const std::filesystem::path& priceList,
                                bool dryRun) {
  PlannedImport plan = planMasterImport(location, priceList);
  if (dryRun) return plan.outcome();
  return writeMasterImport(location, std::move(plan));
}

}  // namespace tarven::store
