#include "results/vrs_out.h"

#include <algorithm>

#include "results/text.h"

namespace kolmaren::results {
namespace {

constexpr std::string_view BLANKS = " \t\r";
constexpr std::string_view DAMPING_KEY = "damping";
constexpr std::string_view OVERALL_KEY = "Overall acceleration";
constexpr std::string_view INPUT_RULE_KEY = "Input Parameters";
constexpr std::string_view RESPONSE_RULE_KEY = "Output Parameters";

// The first word after "<key> =" on the first line holding the key.
ReportField find_field(const std::vector<std::string_view>& lines, std::string_view key) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) continue;
    std::string_view rest = line.substr(at + key.size());
    const std::size_t first = rest.find_first_not_of(BLANKS);
    if (first == std::string_view::npos || rest[first] != '=') continue;
    rest.remove_prefix(first + 1);
    ReportField field;
    field.line = static_cast<int>(i) + 1;
    const std::size_t word = rest.find_first_not_of(BLANKS);
    if (word == std::string_view::npos) return field;
    rest.remove_prefix(word);
    field.text = std::string(rest.substr(0, rest.find_first_of(BLANKS)));
    field.value = parse_number(field.text);
    return field;
  }
  return {};
}

// Index of the first line from `from` on holding `key`, or lines.size().
std::size_t find_line(const std::vector<std::string_view>& lines, std::string_view key, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(key) != std::string_view::npos) return i;
  }
  return lines.size();
}

// The numbers of a table line, or nullopt when a field is not a number.
std::optional<std::vector<double>> numbers_of(std::string_view line) {
  std::vector<double> numbers;
  for (const std::string_view field : split_fields(line)) {
    const std::optional<double> number = parse_number(field);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

// The rows of the table under the rule line at `rule`, up to line `end`:
// its heading lines (words, not numbers) are passed over, and the table ends
// at the first blank line after a row. `take` gets each row's numbers and
// says whether they have the table's shape.
template <typename Take>
void read_table(const std::vector<std::string_view>& lines, std::size_t rule, std::size_t end,
                std::string_view table, std::vector<TableFault>& faults, Take take) {
  bool rows_begun = false;
  for (std::size_t i = rule + 1; i < end; ++i) {
    const int line_number = static_cast<int>(i) + 1;
    if (is_blank(lines[i])) {
      if (rows_begun) return;
      continue;
    }
    const std::optional<std::vector<double>> numbers = numbers_of(lines[i]);
    if (!numbers) {
      if (!rows_begun) continue;  // a heading line
      faults.push_back({line_number, std::string(table) + " row holds a field that is not a number"});
      continue;
    }
    rows_begun = true;
    if (!take(line_number, *numbers)) {
      faults.push_back({line_number, std::string(table) + " row with " + std::to_string(numbers->size()) +
                                         " numbers"});
    }
  }
}

}  // namespace

VrsOut parse_vrs_out(std::string_view text) {
  VrsOut report;
  const std::vector<std::string_view> lines = lines_of(text);
  report.damping = find_field(lines, DAMPING_KEY);
  report.overall = find_field(lines, OVERALL_KEY);

  const std::size_t input_rule = find_line(lines, INPUT_RULE_KEY);
  const std::size_t response_rule = find_line(lines, RESPONSE_RULE_KEY);
  if (input_rule < lines.size()) {
    // A table without rows must not take in the lines that follow it.
    const std::size_t input_end = std::min(find_line(lines, OVERALL_KEY, input_rule), response_rule);
    read_table(lines, input_rule, input_end, "input table", report.faults,
               [&](int line, const std::vector<double>& n) {
                 const bool first = report.input.empty();
                 if (first && n.size() == 2) {
                   report.input.push_back({line, n[0], n[1], std::nullopt, std::nullopt});
                   return true;
                 }
                 if (first || n.size() != 4) return false;
                 report.input.push_back({line, n[0], n[1], n[2], n[3]});
                 return true;
               });
  }
  if (response_rule < lines.size()) {
    read_table(lines, response_rule, lines.size(), "response", report.faults,
               [&](int line, const std::vector<double>& n) {
                 if (n.size() != 3) return false;
                 report.response.push_back({line, n[0], n[1], n[2]});
                 return true;
               });
  }
  return report;
}

}  // namespace kolmaren::results
