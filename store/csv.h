#pragma once
// Comma-separated values as price lists and spreadsheets exchange them:
// fields separated by commas, a field that holds a comma, a double quote or a
// line end between double quotes with its quotes doubled, rows ended by CR LF
// or by LF alone. A CR on its own is no line end: it stays in its field.
//
// Other folders may use everything here.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarven::store::csv {

struct Row {
  int line = 0;  // where the row begins, counted from 1
  std::vector<std::string> fields;
  // A row that breaks the quoting rules: what is wrong, and the index of the
  // field where it was found. The rest of that line is skipped.
  std::string fault;
  std::size_t faultField = 0;
};

// Reads the rows of a text one after another. A UTF-8 byte order mark at the
// start is skipped, and so are empty lines between rows.
class Reader {
 public:
  explicit Reader(std::string_view text);

  // The next row into row; false when there is none.
  bool next(Row& row);

 private:
  void readQuoted(std::string& field, Row& row);
  void readPlain(std::string& field);
  bool atLineEnd() const;
  void skipLineEnd();
  void skipRestOfLine();

  std::string_view text_;
  std::size_t position_ = 0;
  int line_ = 1;
};

// Appends one field to a row being written, quoted when it must be; the
// caller puts the commas between fields.
void appendField(std::string& row, std::string_view field);

inline constexpr std::string_view rowEnd = "\r\n";

}  // namespace tarven::store::csv
