#include "output/line.h"

#include <cstdio>
#include <cstring>

#include "output/number_text.h"

namespace kolmaren {

namespace {

// Appends as snprintf fills its buffer: text beyond the capacity is cut,
// and the line always ends in a terminator.
class LineWriter {
 public:
  explicit LineWriter(Line& line) : line_(line) { line_.length = 0; }
  void append(const char* text, int length) {
    const int room = LINE_CAPACITY - 1 - line_.length;
    const int taken = length < room ? length : room;
    std::memcpy(line_.text + line_.length, text, static_cast<size_t>(taken));
    line_.length += taken;
  }
  // Where a conversion can write its text in place, or nullptr when the
  // line has less room left than the widest text.
  char* room_for_number() {
    return line_.length + NUMBER_TEXT_CAPACITY < LINE_CAPACITY ? line_.text + line_.length
                                                               : nullptr;
  }
  void written(int length) { line_.length += length; }
  void finish() { line_.text[line_.length] = '\0'; }

 private:
  Line& line_;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal count of at most MAX_NUMBER_WIDTH (widths and precisions).
bool read_count(const char*& f, int& count) {
  count = 0;
  while (is_digit(*f)) {
    count = count * 10 + (*f++ - '0');
    if (count > MAX_NUMBER_WIDTH) return false;
  }
  return true;
}

struct Conversion {
  int width;
  int precision;  // -1: none given
  bool long_value;  // 'l' before the kind
  char kind;
};

// The conversion after a '%': [width][.precision][l]kind. No flags: a
// leading '0' is a flag, not a width.
bool read_conversion(const char*& f, Conversion& c) {
  if (*f == '0' || !read_count(f, c.width)) return false;
  c.precision = -1;
  if (*f == '.') {
    ++f;
    if (!read_count(f, c.precision) || c.precision > MAX_NUMBER_PRECISION) return false;
  }
  c.long_value = *f == 'l';
  if (c.long_value) ++f;
  c.kind = *f++;
  return true;
}

// One conversion of one value into text (NUMBER_TEXT_CAPACITY characters).
// -1 when the conversion or the kind of value is not one handled here.
int convert(const Conversion& c, const FormatArg& arg, char* text) {
  using Kind = FormatArg::Kind;
  switch (c.kind) {
    case 'f':
    case 'e':
    case 'g':
      if (arg.kind != Kind::real) return -1;
      return put_double(text, arg.real,
                        {c.kind, c.width, c.precision < 0 ? 6 : c.precision});
    case 'd':
      if (arg.kind != Kind::integer || c.precision >= 0) return -1;
      return put_long(text, arg.integer, c.width);
    default:
      return -1;
  }
}

void append_text(LineWriter& out, const char* text, int width) {
  const int length = static_cast<int>(std::strlen(text));
  for (int pad = width - length; pad > 0; --pad) out.append(" ", 1);
  out.append(text, length);
}

}  // namespace

bool fill_line(Line& line, const char* format, const FormatArg* args, int count) {
  LineWriter out(line);
  int used = 0;
  const char* f = format;
  while (*f != '\0') {
    if (*f != '%') {
      const char* literal_end = std::strchr(f, '%');
      if (literal_end == nullptr) literal_end = f + std::strlen(f);
      out.append(f, static_cast<int>(literal_end - f));
      f = literal_end;
      continue;
    }
    ++f;
    if (*f == '%') {
      out.append(f++, 1);
      continue;
    }
    Conversion c;
    if (!read_conversion(f, c) || used == count) return false;
    const FormatArg& arg = args[used++];
    if (c.kind == 's') {
      if (arg.kind != FormatArg::Kind::text || arg.text == nullptr || c.precision >= 0)
        return false;
      append_text(out, arg.text, c.width);
      continue;
    }
    if (char* place = out.room_for_number()) {
      const int length = convert(c, arg, place);
      if (length < 0) return false;
      out.written(length);
    } else {
      char text[NUMBER_TEXT_CAPACITY];
      const int length = convert(c, arg, text);
      if (length < 0) return false;
      out.append(text, length);
    }
  }
  out.finish();
  return true;
}

namespace {

// The most values one line takes through fill_line; more go to the C library.
constexpr int MAX_LINE_VALUES = 16;

// The values a format asks for, taken from the argument list in the types
// its conversions name; false for a format fill_line would not take anyway.
bool take_values(const char* f, std::va_list values, FormatArg* args, int& count) {
  count = 0;
  while ((f = std::strchr(f, '%')) != nullptr) {
    ++f;
    if (*f == '%') {
      ++f;
      continue;
    }
    Conversion c;
    if (!read_conversion(f, c) || count == MAX_LINE_VALUES) return false;
    switch (c.kind) {
      case 'f':
      case 'e':
      case 'g':
        args[count++] = FormatArg(va_arg(values, double));
        break;
      case 'd':
        args[count++] = c.long_value ? FormatArg(va_arg(values, long)) : FormatArg(va_arg(values, int));
        break;
      case 's':
        args[count++] = FormatArg(va_arg(values, const char*));
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

Line format_line(const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  const Line line = vformat_line(format, values);
  va_end(values);
  return line;
}

Line vformat_line(const char* format, std::va_list values) {
  Line line;
  FormatArg args[MAX_LINE_VALUES] = {};
  int count = 0;
  std::va_list taken;
  va_copy(taken, values);
  const bool known = take_values(format, taken, args, count);
  va_end(taken);
  if (known && fill_line(line, format, args, count)) return line;
  // A format the fast path does not know: the C library writes it.
  const int n = std::vsnprintf(line.text, sizeof line.text, format, values);
  line.length = n < 0 ? 0 : (n < LINE_CAPACITY ? n : LINE_CAPACITY - 1);
  return line;
}

}  // namespace kolmaren
