// One line of text formatted printf-style into fixed storage.
#pragma once

#include <cstdarg>
#include <string_view>

namespace kolmaren {

// Room for the widest line kolmaren writes: four "%lf" fields of values near
// 1e308 need about 1300 characters; longer text is cut, never overrun.
inline constexpr int LINE_CAPACITY = 1536;

struct Line {
  char text[LINE_CAPACITY];
  int length;
  std::string_view view() const { return {text, static_cast<size_t>(length)}; }
};

// One value handed to a line format.
struct FormatArg {
  enum class Kind { real, integer, text };
  FormatArg() : kind(Kind::integer), integer(0) {}
  FormatArg(double value) : kind(Kind::real), real(value) {}
  FormatArg(long value) : kind(Kind::integer), integer(value) {}
  FormatArg(int value) : kind(Kind::integer), integer(value) {}
  FormatArg(const char* value) : kind(Kind::text), text(value) {}
  Kind kind;
  union {
    double real;
    long integer;
    const char* text;
  };
};

// Writes the format with its values into line, byte for byte as snprintf
// would, for the conversions kolmaren's formats use: %f, %e and %g with
// width and precision ("%lf", "%10.5g", "%12.3e", ...), %d and %ld with a
// width, %s and %%. False, and line undefined, for anything else (flags,
// other conversions, values of the wrong kind).
bool fill_line(Line& line, const char* format, const FormatArg* args, int count);

// The format with its values, byte for byte as snprintf writes it (cut at
// the line's capacity): fill_line where it knows every conversion, the C
// library otherwise. The compiler checks the values against the format.
Line format_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
Line vformat_line(const char* format, std::va_list values) __attribute__((format(printf, 1, 0)));

}  // namespace kolmaren
