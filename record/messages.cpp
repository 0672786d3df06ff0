#include "record/messages.h"

#include <cstdio>

namespace kolmaren::record {

void Messages::write(const std::string& text) {
  std::fprintf(stderr, "kolmaren-record: %s\n", text.c_str());
}

}  // namespace kolmaren::record
