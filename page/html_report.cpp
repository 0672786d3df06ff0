/*
 * Builds one self-contained HTML report as a string: a fixed style sheet, the title, question and
 * verdict, then each section's paragraphs, tables, inline SVG pictures and preformatted text, and
 * a closing line with the program and command line. Every piece of user text passes through
 * html_escaped. Each picture passes through inline_svg with a number counted across the whole
 * report, so ids stay distinct between pictures. The file also holds the helpers that quote a
 * command line for a POSIX shell and that summarise a PSD as a table.
 */
#include "page/html_report.h"

#include <algorithm>
#include <sstream>

#include "cli/messages.h"
#include "results/text.h"

namespace kolmaren::page {
namespace {

// Sized for a printed page: A4 and Letter alike take the 180 mm column
// (Letter is 216 mm wide, A4 210 mm) with 15 mm margins. A picture is kept
// on one page and, at the column's width, is shorter than either page.
constexpr const char* STYLE = R"(
@page { margin: 15mm; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 10.5pt; color: #000;
       background: #fff; max-width: 1100px; margin: 0 auto; padding: 12px; line-height: 1.35; }
h1 { font-size: 17pt; margin: 0 0 6px 0; }
h2 { font-size: 13pt; margin: 18px 0 6px 0; border-bottom: 1px solid #999; break-after: avoid; }
p { margin: 4px 0; }
.question { font-style: italic; }
.verdict { font-size: 14pt; font-weight: bold; padding: 6px 10px; margin: 8px 0; border: 2px solid #000;
           break-inside: avoid; }
.verdict.good { border-color: #009E73; background: #e6f5ef; }
.verdict.bad { border-color: #D55E00; background: #fbeadf; }
table { border-collapse: collapse; margin: 6px 0 10px 0; break-inside: avoid; font-size: 9.5pt; }
caption { text-align: left; font-weight: bold; padding: 2px 0; }
th, td { border: 1px solid #aaa; padding: 2px 6px; text-align: left; vertical-align: top; }
th { background: #eee; }
figure { margin: 8px 0; break-inside: avoid; page-break-inside: avoid; }
figure svg { display: block; width: 100%; height: auto; max-height: 240mm; }
figcaption { font-size: 9pt; color: #333; }
pre { font-size: 8.5pt; background: #f6f6f6; padding: 6px; white-space: pre-wrap; break-inside: avoid; }
.made { font-size: 8.5pt; color: #333; margin-top: 16px; }
@media print { body { max-width: none; padding: 0; } h2 { break-after: avoid; } }
)";

// The caption and the header row appear only when given. Each row is written with as many cells as
// it holds, all of them escaped.
void write_table(std::ostream& out, const HtmlTable& table) {
  out << "<table>\n";
  if (!table.caption.empty()) out << "<caption>" << html_escaped(table.caption) << "</caption>\n";
  if (!table.header.empty()) {
    out << "<tr>";
    for (const std::string& cell : table.header) out << "<th>" << html_escaped(cell) << "</th>";
    out << "</tr>\n";
  }
  for (const std::vector<std::string>& row : table.rows) {
    out << "<tr>";
    for (const std::string& cell : row) out << "<td>" << html_escaped(cell) << "</td>";
    out << "</tr>\n";
  }
  out << "</table>\n";
}

std::string replaced_all(std::string text, const std::string& from, const std::string& to) {
  // Each search resumes after the inserted text, so a replacement that contains `from` again, as
  // "'\\''" contains "'", is not replaced a second time and the loop ends.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// An argument a POSIX shell reads back as it is.
std::string shell_quoted(const std::string& arg) {
  // Words made only of letters, digits and -_./:=,+ stay bare. Any other word, and the empty one,
  // is single-quoted with each quote written as '\'' (close, escaped quote, reopen): it's becomes
  // 'it'\''s'.
  if (!arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./:=,+") ==
                          std::string::npos) {
    return arg;
  }
  return "'" + replaced_all(arg, "'", "'\\''") + "'";
}

}  // namespace

std::string html_escaped(const std::string& text) {
  std::string out;
  // Line breaks stay (HTML takes them as spaces, <pre> as breaks); other
  // control characters and bytes that are not UTF-8 as escapes, so the file
  // stays valid UTF-8.
  for (char c : cli::printable_lines(text)) {
    // Both kinds of quote are escaped, so the text can stand inside a quoted attribute value as
    // well as between tags.
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        out += c;
    }
  }
  return out;
}

std::string inline_svg(const std::string& svg, int n) {
  // Everything before the root element, such as the XML prologue, is dropped. Text with no "<svg"
  // gives an empty string.
  const std::size_t start = svg.find("<svg");
  if (start == std::string::npos) return {};
  std::string text = svg.substr(start);
  // For n 2, id='grid' becomes id='p2_grid', and every href='#grid' or url(#grid) is rewritten to
  // the same name. References inside one picture still reach their targets, while two pictures
  // never share an id.
  const std::string prefix = "p" + std::to_string(n) + "_";
  text = replaced_all(text, "id='", "id='" + prefix);
  text = replaced_all(text, "id=\"", "id=\"" + prefix);
  text = replaced_all(text, "href='#", "href='#" + prefix);
  text = replaced_all(text, "href=\"#", "href=\"#" + prefix);
  text = replaced_all(text, "url(#", "url(#" + prefix);
  // The root's fixed pixel size gives way to the page's width; the viewBox
  // keeps the proportions.
  const std::size_t root_end = text.find('>');
  std::string root = text.substr(0, root_end);
  // Only the root tag is searched, and the leading space keeps attributes such as stroke-width
  // from matching. Only the double-quoted form of each attribute is removed.
  for (const char* attribute : {" width=\"", " height=\""}) {
    const std::size_t at = root.find(attribute);
    if (at == std::string::npos) continue;
    const std::size_t end = root.find('"', at + std::string(attribute).size());
    root.erase(at, end + 1 - at);
  }
  // role="img" goes inside the root tag, just before its closing '>'.
  return root + " role=\"img\"" + text.substr(root_end);
}

std::string command_line_text(int argc, const char* const* argv) {
  std::string text;
  // argv[0] is included, so the text starts with the program as it was called.
  for (int i = 0; i < argc; ++i) text += (i == 0 ? "" : " ") + shell_quoted(argv[i]);
  return text;
}

std::string html_report(const HtmlReport& report) {
  std::ostringstream out;
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<title>" << html_escaped(report.title) << "</title>\n<style>" << STYLE << "</style>\n</head>\n<body>\n"
      << "<h1>" << html_escaped(report.title) << "</h1>\n";
  if (!report.question.empty()) out << "<p class=\"question\">" << html_escaped(report.question) << "</p>\n";
  if (!report.verdict.empty()) {
    // The verdict's kind picks an extra CSS class; Verdict::none adds none and keeps the plain
    // border.
    const char* kind = report.verdict_kind == Verdict::good ? " good" : report.verdict_kind == Verdict::bad ? " bad" : "";
    out << "<div class=\"verdict" << kind << "\">" << html_escaped(report.verdict) << "</div>\n";
  }
  // Counts from 1 across all sections, giving each picture its own id prefix.
  int pictures = 0;
  for (const HtmlSection& section : report.sections) {
    out << "<section>\n<h2>" << html_escaped(section.heading) << "</h2>\n";
    for (const std::string& paragraph : section.paragraphs) out << "<p>" << html_escaped(paragraph) << "</p>\n";
    for (const HtmlTable& table : section.tables) write_table(out, table);
    for (const std::string& svg : section.svgs) out << "<figure>\n" << inline_svg(svg, ++pictures) << "\n</figure>\n";
    // The caption is written only when the section has pictures.
    if (!section.svgs.empty() && !section.svg_caption.empty()) {
      out << "<p>" << html_escaped(section.svg_caption) << "</p>\n";
    }
    if (!section.preformatted.empty()) out << "<pre>" << html_escaped(section.preformatted) << "</pre>\n";
    out << "</section>\n";
  }
  out << "<p class=\"made\">Made by " << html_escaped(report.program) << " with the command line<br><code>"
      << html_escaped(report.command_line) << "</code></p>\n</body>\n</html>\n";
  return out.str();
}

}  // namespace kolmaren::page

namespace kolmaren::page {

HtmlTable psd_table(const std::string& caption, const std::vector<std::pair<double, double>>& levels, bool measured,
                    spectrum::UnitSystem units) {
  HtmlTable table;
  table.caption = caption;
  const std::string unit = spectrum::psd_unit(units);
  // A specification's breakpoints get one row each, frequency and level both printed with %g.
  if (!measured) {
    table.header = {"frequency (Hz)", "level (" + unit + ")"};
    for (const auto& [f, level] : levels) {
      table.rows.push_back({results::formatted("%g", f), results::formatted("%g", level)});
    }
    return table;
  }
  table.header = {"Welch PSD of the record", "value"};
  table.rows.push_back({"levels", std::to_string(levels.size())});
  // An empty record gives only the row that counts its levels.
  if (levels.empty()) return table;
  // The largest level is the first of any equal maxima. The span runs from the first entry's
  // frequency to the last one's, in the order given.
  const auto largest = std::max_element(levels.begin(), levels.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
  table.rows.push_back({"frequencies", results::formatted("%g to %g Hz", levels.front().first, levels.back().first)});
  table.rows.push_back(
      {"largest level", results::formatted("%g ", largest->second) + unit + results::formatted(" at %g Hz", largest->first)});
  return table;
}

}  // namespace kolmaren::page
