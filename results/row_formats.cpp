#include "results/row_formats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kolmaren::results {

double as_printed(double value) {
  char row[512];  // "%lf" of 0 and "%10.5g" of any double fit many times over
  std::snprintf(row, sizeof row, SPECTRUM_ROW, 0.0, value);
  return std::strtod(std::strchr(row, ' '), nullptr);
}

}  // namespace kolmaren::results
