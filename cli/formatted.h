// printf-style text of any length, checked by the compiler against its values.
#pragma once

#include <cstdarg>
#include <string>

namespace kolmaren::cli {

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformatted(const char* format, std::va_list values) __attribute__((format(printf, 1, 0)));

}  // namespace kolmaren::cli
