#include "store/csv.h"

#include <algorithm>
#include <cstring>

namespace tarven::store::csv {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Big enough that a file is read in a few system calls a megabyte.
constexpr std::size_t pieceSize = 64 * 1024;

// Appends bytes to a field up to its limit; past it only their characters
// are counted.
void keep(Field& field, const char* bytes, std::size_t count, std::size_t limit) {
  const std::size_t room = limit > field.text.size() ? limit - field.text.size() : 0;
  const std::size_t kept = std::min(count, room);
  field.text.append(bytes, kept);
  field.charactersCut += static_cast<std::uint64_t>(std::count_if(
      bytes + kept, bytes + count, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

Reader::Reader(std::string_view text, Limits limits)
    : limits_(limits), at_(text.data()), end_(text.data() + text.size()), sourceEnded_(true) {
  if (text.starts_with(byteOrderMark)) at_ += byteOrderMark.size();
}

Reader::Reader(Source source, Limits limits) : limits_(limits), source_(std::move(source)), buffer_(pieceSize) {
  at_ = end_ = buffer_.data();
  if (refill(byteOrderMark.size()) && std::string_view(at_, byteOrderMark.size()) == byteOrderMark) {
    at_ += byteOrderMark.size();
  }
}

// Makes at least wanted bytes lie ready from at_ on, unless the stream ends
// first; false then.
bool Reader::refill(std::size_t wanted) {
  while (static_cast<std::size_t>(end_ - at_) < wanted && !sourceEnded_) {
    const std::size_t ready = static_cast<std::size_t>(end_ - at_);
    std::memmove(buffer_.data(), at_, ready);
    at_ = buffer_.data();
    end_ = at_ + ready;
    const std::size_t read = source_(buffer_.data() + ready, buffer_.size() - ready);
    if (read == 0) sourceEnded_ = true;
    end_ += read;
  }
  return static_cast<std::size_t>(end_ - at_) >= wanted;
}

// The next byte, or -1 at the end of the text.
int Reader::peek() {
  if (at_ == end_ && !refill(1)) return -1;
  return static_cast<unsigned char>(*at_);
}

bool Reader::atLineEnd() {
  const int c = peek();
  if (c == '\n') return true;
  return c == '\r' && refill(2) && at_[1] == '\n';
}

void Reader::skipLineEnd() {
  at_ += *at_ == '\r' ? 2 : 1;
  ++line_;
}

void Reader::skipRestOfLine() {
  while (peek() != -1) {
    const char* lineEnd = static_cast<const char*>(std::memchr(at_, '\n', static_cast<std::size_t>(end_ - at_)));
    if (lineEnd) {
      at_ = lineEnd + 1;
      ++line_;
      return;
    }
    at_ = end_;
  }
}

Field& Reader::nextField(Row& row, std::size_t& used) {
  ++row.fieldCount;
  Field& field = used < limits_.fields ? (used == row.fields.size() ? row.fields.emplace_back() : row.fields[used])
                                       : overflow_;
  if (used < limits_.fields) ++used;
  field.text.clear();
  field.charactersCut = 0;
  return field;
}

bool Reader::next(Row& row) {
  row.fault.clear();
  row.fieldCount = 0;
  while (peek() != -1 && atLineEnd()) skipLineEnd();
  if (peek() == -1) {
    row.fields.clear();
    return false;
  }
  row.line = line_;
  // The strings of the last row are filled again, so that reading a long
  // file does not make and free a string for every field.
  std::size_t used = 0;
  for (;;) {
    Field& field = nextField(row, used);
    if (peek() == '"') {
      readQuoted(field, row);
    } else {
      readPlain(field);
    }
    if (!row.fault.empty()) {
      row.faultField = static_cast<std::size_t>(row.fieldCount - 1);
      skipRestOfLine();
      break;
    }
    const int c = peek();
    if (c == -1) break;
    if (c == separator_) {
      ++at_;
      // A comma at the very end of the text still has an empty field after it.
      if (peek() == -1) {
        nextField(row, used);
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

void Reader::readQuoted(Field& field, Row& row) {
  const std::int64_t opening = line_;
  ++at_;
  for (;;) {
    if (peek() == -1) {
      row.fault = "the quote opened on line " + std::to_string(opening) + " is never closed";
      return;
    }
    const char* stop = at_;
    while (stop != end_ && *stop != '"') {
      if (*stop == '\n') ++line_;
      ++stop;
    }
    keep(field, at_, static_cast<std::size_t>(stop - at_), limits_.fieldBytes);
    at_ = stop;
    if (at_ == end_) continue;
    ++at_;  // the quote
    if (peek() != '"') break;
    keep(field, "\"", 1, limits_.fieldBytes);
    ++at_;
  }
  const int c = peek();
  if (c != -1 && c != separator_ && !atLineEnd()) {
    row.fault = "text after the closing quote (a quote inside a quoted field is written twice)";
  }
}

// A quote inside a field that does not begin with one can only be meant as
// itself (6" PIPE), so it is kept.
void Reader::readPlain(Field& field) {
  while (peek() != -1) {
    const char separator = separator_;
    const char* stop =
        std::find_if(at_, end_, [separator](char c) { return c == separator || c == '\n' || c == '\r'; });
    keep(field, at_, static_cast<std::size_t>(stop - at_), limits_.fieldBytes);
    at_ = stop;
    if (at_ == end_) continue;
    if (*at_ != '\r' || atLineEnd()) return;
    keep(field, "\r", 1, limits_.fieldBytes);
    ++at_;
  }
}

char Reader::takeSeparatorFromFirstLine() {
  if (source_) refill(buffer_.size());
  std::size_t commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (const char* at = at_; at != end_; ++at) {
    const char c = *at;
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  separator_ = semicolons > commas && semicolons >= tabs ? ';' : tabs > commas && tabs > semicolons ? '\t' : ',';
  return separator_;
}

void Utf8Check::feed(std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at != end && valid_) {
    // Runs of ASCII, most of any sheet, are passed eight bytes at a time.
    if (needed_ == 0) {
      std::uint64_t eight = 0;
      while (end - at >= 8 && (std::memcpy(&eight, at, 8), (eight & 0x8080808080808080u) == 0)) at += 8;
      if (at == end) break;
    }
    const auto byte = static_cast<unsigned char>(*at++);
    if (needed_ > 0) {
      valid_ = byte >= low_ && byte <= high_;
      low_ = 0x80;
      high_ = 0xBF;
      --needed_;
      continue;
    }
    if (byte < 0x80) continue;
    // The second byte's range keeps out the overlong forms, the surrogates
    // and what lies past U+10FFFF.
    if (byte >= 0xC2 && byte <= 0xDF) {
      needed_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      needed_ = 2;
      if (byte == 0xE0) low_ = 0xA0;
      if (byte == 0xED) high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      needed_ = 3;
      if (byte == 0xF0) low_ = 0x90;
      if (byte == 0xF4) high_ = 0x8F;
    } else {
      valid_ = false;
    }
  }
}

namespace {

// The characters of 0x80 to 0x9F in Windows-1252; 0 where a code is unused.
// From 0xA0 on the codes are those of Latin-1, which are their own points.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void appendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

}  // namespace

Windows1252Text windows1252ToUtf8(std::string_view bytes) {
  Windows1252Text text;
  for (const char each : bytes) {
    const auto code = static_cast<unsigned char>(each);
    const char32_t point = code >= 0x80 && code < 0xA0 ? windows1252High[code - 0x80] : code;
    if (point == 0 && code != 0) {
      text.unusedCode = code;
      return text;
    }
    appendUtf8(text.utf8, point);
  }
  return text;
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
