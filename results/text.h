// Reading result files as text: the whole file, its lines, the blank-separated
// fields of a line and the numbers printf wrote into them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/formatted.h"

namespace kolmaren::results {

// A file read whole, or the reason it could not be, starting with `name`.
struct FileText {
  std::optional<std::string> text;
  std::string message;
};

// Result files far beyond what kolmaren writes are refused with their size,
// before they are read: kolmaren's largest, vrs.out of 5000 breakpoints of
// the widest numbers, stays under a few megabytes and its lines under a few
// hundred bytes.
inline constexpr long long MAX_RESULT_FILE_BYTES = 8LL * 1024 * 1024;
inline constexpr long long MAX_RESULT_LINE_BYTES = 4096;

// What a file that is not a regular file is, for a message: "a FIFO",
// "a character device", "a directory".
const char* kind_of(mode_t mode);

// Only a regular file is read (a FIFO or a device is refused without
// waiting), and none beyond MAX_RESULT_FILE_BYTES.
FileText read_text_file(const std::filesystem::path& file, const std::string& name);

// The first line longer than MAX_RESULT_LINE_BYTES, named with its size;
// empty when there is none.
std::string long_line(std::string_view text, const std::string& name);

// What makes a text no whole file of lines before a value is read: a NUL
// byte (a reader that stops at it would take the number before it as
// whole), or a last line without its line end (the writers end every line;
// a file without it was cut). The first such line and what is wrong there.
struct TextFault {
  int line = 0;
  std::string what;
};
std::optional<TextFault> unwhole_text(std::string_view text);

// A token as printf writes numbers (also "inf", "-nan", "1e+08"); nullopt
// for anything else. Out-of-range values come back as inf or 0.
std::optional<double> parse_number(std::string_view token);

// The lines of a text, without their line ends; line i + 1 of the file is
// entry i, so messages can name it.
std::vector<std::string_view> lines_of(std::string_view text);

// The fields of a line, split at blanks, tabs and carriage returns.
std::vector<std::string_view> split_fields(std::string_view line);

bool is_blank(std::string_view line);

// The name a file in a run directory goes by in messages: "runs/field/vrs.txt".
std::string file_label(const std::filesystem::path& directory, const std::string& file);

// "name:line: " to start a message about one line of a file.
std::string at_line(const std::string& name, int line);

// printf-style text of any length, checked by the compiler, for the
// summaries and messages of the companion programs (result lines go through
// output/'s formats instead).
using cli::formatted;

}  // namespace kolmaren::results
