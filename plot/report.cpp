#include "plot/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "results/text.h"
#include "results/vrs_out.h"

namespace kolmaren::plot {
namespace {

// Q is shown as known while the damping's rounding moves it by at most
// this much either way.
constexpr double MAX_Q_DOUBT = 0.5;

// Digits after the decimal point of a printed number ("0.050": 3).
int decimals(const std::string& number) {
  const std::size_t point = number.find('.');
  if (point == std::string::npos) return 0;
  std::size_t end = point + 1;
  while (end < number.size() && number[end] >= '0' && number[end] <= '9') ++end;
  return static_cast<int>(end - point - 1);
}

// The field as a finite number, or a message saying why not.
std::optional<double> finite_value(const results::ReportField& field, const std::string& name,
                                   std::string_view what, std::vector<std::string>& messages) {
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

// `value` rounded to `digits` significant digits and written without an
// exponent or trailing zeros: 100 rather than 1e+02, 10 rather than 10.0.
std::string significant(double value, int digits) {
  const int magnitude = static_cast<int>(std::floor(std::log10(value)));
  const double unit = std::pow(10.0, magnitude - digits + 1);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, digits - 1 - magnitude),
                std::round(value / unit) * unit);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace

RunReport parse_report(std::string_view text, const std::string& name) {
  RunReport report;
  const results::VrsOut fields = results::parse_vrs_out(text);
  const results::ReportField& damping = fields.damping;
  if (damping.line == 0) {
    report.messages.push_back(name + ": no 'damping =' line; Q left out of the legends");
  } else {
    report.damping = finite_value(damping, name, "damping", report.messages);
    report.damping_text = damping.text;
  }
  const results::ReportField& overall = fields.overall;
  if (overall.line == 0) {
    report.messages.push_back(name + ": no 'Overall acceleration =' line; overall acceleration not shown");
  } else if (finite_value(overall, name, "overall acceleration", report.messages)) {
    report.overall = overall.text;
  }
  if (report.damping && *report.damping <= 0.0) {
    report.messages.push_back(results::at_line(name, damping.line) + "damping " + damping.text +
                              " gives no finite Q; Q left out of the legends");
  }
  return report;
}

std::optional<std::string> q_text(const RunReport& report) {
  if (!report.damping || *report.damping <= 0.0) return std::nullopt;
  const double damping = *report.damping;
  const double half_step = 0.5 * std::pow(10.0, -decimals(report.damping_text));
  const double q = 1.0 / (2.0 * damping);
  const double q_spread = damping > half_step
                              ? 1.0 / (2.0 * (damping - half_step)) - 1.0 / (2.0 * (damping + half_step))
                              : INFINITY;
  if (q_spread <= 2.0 * MAX_Q_DOUBT) return "Q = " + significant(q, 3);
  return "Q ≈ " + significant(q, 2);
}

}  // namespace kolmaren::plot
