// Reading result files as text: the whole file, its lines, the blank-separated
// fields of a line and the numbers printf wrote into them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolmaren::results {

// A file read whole, or the reason it could not be, starting with `name`.
struct FileText {
  std::optional<std::string> text;
  std::string message;
};

FileText read_text_file(const std::filesystem::path& file, const std::string& name);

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

}  // namespace kolmaren::results
