/*
 * Places text on the console and draws double-line boxes that join the lines already on the
 * screen. drawBox reads the characters under three of its corners, lets a small table pick the
 * corner or junction for each, and writes through writeAt, which moves the cursor first. Colours
 * are whatever the console has set, except in the overload that takes them.
 */
#include "ui/kit.h"

#include <string>

namespace tarven::ui {

void writeAt(Console& console, int row, int column, std::string_view text) {
  console.moveCursor(row, column);
  console.writeText(text);
}

void writeAt(Console& console, int foreground, int background, int row, int column, std::string_view text) {
  console.setColors(foreground, background);
  writeAt(console, row, column, text);
}

void writeLabels(Console& console, std::initializer_list<Label> labels) {
  for (const Label& label : labels) writeAt(console, label.row, label.column, label.text);
}

bool readYesKey(Console& console) {
  const Key key = console.waitKey();
  if (key.isExtended()) return false;
  console.writeText(std::string(1, static_cast<char>(key.code)));
  // What a yes sets off may take a while, with no key asked for meanwhile.
  console.present();
  return key.code == 'Y' || key.code == 'y';
}

namespace {

// A ╗ already reaches left and down, so a corner reaching right and down makes it ╦; ╝ becomes ╬
// the same way. A character not listed here is written back as it was.
unsigned char topLeftCorner(unsigned char shown) {
  switch (shown) {
    case ' ': return box::topLeft;
    case box::topRight: return box::downTee;
    case box::vertical:
    case box::bottomLeft: return box::leftTee;
    case box::bottomRight:
    case box::cross: return box::cross;
    default: return shown;
  }
}

unsigned char topRightCorner(unsigned char shown) {
  switch (shown) {
    case ' ': return box::topRight;
    case box::bottomRight: return box::rightTee;
    case box::upTee:
    case box::cross: return box::cross;
    default: return shown;
  }
}

unsigned char bottomLeftCorner(unsigned char shown) {
  switch (shown) {
    case ' ': return box::bottomLeft;
    case box::bottomRight: return box::upTee;
    default: return shown;
  }
}

// The width must be at least 1, as an empty edge has no front or back.
void writeEdge(Console& console, int row, int left, int width, unsigned char first, unsigned char last) {
  std::string edge(static_cast<std::size_t>(width), static_cast<char>(box::horizontal));
  edge.front() = static_cast<char>(first);
  edge.back() = static_cast<char>(last);
  writeAt(console, row, left, edge);
}

}  // namespace

void drawBox(Console& console, int top, int left, int width, int height) {
  const int right = left + width - 1;
  const int bottom = top + height - 1;
  // Both top corners are read before either is drawn.
  const unsigned char topLeft = topLeftCorner(console.readScreenChar(top, left));
  const unsigned char topRight = topRightCorner(console.readScreenChar(top, right));
  writeEdge(console, top, left, width, topLeft, topRight);
  const std::string side(1, static_cast<char>(box::vertical));
  for (int row = top + 1; row <= bottom - 1; ++row) {
    writeAt(console, row, left, side);
    writeAt(console, row, right, side);
  }
  // The sides stop a row above the bottom, so this cell still shows what stood there before the
  // box.
  writeEdge(console, bottom, left, width, bottomLeftCorner(console.readScreenChar(bottom, left)), box::bottomRight);
}

}  // namespace tarven::ui
