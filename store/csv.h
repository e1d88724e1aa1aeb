#pragma once
// Comma-separated values as price lists and spreadsheets exchange them:
// fields separated by commas, a field that holds a comma, a double quote or a
// line end between double quotes with its quotes doubled, rows ended by CR LF
// or by LF alone. A CR on its own is no line end: it stays in its field.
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
};

// Appends one field to a row being written, quoted when it must be; the
// caller puts the commas between fields.
void appendField(std::string& row, std::string_view field);

inline constexpr std::string_view rowEnd = "\r\n";

}  // namespace tarven::store::csv
