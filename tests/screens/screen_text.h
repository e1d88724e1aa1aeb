#pragma once
// Expected screen rows for screen tests: a row of frame sides and texts, and
// a frame edge. (The bytes a screen left in a file: support/files.h.)

#include <gtest/gtest.h>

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

// Every cell, the cursor and the current colours as they were: a box shown
// over the screen left nothing behind. Names the first cell that differs.
inline void expectSameScreen(const ui::ScreenModel& shown, const ui::ScreenModel& before) {
  for (int row = 1; row <= ui::screenRows; ++row) {
    for (int column = 1; column <= ui::screenColumns; ++column) {
      if (shown.at(row, column) == before.at(row, column)) continue;
      ADD_FAILURE() << "the cell at row " << row << ", column " << column << " changed; the row was\n|"
                    << before.rowText(row) << "|\nand is\n|" << shown.rowText(row) << "|";
      return;
    }
  }
  EXPECT_EQ(shown.cursorRow, before.cursorRow);
  EXPECT_EQ(shown.cursorColumn, before.cursorColumn);
  EXPECT_EQ(shown.cursorVisible, before.cursorVisible);
  EXPECT_EQ(shown.foreground, before.foreground);
  EXPECT_EQ(shown.background, before.background);
}

}  // namespace tarven::testing_support
