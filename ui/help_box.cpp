#include "ui/help_box.h"

#include <algorithm>

#include "ui/kit.h"

namespace tarven::ui {

namespace {

constexpr std::string_view closingHint = " PRESS ANY KEY ";

// Writes text centred on the frame edge of the row between the columns.
void writeOnEdge(Console& console, int row, int left, int width, std::string_view text) {
  writeAt(console, row, left + (width - static_cast<int>(text.size())) / 2, text);
}

}  // namespace

void showHelpBox(Console& console, const HelpPage& page) {
  const ScreenModel saved = console.model();
  const int count = std::min(static_cast<int>(page.lines.size()), helpLineCount);
  std::size_t widest = std::max(page.title.size() + 2, closingHint.size());
  for (int line = 0; line < count; ++line) {
    widest = std::max(widest, page.lines[static_cast<std::size_t>(line)].size());
  }
  const int inside = std::min(static_cast<int>(widest), helpLineWidth);
  const int width = inside + 4;
  const int height = count + 2;
  const int left = (screenColumns - width) / 2 + 1;
  const int top = (screenRows - 1 - height) / 2 + 1;

  console.setColors(0, 3);
  // Blanks first, so that the frame joins none of the lines under it.
  const std::string blanks(static_cast<std::size_t>(width), ' ');
  for (int row = top; row < top + height; ++row) writeAt(console, row, left, blanks);
  drawBox(console, top, left, width, height);
  writeOnEdge(console, top, left, width, " " + page.title.substr(0, static_cast<std::size_t>(inside - 2)) + " ");
  for (int line = 0; line < count; ++line) {
    const std::string& text = page.lines[static_cast<std::size_t>(line)];
    writeAt(console, top + 1 + line, left + 2, text.substr(0, static_cast<std::size_t>(inside)));
  }
  // The cursor waits after the hint.
  writeOnEdge(console, top + height - 1, left, width, closingHint);
  console.waitKey();
  console.restore(saved);
}

}  // namespace tarven::ui
