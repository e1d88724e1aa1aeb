// tarven_number_form_check [MILLIONS]: compares the printed form of numbers
// with a plain spelling-out of the rule, over MILLIONS million values (10
// unless given) in each of a set of number fields: the value's 16 significant
// digits, rounded half away from zero at the field's decimals, laid out with
// its sign, commas, a 0 before the point and the "%" forms of a number 1 to 4
// cells too wide. The values are of the kinds reports print: stored
// three-decimal values, their products, doubles of every size, and the
// doubles around each point where the digits turn from one hundredth or
// thousandth to the next. Both ways a report has of writing a number are
// compared: appended to a line, and put into its cells in a laid-out line.
// Prints how many agreed; any that differ are printed and make the exit
// status 1. Of a form 5 or more cells too wide the rule says only that it is
// the exponent form ("D" and the power of ten); values that are not finite
// are not drawn.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/picture.h"

namespace {

using tarven::Picture;
using tarven::PictureField;

// The rule, spelled out from the value's 16 significant digits; nothing for
// the exponent form.
std::optional<std::string> byTheRule(const PictureField& field, double value) {
  const bool negative = std::signbit(value) && value != 0;
  char scientific[40];
  *std::to_chars(scientific, scientific + sizeof scientific - 1, std::fabs(value), std::chars_format::scientific, 15)
       .ptr = '\0';
  // "d.ddddddddddddddde+XX"
  const std::string digits = std::string(1, scientific[0]) + std::string(scientific + 2, 15);
  const int exponent = std::atoi(scientific + 18);

  // The digits of the magnitude times ten to the D, rounded to a whole number.
  const int kept = exponent + 1 + field.decimals;
  std::string whole;
  if (kept >= 16) {
    whole = digits + std::string(static_cast<std::size_t>(kept - 16), '0');
  } else if (kept >= 0) {
    whole = "0" + digits.substr(0, static_cast<std::size_t>(kept));
    if (digits[static_cast<std::size_t>(kept)] >= '5') {
      std::size_t at = whole.size();
      while (whole[--at] == '9') whole[at] = '0';
      ++whole[at];
    }
  }
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));

  const std::size_t decimals = static_cast<std::size_t>(field.decimals);
  const std::size_t integerCount = whole.size() > decimals ? whole.size() - decimals : 0;
  std::string integer = whole.substr(0, integerCount);
  std::string fraction = whole.substr(integerCount);
  fraction.insert(0, decimals - fraction.size(), '0');
  if (field.grouping) {
    for (std::size_t at = integer.size(); at > 3; at -= 3) integer.insert(at - 3, 1, ',');
  }
  const int excess = static_cast<int>(integer.size()) + (negative ? 1 : 0) - field.integerPlaces;
  if (excess >= 5) return std::nullopt;

  std::string form;
  if (excess > 0) {
    form = "%";
  } else {
    int spaces = -excess;
    if (integer.empty() && spaces >= 1) {
      integer = "0";
      --spaces;
    }
    form.assign(static_cast<std::size_t>(spaces), ' ');
  }
  if (negative) form += '-';
  form += integer;
  if (field.hasPoint) form += "." + fraction;
  return form;
}

std::uint64_t compared = 0;
std::uint64_t differing = 0;

void differs(const char* way, const std::string& picture, double value, const std::string& got,
             const std::string& rule) {
  if (++differing <= 20) {
    std::printf("differs %s: %.17g in \"%s\" gives \"%s\", the rule \"%s\"\n", way, value, picture.c_str(),
                got.c_str(), rule.c_str());
  }
}

bool isExponentForm(const std::string& form) {
  return form.size() > 5 && form[0] == '%' && form.find('D') != std::string::npos;
}

void compare(const Picture& picture, double value) {
  const PictureField& field = picture.fields().front();
  const std::optional<std::string> rule = byTheRule(field, value);
  ++compared;
  const std::string appended = tarven::formatNumber(field, value);
  const std::string laidOut = tarven::formatLine(picture, {value});
  if (!rule) {
    if (!isExponentForm(appended)) differs("appended", picture.text(), value, appended, "an exponent form");
    if (laidOut != appended) differs("in its cells", picture.text(), value, laidOut, appended);
    return;
  }
  if (appended != *rule) differs("appended", picture.text(), value, appended, *rule);
  if (laidOut != *rule) differs("in its cells", picture.text(), value, laidOut, *rule);
}

}  // namespace

int main(int argc, char** argv) {
  const long millions = argc == 2 ? std::atol(argv[1]) : 10;
  if (argc > 2 || millions < 1) {
    std::fputs("usage: tarven_number_form_check [MILLIONS]\n", stderr);
    return 2;
  }
  // The fields of the reports and of every other shape the forms tell apart:
  // no places, one, many; no decimals, a few, eight, more; commas; and the
  // widest fields whose forms are made of whole words of eight characters.
  const std::vector<Picture> pictures = {
      Picture("#"),         Picture("#####"),        Picture("#######.###"),    Picture("#####.###"),
      Picture(".###"),      Picture("#.##"),         Picture("###.##"),         Picture("#####,###.##"),
      Picture("###,###,###.##"), Picture("#,####"),  Picture("########.########"), Picture("##.#########"),
      Picture("###############"), Picture("#####.#"), Picture("########"),    Picture("########.####"),
      Picture("##,###,###.##")};
  std::mt19937_64 random(20261225);
  const std::uint64_t draws = static_cast<std::uint64_t>(millions) * 1'000'000;
  for (std::uint64_t draw = 0; draw < draws; ++draw) {
    const std::uint64_t bits = random();
    const double stored = static_cast<double>(bits % 1'000'000'000) / 1000;
    double value = 0;
    switch (bits % 4) {
      case 0: value = stored * (static_cast<double>((bits >> 32) % 1'000'000) / 1000); break;
      case 1: value = stored; break;
      case 2: value = std::ldexp(static_cast<double>(bits >> 11) / 0x1p53, static_cast<int>((bits >> 3) % 80) - 30); break;
      case 3: {
        // Halves of a hundredth or a thousandth, and their neighbours.
        const double half = (static_cast<double>((bits >> 8) % 100'000'000) + 0.5) / ((bits & 16) ? 100 : 1000);
        value = (bits & 32) ? std::nextafter(half, 0.0) : (bits & 64) ? std::nextafter(half, 1e300) : half;
        break;
      }
    }
    if (bits & 128) value = -value;
    for (const Picture& picture : pictures) compare(picture, value);
  }
  std::printf("%llu forms compared, %llu differ\n", static_cast<unsigned long long>(compared),
              static_cast<unsigned long long>(differing));
  return differing == 0 ? 0 : 1;
}
