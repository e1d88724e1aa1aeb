#pragma once
// Expected printed pages for report tests, and their line-by-line comparison
// with what the printer received. Longer reports keep theirs as text files
// under tests/fixtures/reports, one printed line a file line, so that line 66
// of a file ends its first page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarven::testing_support {

inline constexpr std::size_t linesPerPage = 66;

// One page: the given lines, then blank lines to the end of the page.
inline std::vector<std::string> page(std::vector<std::string> lines) {
  lines.resize(std::max(lines.size(), linesPerPage));
  return lines;
}

// Runs of lines (or whole pages) one after the other.
inline std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> each) {
  std::vector<std::string> all;
  for (const std::vector<std::string>& one : each) all.insert(all.end(), one.begin(), one.end());
  return all;
}

// The lines of a fixture file of expected pages.
inline std::vector<std::string> expectedPages(std::string_view name) {
  std::ifstream file(std::filesystem::path(TARVEN_FIXTURE_DIR) / "reports" / name);
  EXPECT_TRUE(file) << "no fixture " << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// Every line compared, each difference named by its page and line.
inline void expectPrinted(const std::vector<std::string>& printed, const std::vector<std::string>& expected) {
  EXPECT_EQ(printed.size(), expected.size()) << "lines printed";
  for (std::size_t i = 0; i < std::min(printed.size(), expected.size()); ++i) {
    EXPECT_EQ(printed[i], expected[i]) << "page " << i / linesPerPage + 1 << ", line " << i % linesPerPage + 1;
  }
}

}  // namespace tarven::testing_support
