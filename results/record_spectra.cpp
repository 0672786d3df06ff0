#include "results/record_spectra.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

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
  const std::size_t width = 4 + s.exponents.size();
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
    s.rows.push_back({v[0], v[1], v[2], v[3], std::vector<double>(v.begin() + 4, v.end())});
  }
  if (static_cast<double>(s.rows.size()) != rows) {
    return fail(0, "holds " + std::to_string(s.rows.size()) + " rows where its header announces " +
                       header["rows"].first + " (cut short?)");
  }
  loaded.spectra = std::move(s);
  return loaded;
}

LoadedRecordSpectra read_record_spectra(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    LoadedRecordSpectra loaded;
    loaded.error = file.string() + ": cannot be read";
    return loaded;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse_record_spectra(text.str(), file.string());
}

bool is_record_directory(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dir / RECORD_SPECTRA_FILE, ec);
}

bool is_record_file_name(std::string_view file_name) {
  for (const char* name : {RECORD_SPECTRA_FILE, RECORD_PSD_FILE, RECORD_MAXIMAX_FILE, RECORD_CSV_FILE}) {
    if (file_name == name) return true;
  }
  return false;
}

}  // namespace kolmaren::results
