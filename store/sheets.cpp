/*
 * Turns a spreadsheet's CSV file into fixed-width record texts and figures, and gathers what is
 * wrong with it as faults named by line and column. SheetReader::start makes a first pass over the
 * file to settle separator, decimal mark and character set, rewinds, and reads the header on the
 * second pass; next then gives the rows, whose fields the caller passes to text and figure. A
 * problem with the file as a whole ends up in failure(), while a problem in the header or a row
 * goes to the FaultList that the caller owns. Pieces of the file quoted in messages are escaped
 * first, since the messages may reach a terminal.
 */
#include "store/sheets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "ui/code_page.h"
#include "ui/failure.h"

namespace tarven::store::sheets {

namespace {

// Characters that show nothing of their own but turn or hide the text around
// them: marks of direction, joiners, separators and spaces of no width.
bool hidesText(char32_t point) {
  // The ranges take in the zero-width space and joiners and the direction marks (200B to 200F),
  // the line and paragraph separators with the direction embeddings and overrides (2028 to 202E),
  // and the word joiner with the direction isolates (2060 to 2069).
  return point == 0x061C || (point >= 0x200B && point <= 0x200F) || (point >= 0x2028 && point <= 0x202E) ||
         (point >= 0x2060 && point <= 0x2069) || point == 0xFEFF;
}

// Appends text with everything escaped that could act on a terminal, at most
// maxCharacters characters of it; false when some were left out.
bool appendEscaped(std::string& out, std::string_view text, std::size_t maxCharacters) {
  // The limit counts characters of the source, not of the output: an ESC byte becomes the four
  // characters \x1b but uses up one of maxCharacters.
  for (std::size_t shown = 0; !text.empty(); ++shown) {
    // Tested only while text remains, so a text of exactly maxCharacters characters is complete
    // and returns true.
    if (shown == maxCharacters) return false;
    const ui::Utf8Character character = ui::nextUtf8Character(text);
    const char32_t point = character.point;
    char escape[16] = "";
    if (character.length == 0) {
      // Length 0 marks a byte that starts no valid UTF-8 character; it is shown by its value.
      // Without the cast to unsigned char, a byte from 0x80 up could be sign-extended and print as
      // eight digits.
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text.front()));
    } else if (point < 0x20 || point == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(point));
    } else if ((point >= 0x80 && point <= 0x9F) || hidesText(point)) {
      // Four digits are enough, as the highest point that gets here is U+FEFF.
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(point));
    } else if (point == '\\') {
      // Doubled so that a backslash typed in the file cannot be mistaken for the start of an
      // escape made here.
      out += "\\\\";
    } else {
      out.append(text.substr(0, character.length));
    }
    out += escape;
    // An invalid byte has length 0 but must still be taken off, or the loop would never end.
    text.remove_prefix(std::max<std::size_t>(character.length, 1));
  }
  return true;
}

constexpr std::size_t charactersShown = 40;

// Whether bytes look like the start of UTF-16 text without a byte order
// mark: Latin letters with a zero byte before or after each.
bool looksLikeUtf16(std::string_view bytes) {
  // Sixteen bytes are enough to judge by. Fewer than two are refused below, because an empty text
  // would match the pattern trivially and a single letter would match it too.
  bytes = bytes.substr(0, 16);
  if (bytes.size() < 2) return false;
  for (const std::size_t zeroAt : {0, 1}) {
    bool alternates = true;
    // With zeroAt 1 the zeros must stand at the odd places, as in 'n' 0 'a' 0 (little-endian);
    // with zeroAt 0 at the even ones, as in 0 'n' 0 'a' (big-endian). A zero out of place, or a
    // letter where a zero belongs, rules the order out.
    for (std::size_t i = 0; i < bytes.size() && alternates; ++i) alternates = (bytes[i] == '\0') == (i % 2 == zeroAt);
    if (alternates) return true;
  }
  return false;
}

// Why a header row shows that the file is no CSV text that an import reads,
// in words that say what to do; empty when it may be one.
std::string headerCause(const csv::Row& header) {
  const std::string_view first = header.fields.empty() ? "" : std::string_view(header.fields[0].text);
  using namespace std::string_view_literals;
  // UTF-32 has to be tested before UTF-16, since its little-endian mark FF FE 00 00 begins with
  // the UTF-16 mark FF FE. The sv suffix keeps the zero bytes in the literals; as plain C strings
  // they would end at the first zero.
  if (first.starts_with("\xFF\xFE\0\0"sv) || first.starts_with("\0\0\xFE\xFF"sv)) {
    return "UTF-32 text; save the file as UTF-8";
  }
  if (first.starts_with("\xFF\xFE"sv) || first.starts_with("\xFE\xFF"sv) || looksLikeUtf16(first)) {
    return "UTF-16 text; save the file as UTF-8";
  }
  if (first.starts_with("PK\x03\x04"sv)) return "a spreadsheet's workbook or another ZIP file, not CSV text; save it as CSV";
  if (first.starts_with("\xD0\xCF\x11\xE0"sv)) return "an older spreadsheet's workbook, not CSV text; save it as CSV";
  // The fields are searched beyond the first because the CR sits where the header's last name runs
  // into the next row's first value, as in "cost\rBolt".
  const bool loneCarriageReturn = std::any_of(header.fields.begin(), header.fields.end(), [](const csv::Field& field) {
    return field.text.find('\r') != std::string::npos;
  });
  if (loneCarriageReturn) return "line ends are CR only; save the file with LF or CR LF line ends";
  return {};
}

std::uint64_t charactersOf(const csv::Field& field) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the two bytes of
  // an accented e count once. charactersCut adds what the reader dropped from an overlong field.
  return field.charactersCut + static_cast<std::uint64_t>(std::count_if(field.text.begin(), field.text.end(), [](char c) {
           return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
         }));
}

// Folds ASCII letters only, whatever the locale.
char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only given is folded, so lower must already be in lower case: a column name with a capital in
// SheetColumns would match no header.
bool sameName(std::string_view given, std::string_view lower) {
  return std::equal(given.begin(), given.end(), lower.begin(), lower.end(),
                    [](char a, char b) { return lowerCase(a) == b; });
}

// A field that was cut is not blank even if the part that was kept holds only blanks.
bool isBlank(const csv::Field& field) { return withoutBlanksAround(field.text).empty() && field.whole(); }

}  // namespace

std::string shownName(std::string_view value, std::uint64_t charactersCut) {
  std::string out;
  // The dots appear for either kind of loss: more than charactersShown characters here, or
  // characters the reader had already cut.
  if (!appendEscaped(out, value, charactersShown) || charactersCut > 0) out += "...";
  return out;
}

std::string escapedText(std::string_view text) {
  std::string out;
  // With npos as the limit nothing is left out, so the result needs no look.
  appendEscaped(out, text, std::string_view::npos);
  return out;
}

// Trims the space character only, not a TAB. The result points into text and lives no longer than
// it does.
std::string_view withoutBlanksAround(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string listText(std::string_view stored) {
  const std::size_t end = stored.find_last_not_of(' ');
  // A text of nothing but blanks gives npos and must become length 0.
  return ui::codePageToUtf8(stored.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

ImportOutcome failedImport(std::string why) {
  ImportOutcome outcome;
  outcome.failure = std::move(why);
  return outcome;
}

std::string tooLarge(const std::filesystem::path& file) {
  return file.string() + ": too large: its rows do not fit in memory";
}

void checkStatus(const KeyedFile& file, std::int16_t result, std::string_view whatWasDone) {
  if (result != status::ok) {
    throw Failure(failure::deviceIoError, file.fileName + ": " + std::string(whatWasDone) + " failed with status " +
                                              std::to_string(result));
  }
}

// That text rounds by adding 0.00049 (held in single precision) and keeping
// 16 significant digits, so from just below 999999.9995 on a figure shows a
// seventh digit.
bool showsInEntryField(double value) { return value + static_cast<double>(0.00049f) < 999999.99999999995; }

// ---- Faults ----

std::vector<PriceListFault> FaultList::inLineOrder() && {
  // The number a fault was found under settles ties, so faults of one line stay in the order they
  // were found. The texts are moved out below, which is why the method can be called only on a
  // list given up with std::move.
  std::sort(kept_.begin(), kept_.end(),
            [](const auto& a, const auto& b) { return std::tie(a.first.line, a.second) < std::tie(b.first.line, b.second); });
  std::vector<PriceListFault> faults;
  for (auto& each : kept_) faults.push_back(std::move(each.first));
  return faults;
}

std::vector<FaultList::Numbered>::iterator FaultList::latest() {
  return std::max_element(kept_.begin(), kept_.end(), [](const Numbered& a, const Numbered& b) {
    return std::tie(a.first.line, a.second) < std::tie(b.first.line, b.second);
  });
}

// ---- The file ----

SheetFile::SheetFile(const std::filesystem::path& path) : name_(path.string()) {
  // O_NOCTTY keeps a terminal given as the path from becoming the controlling one, and O_CLOEXEC
  // keeps the descriptor out of programs started meanwhile. The kind of file is checked on the
  // open descriptor, so the check and the reads concern the same file even if the path is replaced
  // in between.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat about {};
  if (fd_ < 0 || fstat(fd_, &about) != 0) {
    failure_ = name_ + ": cannot read: " + std::strerror(errno);
  } else if (S_ISDIR(about.st_mode)) {
    failure_ = name_ + ": is a folder";
  } else if (!S_ISREG(about.st_mode)) {
    failure_ = name_ + ": is not a regular file";
  } else {
    // size_ stays fixed from here on and left_ counts down; both passes are bounded by it.
    size_ = left_ = static_cast<std::uint64_t>(about.st_size);
  }
}

SheetFile::~SheetFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t SheetFile::read(char* buffer, std::size_t size) {
  while (left_ > 0 && failure_.empty()) {
    // Asks for no more than is left: with a 65536-byte buffer and 100 bytes left, for 100.
    const ssize_t got = ::read(fd_, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, left_)));
    if (got > 0) {
      left_ -= static_cast<std::uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
    // The file became shorter than it was when opened; this counts as its end, not as a failure.
    if (got == 0) break;
    // An interrupted call is tried again. Any other error sets failure_, which ends the loop and
    // makes later reads return 0.
    if (errno != EINTR) failure_ = name_ + ": cannot read: " + std::strerror(errno);
  }
  return 0;
}

void SheetFile::rewind() {
  // A failure is final: rewinding does not clear it.
  if (!failure_.empty()) return;
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    failure_ = name_ + ": cannot read: " + std::strerror(errno);
    return;
  }
  left_ = size_;
}

// ---- The sheet ----

SheetReader::SheetReader(const SheetColumns& columns, FaultList& faults)
    : columns_(columns), faults_(faults), present_(columns.names.size()) {}

// Empty after start returned false means that the reason is in the fault list. cause_ is set only
// by readHeader, when file_ already exists.
std::string SheetReader::failure() const {
  if (file_ && !file_->failure().empty()) return file_->failure();
  if (!cause_.empty()) return file_->name() + ": " + cause_;
  return {};
}

// The first pass: the separator from the header line; then, with the whole
// file going by, whether it is UTF-8 and, with a semicolon or a TAB between
// fields, whether any figure has a comma, which is then its decimal mark
// (a file written with a comma between fields cannot have one unquoted).
// Spreadsheets write every row alike, so one look decides for all rows.
void SheetReader::decideDialect() {
  csv::Utf8Check utf8;
  bool firstPiece = true;
  bool byteOrderMark = false;
  SheetFile& file = *file_;
  // Both the CSV reader and the closing loop read through this, so each byte of the pass goes
  // through the UTF-8 check once, whoever asked for it.
  const auto checked = [&](char* buffer, std::size_t size) {
    const std::size_t got = file.read(buffer, size);
    if (firstPiece && got > 0) byteOrderMark = std::string_view(buffer, got).starts_with("\xEF\xBB\xBF");
    firstPiece = false;
    utf8.feed({buffer, got});
    return got;
  };
  csv::Reader reader(checked);
  dialect_.separator = reader.takeSeparatorFromFirstLine();
  csv::Row row;
  if (reader.next(row)) {
    std::vector<bool> figureField;
    for (const csv::Field& name : row.fields) {
      // Names are compared as raw bytes here, because the character set is known only after the
      // whole file has gone by.
      const std::string_view trimmed = withoutBlanksAround(name.text);
      bool figure = false;
      for (std::size_t column = 0; column < columns_.names.size(); ++column) {
        figure |= columns_.figures[column] && sameName(trimmed, columns_.names[column]);
      }
      figureField.push_back(figure);
    }
    const bool commaMayBeDecimal = dialect_.separator != ',' &&
                                   std::find(figureField.begin(), figureField.end(), true) != figureField.end();
    // Stops at the first proof: under the header "name;cost" the row "Bolt;1,25" makes the comma
    // the decimal mark, while a file with only "1.25" is read to its end and keeps the point.
    while (commaMayBeDecimal && dialect_.decimalMark == DecimalMark::point && reader.next(row)) {
      for (std::size_t field = 0; field < row.fields.size() && field < figureField.size(); ++field) {
        if (figureField[field] && row.fields[field].text.find(',') != std::string::npos) {
          dialect_.decimalMark = DecimalMark::comma;
        }
      }
    }
  }
  // The CSV reader may have stopped early, yet a byte that is not UTF-8 may stand in the last row,
  // so the rest is read just for the check.
  std::vector<char> rest(64 * 1024);
  while (checked(rest.data(), rest.size()) > 0) {
  }
  // A file that says it is UTF-8 is held to it.
  dialect_.windows1252 = !utf8.valid() && !byteOrderMark;
  file.rewind();
}

// To be called once for each SheetReader: readHeader appends to the column lists and notes without
// clearing them.
bool SheetReader::start(const std::filesystem::path& path) {
  file_ = std::make_unique<SheetFile>(path);
  if (!file_->failure().empty()) return false;
  decideDialect();
  // Checked again because a read error looks like the end of the file to the CSV reader, and the
  // dialect would rest on part of the file.
  if (!file_->failure().empty()) return false;
  // The reader holds a bare pointer to the file, so file_ must outlive it; the order of the
  // members, file_ before reader_, sees to that at destruction.
  reader_ = std::make_unique<csv::Reader>([file = file_.get()](char* buffer, std::size_t size) {
    return file->read(buffer, size);
  });
  reader_->setSeparator(dialect_.separator);
  if (!reader_->next(row_)) {
    faults_.add(1, "header", [] { return std::string("the file is empty; its first row names the columns"); });
    return false;
  }
  return readHeader(row_);
}

// The result points either into field or into converted_, which the next call and text()
// overwrite, so it must be used before then. Text with a byte that Windows-1252 leaves unused
// comes back unconverted.
std::string_view SheetReader::utf8Of(const csv::Field& field) {
  if (!dialect_.windows1252) return field.text;
  const csv::Windows1252Text text = csv::windows1252ToUtf8(field.text);
  converted_ = text.unusedCode < 0 ? text.utf8 : std::string(field.text);
  return converted_;
}

bool SheetReader::readHeader(const csv::Row& row) {
  // The fault list is shared and may already hold faults, so success is judged by whether the
  // count grew. That also lets the checks on names run to the end and report several faults at
  // once.
  const std::uint64_t faultsBefore = faults_.count();
  if (!row.fault.empty()) {
    faults_.add(row.line, "header", [&] { return escapedText(row.fault); });
    return false;
  }
  cause_ = headerCause(row);
  if (!cause_.empty()) return false;
  // The reader counts more fields than it keeps; names beyond the kept ones could not be matched.
  if (row.fieldCount > row.fields.size()) {
    faults_.add(row.line, "header", [&] {
      return std::to_string(row.fieldCount) + " columns; a sheet has at most " + std::to_string(row.fields.size());
    });
    return false;
  }
  if (dialect_.windows1252) notes_.push_back({0, "not UTF-8 text; read as Windows-1252"});
  for (std::size_t field = 0; field < row.fields.size(); ++field) {
    const csv::Field& name = row.fields[field];
    const std::string_view given = withoutBlanksAround(utf8Of(name));
    int known = -1;
    for (std::size_t column = 0; column < columns_.names.size() && name.whole(); ++column) {
      if (sameName(given, columns_.names[column])) known = static_cast<int>(column);
    }
    // Ignored columns are entered too, as -1, so that the index stays the field's place in a row
    // and the size is the field count that next() demands.
    columnOfField_.push_back(known);
    if (known < 0) {
      // Spreadsheets add columns of their users' own, and columns without
      // a name at the end.
      notes_.push_back({row.line, given.empty() ? "ignoring column " + std::to_string(field + 1) + ", which has no name"
                                                : "ignoring column '" + shownName(given, name.charactersCut) + "'"});
      continue;
    }
    const auto column = static_cast<std::size_t>(known);
    if (present_[column]) faults_.add(row.line, columns_.names[column], [] { return std::string("column named twice"); });
    present_[column] = true;
    columnsInOrder_.push_back(column);
  }
  for (std::size_t column = 0; column < columns_.names.size(); ++column) {
    // An empty reason marks the column as optional.
    if (!present_[column] && !columns_.whyRequired[column].empty()) {
      faults_.add(row.line, columns_.names[column],
                  [&] { return "missing column; " + std::string(columns_.whyRequired[column]); });
    }
  }
  return faults_.count() == faultsBefore;
}

// The row handed out is row_ itself, so the next call overwrites it. False also comes after a read
// error, and failure() tells that from the true end.
bool SheetReader::next(const csv::Row*& row) {
  while (reader_->next(row_)) {
    // Comes before the check on the number of fields, so a line of bare separators is skipped
    // whatever its length. A row with more fields than were kept is not taken for blank, since the
    // rest was not seen.
    if (row_.fault.empty() && row_.fieldCount == row_.fields.size() &&
        std::all_of(row_.fields.begin(), row_.fields.end(), isBlank)) {
      continue;
    }
    if (!row_.fault.empty()) {
      // A fault in an ignored column, or beyond the header's last one, has no column name and is
      // reported under "row".
      const int column = row_.faultField < columnOfField_.size() ? columnOfField_[row_.faultField] : -1;
      faults_.add(row_.line, column < 0 ? "row" : columns_.names[static_cast<std::size_t>(column)],
                  [&] { return escapedText(row_.fault); });
      continue;
    }
    if (row_.fieldCount != columnOfField_.size()) {
      // Mostly a separator in a text or a figure that is not between quotes.
      faults_.add(row_.line, "row", [&] {
        const std::string separator = dialect_.separator == ',' ? "comma" : dialect_.separator == ';' ? "semicolon" : "TAB";
        return std::to_string(row_.fieldCount) + " fields where the header has " +
               std::to_string(columnOfField_.size()) +
               (row_.fieldCount > columnOfField_.size() ? "; a field that holds a " + separator +
                                                               " goes between double quotes"
                                                         : "");
      });
      continue;
    }
    row = &row_;
    return true;
  }
  return false;
}

bool SheetReader::text(std::int64_t line, std::string_view column, const csv::Field& field,
                       std::span<std::uint8_t> place, TextKind kind, std::string_view whyKey) {
  const auto tooLong = [&](std::uint64_t characters) {
    faults_.add(line, column, [&] {
      return std::to_string(characters) + " characters where the field holds " + std::to_string(place.size());
    });
    return false;
  };
  // The count given is that of the whole field, including what was cut.
  if (!field.whole()) return tooLong(charactersOf(field));
  if (dialect_.windows1252) {
    const csv::Windows1252Text text = csv::windows1252ToUtf8(field.text);
    if (text.unusedCode >= 0) {
      faults_.add(line, column, [&] {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(text.unusedCode));
        return std::string("byte ") + code + " has no character in Windows-1252";
      });
      return false;
    }
    // Kept in the member because value below is only a view of it.
    converted_ = text.utf8;
  }
  const std::string_view value = dialect_.windows1252 ? std::string_view(converted_) : std::string_view(field.text);
  // Printable ASCII, as most sheets are, is its own code page text.
  const bool plain = std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  const ui::CodePageConversion converted = plain ? ui::CodePageConversion{} : ui::utf8ToCodePage(value);
  if (!converted.fault.empty()) {
    faults_.add(line, column, [&] { return escapedText(converted.fault); });
    return false;
  }
  const std::string_view codes = plain ? value : std::string_view(converted.codes);
  const std::size_t end = codes.find_last_not_of(' ');
  // Measured in code page bytes after trimming, the unit that place is counted in: "Bolt" with
  // three blanks after it has length 4 and fits a place of 4.
  const std::size_t length = end == std::string::npos ? 0 : end + 1;
  if (length > place.size()) return tooLong(length);
  if (kind == TextKind::key && length == 0) {
    faults_.add(line, column, [&] { return "empty; " + std::string(whyKey); });
    return false;
  }
  // A blank typed before a number in a spreadsheet's cell would make it
  // another key, found nowhere or added beside the one that was meant.
  if (kind == TextKind::key && codes.front() == ' ') {
    faults_.add(line, column, [] { return std::string("begins with a blank"); });
    return false;
  }
  // The only write to place, so a refused field leaves it as it was. With a place of 10, "Bolt" is
  // copied and six blanks follow; an empty text gives blanks throughout.
  std::fill(std::copy_n(codes.begin(), length, place.begin()), place.end(), ' ');
  return true;
}

// Sets value only when the figure passes each check; after a fault it keeps what it held.
bool SheetReader::figure(std::int64_t line, std::string_view column, const csv::Field& field, double& value) {
  if (!field.whole()) {
    faults_.add(line, column, [&] {
      return shownValue(withoutBlanksAround(field.text), field.charactersCut) + " is not a figure: " +
             std::to_string(charactersOf(field)) + " characters long";
    });
    return false;
  }
  const std::string_view text = utf8Of(field);
  const FigureRead read = readFigure(text, dialect_.decimalMark);
  if (!read.fault.empty()) {
    faults_.add(line, column, [&] { return read.fault; });
    return false;
  }
  // 999999.99 passes, while 1000000 needs a seventh digit and is refused.
  if (!showsInEntryField(read.value)) {
    faults_.add(line, column, [&] {
      return shownValue(withoutBlanksAround(text)) + " is too large for the " + std::string(column) +
             " field, which holds " + std::to_string(integerDigitsShown) + " digits before the point";
    });
    return false;
  }
  value = read.value;
  return true;
}

}  // namespace tarven::store::sheets
