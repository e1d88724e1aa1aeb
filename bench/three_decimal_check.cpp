// tarven_three_decimal_check [MILLIONS]: compares threeDecimalValue with the
// three-decimal text read back, bit for bit, over MILLIONS million values (20
// unless given) of the kinds that re-pricing meets, drawn as the unit test
// draws its fewer: stored three-decimal values scaled by the factors of the
// screen, new prices raised by their allowance, doubles of every size, any
// bit pattern, and the doubles around each point where the digits turn from
// one thousandth to the next. Prints how many agreed; any that differ are
// printed and make the exit status 1.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "base/text.h"

namespace {

std::uint64_t compared = 0;
std::uint64_t differing = 0;

void compare(double x) {
  ++compared;
  const double fromText = tarven::numericValue(tarven::threeDecimalText(x));
  const double direct = tarven::threeDecimalValue(x);
  if (std::bit_cast<std::uint64_t>(direct) == std::bit_cast<std::uint64_t>(fromText)) return;
  if (++differing <= 20) std::printf("differs: %a gives %a, its text %a\n", x, direct, fromText);
}

}  // namespace

int main(int argc, char** argv) {
  const long millions = argc == 2 ? std::atol(argv[1]) : 20;
  if (argc > 2 || millions < 1) {
    std::fputs("usage: tarven_three_decimal_check [MILLIONS]\n", stderr);
    return 2;
  }
  std::mt19937_64 random(20261225);
  const std::uint64_t draws = static_cast<std::uint64_t>(millions) * 1'000'000;
  while (compared < draws) {
    const std::uint64_t bits = random();
    const double stored = static_cast<double>(bits % 1'000'000'000) / 1000;
    switch (bits % 5) {
      case 0: compare(stored * (static_cast<double>(500 + (bits >> 40) % 1501) / 1000)); break;
      case 1:
        compare(stored * (1 + static_cast<double>((bits >> 40) % 100000) / 1e5) * static_cast<double>(1.0025f));
        break;
      case 2:
        compare(std::ldexp(static_cast<double>(bits >> 11) / 0x1p53, static_cast<int>((bits >> 3) % 54) - 10));
        break;
      case 3: {
        // Any finite pattern; an infinite value has no text to compare with.
        const double any = std::bit_cast<double>(random());
        if (!std::isinf(any)) compare(any);
        break;
      }
      case 4: {
        const double turn = static_cast<double>(bits % 10'000'000'000) / 1000 - static_cast<double>(0.00049f);
        double x = turn;
        for (int step = 0; step < 4; ++step) x = std::nextafter(x, 0.0);
        for (int step = 0; step < 9; ++step, x = std::nextafter(x, 1e300)) compare(x);
        break;
      }
    }
  }
  std::printf("%llu values compared, %llu differ\n", static_cast<unsigned long long>(compared),
              static_cast<unsigned long long>(differing));
  return differing == 0 ? 0 : 1;
}
