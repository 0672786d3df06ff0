// The two-column result files (a.psd, a.int, vrs.txt, tsvrs.txt,
// rd_vrs.txt and the fatigue spectrum file): one frequency and one value per
// line. Every line that is not blank comes back with its line number, read
// or with the reason it could not be; what a caller can use of the values
// (finite, positive for a log axis, ...) is the caller's to decide.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolmaren::results {

struct ColumnLine {
  int line = 0;       // 1 for the file's first line
  bool read = false;  // two numbers were read; otherwise `fault` says why not
  double x = 0.0;
  double y = 0.0;
  std::string x_text;  // the tokens as the file holds them ("-nan", "2.3985e+08")
  std::string y_text;
  std::string fault;   // e.g. "expected two numbers, found 1 field"
};

struct TwoColumns {
  std::vector<ColumnLine> lines;  // in file order, blank lines left out
};

TwoColumns parse_two_columns(std::string_view text);

// The first line that does not hold two numbers; nullptr when every one does.
const ColumnLine* first_unread_line(const TwoColumns& columns);

// A two-column file read from disk, or why it could not be (message starts
// with `name`).
struct TwoColumnFile {
  std::optional<TwoColumns> columns;
  std::string message;
};

TwoColumnFile read_two_columns(const std::filesystem::path& file, const std::string& name);

}  // namespace kolmaren::results
