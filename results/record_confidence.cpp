/*
 * Writes and reads back a record's confidence file: a title line, six "# key: value" header lines
 * (level, segments, exponents, method, rows, columns), then one line per natural frequency with
 * the peak, its two bounds and, for each exponent, four fatigue fields. parse_record_confidence
 * checks each header line at its fixed position. It accepts the columns line only when it equals
 * the one columns_line rebuilds from the parsed exponents, derives each row's field count from the
 * exponents, and checks the row count against the header. row_at and exponent_index match with a
 * relative tolerance because values are printed to eight significant digits.
 */
#include "results/record_confidence.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "results/text.h"
#include "spectrum/decibels.h"

namespace kolmaren::results {

namespace {

// The file prints its values "%.8g": two natural frequencies within this
// share of each other are one row's.
constexpr double PRINTED_RELATIVE = 1e-7;

// Infinities are written as "nan" too, so a written row never holds the infinite values that
// field_value refuses.
std::string number(double value) { return std::isfinite(value) ? formatted("%.8g", value) : "nan"; }

std::string columns_line(const std::vector<double>& exponents) {
  std::string line = "fn_hz peak_g peak_low_g peak_high_g";
  for (double b : exponents) {
    const std::string tag = formatted("%g", b);
    line += " fatigue_b" + tag + " fatigue_low_b" + tag + " fatigue_high_b" + tag + " fatigue_half_width_db_b" + tag;
  }
  return line;
}

// The value after "# key: " on a header line, or nullopt.
std::optional<std::string_view> header_value(std::string_view line, std::string_view key) {
  const std::string start = "# " + std::string(key) + ": ";
  // The key must appear exactly, with single spaces around it and the colon.
  if (line.substr(0, start.size()) != start) return std::nullopt;
  return line.substr(start.size());
}

// A field as printf wrote it: a number, or "nan" for no interval.
std::optional<double> field_value(std::string_view field) {
  const std::optional<double> value = parse_number(field);
  // NaN passes here and may stand in a row; the header's numbers refuse it separately.
  if (!value || std::isinf(*value)) return std::nullopt;
  return value;
}

constexpr std::size_t PEAK_FIELDS = 4;      // fn, peak, its bounds
constexpr std::size_t FATIGUE_FIELDS = 4;   // value, bounds, half width in dB
// The title is at index 0 and the items at 1 to 6, so rows start at index 7.
constexpr std::size_t HEADER_LINES = 7;     // the title and six items

}  // namespace

double RecordConfidenceRow::peak_db_below() const { return spectrum::AMPLITUDE_DB * std::log10(peak_g / peak_low_g); }
double RecordConfidenceRow::peak_db_above() const { return spectrum::AMPLITUDE_DB * std::log10(peak_high_g / peak_g); }

const RecordConfidenceRow* RecordConfidence::row_at(double fn_hz) const {
  for (const RecordConfidenceRow& row : rows) {
    // The tolerance scales with the asked frequency (at 100 Hz, within 1e-5 Hz). The first
    // matching row wins, and the pointer stays valid only while rows is not changed.
    if (std::fabs(row.fn_hz - fn_hz) <= PRINTED_RELATIVE * fn_hz) return &row;
  }
  return nullptr;
}

std::size_t RecordConfidence::exponent_index(double b) const {
  for (std::size_t k = 0; k < exponents.size(); ++k) {
    if (std::fabs(exponents[k] - b) <= PRINTED_RELATIVE * b) return k;
  }
  // No match is reported as exponents.size(), one past the last index.
  return exponents.size();
}

std::string format_record_confidence(const RecordConfidence& c) {
  std::string text = std::string(RECORD_CONFIDENCE_TITLE) + "\n";
  text += "# level: " + formatted("%g", c.level) + "\n";
  // Written as "N of S s"; the parser skips "of" and "s" to get exactly two numbers.
  text += "# segments: " + std::to_string(c.segments) + " of " + formatted("%.8g", c.segment_s) + " s\n";
  std::string exponents;
  for (double b : c.exponents) exponents += (exponents.empty() ? "" : " ") + formatted("%.10g", b);
  text += "# exponents: " + exponents + "\n";
  text += "# method: " + c.method + "\n";
  text += "# rows: " + std::to_string(c.rows.size()) + "\n";
  text += "# columns: " + columns_line(c.exponents) + "\n";
  for (const RecordConfidenceRow& row : c.rows) {
    text += number(row.fn_hz) + " " + number(row.peak_g) + " " + number(row.peak_low_g) + " " + number(row.peak_high_g);
    for (const FatigueInterval& f : row.fatigue) {
      text += " " + number(f.value) + " " + number(f.low) + " " + number(f.high) + " " + number(f.half_width_db);
    }
    text += "\n";
  }
  return text;
}

Expected<RecordConfidence> parse_record_confidence(const std::string& text, const std::string& name) {
  // The text as a whole and its line lengths are checked before it is split into lines.
  if (const std::optional<TextFault> fault = unwhole_text(text)) return unexpected(at_line(name, fault->line) + fault->what);
  if (std::string long_one = long_line(text, name); !long_one.empty()) return unexpected(long_one);
  const std::vector<std::string_view> lines = lines_of(text);
  if (lines.size() < HEADER_LINES || lines[0] != RECORD_CONFIDENCE_TITLE) {
    return unexpected(name + ": not a kolmaren-record confidence file (its first line is not its title)");
  }
  RecordConfidence c;
  const auto item = [&](std::size_t line, std::string_view key) -> Expected<std::string_view> {
    const std::optional<std::string_view> value = header_value(lines[line], key);
    // line is an index, so line + 1 gives the 1-based line number used in the message.
    if (!value) return unexpected(at_line(name, static_cast<int>(line + 1)) + "'# " + std::string(key) + ": ' expected");
    return *value;
  };
  const auto numbers = [&](std::size_t line, std::string_view key) -> Expected<std::vector<double>> {
    Expected<std::string_view> value = item(line, key);
    if (!value) return unexpected(value.reason());
    std::vector<double> found;
    for (std::string_view field : split_fields(*value)) {
      if (field == "of" || field == "s") continue;  // "8 of 1.25 s"
      const std::optional<double> x = field_value(field);
      if (!x || std::isnan(*x)) return unexpected(at_line(name, static_cast<int>(line + 1)) + "'" + std::string(field) + "' is not a number");
      found.push_back(*x);
    }
    return found;
  };
  Expected<std::vector<double>> level = numbers(1, "level");
  Expected<std::vector<double>> segments = numbers(2, "segments");
  Expected<std::vector<double>> exponents = numbers(3, "exponents");
  Expected<std::string_view> method = item(4, "method");
  Expected<std::vector<double>> rows = numbers(5, "rows");
  Expected<std::string_view> columns = item(6, "columns");
  // All six items are read first, then the first failure in header order is reported; a successful
  // item has an empty reason.
  for (const std::string* reason : {&level.reason(), &segments.reason(), &exponents.reason(), &method.reason(),
                                    &rows.reason(), &columns.reason()}) {
    if (!reason->empty()) return unexpected(*reason);
  }
  if (level->size() != 1 || segments->size() != 2 || rows->size() != 1) {
    return unexpected(name + ": its level, segments or rows do not read as written");
  }
  c.level = level->front();
  // The segment count is truncated to an int.
  c.segments = static_cast<int>(segments->front());
  c.segment_s = (*segments)[1];
  c.exponents = *exponents;
  c.method = std::string(*method);
  // Exponents "4 6.4" require the columns line with tags 4 and 6.4 in that order.
  if (*columns != columns_line(c.exponents)) {
    return unexpected(at_line(name, 7) + "the columns are not those of its exponents");
  }
  // Two exponents give 4 + 2 × 4 = 12 fields per row.
  const std::size_t fields = PEAK_FIELDS + FATIGUE_FIELDS * c.exponents.size();
  for (std::size_t i = HEADER_LINES; i < lines.size(); ++i) {
    const int line = static_cast<int>(i + 1);
    const std::vector<std::string_view> items = split_fields(lines[i]);
    if (items.size() != fields) {
      return unexpected(at_line(name, line) + std::to_string(items.size()) + " fields, not " + std::to_string(fields));
    }
    std::vector<double> v;
    for (std::string_view field : items) {
      const std::optional<double> x = field_value(field);
      if (!x) return unexpected(at_line(name, line) + "'" + std::string(field) + "' is not a number");
      v.push_back(*x);
    }
    RecordConfidenceRow row{v[0], v[1], v[2], v[3], {}};
    for (std::size_t k = 0; k < c.exponents.size(); ++k) {
      // Exponent k's group starts at field 4 + 4k: value, low, high, half width in dB.
      const double* f = &v[PEAK_FIELDS + FATIGUE_FIELDS * k];
      row.fatigue.push_back({f[0], f[1], f[2], f[3]});
    }
    c.rows.push_back(std::move(row));
  }
  // Compared as doubles, so a header count that is not a whole number never matches.
  if (static_cast<double>(c.rows.size()) != rows->front()) {
    return unexpected(name + ": " + std::to_string(c.rows.size()) + " rows, not the " +
                      formatted("%g", rows->front()) + " its header announces");
  }
  return c;
}

Expected<RecordConfidence> read_record_confidence(const std::filesystem::path& file, const std::string& name) {
  FileText read = read_text_file(file, name);
  if (!read.text) return unexpected(read.message);
  return parse_record_confidence(*read.text, name);
}

}  // namespace kolmaren::results
