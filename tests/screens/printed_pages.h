#pragma once
// Expected printed pages for report tests, and their line-by-line comparison
// with what the printer received. Longer reports keep theirs as text files
// under tests/fixtures/reports, one printed line a file line, so that line 66
// of a file ends its first page. Also the screen a list shows while it
// prints.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "screen_text.h"
#include "ui/console.h"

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

// The screen of a list as it prints: its title framed at row 8, and below
// it the printing line and the cancel hint in two joined frames.
inline void expectListingScreen(const ui::ScreenModel& shown, const std::string& title,
                                const std::string& printingLine) {
  EXPECT_EQ(shown.rowText(7), edgeRow(31, 48, ui::box::topLeft, ui::box::topRight));
  EXPECT_EQ(shown.rowText(8), screenRow({31, 48}, {{8, 33, title}}));
  EXPECT_EQ(shown.rowText(9), edgeRow(31, 48, ui::box::bottomLeft, ui::box::bottomRight));
  EXPECT_EQ(shown.rowText(11), edgeRow(27, 52, ui::box::topLeft, ui::box::topRight));
  EXPECT_EQ(shown.rowText(12), screenRow({27, 52}, {{12, 29, printingLine}}));
  EXPECT_EQ(shown.rowText(13), edgeRow(27, 52, ui::box::leftTee, ui::box::rightTee));
  EXPECT_EQ(shown.rowText(14), screenRow({27, 52}, {{14, 29, "Press <C> to Cancel. "}}));
  EXPECT_EQ(shown.rowText(15), edgeRow(27, 52, ui::box::bottomLeft, ui::box::bottomRight));
}

}  // namespace tarven::testing_support
