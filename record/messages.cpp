#include "record/messages.h"

#include <cstdio>

#include "cli/messages.h"

namespace kolmaren::record {

std::string shown(std::string text) { return cli::printable(text); }

void Messages::write(const std::string& text) {
  std::fprintf(stderr, "kolmaren-record: %s\n", cli::printable(text).c_str());
}

}  // namespace kolmaren::record
