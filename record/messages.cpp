#include "record/messages.h"

#include <cstdio>

namespace kolmaren::record {

std::string shown(std::string text) {
  for (char& ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7f) ch = '?';
  }
  return text;
}

void Messages::write(const std::string& text) {
  std::fprintf(stderr, "kolmaren-record: %s\n", shown(text).c_str());
}

}  // namespace kolmaren::record
