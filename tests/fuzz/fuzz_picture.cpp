// The picture formatter on any picture and any double. A number that fits
// its field comes out exactly as wide as the field and reads back as the
// value rounded to the field's decimals; one shown with the "%" of overflow
// really needed more places than the field has; a text field's text is
// always as wide as the field. The first eight bytes of the input are the
// double, the rest is the picture.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/picture.h"

using tarven::Picture;
using tarven::PictureField;

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

struct ReadBack {
  double magnitude = 0;
  bool negative = false;
  std::size_t integerWidth = 0;  // sign, digits and commas before the point
};

// Reads "[-]digits[.decimals]" as the formatter lays it out, checking that
// its commas stand where grouping puts them and that it has the field's
// decimals.
ReadBack readNumber(const PictureField& field, std::string_view text) {
  ReadBack result;
  result.negative = !text.empty() && text.front() == '-';
  std::size_t point = text.find('.');
  std::string_view integer = text.substr(0, point);
  result.integerWidth = integer.size();
  if (result.negative) integer.remove_prefix(1);
  std::string digits;
  for (std::size_t i = 0; i < integer.size(); ++i) {
    if (integer[i] == ',') {
      require(field.grouping && i > 0 && (integer.size() - i) % 4 == 0);
    } else {
      require(integer[i] >= '0' && integer[i] <= '9');
      require(!field.grouping || (integer.size() - i) % 4 != 0);
      digits += integer[i];
    }
  }
  std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  require(field.hasPoint == (point != std::string_view::npos));
  require(decimals.size() == static_cast<std::size_t>(field.decimals));
  for (char c : decimals) require(c >= '0' && c <= '9');
  result.magnitude = std::strtod((digits + "." + std::string(decimals) + "0").c_str(), nullptr);
  return result;
}

// Rounding to 16 significant digits and then to the field's decimals.
bool closeTo(double shown, double magnitude, int decimals) {
  return std::fabs(shown - magnitude) <= 0.5000001 * std::pow(10.0, -decimals) + magnitude * 1e-15;
}

void checkNumberField(const PictureField& field, double value) {
  const std::string out = tarven::formatNumber(field, value);
  const bool negative = std::signbit(value) && value != 0;  // a NaN keeps its sign bit
  if (!std::isfinite(value)) {
    require(out.starts_with(negative ? "%-" : "% "));
    return;
  }
  if (out.find('D') != std::string::npos) {
    // The form for numbers far too wide: "%", the sign or a blank, the
    // significant digits and a power of ten.
    require(out.starts_with(negative ? "%-" : "% "));
    std::size_t d = out.find('D');
    std::string mantissa = out.substr(2, d - 2);
    int kept = 0;
    for (char c : mantissa) kept += c >= '0' && c <= '9';
    // In long double, as a shown value may round past the largest double.
    long double shown = std::strtold((mantissa + "e" + out.substr(d + 1)).c_str(), nullptr);
    long double magnitude = std::fabs(value);
    require(std::fabs(shown - magnitude) <= magnitude * (5 * std::pow(10.0L, -kept) + 1e-15L));
    return;
  }
  if (out.starts_with("%")) {
    ReadBack back = readNumber(field, std::string_view(out).substr(1));
    require(back.negative == negative);
    require(back.integerWidth > static_cast<std::size_t>(field.integerPlaces));
    require(closeTo(back.magnitude, std::fabs(value), field.decimals));
    return;
  }
  require(out.size() == field.width);
  std::string_view laidOut(out);
  laidOut.remove_prefix(std::min(laidOut.find_first_not_of(' '), laidOut.size()));
  ReadBack back = readNumber(field, laidOut);
  require(back.negative == negative);
  require(closeTo(back.magnitude, std::fabs(value), field.decimals));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  Picture picture(std::string(reinterpret_cast<const char*>(data) + sizeof value, size - sizeof value));
  for (const PictureField& field : picture.fields()) {
    if (field.kind == PictureField::Kind::Text) {
      require(tarven::formatText(field, picture.text()).size() == field.width);
    } else {
      checkNumberField(field, value);
    }
  }
  return 0;
}
