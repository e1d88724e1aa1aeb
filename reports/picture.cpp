#include "reports/picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "ui/failure.h"

namespace tarven::reports {

namespace {

// A number field begins with "#", or with a "." that a "#" follows. A point
// belongs to the field only when a "#" comes after it, so "##." is a field
// and a literal point.
std::optional<PictureField> numberFieldAt(const std::string& text, std::size_t start) {
  auto isHash = [&](std::size_t i) { return i < text.size() && text[i] == '#'; };
  if (!isHash(start) && !(text[start] == '.' && isHash(start + 1))) return std::nullopt;

  PictureField field{PictureField::Kind::Number, start, 0};
  std::size_t i = start;
  while (i < text.size() && (text[i] == '#' || text[i] == ',')) {
    if (text[i] == ',') field.grouping = true;
    ++i;
  }
  field.integerPlaces = static_cast<int>(i - start);
  if (i < text.size() && text[i] == '.' && isHash(i + 1)) {
    field.hasPoint = true;
    ++i;
    while (isHash(i)) {
      ++field.decimals;
      ++i;
    }
  }
  field.width = i - start;
  return field;
}

// A backslash, any run of spaces and a backslash; a lone backslash is literal.
std::optional<PictureField> textFieldAt(const std::string& text, std::size_t start) {
  if (text[start] != '\\') return std::nullopt;
  std::size_t closing = text.find_first_not_of(' ', start + 1);
  if (closing == std::string::npos || text[closing] != '\\') return std::nullopt;
  return PictureField{PictureField::Kind::Text, start, closing - start + 1};
}

// A magnitude as the 16 significant digits of its nearest decimal form: the
// value is d0.d1d2...d15 times ten to the exponent.
struct SignificantDigits {
  std::string digits;
  int exponent;
};

SignificantDigits significantDigits(double magnitude) {
  // to_chars, unlike printf, ignores the locale, which could make the point a comma.
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 15).ptr;
  std::string_view text(buffer, end - buffer);
  std::size_t e = text.find('e');
  SignificantDigits result{std::string(1, text[0]) + std::string(text.substr(2, e - 2)), 0};
  std::string_view exponent = text.substr(e + 1);
  if (exponent.front() == '+') exponent.remove_prefix(1);
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), result.exponent);
  return result;
}

// The first keep digits, rounded half away from zero on the first dropped
// digit; padded with zeros when more are kept than there are. A carry out of
// the first digit makes the result one digit longer.
std::string roundedDigits(const std::string& digits, std::size_t keep) {
  if (keep >= digits.size()) return digits + std::string(keep - digits.size(), '0');
  std::string kept = digits.substr(0, keep);
  if (digits[keep] < '5') return kept;
  for (std::size_t i = kept.size(); i-- > 0;) {
    if (kept[i] != '9') {
      ++kept[i];
      return kept;
    }
    kept[i] = '0';
  }
  return "1" + kept;
}

std::string grouped(const std::string& integerDigits) {
  std::string result;
  for (std::size_t i = 0; i < integerDigits.size(); ++i) {
    if (i > 0 && (integerDigits.size() - i) % 3 == 0) result += ',';
    result += integerDigits[i];
  }
  return result;
}

// The overflow form for a number far too wide for its field: its significant
// digits with P - 1 of them before the point and D after, and the power of ten.
std::string exponentForm(const PictureField& field, bool negative, SignificantDigits value) {
  int before = std::max(field.integerPlaces - 1, 0);
  if (before + field.decimals == 0) before = 1;
  std::string shown = roundedDigits(value.digits, before + field.decimals);
  if (shown.size() > static_cast<std::size_t>(before + field.decimals)) {
    shown.pop_back();
    ++value.exponent;
  }
  int power = value.exponent - (before - 1);

  std::string result = negative ? "%-" : "% ";
  result += shown.substr(0, before);
  if (field.hasPoint) result += "." + shown.substr(before);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "D%c%02d", power < 0 ? '-' : '+', std::abs(power));
  return result + exponent;
}

}  // namespace

Picture::Picture(std::string text) : text_(std::move(text)) {
  std::size_t i = 0;
  while (i < text_.size()) {
    std::optional<PictureField> field = numberFieldAt(text_, i);
    if (!field) field = textFieldAt(text_, i);
    if (field) {
      fields_.push_back(*field);
      i += field->width;
    } else {
      ++i;
    }
  }
}

std::string formatNumber(const PictureField& field, double value) {
  // An exact zero is never negative, but a negative value that rounds to zero
  // still shows its sign.
  bool negative = std::signbit(value) && value != 0;
  if (!std::isfinite(value)) return std::string(negative ? "%-" : "% ") + (std::isnan(value) ? "NAN" : "INF");

  SignificantDigits significant = significantDigits(std::fabs(value));
  // The magnitude times ten to the D, rounded to a whole number, as digits.
  int shift = significant.exponent - 15 + field.decimals;
  std::string scaled;
  if (shift >= 0) {
    scaled = significant.digits + std::string(shift, '0');
  } else if (16 + shift >= 0) {
    scaled = roundedDigits(significant.digits, 16 + shift);
  }
  scaled.erase(0, std::min(scaled.find_first_not_of('0'), scaled.size()));
  if (scaled.size() < static_cast<std::size_t>(field.decimals) + 1) {
    scaled.insert(0, field.decimals + 1 - scaled.size(), '0');
  }
  std::string integerDigits = scaled.substr(0, scaled.size() - field.decimals);
  std::string decimals = scaled.substr(scaled.size() - field.decimals);
  if (integerDigits == "0") integerDigits.clear();

  int digitCount = static_cast<int>(integerDigits.size());
  int commas = field.grouping && digitCount > 0 ? (digitCount - 1) / 3 : 0;
  int needed = digitCount + commas + (negative ? 1 : 0);
  int excess = needed - field.integerPlaces;
  if (excess >= 5) return exponentForm(field, negative, significant);

  int leadingSpaces = excess <= 0 ? -excess : 0;
  // A number below 1 gets a 0 before its point when the field has room for it.
  if (digitCount == 0 && leadingSpaces >= 1) {
    integerDigits = "0";
    --leadingSpaces;
  }
  std::string laidOut = excess > 0 ? "%" : std::string(leadingSpaces, ' ');
  if (negative) laidOut += '-';
  laidOut += field.grouping ? grouped(integerDigits) : integerDigits;
  if (field.hasPoint) laidOut += "." + decimals;
  return laidOut;
}

std::string formatText(const PictureField& field, std::string_view text) {
  std::string result(text.substr(0, field.width));
  result.resize(field.width, ' ');
  return result;
}

std::string formatLine(const Picture& picture, std::initializer_list<PictureValue> values) {
  const std::vector<PictureField>& fields = picture.fields();
  if (values.size() != fields.size()) throw Failure(failure::badArgument, "a line of values that its picture does not fit");
  std::string line;
  std::size_t scan = 0;
  const PictureValue* value = values.begin();
  for (const PictureField& field : fields) {
    line.append(picture.text(), scan, field.start - scan);
    if (field.kind == PictureField::Kind::Number && std::holds_alternative<double>(*value)) {
      line += formatNumber(field, std::get<double>(*value));
    } else if (field.kind == PictureField::Kind::Text && std::holds_alternative<std::string_view>(*value)) {
      line += formatText(field, std::get<std::string_view>(*value));
    } else {
      throw Failure(failure::badArgument, "a value of the wrong kind for its picture field");
    }
    scan = field.start + field.width;
    ++value;
  }
  return line.append(picture.text(), scan);
}

}  // namespace tarven::reports
