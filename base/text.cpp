#include "base/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/failure.h"

namespace tarven {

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

double threeDecimalValue(double x) {
  double m = std::fabs(x);
  if (!(m >= presenceThreshold)) return 0;
  m += static_cast<double>(0.00049f);
  // The text's value is its digits up to the third decimal, thousandths
  // counted down to a whole number: m's 16 significant digits (below 0.999,
  // those of m + 1, less the 1) times 1000, cut. Those digits lie within
  // about 6e-16 of m relatively, or 5e-16 of m + 1, and m times 1000 within
  // 1.2e-16 of its exact product; so where that product lies farther than
  // the margin below from a whole number, both cut to the same one. Nearer,
  // and above 2^52 thousandths, where a double no longer holds every
  // thousandth, the text decides.
  const double thousandths = (m < 0.999 ? (m + 1) - 1 : m) * 1000;
  if (thousandths < 0x1p52) {
    const double whole = std::floor(thousandths);
    const double margin = 1e-11 + thousandths * 1e-14;
    const double fraction = thousandths - whole;
    // Whole thousandths and 1000 are exact, and their quotient is rounded
    // once, as the reading of the text rounds the same decimal.
    if (fraction > margin && fraction < 1 - margin) return whole / 1000;
  }
  return numericValue(threeDecimalText(x));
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

}  // namespace tarven
