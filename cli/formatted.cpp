/*
 * Builds a std::string from a printf format by measuring the length first, then formatting into a
 * buffer of that size.
 */
#include "cli/formatted.h"

#include <cstdio>

namespace kolmaren::cli {

std::string formatted(const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  std::string text = vformatted(format, values);
  va_end(values);
  return text;
}

std::string vformatted(const char* format, std::va_list values) {
  std::va_list measuring;
  // vsnprintf uses up a va_list, so the measuring pass gets its own copy.
  va_copy(measuring, values);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, values);
  text.pop_back();
  return text;
}

}  // namespace kolmaren::cli
