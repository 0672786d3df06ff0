#include "output/number_text.h"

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
constexpr auto POW10 = [] {
  std::array<u128, MAX_SCALE + 1> p{};
  p[0] = 1;
  for (int n = 1; n <= MAX_SCALE; ++n) p[n] = p[n - 1] * 10;
  return p;
}();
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
  const u128 product = parts.fraction * POW10[scale];
  const u128 quotient = product >> parts.shift;
  const u128 rest = product - (quotient << parts.shift);
  const u128 half = u128{1} << (parts.shift - 1);
  const bool odd = scale == 0 ? (parts.whole & 1) != 0 : (quotient & 1) != 0;
  return static_cast<u64>(quotient) + (rest > half || (rest == half && odd));
}

int decimal_length(u64 value) {
  int length = 1;
  while (length < 20 && value >= static_cast<u64>(POW10[length])) ++length;
  return length;
}

// "00" to "99": two digits per division.
constexpr auto DIGIT_PAIRS = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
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

// %.Nf of a magnitude below 2^64 with N <= MAX_DIGITS; nullptr beyond.
char* put_fixed_exact(char* out, double magnitude, int precision) {
  ExactParts parts;
  if (precision > MAX_DIGITS || !split(magnitude, parts)) return nullptr;
  u64 whole = parts.whole;
  u64 fraction = scaled_fraction(parts, precision);
  if (fraction == static_cast<u64>(POW10[precision])) {  // rounded up into the whole part
    fraction = 0;
    ++whole;
  }
  out = put_digits(out, whole, decimal_length(whole));
  if (precision == 0) return out;
  *out++ = '.';
  return put_digits(out, fraction, precision);
}

// A positive magnitude rounded to `precision` + 1 significant digits:
// value = digits * 10^(exponent - precision), 10^precision <= digits <
// 10^(precision + 1), as %.Ne rounds it. False where 64 and 128 bits do
// not hold the exact product (magnitudes >= 2^64 or far below one).
bool significant_digits(double magnitude, int precision, u64& digits, int& exponent) {
  ExactParts parts;
  if (precision + 1 > MAX_DIGITS || !split(magnitude, parts)) return false;
  const u64 low = static_cast<u64>(POW10[precision]);
  const u64 high = static_cast<u64>(POW10[precision + 1]);
  if (parts.whole != 0) {
    exponent = decimal_length(parts.whole) - 1;
    if (exponent <= precision) {
      const int scale = precision - exponent;
      digits = parts.whole * static_cast<u64>(POW10[scale]) + scaled_fraction(parts, scale);
    } else {
      // Cut decimal places off the whole part; the rest (remainder plus
      // fraction) against half the divisor decides the rounding.
      const u64 divisor = static_cast<u64>(POW10[exponent - precision]);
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
      const u128 product = parts.fraction * POW10[scale];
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
char* put_exponent(char* out, int exponent) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  const int size = exponent < 0 ? -exponent : exponent;
  return put_digits(out, static_cast<u64>(size), size >= 100 ? 3 : 2);
}

char* put_scientific(char* out, u64 digits, int precision, int exponent) {
  if (precision == 0) return put_exponent(put_digits(out, digits, 1), exponent);
  // The digits one place on, then the first moved in front of the point.
  char* end = put_digits(out + 1, digits, precision + 1);
  out[0] = out[1];
  out[1] = '.';
  return put_exponent(end, exponent);
}

// %.Pg from the P significant digits: fixed notation for exponents from -4
// to P - 1, else scientific; trailing zeros and a bare point dropped.
char* put_general(char* out, u64 digits, int significant, int exponent) {
  char text[MAX_DIGITS + 1];
  put_digits(text, digits, significant);
  int kept = significant;
  while (kept > 1 && text[kept - 1] == '0') --kept;
  if (exponent < -4 || exponent >= significant) {
    *out++ = text[0];
    if (kept > 1) {
      *out++ = '.';
      std::memcpy(out, text + 1, static_cast<size_t>(kept - 1));
      out += kept - 1;
    }
    return put_exponent(out, exponent);
  }
  if (exponent < 0) {
    out = put_text(out, "0.");
    for (int i = -1; i > exponent; --i) *out++ = '0';
    std::memcpy(out, text, static_cast<size_t>(kept));
    return out + kept;
  }
  const int whole = exponent + 1;
  std::memcpy(out, text, static_cast<size_t>(whole));
  out += whole;
  if (kept > whole) {
    *out++ = '.';
    std::memcpy(out, text + whole, static_cast<size_t>(kept - whole));
    out += kept - whole;
  }
  return out;
}

// Zero in each conversion: "0.000000", "0.000e+00", "0".
char* put_zero(char* out, NumberFormat format) {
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
char* put_library(char* out, double magnitude, NumberFormat format) {
  const std::chars_format notation = format.conversion == 'f'   ? std::chars_format::fixed
                                     : format.conversion == 'e' ? std::chars_format::scientific
                                                                : std::chars_format::general;
  return std::to_chars(out, out + NUMBER_TEXT_CAPACITY - 1, magnitude, notation,
                       format.precision)
      .ptr;
}

// A finite, positive magnitude.
char* put_magnitude(char* out, double magnitude, NumberFormat format) {
  if (magnitude == 0.0) return put_zero(out, format);
  u64 digits = 0;
  int exponent = 0;
  switch (format.conversion) {
    case 'f':
      if (char* end = put_fixed_exact(out, magnitude, format.precision)) return end;
      break;
    case 'e':
      if (significant_digits(magnitude, format.precision, digits, exponent))
        return put_scientific(out, digits, format.precision, exponent);
      break;
    default: {
      const int significant = format.precision == 0 ? 1 : format.precision;
      if (significant_digits(magnitude, significant - 1, digits, exponent))
        return put_general(out, digits, significant, exponent);
    }
  }
  return put_library(out, magnitude, format);
}

// Short texts in short widths, the usual case, move as one fixed-size block.
constexpr int SHORT_TEXT = 32;

// The text right-aligned in width at out (NUMBER_TEXT_CAPACITY characters).
int place_in_width(char* out, const char* text, int length, int width) {
  const int pad = length < width ? width - length : 0;
  if (length <= SHORT_TEXT && width <= SHORT_TEXT) {
    std::memset(out, ' ', SHORT_TEXT);
    std::memcpy(out + pad, text, SHORT_TEXT);  // text has room beyond its end
  } else {
    std::memset(out, ' ', static_cast<size_t>(pad));
    std::memcpy(out + pad, text, static_cast<size_t>(length));
  }
  return pad + length;
}

}  // namespace

int put_double(char* out, double value, NumberFormat format) {
  char text[NUMBER_TEXT_CAPACITY];
  char* end = text;
  if (std::signbit(value)) *end++ = '-';
  if (std::isnan(value)) {
    end = put_text(end, "nan");
  } else if (std::isinf(value)) {
    end = put_text(end, "inf");
  } else {
    end = put_magnitude(end, std::fabs(value), format);
  }
  return place_in_width(out, text, static_cast<int>(end - text), format.width);
}

int put_long(char* out, long value, int width) {
  char text[NUMBER_TEXT_CAPACITY];
  const int length = static_cast<int>(std::to_chars(text, text + SHORT_TEXT, value).ptr - text);
  return place_in_width(out, text, length, width);
}

}  // namespace kolmaren
