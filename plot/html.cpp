/*
 * Builds the HTML report of the runs in three sections: "Runs", with one summary row per run and a
 * breakpoint table for each run whose PSD kept points; "Left out", gathering every run's messages;
 * and "Pictures", holding the panel SVGs or a paragraph saying why there are none. runs_html fills
 * a page::HtmlReport section by section in that order and hands it to page::html_report for the
 * markup.
 */
#include "plot/html.h"


#include "cli/formatted.h"
#include "cli/human.h"

#include "page/html_report.h"

namespace kolmaren::plot {
namespace {

using cli::formatted;

// Joins the exponent text of each fatigue curve with ", " in the run's curve order; a run with no
// curves, refused runs included, gets a sentence instead of an empty cell.
std::string exponents(const Run& run) {
  std::string text;
  for (const FatigueCurve& curve : run.fatigue) text += (text.empty() ? "" : ", ") + curve.name.exponent;
  return text.empty() ? "no fatigue file of this run" : text;
}

page::HtmlTable summary_table(const std::vector<Run>& runs) {
  // Each row pushed below must give these five cells in this order; a missing overall, Q or
  // duration shows as "not known" rather than an empty cell.
  page::HtmlTable table{"Runs", {"run", "overall (vrs.out)", "Q", "fatigue exponents", "duration"}, {}};
  for (const Run& run : runs) {
    table.rows.push_back({run.label,
                          run.report.overall ? *run.report.overall + " " + spectrum::rms_acceleration_unit(run.units)
                                             : "not known",
                          q_text(run).value_or("not known"), exponents(run),
                          run.duration_s ? cli::human_duration(*run.duration_s) + " (implied by the fatigue files)"
                                         : "not known"});
  }
  return table;
}

page::HtmlTable breakpoints(const Run& run) {
  // A measured record's PSD goes to page::psd_table as (frequency, level) pairs; a run's a.psd
  // gets a plain two-column table printed with %g.
  if (run.measured) {
    std::vector<std::pair<double, double>> levels;
    for (const Point& p : run.psd.points) levels.emplace_back(p.x, p.y);
    return page::psd_table(run.label + ": PSD, measured in the record", levels, true, run.units);
  }
  page::HtmlTable table{run.label + ": PSD breakpoints (a.psd)",
                        {"frequency (Hz)", std::string("level (") + spectrum::psd_unit(run.units) + ")"}, {}};
  for (const Point& p : run.psd.points) table.rows.push_back({formatted("%g", p.x), formatted("%g", p.y)});
  return table;
}

}  // namespace

std::string runs_html(const std::vector<Run>& runs, const std::vector<std::string>& svgs,
                      const std::string& no_picture, const std::string& program, const std::string& command_line) {
  page::HtmlReport report;
  std::string names;
  for (const Run& run : runs) names += (names.empty() ? "" : ", ") + run.label;
  report.title = "kolmaren-plot: " + names;
  report.question = "What the result files of the kolmaren runs " + names +
                    " show: the input PSD, the acceleration response, relative displacement and fatigue spectra.";
  report.program = program;
  report.command_line = command_line;

  page::HtmlSection inputs{"Runs", {}, {summary_table(runs)}, {}, {}, {}};
  for (const Run& run : runs) {
    // A run whose PSD kept no drawable point, a refused one included, shows only its summary row.
    if (!run.psd.points.empty()) inputs.tables.push_back(breakpoints(run));
  }
  report.sections.push_back(inputs);

  page::HtmlSection left_out{"Left out", {}, {}, {}, {}, {}};
  for (const Run& run : runs) {
    for (const std::string& message : run_messages(run)) left_out.paragraphs.push_back(message);
  }
  // The section always holds at least one paragraph, so an empty heading never appears.
  if (left_out.paragraphs.empty()) left_out.paragraphs.push_back("Nothing: every file was drawn whole.");
  report.sections.push_back(left_out);

  page::HtmlSection pictures{"Pictures", {}, {}, svgs, {}, {}};
  // With no pictures the caller passes `no_picture` as the reason; the shading caption is only
  // worth giving when panels are shown.
  if (svgs.empty()) {
    pictures.paragraphs.push_back("No picture: " + no_picture + ".");
  } else {
    pictures.svg_caption = "Grey shading marks the natural frequencies where kolmaren's 1 Hz grid sum may be off "
                           "by more than 2 % (the grid was in doubt there).";
  }
  report.sections.push_back(pictures);
  return page::html_report(report);
}

}  // namespace kolmaren::plot
