/*
 * Records each problem once per key and hands each new one to the sink with the "kolmaren: "
 * prefix. It also formats input text and numbers for those messages.
 */
#include "dialogue/problem_log.h"

#include <cstdio>

namespace kolmaren {

void ProblemLog::add(const std::string& text, const std::string& key) {
  // A key already told makes the call do nothing, so the first text given for a key is the one
  // kept.
  if (!told_.insert(key).second) return;
  problems_.push_back(text);
  if (sink_) sink_("kolmaren: " + text + "\n");
}

std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  size_t shown = 0;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    // The limit is tested before a byte is added, so 40 bytes show in full and a 41st becomes
    // "...".
    if (shown++ == QUOTE_LIMIT) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out + "\"";
}

std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace kolmaren
