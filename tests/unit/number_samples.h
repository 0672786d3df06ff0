// Doubles that find the faults of a printf-exact number formatter, and the
// differential check of kolmaren's line formatter against std::snprintf.
// Shared by the unit test (a sample that runs in seconds) and the formatting
// benchmark (--differential=N for a long run).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "output/line.h"

namespace kolmaren::samples {

// Every conversion kolmaren writes a double with; "%.3g" is the console's
// stream output of numbers.
inline constexpr const char* NUMBER_CONVERSIONS[] = {
    "%lf", "%6.1lf", "%5.3lf", "%10.2lf", "%10.3lf", "%10.5g", "%12.4g", "%12.3e", "%.3g"};

// Decimal places the fixed conversions round at, and significant digits
// the scientific and general ones keep.
inline constexpr int FIXED_PLACES[] = {1, 2, 3, 6};
inline constexpr int SIGNIFICANT_DIGITS[] = {3, 4, 5};

inline void add_both_signs(std::vector<double>& values, double magnitude) {
  values.push_back(magnitude);
  values.push_back(-magnitude);
}

// Zeros, infinities, not-a-numbers (with payloads), and the ends of the
// normal and subnormal ranges with their neighbours.
inline std::vector<double> edge_values() {
  using limits = std::numeric_limits<double>;
  std::vector<double> values;
  const double ends[] = {0.0,           limits::infinity(), limits::quiet_NaN(),
                         limits::max(), limits::min(),      limits::denorm_min(),
                         std::bit_cast<double>(uint64_t{0x7ff00000000005a5}),  // signalling
                         std::bit_cast<double>(uint64_t{0x7ff8dead0000beef})};
  for (double end : ends) {
    add_both_signs(values, end);
    if (!std::isfinite(end)) continue;
    add_both_signs(values, std::nextafter(end, 0.0));
    add_both_signs(values, std::nextafter(end, limits::infinity()));
  }
  return values;
}

// 10^k for every k a double reaches, as the nearest double, and both
// neighbours: where the number of digits and the exponent change.
inline std::vector<double> powers_of_ten() {
  std::vector<double> values;
  for (int k = -324; k <= 308; ++k) {
    const double p = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
    for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)})
      add_both_signs(values, v);
  }
  return values;
}

// Values exactly halfway between two printed texts, where only rounding the
// exact binary value to even decides. At p decimal places those are the odd
// multiples of 2^-(p+1); at s significant digits, (10 d + 5) * 10^j with d
// of s digits, and m * 2^-n (m odd) whose s + 1 digits end in that 5.
inline std::vector<double> halfway_values(std::mt19937_64& random, int per_kind) {
  std::vector<double> values;
  for (int places : FIXED_PLACES) {
    for (int i = 0; i < per_kind; ++i) {
      const int bits = 1 + static_cast<int>(random() % 53);
      const uint64_t odd = (random() >> (64 - bits)) | 1;
      add_both_signs(values, std::ldexp(static_cast<double>(odd), -(places + 1)));
    }
  }
  for (int digits : SIGNIFICANT_DIGITS) {
    const double low = std::pow(10.0, digits - 1);  // the smallest d
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int i = 0; i < per_kind; ++i) {
      const double tie = (low + std::floor(9.0 * low * uniform(random))) * 10 + 5;
      double scale = 1;
      for (int j = 0; j < 12; ++j, scale *= 10) add_both_signs(values, tie * scale);
      // m * 5^n has digits + 1 digits and ends in 5: m / 2^n is a tie too.
      double five_power = 5;
      for (int n = 1; five_power < 100.0 * low; ++n, five_power *= 5) {
        const double lowest = std::ceil(10.0 * low / five_power);
        const double highest = std::floor((100.0 * low - 1) / five_power);
        if (highest < lowest) continue;
        double m = lowest + std::floor((highest - lowest + 1) * uniform(random));
        if (std::fmod(m, 2.0) == 0.0) m = m + 1 <= highest ? m + 1 : m - 1;
        if (m >= lowest) add_both_signs(values, std::ldexp(m, -n));
      }
    }
  }
  return values;
}

// Any 64 bits: every exponent, subnormals and NaN payloads included.
inline std::vector<double> random_bit_patterns(std::mt19937_64& random, int count) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(std::bit_cast<double>(random()));
  return values;
}

// Magnitudes a run writes (1e-9 to 1e13), where the digits come from
// 64-bit integer arithmetic instead of the library.
inline std::vector<double> random_magnitudes(std::mt19937_64& random, int count) {
  std::uniform_real_distribution<double> decade(-9.0, 13.0);
  std::vector<double> values;
  for (int i = 0; i < count; ++i)
    add_both_signs(values, std::pow(10.0, decade(random)));
  return values;
}

inline std::vector<double> all_samples(int random_count, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<double> values = edge_values();
  for (const auto& part : {powers_of_ten(), halfway_values(random, random_count / 200 + 20),
                           random_bit_patterns(random, random_count),
                           random_magnitudes(random, random_count / 2)})
    values.insert(values.end(), part.begin(), part.end());
  return values;
}

struct Mismatch {
  std::string format;
  double value;
  std::string expected;
  std::string actual;
};

inline std::string library_text(const char* format, double value) {
  char text[LINE_CAPACITY];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(text, sizeof text, format, value);
#pragma GCC diagnostic pop
  return text;
}

// Every conversion of every value through format_line and snprintf; the
// first `kept` differences, and the count of all of them.
inline long differential_check(const std::vector<double>& values, std::vector<Mismatch>& kept,
                               size_t keep = 20) {
  long count = 0;
  for (const char* format : NUMBER_CONVERSIONS) {
    for (double value : values) {
      const std::string expected = library_text(format, value);
      // The formats come from a table: format_line against the C library on each.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      const Line line = format_line(format, value);
#pragma GCC diagnostic pop
      if (line.view() == expected) continue;
      ++count;
      if (kept.size() < keep) kept.push_back({format, value, expected, std::string(line.view())});
    }
  }
  return count;
}

}  // namespace kolmaren::samples
