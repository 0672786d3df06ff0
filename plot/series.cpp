/*
 * Turns two-column lines into a Series holding only the points a log-log axis can show. Unread,
 * non-finite or out-of-range lines each get a message, up to MAX_LINE_MESSAGES. Zero or negative
 * points are only counted and reported in one summary. parse_series and read_series both end in
 * series_of, which run.cpp also uses for values it rebuilds.
 */
#include "plot/series.h"

#include <cmath>

#include "page/axes.h"
#include "results/text.h"
#include "results/two_columns.h"

namespace kolmaren::plot {
namespace {

using results::at_line;
using results::ColumnLine;

// Counts and reports the lines of one file that cannot be drawn.
class LineComplaints {
 public:
  // Holds references to the name and the message vector, so it must not outlive them; series_of
  // keeps both alive while it uses it.
  LineComplaints(const std::string& name, std::vector<std::string>& out)
      : name_(name), out_(out) {}

  void add(int line, const std::string& what) {
    // Every complaint is counted, but only the first MAX_LINE_MESSAGES are written: 8 bad lines
    // give 5 messages plus "3 more lines ..." from finish.
    if (++count_ <= MAX_LINE_MESSAGES) out_.push_back(at_line(name_, line) + what);
  }

  void note_not_positive(int line) {
    // The post-increment records the first line only once.
    if (not_positive_++ == 0) first_not_positive_ = line;
  }

  // Must run once after the last line. Points that are not positive never count toward the message
  // cap.
  void finish() {
    if (count_ > MAX_LINE_MESSAGES) {
      out_.push_back(name_ + ": " + std::to_string(count_ - MAX_LINE_MESSAGES) +
                     " more lines that cannot be drawn, not listed");
    }
    if (not_positive_ > 0) {
      out_.push_back(name_ + ": " + std::to_string(not_positive_) +
                     (not_positive_ == 1 ? " point" : " points") +
                     " with a zero or negative value left out of the log axes (first at line " +
                     std::to_string(first_not_positive_) + ")");
    }
  }

 private:
  const std::string& name_;
  std::vector<std::string>& out_;
  int count_ = 0;
  int not_positive_ = 0;
  int first_not_positive_ = 0;
};

// Why a line cannot be drawn at all; empty when it can be.
std::string complaint(const ColumnLine& line) {
  // Checked in this order, a line with both values bad is reported for x only.
  if (!line.read) return line.fault + "; line left out";
  if (!std::isfinite(line.x)) return "'" + line.x_text + "' is not a finite number; line left out";
  if (!std::isfinite(line.y)) return "'" + line.y_text + "' is not a finite number; line left out";
  return {};
}

}  // namespace

Series parse_series(std::string_view text, const std::string& name) {
  return series_of(results::parse_two_columns(text), name);
}

Series series_of(const results::TwoColumns& columns, const std::string& name) {
  Series series;
  LineComplaints complaints(name, series.messages);
  for (const ColumnLine& line : columns.lines) {
    const std::string why = complaint(line);
    if (!why.empty()) {
      complaints.add(line.line, why);
    } else if (line.x <= 0.0 || line.y <= 0.0) {
      complaints.note_not_positive(line.line);
    } else if (!page::drawable_on_log_axis(line.x) || !page::drawable_on_log_axis(line.y)) {
      complaints.add(line.line, "a value beyond what the axes can show (" + line.x_text + " " + line.y_text +
                                    "); line left out");
    } else {
      series.points.push_back({line.x, line.y});
    }
  }
  complaints.finish();
  // An empty file and a file with no drawable point get different messages; either can follow the
  // line messages.
  if (columns.lines.empty()) {
    series.messages.push_back(name + ": empty file, nothing to draw");
  } else if (series.points.empty()) {
    series.messages.push_back(name + ": no point can be drawn");
  }
  return series;
}

Series read_series(const std::filesystem::path& file, const std::string& name) {
  const results::FileText file_text = results::read_text_file(file, name);
  // A file that cannot be read gives no points and the reader's message alone.
  if (!file_text.text) return {{}, {file_text.message}};
  return parse_series(*file_text.text, name);
}

}  // namespace kolmaren::plot
