#pragma once
// Comma-separated values as price lists and spreadsheets exchange them:
// fields separated by commas (or by the semicolons or TABs that spreadsheets
// of many locales write), a field that holds the separator, a double quote
// or a line end between double quotes with its quotes doubled, rows ended by
// CR LF or by LF alone. A CR on its own is no line end: it stays in its
// field.
//
// Other folders may use everything here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarven::store::csv {

// How much of a row is kept, so that one line of a file, however long, takes
// no more memory than this: the rest is only counted.
struct Limits {
  std::size_t fieldBytes = 1024;  // the first bytes of each field
  std::size_t fields = 1024;      // the first fields of each row
};

struct Field {
  std::string text;  // the field, or its first Limits::fieldBytes bytes
  // The characters of the field past those bytes (UTF-8 ones, each invalid
  // byte counted as one); 0 when the field is whole.
  std::uint64_t charactersCut = 0;
  bool whole() const { return charactersCut == 0; }
};

struct Row {
  std::int64_t line = 0;  // where the row begins, counted from 1
  std::vector<Field> fields;  // the first Limits::fields of them
  std::uint64_t fieldCount = 0;  // all of them, also those not kept
  // A row that breaks the quoting rules: what is wrong, and the index of the
  // field where it was found. The rest of that line is skipped.
  std::string fault;
  std::size_t faultField = 0;
};

// Reads the rows of a text or of a stream of bytes one after another, never
// holding more than one row and a piece of the stream. A UTF-8 byte order
// mark at the start is skipped, and so are empty lines between rows.
class Reader {
 public:
  // Puts the next bytes of the stream into the buffer and answers how many;
  // 0 at its end.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

  explicit Reader(std::string_view text, Limits limits = {});
  explicit Reader(Source source, Limits limits = {});

  // The separator of the whole text, taken from its first line before any
  // row is read: the one of comma, semicolon and TAB that stands there most
  // often outside quotes, a comma when none does or on a tie. Only as much
  // of the line as fits in one piece of the stream is looked at.
  char takeSeparatorFromFirstLine();
  void setSeparator(char separator) { separator_ = separator; }
  char separator() const { return separator_; }

  // The next row into row; false when there is none.
  bool next(Row& row);

 private:
  int peek();
  bool atLineEnd();
  void skipLineEnd();
  void skipRestOfLine();
  void readQuoted(Field& field, Row& row);
  void readPlain(Field& field);
  Field& nextField(Row& row, std::size_t& used);
  bool refill(std::size_t wanted);

  Limits limits_;
  Source source_;
  std::vector<char> buffer_;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  bool sourceEnded_ = false;
  std::int64_t line_ = 1;
  Field overflow_;  // the fields past Limits::fields are read into this one
  char separator_ = ',';
};

// Whether a stream of bytes, fed in pieces of any size, is UTF-8 text: every
// character whole, none written longer than it must be, no surrogate and
// nothing past U+10FFFF.
class Utf8Check {
 public:
  void feed(std::string_view bytes);
  // Once every piece is fed: a character cut off at the end is no UTF-8.
  bool valid() const { return valid_ && needed_ == 0; }

 private:
  bool valid_ = true;
  int needed_ = 0;  // continuation bytes still to come
  unsigned char low_ = 0x80, high_ = 0xBF;  // the range of the next one
};

// Text in the Windows-1252 character set, which spreadsheets on Windows
// write, as UTF-8. Its five unused codes (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// have no character: the first of them met is given back instead of text.
struct Windows1252Text {
  std::string utf8;
  int unusedCode = -1;  // -1 when every byte has a character
};
Windows1252Text windows1252ToUtf8(std::string_view bytes);

// Appends one field to a row being written, quoted when it must be; the
// caller puts the commas between fields.
void appendField(std::string& row, std::string_view field);

inline constexpr std::string_view rowEnd = "\r\n";

}  // namespace tarven::store::csv
