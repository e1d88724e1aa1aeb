/*
 * Keeps the text screen in memory as a grid of cells with a cursor and current colours, and counts
 * the calls that change it. Rows and columns start at 1. Cells outside the screen read as a
 * default cell and writes to them are dropped, while the cursor itself may stand outside.
 */
#include "ui/console.h"

#include <algorithm>

namespace tarven::ui {

namespace {
int cellIndex(int row, int column) { return (row - 1) * screenColumns + (column - 1); }
bool onScreen(int row, int column) {
  return row >= 1 && row <= screenRows && column >= 1 && column <= screenColumns;
}
}  // namespace

const Cell& ScreenModel::at(int row, int column) const {
  // Static, so that the returned reference outlives the call.
  static const Cell offScreen{};
  return onScreen(row, column) ? cells[cellIndex(row, column)] : offScreen;
}

void ScreenModel::put(int row, int column, Cell cell) {
  if (onScreen(row, column)) cells[cellIndex(row, column)] = cell;
}

std::string ScreenModel::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= screenColumns; ++column) text.push_back(static_cast<char>(at(row, column).code));
  return text;
}

void Console::clearScreen() {
  ++changes_;
  model_.cells.fill(Cell{' ', model_.foreground, model_.background});
  model_.cursorRow = 1;
  model_.cursorColumn = 1;
}

void Console::setColors(int foreground, int background) {
  // Out-of-range colours are pulled to the nearest limit: foreground 16 becomes 15 and background
  // 9 becomes 7. Cells already written keep their colours.
  model_.foreground = static_cast<std::uint8_t>(std::clamp(foreground, 0, 15));
  model_.background = static_cast<std::uint8_t>(std::clamp(background, 0, 7));
}

void Console::moveCursor(int row, int column) {
  ++changes_;
  model_.cursorRow = row;
  model_.cursorColumn = column;
}

void Console::showCursor() {
  ++changes_;
  model_.cursorVisible = true;
}

void Console::writeText(std::string_view text) {
  ++changes_;
  for (char c : text) {
    // The wrap waits for the next character, so text ending in the last column leaves the cursor
    // at screenColumns + 1 in the same row. Below the last row nothing scrolls, and put drops the
    // characters.
    if (model_.cursorColumn > screenColumns) {
      model_.cursorColumn = 1;
      ++model_.cursorRow;
    }
    model_.put(model_.cursorRow, model_.cursorColumn,
               Cell{static_cast<std::uint8_t>(c), model_.foreground, model_.background});
    ++model_.cursorColumn;
  }
}

void Console::writeLine(std::string_view text) {
  writeText(text);
  // Because of that late wrap, a line filling the whole row still moves down one row, not two.
  model_.cursorColumn = 1;
  ++model_.cursorRow;
}

std::uint8_t Console::readScreenChar(int row, int column) const { return model_.at(row, column).code; }

}  // namespace tarven::ui
