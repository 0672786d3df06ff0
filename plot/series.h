// The two-column result files of a kolmaren run (frequency, value), read by
// the shared reader, keeping only the points that a log-log axis can show.
// Every complaint names the file, and the line where there is one, so an
// engineer can find the row that went wrong without opening the file in
// another program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "page/point.h"

#include "results/two_columns.h"

namespace kolmaren::plot {

using page::Point;

// The drawable points of one file and one message per thing left out; each
// message starts with the file name the caller gave.
struct Series {
  std::vector<Point> points;
  std::vector<std::string> messages;
};

// Beyond this many line messages for one file the rest are only counted: a
// run that printed nan on every row should not bury the other messages.
inline constexpr int MAX_LINE_MESSAGES = 5;

Series parse_series(std::string_view text, const std::string& name);

// The drawable points of lines already read.
Series series_of(const results::TwoColumns& columns, const std::string& name);

Series read_series(const std::filesystem::path& file, const std::string& name);

}  // namespace kolmaren::plot
