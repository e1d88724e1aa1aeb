#include "base/picture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/failure.h"

namespace tarven {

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
  field.plain = !field.grouping && field.integerPlaces >= 1 && field.integerPlaces <= 8 && field.decimals <= 4;
  if (field.plain) {
    const auto bytesMask = [](std::size_t count) {
      return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
    };
    field.plainCells.integerShift = 8 * (8 - field.integerPlaces);
    field.plainCells.decimalShift = 8 * (4 - field.decimals);
    field.plainCells.lowMask = bytesMask(field.width);
    field.plainCells.highMask = field.width > 8 ? bytesMask(field.width - 8) : 0;
  }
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
  std::array<char, 16> digits;
  int exponent;
  std::string_view text() const { return {digits.data(), digits.size()}; }
};

SignificantDigits significantDigits(double magnitude) {
  // to_chars, unlike printf, ignores the locale, which could make the point a
  // comma. With 15 decimals its form is always "d.ddddddddddddddde+XX".
  char buffer[32];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 15).ptr;
  SignificantDigits result{};
  result.digits[0] = buffer[0];
  std::memcpy(result.digits.data() + 1, buffer + 2, 15);
  const char* exponent = buffer + 18;
  if (*exponent == '+') ++exponent;
  std::from_chars(exponent, end, result.exponent);
  return result;
}

// The magnitude times ten to the D, rounded half away from zero, straight
// from the double, when that is sure to be what its 16 significant digits
// round to: the product is short of 10^15, so that it and its fraction are
// exact to well within 10^-15 of it, as the 16 digits are, and its fraction
// lies farther than that from a half. Otherwise false, and the digits decide.
bool scaledWithoutDigits(double magnitude, int decimals, std::uint64_t& whole) {
  static constexpr std::array<double, 16> powersOfTen{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (decimals >= static_cast<int>(powersOfTen.size())) return false;
  const double scaled = magnitude * powersOfTen[decimals];
  if (!(scaled < 1e15)) return false;
  // Added to 2^52, the scaled magnitude, short of it, is rounded to the
  // nearest whole number by the addition itself, which then stands in the
  // low bits of the sum: a shorter road to the digits than a conversion to a
  // whole number and back. The nearest whole number is the one half away
  // from zero gives, but at a half, and a half lies within the margin and
  // goes to the digits. (It takes the processor's own rounding to nearest
  // and a compiler that keeps floating-point sums as written, as ours do.)
  constexpr double wholeNumbersStep = 0x1p52;
  const double shifted = scaled + wholeNumbersStep;
  const double distanceToWhole = std::fabs(scaled - (shifted - wholeNumbersStep));
  if (0.5 - distanceToWhole <= scaled * 1e-14) return false;
  whole = std::bit_cast<std::uint64_t>(shifted) - std::bit_cast<std::uint64_t>(wholeNumbersStep);
  return true;
}

// Appends the first keep digits, rounded half away from zero on the first
// dropped digit; padded with zeros when more are kept than there are. A carry
// out of the first digit makes what is appended one digit longer.
void appendRoundedDigits(std::string& out, std::string_view digits, std::size_t keep) {
  if (keep >= digits.size()) {
    out.append(digits);
    out.append(keep - digits.size(), '0');
    return;
  }
  const std::size_t first = out.size();
  out.append(digits.substr(0, keep));
  if (digits[keep] < '5') return;
  for (std::size_t i = out.size(); i-- > first;) {
    if (out[i] != '9') {
      ++out[i];
      return;
    }
    out[i] = '0';
  }
  out.insert(first, 1, '1');
}

void appendGrouped(std::string& out, std::string_view integerDigits) {
  for (std::size_t i = 0; i < integerDigits.size(); ++i) {
    if (i > 0 && (integerDigits.size() - i) % 3 == 0) out += ',';
    out += integerDigits[i];
  }
}

// The overflow form for a number far too wide for its field: its significant
// digits with P - 1 of them before the point and D after, and the power of ten.
void appendExponentForm(std::string& out, const PictureField& field, bool negative, SignificantDigits value) {
  int before = std::max(field.integerPlaces - 1, 0);
  if (before + field.decimals == 0) before = 1;
  std::string shown;
  appendRoundedDigits(shown, value.text(), before + field.decimals);
  if (shown.size() > static_cast<std::size_t>(before + field.decimals)) {
    shown.pop_back();
    ++value.exponent;
  }
  int power = value.exponent - (before - 1);

  out += negative ? "%-" : "% ";
  out.append(shown, 0, before);
  if (field.hasPoint) {
    out += '.';
    out.append(shown, before);
  }
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "D%c%02d", power < 0 ? '-' : '+', std::abs(power));
  out += exponent;
}

// 10^0 to 10^19, every power of ten a 64-bit whole number holds.
constexpr std::array<std::uint64_t, 20> wholePowersOfTen = [] {
  std::array<std::uint64_t, 20> made{};
  made[0] = 1;
  for (std::size_t i = 1; i < made.size(); ++i) made[i] = made[i - 1] * 10;
  return made;
}();

// How many decimal digits value has (none for 0), from the number of its
// bits and one comparison, not a division a digit.
int decimalDigits(std::uint64_t value) {
  // 1233 / 4096 is just above log10(2): the estimate is the count or one short.
  const int estimate = (std::bit_width(value) * 1233) >> 12;
  return estimate + (value >= wholePowersOfTen[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// "00" to "99", so that digits go out two for each division.
constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the count lowest digits of value backwards, ending where at
// stands, and leaves at on the first; the digits above them are returned.
std::uint64_t putLowDigits(char*& at, std::uint64_t value, int count) {
  for (; count >= 2; count -= 2, value /= 100) {
    at -= 2;
    std::memcpy(at, digitPairs + 2 * (value % 100), 2);
  }
  if (count == 1) {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return value;
}

// "0000" to "9999", the four characters of each in one word, the first in
// its lowest byte: a number's digits go out four for each look-up.
constexpr std::array<std::uint32_t, 10000> fourDigits = [] {
  std::array<std::uint32_t, 10000> made{};
  for (std::uint32_t value = 0; value < made.size(); ++value) {
    made[value] = (0x30 + value / 1000) | (0x30 + value / 100 % 10) << 8 | (0x30 + value / 10 % 10) << 16 |
                  (0x30 + value % 10) << 24;
  }
  return made;
}();

// The same as fourDigits with the zeros before the first digit made spaces,
// and "   0" for 0: with both, a number's characters come blank where they
// should without its digits counted first.
constexpr std::array<std::uint32_t, 10000> fourDigitsBlank = [] {
  std::array<std::uint32_t, 10000> made{};
  for (std::uint32_t value = 0; value < made.size(); ++value) {
    std::uint32_t word = fourDigits[value];
    for (std::uint32_t at = 0; at < 3 && (word >> (8 * at) & 0xFF) == '0'; ++at) {
      word ^= std::uint32_t{0x10} << (8 * at);  // '0' and ' ' differ in one bit
    }
    made[value] = word;
  }
  return made;
}();

// The eight characters of value, below 10^8, the first in the lowest byte,
// with the zeros before its first digit made spaces: all but the last, a
// 0 that stands before the point, when value is 0.
std::uint64_t digitsWithBlanks(std::uint32_t value) {
  const std::uint32_t high = value / 10000;
  const std::uint32_t low = value % 10000;
  constexpr std::uint64_t fourSpaces = 0x20202020;
  const std::uint64_t highCharacters = high > 0 ? fourDigitsBlank[high] : fourSpaces;
  const std::uint64_t lowCharacters = high > 0 ? fourDigits[low] : fourDigitsBlank[low];
  return highCharacters | lowCharacters << 32;
}

// Eight characters as one word and back, the first character in the lowest
// byte on any machine.
std::uint64_t loadWord(const char* from) {
  std::uint64_t word;
  std::memcpy(&word, from, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

void storeWord(char* to, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(to, &word, sizeof word);
}

// The magnitude times ten to the D, split at the point. The usual numbers of
// decimals divide by a constant, which is a multiplication.
struct PointSplit {
  std::uint64_t integer;
  std::uint32_t decimals;
};

PointSplit splitAtPoint(std::uint64_t scaled, int decimals) {
  switch (decimals) {
    case 0: return {scaled, 0};
    case 2: return {scaled / 100, static_cast<std::uint32_t>(scaled % 100)};
    case 3: return {scaled / 1000, static_cast<std::uint32_t>(scaled % 1000)};
    default: {
      const std::uint64_t unit = wholePowersOfTen[static_cast<std::size_t>(decimals)];
      return {scaled / unit, static_cast<std::uint32_t>(scaled % unit)};
    }
  }
}

// The form of a number in a plain field, made at once for the two ways a
// number is written: into its field's cells, which hold spaces, when it fits
// them exactly, or as a "%" form when it is 1 to 4 cells too wide.
class PlainForm {
 public:
  PlainForm(const PictureField& field, bool negative, std::uint64_t scaled)
      : field_(field), negative_(negative), split_(splitAtPoint(scaled, field.decimals)) {}

  // True when the number fills the field's cells exactly.
  bool fits() const { return room() >= 0 && split_.integer < wholePowersOfTen[static_cast<std::size_t>(room())]; }

  // True when its "%" form is fewer than 5 cells too wide; the exponent form
  // takes over from there.
  bool slightlyTooWide() const { return split_.integer < wholePowersOfTen[static_cast<std::size_t>(room() + 4)]; }

  // The fitting form into the field's cells, the zeros before its first
  // digit blank. Its characters go in as two whole words, from cells on,
  // with the bytes past the field as following has them: following holds
  // the 16 characters that stand from cells on before the form goes in.
  void putFitting(char* cells, const char* following) const {
    const PictureField::PlainCells& plain = field_.plainCells;
    const int places = field_.integerPlaces;
    const auto integer = static_cast<std::uint32_t>(split_.integer);
    const std::uint64_t integerPart = digitsWithBlanks(integer) >> plain.integerShift;
    // The point and the decimals, which the integer part's P characters
    // push along; a field without a point has no decimals either.
    const std::uint64_t pointPart = field_.hasPoint ? '.' | (decimalCharacters() << 8) : 0;
    std::uint64_t low = integerPart | (places < 8 ? pointPart << (8 * places) : 0);
    std::uint64_t high = pointPart >> (64 - 8 * places);
    low = (low & plain.lowMask) | (loadWord(following) & ~plain.lowMask);
    high = (high & plain.highMask) | (loadWord(following + 8) & ~plain.highMask);
    storeWord(cells, low);
    storeWord(cells + 8, high);
    if (negative_) {
      // Below 1, a 0 stands before the point when the field has room for it
      // beside the sign; a field of one place has not, and the sign takes it.
      const int shown = integer > 0 ? decimalDigits(integer) : (room() > 0 ? 1 : 0);
      cells[places - shown - 1] = '-';
    }
  }

  // The "%" form: "%", the sign, every integer digit, the point and the
  // decimals, into form, 40 characters at most. Returns its length.
  std::size_t putTooWide(char* form) const {
    char* at = form;
    *at++ = '%';
    if (negative_) *at++ = '-';
    if (split_.integer > 0) at = std::to_chars(at, form + 24, split_.integer).ptr;
    if (!field_.hasPoint) return static_cast<std::size_t>(at - form);
    *at++ = '.';
    // All eight go in; the length counts only the decimals.
    storeWord(at, decimalCharacters());
    return static_cast<std::size_t>(at - form) + static_cast<std::size_t>(field_.decimals);
  }

 private:
  // The cells for integer digits, beside the sign.
  int room() const { return field_.integerPlaces - (negative_ ? 1 : 0); }

  // The D decimal characters in the lowest bytes of a word.
  std::uint64_t decimalCharacters() const {
    return std::uint64_t{fourDigits[split_.decimals]} >> field_.plainCells.decimalShift;
  }

  const PictureField& field_;
  bool negative_;
  PointSplit split_;
};

// The cells before the point that the fitting form of a number takes: its
// integer digits, commas and sign; it fits when they are at most P.
int integerCells(const PictureField& field, bool negative, int integerDigits) {
  const int commas = field.grouping && integerDigits > 0 ? (integerDigits - 1) / 3 : 0;
  return integerDigits + commas + (negative ? 1 : 0);
}

int integerDigitsOf(const PictureField& field, std::uint64_t scaled) {
  return std::max(decimalDigits(scaled) - field.decimals, 0);
}

// The fitting form of a number in any other field, written from the right
// into the field's cells, which hold spaces.
void putFitting(char* cells, const PictureField& field, bool negative, std::uint64_t scaled, int integerDigits) {
  char* at = cells + field.width;
  if (field.hasPoint) {
    scaled = putLowDigits(at, scaled, field.decimals);
    *--at = '.';
  }
  if (integerDigits == 0) {
    // Below 1, a 0 stands before the point when the field has room for it.
    if (integerCells(field, negative, 0) < field.integerPlaces) *--at = '0';
  } else if (!field.grouping) {
    putLowDigits(at, scaled, integerDigits);
  } else {
    const int commas = (integerDigits - 1) / 3;
    for (int left = integerDigits; left > 3; left -= 3) {
      scaled = putLowDigits(at, scaled, 3);
      *--at = ',';
    }
    putLowDigits(at, scaled, integerDigits - 3 * commas);
  }
  if (negative) *--at = '-';
}

// An exact zero is never negative, but a negative value that rounds to zero
// still shows its sign.
bool showsMinus(double value) { return std::signbit(value) && value != 0; }

}  // namespace

Picture::Picture(std::string text) : text_(std::move(text)) {
  static std::atomic<std::uint64_t> made{0};
  identity_ = ++made;
  std::size_t i = 0;
  while (i < text_.size()) {
    std::optional<PictureField> field = numberFieldAt(text_, i);
    if (!field) field = textFieldAt(text_, i);
    if (field) {
      if (!fields_.empty()) fields_.back().tail = field->start - (fields_.back().start + fields_.back().width);
      fields_.push_back(*field);
      i += field->width;
    } else {
      ++i;
    }
  }
  if (!fields_.empty()) fields_.back().tail = text_.size() - (fields_.back().start + fields_.back().width);
  paddedBlankLine_ = text_;
  for (const PictureField& field : fields_) paddedBlankLine_.replace(field.start, field.width, field.width, ' ');
  paddedBlankLine_.append(blankPadding, ' ');
}

void appendText(std::string& out, const PictureField& field, std::string_view text) {
  text = text.substr(0, field.width);
  out.append(text);
  out.append(field.width - text.size(), ' ');
}

std::string formatText(const PictureField& field, std::string_view text) {
  std::string result;
  appendText(result, field, text);
  return result;
}

namespace {

// Any form of a number, from its 16 significant digits or its scaled whole
// number: for all that a field's cells do not take straight (putNumberInLine).
void appendGeneralForm(std::string& out, const PictureField& field, double value) {
  const bool negative = showsMinus(value);
  if (!std::isfinite(value)) {
    out += negative ? "%-" : "% ";
    out += std::isnan(value) ? "NAN" : "INF";
    return;
  }

  const double magnitude = std::fabs(value);
  // The magnitude times ten to the D, rounded to a whole number, as digits.
  // Those from the significant digits are kept from call to call, so that
  // formatting a line allocates nothing.
  char wholeText[24];
  thread_local std::string scaled;
  std::string_view digits;
  if (std::uint64_t whole; scaledWithoutDigits(magnitude, field.decimals, whole)) {
    const char* end = std::to_chars(wholeText, std::end(wholeText), whole).ptr;
    digits = {wholeText, static_cast<std::size_t>(end - wholeText)};
  } else {
    scaled.clear();
    const SignificantDigits significant = significantDigits(magnitude);
    int shift = significant.exponent - 15 + field.decimals;
    if (shift >= 0) {
      scaled.append(significant.text());
      scaled.append(shift, '0');
    } else if (16 + shift >= 0) {
      appendRoundedDigits(scaled, significant.text(), 16 + shift);
    }
    digits = scaled;
  }
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  // Below 1 the whole number is empty and the decimals take leading zeros.
  const std::size_t decimalCount = static_cast<std::size_t>(field.decimals);
  const std::size_t digitCount = digits.size() > decimalCount ? digits.size() - decimalCount : 0;
  const std::string_view integerDigits = digits.substr(0, digitCount);
  const std::string_view decimals = digits.substr(digitCount);

  int commas = field.grouping && digitCount > 0 ? static_cast<int>(digitCount - 1) / 3 : 0;
  int needed = static_cast<int>(digitCount) + commas + (negative ? 1 : 0);
  int excess = needed - field.integerPlaces;
  if (excess >= 5) return appendExponentForm(out, field, negative, significantDigits(magnitude));

  int leadingSpaces = excess <= 0 ? -excess : 0;
  // A number below 1 gets a 0 before its point when the field has room for it.
  const bool zeroBeforePoint = digitCount == 0 && leadingSpaces >= 1;
  if (zeroBeforePoint) --leadingSpaces;
  if (excess > 0) {
    out += '%';
  } else {
    out.append(static_cast<std::size_t>(leadingSpaces), ' ');
  }
  if (negative) out += '-';
  if (zeroBeforePoint) {
    out += '0';
  } else if (field.grouping) {
    appendGrouped(out, integerDigits);
  } else {
    out.append(integerDigits);
  }
  if (field.hasPoint) {
    out += '.';
    out.append(decimalCount - decimals.size(), '0');
    out.append(decimals);
  }
}

// A number put into its field's cells in a laid-out line from cells on, any
// form of another width than the field's taking the field's place and moving
// what follows it. The line reaches at least Picture::blankPadding characters
// past cells, and following holds as many of them as they stand (see
// PlainForm::putFitting). Returns how much longer the line has become. Put in
// place where it is called: a report's line calls it for every number.
[[gnu::always_inline]] inline std::ptrdiff_t putNumberInLine(std::string& line, std::size_t cells, const char* following,
                                                             const PictureField& field, double value) {
  // Neither an infinity nor a NaN is scaled.
  if (std::uint64_t whole; scaledWithoutDigits(std::fabs(value), field.decimals, whole)) {
    // Below zero, as a value that is not a NaN shows a minus sign.
    const bool negative = value < 0;
    if (field.plain) {
      const PlainForm form(field, negative, whole);
      if (form.fits()) {
        form.putFitting(line.data() + cells, following);
        return 0;
      }
      if (form.slightlyTooWide()) {
        char text[40];
        const std::size_t length = form.putTooWide(text);
        line.replace(cells, field.width, text, length);
        return static_cast<std::ptrdiff_t>(length) - static_cast<std::ptrdiff_t>(field.width);
      }
    } else {
      const int integerDigits = integerDigitsOf(field, whole);
      if (integerCells(field, negative, integerDigits) <= field.integerPlaces) {
        putFitting(line.data() + cells, field, negative, whole, integerDigits);
        return 0;
      }
    }
  }
  // Kept from call to call, as the digits are, so that no form allocates.
  thread_local std::string form;
  form.clear();
  appendGeneralForm(form, field, value);
  line.replace(cells, field.width, form);
  return static_cast<std::ptrdiff_t>(form.size()) - static_cast<std::ptrdiff_t>(field.width);
}

// A text put into its field's cells, cut to them.
void putTextInField(char* cells, const PictureField& field, std::string_view text) {
  text = text.substr(0, field.width);
  std::memcpy(cells, text.data(), text.size());
}

}  // namespace

void appendNumber(std::string& out, const PictureField& field, double value) {
  static constexpr char spaces[] = "                ";
  static_assert(sizeof spaces - 1 == Picture::blankPadding);
  const std::size_t start = out.size();
  // The field's cells and, past them, the room a form's words may take.
  out.append(field.width + Picture::blankPadding, ' ');
  putNumberInLine(out, start, spaces, field, value);
  out.resize(out.size() - Picture::blankPadding);
}

std::string formatNumber(const PictureField& field, double value) {
  std::string result;
  appendNumber(result, field, value);
  return result;
}

void appendLine(std::string& line, const Picture& picture, std::initializer_list<PictureValue> values) {
  const std::vector<PictureField>& fields = picture.fields();
  if (values.size() != fields.size()) throw Failure(failure::badArgument, "a line of values that its picture does not fit");
  const std::size_t start = line.size();
  const std::string& blank = picture.paddedBlankLine();
  line += blank;
  // How much longer than the picture the forms so far have made the line.
  std::ptrdiff_t growth = 0;
  const PictureValue* value = values.begin();
  for (const PictureField& field : fields) {
    const std::size_t cells = start + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(field.start) + growth);
    if (field.kind == PictureField::Kind::Number && std::holds_alternative<double>(*value)) {
      // What follows the field has not been touched yet: it stands as in the
      // blank line, moved along as the line has grown.
      growth += putNumberInLine(line, cells, blank.data() + field.start, field, std::get<double>(*value));
    } else if (field.kind == PictureField::Kind::Text && std::holds_alternative<std::string_view>(*value)) {
      putTextInField(line.data() + cells, field, std::get<std::string_view>(*value));
    } else {
      line.resize(start);
      throw Failure(failure::badArgument, "a value of the wrong kind for its picture field");
    }
    ++value;
  }
  line.resize(line.size() - Picture::blankPadding);
}

std::string formatLine(const Picture& picture, std::initializer_list<PictureValue> values) {
  std::string line;
  appendLine(line, picture, values);
  return line;
}

std::string formatLineInCells(const Picture& picture, std::initializer_list<PictureValue> values) {
  const std::vector<PictureField>& fields = picture.fields();
  if (values.size() != fields.size()) throw Failure(failure::badArgument, "a line of values that its picture does not fit");
  std::string line;
  std::size_t scan = 0;
  const PictureValue* value = values.begin();
  for (const PictureField& field : fields) {
    line.append(picture.text(), scan, field.start - scan);
    if (field.kind == PictureField::Kind::Number && std::holds_alternative<double>(*value)) {
      const std::size_t start = line.size();
      appendNumber(line, field, std::get<double>(*value));
      if (line.size() - start > field.width) line.replace(start, std::string::npos, field.width, '%');
    } else if (field.kind == PictureField::Kind::Text && std::holds_alternative<std::string_view>(*value)) {
      appendText(line, field, std::get<std::string_view>(*value));
    } else {
      throw Failure(failure::badArgument, "a value of the wrong kind for its picture field");
    }
    scan = field.start + field.width;
    ++value;
  }
  return line.append(picture.text(), scan);
}

}  // namespace tarven
