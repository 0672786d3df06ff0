#include "dialogue/console.h"

namespace kolmaren {

Console& Console::operator<<(double value) {
  print(format_line("%.3g", value));
  return *this;
}

}  // namespace kolmaren
