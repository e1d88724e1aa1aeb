#pragma once
// The records of the benchmarks' files, alike wherever they are made, so
// that a measure through the terminal and one in process print the same
// quote: tarven_make_bench_files and the report benchmark make them.

#include <cstdio>
#include <string>

#include "store/records.h"
#include "store/settings.h"

namespace tarven::bench {

// The value-th of count numbers of width characters, in key order: digits
// while count of them fit the width, else letters and digits.
inline std::string keyNumber(int value, int width, int count) {
  int digitNumbers = 1;
  for (int place = 0; place < width; ++place) digitNumbers *= 10;
  if (count <= digitNumbers) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
  }
  static constexpr char symbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string letters(static_cast<std::size_t>(width), '0');
  for (int place = width - 1; place >= 0; --place, value /= 62) {
    letters[static_cast<std::size_t>(place)] = symbols[value % 62];
  }
  return letters;
}

// A three-decimal amount that differs from record to record.
inline double amount(int record, int field) {
  return static_cast<double>((record * 7919 + field * 104729) % 1000000) / 1000;
}

// The record-th item of the file, filed under quote and itemNumber.
inline store::QuoteItemRecord benchItem(const std::string& quote, const std::string& itemNumber, int record) {
  return {quote,        itemNumber,        "QUOTE ITEM " + std::to_string(record), "SF", amount(record, 0),
          amount(record, 1), amount(record, 2), amount(record, 3), amount(record, 4), amount(record, 7)};
}

// The record-th quote of the file.
inline store::QuoteNameRecord benchQuote(const std::string& quote, int record) {
  return {quote, "JOB " + std::to_string(record), "DESCRIPTION", amount(record, 5) / 100, amount(record, 6)};
}

// The company data of the files: every overhead rate present.
inline store::CompanyData benchCompany() {
  return {"BENCH CONTRACTING", 0.0765, 0.04, 0.02, 0.01, 0.005, 0.03, 0.0775, 0.1, 0.12, 22.5, 0.06};
}

}  // namespace tarven::bench
