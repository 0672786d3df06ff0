#include "cli/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kolmaren::cli {

void tell(std::string_view program, std::string_view message) {
  std::string line;
  line.reserve(program.size() + message.size() + 3);
  line.append(program).append(": ").append(message).append("\n");
  // One write, so that lines of two programs sharing a terminal never interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string at_line(std::string_view file, long line) {
  return std::string(file) + " line " + std::to_string(line) + ": ";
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
