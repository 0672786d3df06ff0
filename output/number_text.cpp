#include "output/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kolmaren {

namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

// 10^n for n = 0 .. 22: 10^22 times a 53-bit fraction still fits in 127 bits.
constexpr int MAX_SCALE = 22;
constexpr auto POW10_TABLE = [] {
  std::array<u128, MAX_SCALE + 1> p{};
  p[0] = 1;
  for (size_t n = 1; n <= MAX_SCALE; ++n) p[n] = p[n - 1] * 10;
  return p;
}();
constexpr u128 pow10(int n) { return POW10_TABLE[static_cast<size_t>(n)]; }
// Digits a 64-bit result may carry: 10^18 < 2^64.
constexpr int MAX_DIGITS = 18;

// A magnitude split exactly: whole + fraction / 2^shift, fraction < 2^shift.
struct ExactParts {
  u64 whole;
  u64 fraction;
  int shift;
};

// False when the whole part needs more than 64 bits (magnitude >= 2^64).
bool split(double magnitude, ExactParts& parts) {
  const u64 bits = std::bit_cast<u64>(magnitude);
  const int biased_exponent = static_cast<int>(bits >> 52);
  u64 mantissa = bits & ((u64{1} << 52) - 1);
  int exponent = -1074;  // subnormal: mantissa * 2^-1074
  if (biased_exponent != 0) {
    mantissa |= u64{1} << 52;
    exponent = biased_exponent - 1075;
  }
  if (exponent >= 0) {
    if (exponent > 11) return false;  // 2^53 * 2^11 = 2^64
    parts = {mantissa << exponent, 0, 0};
  } else if (exponent > -64) {
    const int shift = -exponent;
    parts = {mantissa >> shift, mantissa & ((u64{1} << shift) - 1), shift};
  } else {
    parts = {0, mantissa, -exponent};
  }
  return true;
}

// The fraction times 10^scale rounded to an integer, ties to even as printf
// rounds the exact binary value. Below one decimal place the parity that
// breaks a tie is the whole part's. scale <= MAX_SCALE.
u64 scaled_fraction(const ExactParts& parts, int scale) {
  if (parts.fraction == 0) return 0;
  // At a shift of 128 or more the product (< 2^127) is below one half.
  if (parts.shift >= 128) return 0;
  const u128 product = parts.fraction * pow10(scale);
  const u128 quotient = product >> parts.shift;
  const u128 rest = product - (quotient << parts.shift);
  const u128 half = u128{1} << (parts.shift - 1);
  const bool odd = scale == 0 ? (parts.whole & 1) != 0 : (quotient & 1) != 0;
  return static_cast<u64>(quotient) + (rest > half || (rest == half && odd));
}

int decimal_length(u64 value) {
  int length = 1;
  while (length < 20 && value >= static_cast<u64>(pow10(length))) ++length;
  return length;
}

// "00" to "99": two digits per division.
constexpr auto DIGIT_PAIRS = [] {
  std::array<char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Exactly `count` decimal digits of value, leading zeros included.
char* put_digits(char* out, u64 value, int count) {
  int i = count;
  while (i >= 2) {
    i -= 2;
    std::memcpy(out + i, &DIGIT_PAIRS[2 * (value % 100)], 2);
    value /= 100;
  }
  if (i == 1) out[0] = static_cast<char>('0' + value % 10);
  return out + count;
}

char* put_text(char* out, const char* text) {
  const size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

// %.Nf of a magnitude below 2^64 as its whole part and its N decimal
// places; false for N > MAX_DIGITS or a larger magnitude.
struct FixedParts {
  u64 whole;
  u64 places;
};

bool fixed_parts(double magnitude, int precision, FixedParts& fixed) {
  ExactParts parts;
  if (precision > MAX_DIGITS || !split(magnitude, parts)) return false;
  fixed = {parts.whole, scaled_fraction(parts, precision)};
  if (fixed.places == static_cast<u64>(pow10(precision))) {  // rounded up into the whole part
    fixed.places = 0;
    ++fixed.whole;
  }
  return true;
}

int fixed_length(const FixedParts& fixed, int precision) {
  return decimal_length(fixed.whole) + (precision > 0 ? 1 + precision : 0);
}

char* put_fixed(char* out, const FixedParts& fixed, int precision) {
  out = put_digits(out, fixed.whole, decimal_length(fixed.whole));
  if (precision == 0) return out;
  *out++ = '.';
  return put_digits(out, fixed.places, precision);
}

// A positive magnitude rounded to `precision` + 1 significant digits:
// value = digits * 10^(exponent - precision), 10^precision <= digits <
// 10^(precision + 1), as %.Ne rounds it. False where 64 and 128 bits do
// not hold the exact product (magnitudes >= 2^64 or far below one).
bool significant_digits(double magnitude, int precision, u64& digits, int& exponent) {
  ExactParts parts;
  if (precision + 1 > MAX_DIGITS || !split(magnitude, parts)) return false;
  const u64 low = static_cast<u64>(pow10(precision));
  const u64 high = static_cast<u64>(pow10(precision + 1));
  if (parts.whole != 0) {
    exponent = decimal_length(parts.whole) - 1;
    if (exponent <= precision) {
      const int scale = precision - exponent;
      digits = parts.whole * static_cast<u64>(pow10(scale)) + scaled_fraction(parts, scale);
    } else {
      // Cut decimal places off the whole part; the rest (remainder plus
      // fraction) against half the divisor decides the rounding.
      const u64 divisor = static_cast<u64>(pow10(exponent - precision));
      const u64 quotient = parts.whole / divisor;
      const u128 twice_rest = ((u128{parts.whole % divisor} << parts.shift) + parts.fraction) << 1;
      const u128 scaled_divisor = u128{divisor} << parts.shift;
      digits = quotient + (twice_rest > scaled_divisor ||
                           (twice_rest == scaled_divisor && (quotient & 1) != 0));
    }
  } else {
    // Below one: the binary exponent gives the decimal one to within one.
    const int binary_exponent = 63 - std::countl_zero(parts.fraction) - parts.shift;
    exponent = (binary_exponent * 78913) >> 18;  // floor(binary_exponent * log10(2))
    for (;;) {
      const int scale = precision - exponent;
      if (scale > MAX_SCALE) return false;
      const u128 product = parts.fraction * pow10(scale);
      const u128 quotient = parts.shift >= 128 ? 0 : product >> parts.shift;
      if (quotient < low) {
        --exponent;
      } else if (quotient >= high) {
        ++exponent;
      } else {
        const u128 rest = product - (quotient << parts.shift);
        const u128 half = u128{1} << (parts.shift - 1);
        digits = static_cast<u64>(quotient) + (rest > half || (rest == half && (quotient & 1)));
        break;
      }
    }
  }
  if (digits == high) {  // 9.99..95 rounded up to the next power of ten
    digits = low;
    ++exponent;
  }
  return true;
}

// "e+05", "e-123": sign and at least two digits.
int exponent_length(int exponent) { return exponent <= -100 || exponent >= 100 ? 5 : 4; }

char* put_exponent(char* out, int exponent) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  const int size = exponent < 0 ? -exponent : exponent;
  return put_digits(out, static_cast<u64>(size), size >= 100 ? 3 : 2);
}

// d.ddd: `count` digits with a point after the first (none for one digit).
char* put_mantissa(char* out, u64 digits, int count) {
  if (count == 1) return put_digits(out, digits, 1);
  // The digits one place on, then the first moved in front of the point.
  char* end = put_digits(out + 1, digits, count);
  out[0] = out[1];
  out[1] = '.';
  return end;
}

int scientific_length(int precision, int exponent) {
  return 1 + (precision > 0 ? 1 + precision : 0) + exponent_length(exponent);
}

// %.Pg of P significant digits, trailing zeros already dropped (`kept`
// digits left): fixed notation for exponents from -4 to P - 1, else
// scientific; no point without digits after it.
struct GeneralParts {
  u64 digits;
  int kept;
  int exponent;
  bool scientific;
};

GeneralParts general_parts(u64 digits, int significant, int exponent) {
  int kept = significant;
  while (kept > 1 && digits % 10 == 0) {
    digits /= 10;
    --kept;
  }
  return {digits, kept, exponent, exponent < -4 || exponent >= significant};
}

int general_length(const GeneralParts& g) {
  if (g.scientific) return (g.kept > 1 ? 1 + g.kept : 1) + exponent_length(g.exponent);
  if (g.exponent < 0) return 1 - g.exponent + g.kept;  // "0." and -exponent - 1 zeros
  const int whole = g.exponent + 1;
  return g.kept > whole ? g.kept + 1 : whole;
}

char* put_general(char* out, const GeneralParts& g) {
  if (g.scientific) return put_exponent(put_mantissa(out, g.digits, g.kept), g.exponent);
  if (g.exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > g.exponent; --i) *out++ = '0';
    return put_digits(out, g.digits, g.kept);
  }
  const int whole = g.exponent + 1;
  if (g.kept <= whole) {  // an integer: the dropped zeros come back
    out = put_digits(out, g.digits, g.kept);
    for (int i = g.kept; i < whole; ++i) *out++ = '0';
    return out;
  }
  const u64 split_at = static_cast<u64>(pow10(g.kept - whole));
  out = put_digits(out, g.digits / split_at, whole);
  *out++ = '.';
  return put_digits(out, g.digits % split_at, g.kept - whole);
}

// Zero in each conversion: "0.000000", "0.000e+00", "0".
char* put_zero(char* out, const NumberFormat& format) {
  *out++ = '0';
  if (format.conversion == 'g') return out;
  if (format.precision > 0) {
    *out++ = '.';
    std::memset(out, '0', static_cast<size_t>(format.precision));
    out += format.precision;
  }
  return format.conversion == 'e' ? put_exponent(out, 0) : out;
}

// The library's exact conversion, for what 64-bit integers cannot hold.
char* put_library(char* out, double magnitude, const NumberFormat& format) {
  const std::chars_format notation = format.conversion == 'f'   ? std::chars_format::fixed
                                     : format.conversion == 'e' ? std::chars_format::scientific
                                                                : std::chars_format::general;
  return std::to_chars(out, out + NUMBER_TEXT_CAPACITY - 1, magnitude, notation,
                       format.precision)
      .ptr;
}

// Short widths, the usual case, are blanked as one fixed-size block.
constexpr int SHORT_TEXT = 32;

// Blanks in front of a text of `length` characters right-aligned in width,
// and its sign; returns where the rest of the text goes. Writing the text
// in its place, rather than moving it there, keeps the characters just
// written from being read back.
char* start_in_width(char* out, int length, int width, bool negative) {
  const int pad = length < width ? width - length : 0;
  if (width <= SHORT_TEXT) {
    std::memset(out, ' ', SHORT_TEXT);
  } else {
    std::memset(out, ' ', static_cast<size_t>(pad));
  }
  out += pad;
  if (negative) *out++ = '-';
  return out;
}

// A text written elsewhere, right-aligned in width at out.
int place_in_width(char* out, const char* text, int length, int width) {
  const int pad = length < width ? width - length : 0;
  std::memset(out, ' ', static_cast<size_t>(pad));
  std::memcpy(out + pad, text, static_cast<size_t>(length));
  return pad + length;
}

// The conversions integer arithmetic does exactly; -1 where it cannot.
int put_exact(char* out, bool negative, double magnitude, const NumberFormat& format) {
  const int sign = negative ? 1 : 0;
  const int precision = format.precision;
  u64 digits = 0;
  int exponent = 0;
  switch (format.conversion) {
    case 'f': {
      FixedParts fixed;
      if (!fixed_parts(magnitude, precision, fixed)) return -1;
      const int length = sign + fixed_length(fixed, precision);
      put_fixed(start_in_width(out, length, format.width, negative), fixed, precision);
      return std::max(length, format.width);
    }
    case 'e': {
      if (!significant_digits(magnitude, precision, digits, exponent)) return -1;
      const int length = sign + scientific_length(precision, exponent);
      char* text = start_in_width(out, length, format.width, negative);
      put_exponent(put_mantissa(text, digits, precision + 1), exponent);
      return std::max(length, format.width);
    }
    default: {
      const int significant = precision == 0 ? 1 : precision;
      if (!significant_digits(magnitude, significant - 1, digits, exponent)) return -1;
      const GeneralParts general = general_parts(digits, significant, exponent);
      const int length = sign + general_length(general);
      put_general(start_in_width(out, length, format.width, negative), general);
      return std::max(length, format.width);
    }
  }
}

// Zero, "inf", "nan", and what needs the library: written aside, then placed.
int put_rare(char* out, bool negative, double value, const NumberFormat& format) {
  char text[NUMBER_TEXT_CAPACITY];
  char* end = text;
  if (negative) *end++ = '-';
  if (std::isnan(value)) {
    end = put_text(end, "nan");
  } else if (std::isinf(value)) {
    end = put_text(end, "inf");
  } else if (value == 0.0) {
    end = put_zero(end, format);
  } else {
    end = put_library(end, std::fabs(value), format);
  }
  return place_in_width(out, text, static_cast<int>(end - text), format.width);
}

}  // namespace

int put_double(char* out, double value, const NumberFormat& format) {
  const bool negative = std::signbit(value);
  if (std::isfinite(value) && value != 0.0) {
    const int length = put_exact(out, negative, std::fabs(value), format);
    if (length >= 0) return length;
  }
  return put_rare(out, negative, value, format);
}

int put_long(char* out, long value, int width) {
  char text[NUMBER_TEXT_CAPACITY];
  const int length = static_cast<int>(std::to_chars(text, text + SHORT_TEXT, value).ptr - text);
  return place_in_width(out, text, length, width);
}

}  // namespace kolmaren
