#include "cli/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kolmaren::cli {
namespace {

void append_escaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  constexpr std::string_view HEX = "0123456789abcdef";
  out += "\\x";
  out += HEX[byte >> 4];
  out += HEX[byte & 0x0f];
}

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The length of the valid UTF-8 sequence of a printable character starting
// at `at`, or 0: not valid (overlong, a surrogate, beyond U+10FFFF, cut
// short) or a control character.
std::size_t printable_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead >= 0x20 && lead < 0x7f) return 1;
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;  // a C0 control, DEL, a stray continuation byte or no lead byte at all
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(i))) return 0;
    code = (code << 6) | (byte(i) & 0x3fu);
  }
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  if (code >= 0x80 && code <= 0x9f) return 0;  // C1 controls: some terminals obey U+009B as ESC [
  return length;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = printable_sequence(text, at);
    if (length == 0) {
      append_escaped(out, static_cast<unsigned char>(text[at]));
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string printable_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out += printable(text.substr(at, end - at));
    if (end < text.size()) out += '\n';
    at = end + 1;
  }
  return out;
}

void tell(std::string_view program, std::string_view message) {
  const std::string shown = printable(message);
  std::string line;
  line.reserve(program.size() + shown.size() + 3);
  line.append(program).append(": ").append(shown).append("\n");
  // One write, so that lines of two programs sharing a terminal never interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string at_line(std::string_view file, long line) {
  return printable(file) + " line " + std::to_string(line) + ": ";
}

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int exit_status(std::string_view program, int status) {
  // The error indicator stays set from any failed write before; the flush
  // catches what was still buffered.
  errno = 0;
  const bool output_lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (output_lost) {
    const int error = errno;
    tell(program, std::string("cannot write to standard output") + (error != 0 ? std::string(": ") + std::strerror(error) : ""));
  }
  const bool errors_lost = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  return output_lost || errors_lost ? EXIT_STOPPED : status;
}

}  // namespace kolmaren::cli
