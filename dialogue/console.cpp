/*
 * Formats printf-style text and "%.3g" numbers into a Line, then sends it through print like all
 * other console text.
 */
#include "dialogue/console.h"

#include <cstdarg>

namespace kolmaren {

void Console::printf(const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  print(vformat_line(format, values));
  va_end(values);
}

Console& Console::operator<<(double value) {
  print(format_line("%.3g", value));
  return *this;
}

}  // namespace kolmaren
