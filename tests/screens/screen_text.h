#pragma once
// Expected screen rows for screen tests: a row of frame sides and texts, and
// a frame edge. (The bytes a screen left in a file: support/files.h.)

#include <cstddef>
#include <initializer_list>
#include <string>

#include "support/files.h"
#include "ui/kit.h"

namespace tarven::testing_support {

// An 80-character row: blanks, a frame side at each given column, and the
// texts at their columns.
inline std::string screenRow(std::initializer_list<int> sides, std::initializer_list<ui::Label> texts) {
  std::string row(80, ' ');
  for (int column : sides) row[static_cast<std::size_t>(column - 1)] = static_cast<char>(ui::box::vertical);
  for (const ui::Label& label : texts) row.replace(static_cast<std::size_t>(label.column - 1), label.text.size(), label.text);
  return row;
}

// A frame edge from column left to column right, with its two corner codes.
inline std::string edgeRow(int left, int right, unsigned char leftCorner, unsigned char rightCorner) {
  std::string row(80, ' ');
  const auto first = static_cast<std::size_t>(left - 1), width = static_cast<std::size_t>(right - left + 1);
  row.replace(first, width, std::string(width, static_cast<char>(ui::box::horizontal)));
  row[first] = static_cast<char>(leftCorner);
  row[first + width - 1] = static_cast<char>(rightCorner);
  return row;
}

}  // namespace tarven::testing_support
