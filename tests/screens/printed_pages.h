#pragma once
// Expected printed pages for report tests, and their line-by-line comparison
// with what the printer received.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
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

// Every line compared, each difference named by its page and line.
inline void expectPrinted(const std::vector<std::string>& printed, const std::vector<std::string>& expected) {
  EXPECT_EQ(printed.size(), expected.size()) << "lines printed";
  for (std::size_t i = 0; i < std::min(printed.size(), expected.size()); ++i) {
    EXPECT_EQ(printed[i], expected[i]) << "page " << i / linesPerPage + 1 << ", line " << i % linesPerPage + 1;
  }
}

}  // namespace tarven::testing_support
