// Numbers as text, byte for byte as the C library's printf writes them, at a
// fraction of its cost. printf converts every double through multi-precision
// arithmetic; most of kolmaren's numbers fit in 64-bit integers with a
// 128-bit product, which gives the same exact, correctly rounded digits.
#pragma once

namespace kolmaren {

// One printf conversion of a double: 'f' (%.Nf, "%lf" has N = 6), 'e'
// (%.Ne) or 'g' (%.Ng), right-aligned in `width` characters.
struct NumberFormat {
  char conversion;
  int width;
  int precision;
};

// Limits the conversions below accept; a format beyond them is left to
// snprintf. With them the widest text is "-" + 309 digits + "." + 40 digits.
inline constexpr int MAX_NUMBER_WIDTH = 99;
inline constexpr int MAX_NUMBER_PRECISION = 40;
inline constexpr int NUMBER_TEXT_CAPACITY = 360;

// Writes `value` as printf writes it with `format` (every finite value,
// "inf", "-inf", "nan", "-nan"); out holds NUMBER_TEXT_CAPACITY characters.
// Returns the number of characters written, no terminator.
int put_double(char* out, double value, const NumberFormat& format);

// "%*ld": a long, right-aligned in `width` (at most MAX_NUMBER_WIDTH).
int put_long(char* out, long value, int width);

}  // namespace kolmaren
