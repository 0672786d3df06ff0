#include "results/record_spectra.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "results/record_confidence.h"
#include "results/text.h"
#include "spectrum/analysis.h"
#include "spectrum/exact_response.h"

namespace kolmaren::results {

namespace {

std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string formatted_exact(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

bool parse_number(const std::string& item, double& value) {
  const char* begin = item.c_str();
  char* end = nullptr;
  value = std::strtod(begin, &end);
  return end != begin && *end == '\0' && std::isfinite(value);
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> items;
  std::string item;
  while (in >> item) items.push_back(item);
  return items;
}

// The header prints Q and the damping ratio with ten significant digits
// ("%.10g"): each stands for a value within this share of itself.
constexpr double HEADER_RELATIVE_HALF = 0.5e-9;
// Room for the rounding of the arithmetic, far under the printing's.
constexpr double ARITHMETIC_SLACK = 1e-12;

// A spectra file that is not whole text is refused before a value is
// read; so is a line far longer than any kolmaren-record writes.
std::string damaged_text(const std::string& text, const std::string& name) {
  if (const std::optional<TextFault> fault = unwhole_text(text)) {
    return name + " line " + std::to_string(fault->line) + ": " + fault->what;
  }
  return long_line(text, name);
}

// Q and the damping ratio are one setting, zeta = 1 / (2 Q): the header's
// two must agree to their printed digits.
bool q_fits_damping(double q, double zeta) {
  const double implied = 1.0 / (2.0 * q);
  return std::fabs(implied - zeta) <= (2.0 * HEADER_RELATIVE_HALF + ARITHMETIC_SLACK) * zeta;
}

// kolmaren-record measures every natural frequency of kolmaren's sweep up to
// a tenth of the rate, and no other: the rows must be that many. The rate
// is printed to ten digits, so a natural frequency at the reach's edge may
// fall either way.
std::string rows_out_of_reach(const RecordSpectra& s) {
  const std::vector<double> sweep = spectrum::natural_frequencies();
  const double reach_low = s.rate_hz * (1.0 - HEADER_RELATIVE_HALF) / RECORD_REACH_DIVISOR;
  const double reach_high = s.rate_hz * (1.0 + HEADER_RELATIVE_HALF) / RECORD_REACH_DIVISOR;
  const auto within = [&](double reach) {
    return static_cast<std::size_t>(std::count_if(sweep.begin(), sweep.end(), [&](double f) { return f <= reach; }));
  };
  const std::size_t least = within(reach_low);
  const std::size_t most = within(reach_high);
  if (s.rows.size() >= least && s.rows.size() <= most) return {};
  return "rate_hz " + number(s.rate_hz) + " reaches " + std::to_string(least) + " natural frequencies (up to " +
         number(s.rate_hz / RECORD_REACH_DIVISOR) + " Hz, a tenth of the rate) where the file holds " +
         std::to_string(s.rows.size()) + ": the rate or the rows were changed";
}

// The rainflow fatigue value of a row counts the record's cycles: about
// fn T of them, each of the response's RMS in the mean, so that
// fatigue / (fn C sqrt(pi/2) R^b) estimates the duration T whatever the
// header says. The estimate scatters with the record (a short record, a
// process that is not narrow-band or Gaussian) and runs high rather than
// low where it errs (extra cycles below the band, bursts); the median over
// the rows of the lowest exponent is checked, one way: a header duration
// far beyond it would understate the damage per second. Exponents above
// DURATION_CHECK_MAX_EXPONENT are dominated by a record's few largest
// cycles and tell too little.
constexpr double DURATION_CHECK_MAX_EXPONENT = 4.0;
// A duration more than this many times the rows' estimate is refused; an
// honest record's estimate comes within a fifth of its duration, also for
// two-second records.
constexpr double DURATION_BEYOND_ESTIMATE = 2.0;
// Rows needed for a median worth the name.
constexpr std::size_t DURATION_CHECK_ROWS = 5;
// The estimate holds for a Gaussian response, whose largest value over some
// tens of cycles lies beyond 2.5 times its RMS; a response made of a tone
// peaks at sqrt(2) times it, and its cycles (at the tone's frequency, of one
// amplitude) count as little as half the Gaussian figure per cycle and come
// at another rate than fn. Such rows tell nothing of the duration and are
// left out of the median.
constexpr double GAUSSIAN_LEAST_CREST = 2.5;

std::string duration_beyond_fatigue(const RecordSpectra& s) {
  const double b = s.exponents.front();
  if (b > DURATION_CHECK_MAX_EXPONENT) return {};
  std::vector<double> estimates;
  for (const RecordSpectraRow& row : s.rows) {
    const double per_second = spectrum::fatigue_value(row.fn_hz, 1.0, b, row.response_grms);
    const bool gaussian_like = row.peak_g >= GAUSSIAN_LEAST_CREST * row.response_grms;
    if (gaussian_like && per_second > 0.0 && std::isfinite(per_second) && row.fatigue.front() > 0.0) {
      estimates.push_back(row.fatigue.front() / per_second);
    }
  }
  if (estimates.size() < DURATION_CHECK_ROWS) return {};
  const auto middle = estimates.begin() + static_cast<std::ptrdiff_t>(estimates.size() / 2);
  std::nth_element(estimates.begin(), middle, estimates.end());
  const double estimate = *middle;
  if (!(s.duration_s > DURATION_BEYOND_ESTIMATE * estimate)) return {};
  return "duration_s " + number(s.duration_s) + " where the rows' fatigue values for b=" + number(b) +
         " count about " + formatted("%.3g", estimate) +
         " s of cycles (fatigue / (fn C sqrt(pi/2) R^b), the median over " + std::to_string(estimates.size()) +
         " rows): the duration was changed, or the rows are another record's";
}

std::string column_names(const std::vector<double>& exponents) {
  std::string text = "fn_hz response_grms peak_g relative_displacement_in";
  for (double b : exponents) text += " " + record_fatigue_column(b);
  return text;
}

}  // namespace

std::string record_fatigue_column(double exponent) { return "fatigue_b" + number(exponent); }

std::string format_record_spectra(const RecordSpectra& s) {
  std::string text = std::string(RECORD_SPECTRA_TITLE) + "\n";
  text += "# source: " + s.source + "\n";
  text += "# q: " + number(s.q) + "\n";
  text += "# damping_ratio: " + number(s.damping_ratio) + "\n";
  text += "# duration_s: " + number(s.duration_s) + "\n";
  text += "# rate_hz: " + number(s.rate_hz) + "\n";
  text += "# exponents:";
  for (double b : s.exponents) text += " " + number(b);
  text += "\n# psd: " + s.psd_file + "\n";
  text += "# method: " + s.method + "\n";
  text += "# rows: " + std::to_string(s.rows.size()) + "\n";
  text += "# columns: " + column_names(s.exponents) + "\n";
  for (const RecordSpectraRow& r : s.rows) {
    // The natural frequency to the last bit, so that it prints as kolmaren
    // prints the same one.
    text += formatted_exact(r.fn_hz) + " " + number(r.response_grms) + " " + number(r.peak_g) + " " +
            number(r.relative_displacement_in);
    for (double f : r.fatigue) text += " " + number(f);
    text += "\n";
  }
  return text;
}

LoadedRecordSpectra parse_record_spectra(const std::string& text, const std::string& name) {
  LoadedRecordSpectra loaded;
  auto fail = [&](int line, const std::string& what) {
    loaded.error = name + (line > 0 ? " line " + std::to_string(line) : "") + ": " + what;
    return loaded;
  };
  if (std::string damaged = damaged_text(text, name); !damaged.empty()) {
    loaded.error = std::move(damaged);
    return loaded;
  }
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  if (!std::getline(in, line) || line != RECORD_SPECTRA_TITLE) {
    return fail(1, "not a kolmaren-record spectra file (its first line is not \"" +
                       std::string(RECORD_SPECTRA_TITLE) + "\")");
  }
  line_no = 1;
  std::map<std::string, std::pair<std::string, int>> header;
  std::streampos rows_start = in.tellg();
  while (std::getline(in, line)) {
    ++line_no;
    if (line.rfind("# ", 0) != 0) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return fail(line_no, "a header line without \"key:\"");
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    header[line.substr(2, colon - 2)] = {value, line_no};
    rows_start = in.tellg();
    if (line.rfind("# columns:", 0) == 0) break;
  }
  RecordSpectra s;
  const char* required[] = {"source", "q", "damping_ratio", "duration_s", "rate_hz",
                            "exponents", "psd",    "method",        "rows",       "columns"};
  for (const char* key : required) {
    if (header.find(key) == header.end()) return fail(0, std::string("no \"# ") + key + ":\" line");
  }
  auto header_number = [&](const char* key, double& value) {
    const auto& [item, at] = header[key];
    if (!parse_number(item, value) || !(value > 0)) {
      loaded.error = name + " line " + std::to_string(at) + ": " + key + " \"" + item +
                     "\" is not a positive number";
      return false;
    }
    return true;
  };
  double rows = 0;
  if (!header_number("q", s.q) || !header_number("damping_ratio", s.damping_ratio) ||
      !header_number("duration_s", s.duration_s) || !header_number("rate_hz", s.rate_hz) ||
      !header_number("rows", rows)) {
    return loaded;
  }
  s.source = header["source"].first;
  s.psd_file = header["psd"].first;
  s.method = header["method"].first;
  for (const std::string& item : words(header["exponents"].first)) {
    double b = 0;
    if (!parse_number(item, b) || !(b > 0) || (!s.exponents.empty() && b <= s.exponents.back())) {
      return fail(header["exponents"].second,
                  "exponents must be positive numbers, rising: \"" + item + "\"");
    }
    s.exponents.push_back(b);
  }
  if (s.exponents.empty()) return fail(header["exponents"].second, "no exponent");
  if (header["columns"].first != column_names(s.exponents)) {
    return fail(header["columns"].second,
                "columns \"" + header["columns"].first + "\" where the exponents give \"" +
                    column_names(s.exponents) + "\"");
  }
  if (!q_fits_damping(s.q, s.damping_ratio)) {
    return fail(header["damping_ratio"].second,
                "damping_ratio " + header["damping_ratio"].first + " where line " +
                    std::to_string(header["q"].second) + "'s q " + header["q"].first + " gives " +
                    number(1.0 / (2.0 * s.q)) + " (1 / (2 Q)): one of them was changed");
  }
  if (s.psd_file != RECORD_PSD_FILE) {
    return fail(header["psd"].second, "psd \"" + s.psd_file + "\" where kolmaren-record names its own \"" +
                                          RECORD_PSD_FILE + "\" beside the file");
  }
  const std::size_t width = 4 + s.exponents.size();
  const std::vector<double> sweep = spectrum::natural_frequencies();
  in.clear();
  in.seekg(rows_start);
  while (std::getline(in, line)) {
    ++line_no;
    const std::vector<std::string> items = words(line);
    if (items.empty()) continue;
    if (items.size() != width) {
      return fail(line_no, std::to_string(items.size()) + " values where a row has " +
                               std::to_string(width));
    }
    std::vector<double> v(width);
    for (std::size_t i = 0; i < width; ++i) {
      if (!parse_number(items[i], v[i]) || v[i] < 0) {
        return fail(line_no, "\"" + items[i] + "\" is not a finite number of 0 or more");
      }
    }
    if (!s.rows.empty() && !(v[0] > s.rows.back().fn_hz)) {
      return fail(line_no, "natural frequency " + items[0] + " Hz does not rise");
    }
    if (s.rows.size() >= sweep.size() || v[0] != sweep[s.rows.size()]) {
      return fail(line_no, "natural frequency " + items[0] + " Hz where kolmaren's sweep has " +
                               (s.rows.size() < sweep.size() ? formatted_exact(sweep[s.rows.size()]) + " Hz"
                                                             : std::string("no more")));
    }
    s.rows.push_back({v[0], v[1], v[2], v[3], std::vector<double>(v.begin() + 4, v.end())});
  }
  if (static_cast<double>(s.rows.size()) != rows) {
    return fail(0, "holds " + std::to_string(s.rows.size()) + " rows where its header announces " +
                       header["rows"].first + " (cut short?)");
  }
  if (const std::string reach = rows_out_of_reach(s); !reach.empty()) return fail(header["rate_hz"].second, reach);
  if (const std::string duration = duration_beyond_fatigue(s); !duration.empty()) {
    return fail(header["duration_s"].second, duration);
  }
  loaded.spectra = std::move(s);
  return loaded;
}

LoadedRecordSpectra read_record_spectra(const std::filesystem::path& file) {
  FileText text = read_text_file(file, file.string());
  LoadedRecordSpectra loaded;
  if (!text.text) {
    loaded.error = std::move(text.message);
    return loaded;
  }
  return parse_record_spectra(*text.text, file.string());
}

bool is_record_directory(const std::filesystem::path& dir) {
  // Anything of the name makes it one, so that a FIFO or a directory in the
  // spectra file's place is refused by the reader as what it is.
  std::error_code ec;
  return std::filesystem::symlink_status(dir / RECORD_SPECTRA_FILE, ec).type() !=
         std::filesystem::file_type::not_found;
}

bool is_record_file_name(std::string_view file_name) {
  for (const char* name :
       {RECORD_SPECTRA_FILE, RECORD_PSD_FILE, RECORD_MAXIMAX_FILE, RECORD_CSV_FILE, RECORD_CONFIDENCE_FILE}) {
    if (file_name == name) return true;
  }
  return false;
}

}  // namespace kolmaren::results
