#include "store/csv.h"

namespace tarven::store::csv {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Reader::Reader(std::string_view text) : text_(text) {
  if (text_.starts_with(byteOrderMark)) position_ = byteOrderMark.size();
}

bool Reader::atLineEnd() const {
  return text_[position_] == '\n' ||
         (text_[position_] == '\r' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n');
}

void Reader::skipLineEnd() {
  position_ += text_[position_] == '\r' ? 2 : 1;
  ++line_;
}

void Reader::skipRestOfLine() {
  while (position_ < text_.size() && text_[position_] != '\n') ++position_;
  if (position_ < text_.size()) skipLineEnd();
}

bool Reader::next(Row& row) {
  row.fault.clear();
  while (position_ < text_.size() && atLineEnd()) skipLineEnd();
  if (position_ >= text_.size()) {
    row.fields.clear();
    return false;
  }
  row.line = line_;
  // The strings of the last row are filled again, so that reading a long
  // file does not make and free a string for every field.
  std::size_t used = 0;
  const auto nextField = [&row, &used]() -> std::string& {
    if (used == row.fields.size()) row.fields.emplace_back();
    std::string& field = row.fields[used++];
    field.clear();
    return field;
  };
  for (;;) {
    std::string& field = nextField();
    if (text_[position_] == '"') {
      readQuoted(field, row);
    } else {
      readPlain(field);
    }
    if (!row.fault.empty()) {
      row.faultField = used - 1;
      skipRestOfLine();
      break;
    }
    if (position_ >= text_.size()) break;
    if (text_[position_] == ',') {
      ++position_;
      // A comma at the very end of the text still has an empty field after it.
      if (position_ >= text_.size()) {
        nextField();
        break;
      }
      continue;
    }
    skipLineEnd();
    break;
  }
  row.fields.resize(used);
  return true;
}

void Reader::readQuoted(std::string& field, Row& row) {
  const int opening = line_;
  ++position_;
  for (;;) {
    if (position_ >= text_.size()) {
      row.fault = "the quote opened on line " + std::to_string(opening) + " is never closed";
      return;
    }
    const char c = text_[position_++];
    if (c == '"') {
      if (position_ < text_.size() && text_[position_] == '"') {
        field += '"';
        ++position_;
        continue;
      }
      break;
    }
    if (c == '\n') ++line_;
    field += c;
  }
  if (position_ < text_.size() && text_[position_] != ',' && !atLineEnd()) {
    row.fault = "text after the closing quote (a quote inside a quoted field is written twice)";
  }
}

// A quote inside a field that does not begin with one can only be meant as
// itself (6" PIPE), so it is kept.
void Reader::readPlain(std::string& field) {
  const std::size_t start = position_;
  while (position_ < text_.size() && text_[position_] != ',' && !atLineEnd()) ++position_;
  field.assign(text_.substr(start, position_ - start));
}

void appendField(std::string& row, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    row += field;
    return;
  }
  row += '"';
  for (const char c : field) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

}  // namespace tarven::store::csv
