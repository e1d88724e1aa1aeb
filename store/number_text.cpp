#include "store/number_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarven::store {

namespace {

using Wide = unsigned __int128;

// 10^0 to 10^22, the powers that bring a value of the range below to
// seventeen digits.
constexpr std::array<Wide, 23> powersOfTen = [] {
  std::array<Wide, 23> powers{};
  Wide power = 1;
  for (Wide& each : powers) {
    each = power;
    power *= 10;
  }
  return powers;
}();

// "00" to "99".
constexpr std::array<char[2], 100> digitPairs = [] {
  std::array<char[2], 100> pairs{};
  for (int pair = 0; pair < 100; ++pair) {
    pairs[static_cast<std::size_t>(pair)][0] = static_cast<char>('0' + pair / 10);
    pairs[static_cast<std::size_t>(pair)][1] = static_cast<char>('0' + pair % 10);
  }
  return pairs;
}();

// The seventeen digits of a number and the decimal exponent of the first.
struct Digits {
  char digit[17];
  int exponent = 0;
};

// The digits of a positive value from 1e-5 up to 1e17, where every amount,
// rate and quantity a contractor types lies: there the value times the power
// of ten that brings it to seventeen digits fits 128 bits, and integer
// arithmetic rounds it exactly, in about a third of the time that
// std::to_chars takes for a fixed number of digits. False for any other value.
bool exactDigits(double value, Digits& digits) {
  if (!(value >= 1e-5 && value < 1e17)) return false;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int binaryExponent = static_cast<int>(bits >> 52) - 1075;  // value = mantissa * 2^binaryExponent
  // floor(log10(value)), or one below it: log10(2) times the binary exponent
  // of the leading digit. The loop corrects it.
  int decimal = ((binaryExponent + 52) * 78913) >> 18;
  constexpr Wide lowest = powersOfTen[16];
  constexpr Wide highest = powersOfTen[17];
  Wide whole = 0;
  for (;;) {
    const Wide scaled = mantissa * powersOfTen[static_cast<std::size_t>(16 - decimal)];
    Wide remainder = 0;
    Wide half = 1;
    if (binaryExponent >= 0) {
      whole = scaled << binaryExponent;
    } else {
      const int shift = -binaryExponent;
      whole = scaled >> shift;
      remainder = scaled & ((Wide{1} << shift) - 1);
      half = Wide{1} << (shift - 1);
    }
    if (whole >= highest) {
      ++decimal;
    } else if (whole < lowest) {
      --decimal;
    } else {
      if (remainder > half || (remainder == half && (whole & 1) != 0)) ++whole;
      break;
    }
  }
  if (whole == highest) {  // rounded up to the next power of ten
    whole = lowest;
    ++decimal;
  }
  // Two digits at a time, in 32 bits: the last eight, then the first nine.
  const auto all = static_cast<std::uint64_t>(whole);
  auto high = static_cast<std::uint32_t>(all / 100000000);
  auto low = static_cast<std::uint32_t>(all % 100000000);
  for (int place = 15; place >= 9; place -= 2, low /= 100) std::memcpy(digits.digit + place, digitPairs[low % 100], 2);
  for (int place = 7; place >= 1; place -= 2, high /= 100) std::memcpy(digits.digit + place, digitPairs[high % 100], 2);
  digits.digit[0] = static_cast<char>('0' + high);
  digits.exponent = decimal;
  return true;
}

// The digits of any finite value, from the scientific form with sixteen
// decimals, which rounds exactly as %.17g does.
Digits libraryDigits(double value) {
  char text[32];
  const char* const end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 16).ptr;
  // d.dddddddddddddddde±XX
  Digits digits;
  digits.digit[0] = text[0];
  for (int place = 1; place < 17; ++place) digits.digit[place] = text[place + 1];
  for (const char* each = text + 20; each != end; ++each) digits.exponent = digits.exponent * 10 + (*each - '0');
  if (text[19] == '-') digits.exponent = -digits.exponent;
  return digits;
}

}  // namespace

char* writeNumberText(char* out, double value) {
  if (std::signbit(value)) {
    *out++ = '-';
    value = -value;
  }
  if (!std::isfinite(value)) {
    const char* const text = std::isnan(value) ? "nan" : "inf";
    for (const char* each = text; *each; ++each) *out++ = *each;
    return out;
  }
  Digits digits;
  if (!exactDigits(value, digits)) digits = libraryDigits(value);
  const char* const digit = digits.digit;
  const int exponent = digits.exponent;
  int significant = 17;
  while (significant > 1 && digit[significant - 1] == '0') --significant;

  if (exponent < -4 || exponent >= 17) {
    *out++ = digit[0];
    if (significant > 1) {
      *out++ = '.';
      for (int place = 1; place < significant; ++place) *out++ = digit[place];
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int size = exponent < 0 ? -exponent : exponent;
    if (size >= 100) *out++ = static_cast<char>('0' + size / 100);
    *out++ = static_cast<char>('0' + size / 10 % 10);
    *out++ = static_cast<char>('0' + size % 10);
    return out;
  }
  if (exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int zero = -1; zero > exponent; --zero) *out++ = '0';
    for (int place = 0; place < significant; ++place) *out++ = digit[place];
    return out;
  }
  for (int place = 0; place <= exponent; ++place) *out++ = place < significant ? digit[place] : '0';
  if (significant > exponent + 1) {
    *out++ = '.';
    for (int place = exponent + 1; place < significant; ++place) *out++ = digit[place];
  }
  return out;
}

}  // namespace tarven::store
