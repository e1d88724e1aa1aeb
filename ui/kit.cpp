#include "ui/kit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "ui/failure.h"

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
  writeEdge(console, bottom, left, width, bottomLeftCorner(console.readScreenChar(bottom, left)), box::bottomRight);
}

namespace {

// The plain decimal text of a positive double: up to 16 significant digits,
// no exponent, trailing zeros dropped, and no zero before the point below 1.
std::string plainDecimalText(double m) {
  char scientific[32];
  std::snprintf(scientific, sizeof scientific, "%.15e", m);
  std::string digits;
  for (const char* p = scientific; *p && *p != 'e'; ++p) {
    if (*p != '.') digits.push_back(*p);
  }
  const int exponent = std::atoi(std::strchr(scientific, 'e') + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string text;
  if (exponent < 0) {
    text = "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (static_cast<std::size_t>(exponent + 1) >= digits.size()) {
    text = digits + std::string(static_cast<std::size_t>(exponent + 1) - digits.size(), '0');
  } else {
    text = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
           digits.substr(static_cast<std::size_t>(exponent + 1));
  }
  return text;
}

}  // namespace

std::string threeDecimalText(double x) {
  double m = std::fabs(x);
  if (!(m >= presenceThreshold)) return "0.000";
  // Only a damaged record can hold an infinite amount; no text can offer it.
  if (std::isinf(m)) throw Failure(failure::overflow, "an amount too large for an entry field");
  // The added amount does the rounding; the digits beyond the third are cut.
  m += static_cast<double>(0.00049f);
  std::string text;
  if (m < 0.999) {
    text = plainDecimalText(m + 1);
    text[0] = '0';
  } else {
    text = plainDecimalText(m);
  }
  std::size_t point = text.find('.');
  if (point == std::string::npos) {
    point = text.size();
    text.push_back('.');
  }
  text.resize(point + 4, '0');
  return text;
}

double numericValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number.push_back(text[i++]);
  bool seenPoint = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      number.push_back(c);
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
      number.push_back(c);
    } else {
      break;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

std::string fitText(std::string_view text, std::size_t width) {
  std::string fitted(text.substr(0, std::min(text.size(), width)));
  fitted.resize(width, ' ');
  return fitted;
}

std::string zeroFilled(std::string_view text, std::size_t width) {
  std::string filled(width - std::min(text.size(), width), '0');
  filled += text;
  return filled;
}

}  // namespace tarven::ui
