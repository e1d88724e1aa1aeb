#pragma once
// Expected printed pages kept as text files under tests/fixtures/reports, one
// printed line a file line, so that line 66 of a file ends its first page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarven::testing_support {

inline std::vector<std::string> expectedPages(std::string_view name) {
  std::ifstream file(std::filesystem::path(TARVEN_FIXTURE_DIR) / "reports" / name);
  EXPECT_TRUE(file) << "no fixture " << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// Compares the printed lines with the fixture line by line, naming the page
// and line of each difference (the first few only, so that a shifted page
// does not flood the log).
inline void expectPrintedPages(const std::vector<std::string>& printed, std::string_view name) {
  const std::vector<std::string> expected = expectedPages(name);
  int differences = 0;
  for (std::size_t i = 0; i < std::max(printed.size(), expected.size()) && differences < 5; ++i) {
    const std::string got = i < printed.size() ? printed[i] : "<nothing printed>";
    const std::string want = i < expected.size() ? expected[i] : "<nothing expected>";
    if (got == want) continue;
    ++differences;
    ADD_FAILURE() << name << ", page " << i / 66 + 1 << " line " << i % 66 + 1 << "\n  printed: \"" << got
                  << "\"\n expected: \"" << want << "\"";
  }
  EXPECT_EQ(printed.size(), expected.size()) << name;
}

}  // namespace tarven::testing_support
