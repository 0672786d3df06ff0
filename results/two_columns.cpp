/*
 * Turns the text of a two-column file into numbered rows. parse_two_columns cuts the text into
 * lines and skips blank ones, and read_line fills one ColumnLine for each remaining line.
 * read_two_columns first reads the file through read_text_file and passes on its message unchanged
 * when reading fails.
 */
#include "results/two_columns.h"

#include "results/text.h"

namespace kolmaren::results {
namespace {

// Reads two numbers from one line into `row`, or says why not.
void read_line(std::string_view text, ColumnLine& row) {
  const std::vector<std::string_view> fields = split_fields(text);
  // The noun agrees with the count: "found 1 field" but "found 3 fields".
  if (fields.size() != 2) {
    row.fault = "expected two numbers, found " + std::to_string(fields.size()) +
                (fields.size() == 1 ? " field" : " fields");
    return;
  }
  double value[2] = {0.0, 0.0};
  for (int i = 0; i < 2; ++i) {
    const std::optional<double> number = parse_number(fields[i]);
    if (!number) {
      row.fault = "'" + std::string(fields[i]) + "' is not a number";
      return;
    }
    value[i] = *number;
  }
  // A row is marked read, with values and tokens, only after both fields parse; a faulty row keeps
  // x and y at 0.
  row.read = true;
  row.x = value[0];
  row.y = value[1];
  row.x_text = std::string(fields[0]);
  row.y_text = std::string(fields[1]);
}

}  // namespace

TwoColumns parse_two_columns(std::string_view text) {
  TwoColumns columns;
  // Blank lines are counted too, so line numbers match the file even though blank lines are not
  // stored.
  int line_number = 0;
  for (const std::string_view line : lines_of(text)) {
    ++line_number;
    if (is_blank(line)) continue;
    ColumnLine row;
    row.line = line_number;
    read_line(line, row);
    columns.lines.push_back(std::move(row));
  }
  return columns;
}

const ColumnLine* first_unread_line(const TwoColumns& columns) {
  for (const ColumnLine& line : columns.lines) {
    if (!line.read) return &line;
  }
  return nullptr;
}

TwoColumnFile read_two_columns(const std::filesystem::path& file, const std::string& name) {
  FileText text = read_text_file(file, name);
  if (!text.text) return {std::nullopt, std::move(text.message)};
  return {parse_two_columns(*text.text), {}};
}

}  // namespace kolmaren::results
