/*
 * Takes the damping and overall acceleration fields from a vrs.out text through
 * results::parse_vrs_out, keeping each only when it parses to a finite number. Every field that is
 * missing, unreadable or not finite adds a message naming the file and line. The messages are
 * added in this order: damping, then overall, then the check for a damping of zero or below.
 */
#include "plot/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "results/text.h"
#include "results/vrs_out.h"

namespace kolmaren::plot {
namespace {

// The field as a finite number, or a message saying why not.
std::optional<double> finite_value(const results::ReportField& field, const std::string& name,
                                   std::string_view what, std::vector<std::string>& messages) {
  // Returns the value only when it is present and finite; otherwise it adds one message, prefixed
  // with the file and line, and returns nullopt.
  const std::string where = results::at_line(name, field.line);
  if (!field.value) {
    messages.push_back(where + std::string(what) + " '" + field.text + "' is not a number");
  } else if (!std::isfinite(*field.value)) {
    messages.push_back(where + std::string(what) + " '" + field.text + "' is not a finite number");
  } else {
    return field.value;
  }
  return std::nullopt;
}

}  // namespace

RunReport parse_report(std::string_view text, const std::string& name) {
  RunReport report;
  const results::VrsOut fields = results::parse_vrs_out(text);
  const results::ReportField& damping = fields.damping;
  // A line of 0 means parse_vrs_out found no damping line at all.
  if (damping.line == 0) {
    report.messages.push_back(name + ": no 'damping =' line; Q left out of the legends");
  } else if (finite_value(damping, name, "damping", report.messages)) {
    report.damping = damping;
  }
  const results::ReportField& overall = fields.overall;
  if (overall.line == 0) {
    report.messages.push_back(name + ": no 'Overall acceleration =' line; overall acceleration not shown");
  } else if (finite_value(overall, name, "overall acceleration", report.messages)) {
    report.overall = overall.text;
  }
  // A damping of 0 passes the finite check and stays in report.damping; this extra message records
  // that it gives no finite Q.
  if (report.damping.value && *report.damping.value <= 0.0) {
    report.messages.push_back(results::at_line(name, damping.line) + "damping " + damping.text +
                              " gives no finite Q; Q left out of the legends");
  }
  return report;
}

}  // namespace kolmaren::plot
