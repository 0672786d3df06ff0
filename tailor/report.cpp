#include "tailor/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "page/html_report.h"
#include "results/run_directory.h"

namespace kolmaren::tailor {
namespace {

using page::Curve;
using page::HtmlSection;
using page::HtmlTable;
using page::Panel;
using page::Point;

// The requirement's own ink, apart from the runs' colours.
constexpr const char* REQUIREMENT_COLOUR = page::INK;

std::string number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// One environment of the report: a field or the test, its files and its
// spectra (exact where they can be, else as printed, and the page says so).
struct Environment {
  results::RunDirectory run;
  results::ResponseSpectra spectra;
};

std::optional<Environment> environment(const std::string& directory, const results::LoadOptions& load,
                                       std::vector<std::string>& notes) {
  results::LoadedRunDirectory loaded = results::load_run_directory(directory, load);
  if (!loaded.run) {
    notes.push_back(loaded.error);
    return std::nullopt;
  }
  std::vector<double> exponents;
  for (const results::RunFatigue& f : loaded.run->fatigue) exponents.push_back(f.name.exponent_value);
  results::ExactRunSpectra exact = results::exact_run_spectra(*loaded.run, exponents);
  if (exact.spectra) return Environment{std::move(*loaded.run), std::move(*exact.spectra)};
  notes.push_back(directory + ": spectra as printed, not exact: " + exact.error);
  results::ResponseSpectra printed = results::printed_spectra(*loaded.run);
  return Environment{std::move(*loaded.run), std::move(printed)};
}

struct Band {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  bool holds(double f) const { return f >= lo && f <= hi; }
};

// The band judged: the one given, else the span of the fields' breakpoints.
Band judged_band(const Options& options, const std::vector<Environment>& fields) {
  if (options.band_lo_hz) return {*options.band_lo_hz, *options.band_hi_hz};
  Band band;
  for (const Environment& field : fields) {
    for (const spectrum::PsdBreakpoint& b : field.run.psd) {
      band.lo = std::min(band.lo, b.freq_hz);
      band.hi = std::max(band.hi, b.freq_hz);
    }
  }
  return band;
}

std::vector<Point> psd_points(const results::RunDirectory& run) {
  std::vector<Point> points;
  for (const spectrum::PsdBreakpoint& b : run.psd) {
    if (page::drawable_on_log_axis(b.freq_hz) && page::drawable_on_log_axis(b.level)) points.push_back({b.freq_hz, b.level});
  }
  return points;
}

std::vector<Point> spectrum_points(const std::vector<double>& fn, const std::vector<double>& values) {
  std::vector<Point> points;
  for (std::size_t r = 0; r < fn.size() && r < values.size(); ++r) {
    if (page::drawable_on_log_axis(values[r])) points.push_back({fn[r], values[r]});
  }
  return points;
}

Panel empty_panel(std::string title, std::string y_title, std::string sources) {
  Panel panel;
  panel.title = std::move(title);
  panel.x_title = "Natural frequency (Hz)";
  panel.y_title = std::move(y_title);
  panel.sources = std::move(sources);
  return panel;
}

// Run i's curve in its colour, with its markers on every point (a PSD) or a
// few spread along it, so that identical curves still show each.
void add_run_curve(Panel& panel, std::size_t i, std::size_t runs, int dash, std::vector<Point> points,
                   bool every_point) {
  if (points.empty()) return;
  Curve curve{page::run_colour(i), dash, page::run_marker(i), std::move(points), {}};
  curve.marks = every_point ? curve.points : page::spread_marks(curve.points, i, runs);
  panel.curves.push_back(std::move(curve));
}

void add_run_keys(Panel& panel, const std::vector<std::string>& names) {
  if (panel.curves.empty()) return;
  for (std::size_t i = 0; i < names.size(); ++i) {
    panel.key.push_back({names[i], page::run_colour(i), page::DASH_SOLID, page::run_marker(i)});
  }
}

// The requirement: per judged row, the largest of the fields' values raised
// by `factor`.
std::vector<Point> requirement_points(const std::vector<double>& fn, const Band& band,
                                      const std::vector<const std::vector<double>*>& by_field, double factor) {
  std::vector<Point> points;
  for (std::size_t r = 0; r < fn.size(); ++r) {
    if (!band.holds(fn[r])) continue;
    double largest = 0.0;
    for (const std::vector<double>* values : by_field) {
      if (r < values->size()) largest = std::max(largest, (*values)[r]);
    }
    if (page::drawable_on_log_axis(largest * factor)) points.push_back({fn[r], largest * factor});
  }
  return points;
}

std::string run_label(const Environment& e, bool test) { return (test ? "test " : "field ") + e.run.directory; }

}  // namespace

TailorPage tailor_page(const Options& options) {
  TailorPage out;
  results::LoadOptions field_load;
  field_load.q = options.q;
  field_load.duration_s = options.field_duration_s;
  field_load.duration_option = "--field-duration";
  std::vector<Environment> fields;
  for (const std::string& directory : options.fields) {
    if (std::optional<Environment> e = environment(directory, field_load, out.notes)) fields.push_back(std::move(*e));
  }
  std::optional<Environment> test = environment(options.output, {}, out.notes);
  if (fields.empty() || !test) {
    out.error = "the fields or the test could not be read back";
    return out;
  }
  const Band band = judged_band(options, fields);
  const std::size_t runs = fields.size() + 1;
  std::vector<std::string> names;
  for (const Environment& f : fields) names.push_back(run_label(f, false));
  names.push_back(run_label(*test, true));

  Panel psd = empty_panel("Input PSDs: the fields and the tailored test", "Acceleration PSD (G²/Hz)", "a.psd");
  psd.x_title = "Frequency (Hz)";
  for (std::size_t i = 0; i < fields.size(); ++i) add_run_curve(psd, i, runs, page::DASH_SOLID, psd_points(fields[i].run), true);
  add_run_curve(psd, fields.size(), runs, page::DASH_DASHED, psd_points(test->run), true);
  add_run_keys(psd, names);

  const double margin_factor = std::pow(10.0, options.margin_db / 20.0);
  Panel response = empty_panel("Acceleration response spectrum (VRS)", "Response (GRMS)", "the spectra");
  std::vector<const std::vector<double>*> field_response;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    add_run_curve(response, i, runs, page::DASH_SOLID,
                  spectrum_points(fields[i].spectra.fn_hz, fields[i].spectra.response_grms), false);
    field_response.push_back(&fields[i].spectra.response_grms);
  }
  add_run_curve(response, fields.size(), runs, page::DASH_SOLID,
                spectrum_points(test->spectra.fn_hz, test->spectra.response_grms), false);
  add_run_keys(response, names);
  if (std::vector<Point> req = requirement_points(test->spectra.fn_hz, band, field_response, margin_factor);
      !req.empty()) {
    response.curves.push_back({REQUIREMENT_COLOUR, page::DASH_DOTTED, page::NO_MARKER, std::move(req), {}});
    response.key.push_back({"fields' largest, raised by the margin", REQUIREMENT_COLOUR, page::DASH_DOTTED});
  }
  out.figure.panels = {psd, response};

  for (const results::FatigueSpectrum& t : test->spectra.fatigue) {
    const std::string b = results::exponent_text(t.exponent);
    Panel fatigue = empty_panel("Fatigue damage spectrum, b = " + b, "Fatigue damage index", "the spectra");
    std::vector<const std::vector<double>*> by_field;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const results::FatigueSpectrum* f = fields[i].spectra.fatigue_for(t.exponent);
      if (f == nullptr) continue;
      add_run_curve(fatigue, i, runs, page::DASH_SOLID, spectrum_points(fields[i].spectra.fn_hz, f->values), false);
      by_field.push_back(&f->values);
    }
    add_run_curve(fatigue, fields.size(), runs, page::DASH_SOLID, spectrum_points(test->spectra.fn_hz, t.values), false);
    add_run_keys(fatigue, names);
    // The damage grows as R^b and R^2 with the PSD: a margin of m dB on the
    // PSD asks 10^(b m / 20) times the damage, on top of the life factor.
    const double factor = options.life_factor * std::pow(10.0, t.exponent * options.margin_db / 20.0);
    if (std::vector<Point> req = requirement_points(test->spectra.fn_hz, band, by_field, factor); !req.empty()) {
      fatigue.curves.push_back({REQUIREMENT_COLOUR, page::DASH_DOTTED, page::NO_MARKER, std::move(req), {}});
      fatigue.key.push_back({"requirement: fields' largest × life factor × margin", REQUIREMENT_COLOUR,
                             page::DASH_DOTTED});
    }
    fatigue.max_y_labels = 6;
    out.figure.panels.push_back(std::move(fatigue));
  }
  out.figure.title = {"Tailored test " + test->run.directory + " for " + number("%g s", *options.duration_s) +
                      " (" + results::source_text(test->spectra.source) + " spectra)"};
  for (std::size_t i = 0; i < runs; ++i) {
    const Environment& e = i < fields.size() ? fields[i] : *test;
    out.figure.table.push_back({page::run_colour(i), page::DASH_SOLID, page::run_marker(i),
                                names[i] + ": " + number("%.3f GRMS", e.run.overall_grms) +
                                    (e.run.duration_s ? number(", %g s", *e.run.duration_s) : std::string())});
  }
  page::fit_ranges(out.figure);
  return out;
}

namespace {

HtmlTable breakpoint_table(const std::string& caption, const std::vector<spectrum::PsdBreakpoint>& psd) {
  HtmlTable table;
  table.caption = caption;
  table.header = {"frequency (Hz)", "level (G²/Hz)"};
  for (const spectrum::PsdBreakpoint& b : psd) table.rows.push_back({number("%g", b.freq_hz), number("%g", b.level)});
  return table;
}

std::string exponents_text(const results::RunDirectory& run) {
  std::string text;
  for (const results::RunFatigue& f : run.fatigue) text += (text.empty() ? "" : ", ") + results::exponent_text(f.name.exponent_value);
  return text.empty() ? "none" : text;
}

HtmlTable run_table(const std::string& caption, const results::RunDirectory& run) {
  HtmlTable table;
  table.caption = caption;
  table.header = {"what", "value"};
  table.rows = {
      {"overall acceleration", number("%.3f GRMS", run.overall_grms)},
      {"Q", run.q_value ? number("%g", *run.q_value) + " (" + run.q_source + ")" : "not known"},
      {"duration", run.duration_s ? number("%g s", *run.duration_s) + " (" + run.duration_source + ")" : "not known"},
      {"fatigue exponents", exponents_text(run)},
  };
  return table;
}

// The summary's smallest margins, as printed, in one line.
std::string smallest_margins(const std::string& summary) {
  std::string margins;
  std::size_t start = 0;
  while (start < summary.size()) {
    std::size_t end = summary.find('\n', start);
    if (end == std::string::npos) end = summary.size();
    const std::string line = summary.substr(start, end - start);
    if (line.rfind(" Smallest ", 0) == 0) margins += (margins.empty() ? "" : "; ") + line.substr(1);
    start = end + 1;
  }
  return margins.empty() ? "the summary below gives its margins" : margins;
}

}  // namespace

std::string tailor_html(const Options& options, int status, const std::string& summary, const TailorPage& tailored,
                        const std::vector<std::string>& svgs, const std::string& no_picture,
                        const std::string& program, const std::string& command_line) {
  page::HtmlReport report;
  std::string fields_text;
  for (const std::string& f : options.fields) fields_text += (fields_text.empty() ? "" : ", ") + f;
  const std::string duration = number("%g s", *options.duration_s);
  report.title = "kolmaren-tailor: a test of " + duration + " for " + fields_text;
  report.question = "What random-vibration test of " + duration + " covers the field environments " + fields_text +
                    " in fatigue damage, response and extreme response at every natural frequency of the band, "
                    "with a margin of " + number("%g dB", options.margin_db) + " and a life factor of " +
                    number("%g", options.life_factor) + "?";
  report.verdict = (status == 0 ? "The tailored test " + options.output + " covers the requirement"
                                 : "The tailored test " + options.output +
                                       " covers the requirement on what was judged only (an exponent asked for "
                                       "was not judged)") +
                   ". " + smallest_margins(summary) + ".";
  report.verdict_kind = status == 0 ? page::Verdict::good : page::Verdict::bad;
  report.program = program;
  report.command_line = command_line;

  HtmlSection asked{"Requirement asked for", {}, {}, {}, {}, {}};
  HtmlTable requirement{"Requirement", {"what", "value"}, {}};
  requirement.rows = {{"test duration", duration},
                      {"fatigue margin (as an equivalent PSD level)", number("%g dB", options.margin_db)},
                      {"life factor", number("%g", options.life_factor)},
                      {"band", options.band_lo_hz ? number("%g", *options.band_lo_hz) + " to " +
                                                        number("%g Hz", *options.band_hi_hz)
                                                  : "the fields' breakpoints"},
                      {"largest breakpoint count", std::to_string(options.max_breakpoints)},
                      {"over-test threshold (extreme response)", number("%g dB", options.overtest_db)}};
  asked.tables.push_back(requirement);
  report.sections.push_back(asked);

  HtmlSection inputs{"Fields", {}, {}, {}, {}, {}};
  HtmlSection test{"Tailored test", {}, {}, {}, {}, {}};
  for (const std::string& note : tailored.notes) inputs.paragraphs.push_back("Not used: " + note);
  for (const std::string& directory : options.fields) {
    results::LoadOptions load;
    load.q = options.q;
    load.duration_s = options.field_duration_s;
    const results::LoadedRunDirectory loaded = results::load_run_directory(directory, load);
    if (!loaded.run) continue;
    inputs.tables.push_back(run_table("Field " + directory, *loaded.run));
    inputs.tables.push_back(breakpoint_table("Field " + directory + ": PSD breakpoints (a.psd)", loaded.run->psd));
  }
  const results::LoadedRunDirectory written = results::load_run_directory(options.output, {});
  if (written.run) {
    test.tables.push_back(run_table("Test " + options.output, *written.run));
    test.tables.push_back(breakpoint_table("Test " + options.output + ": PSD breakpoints (test.psd)", written.run->psd));
  } else {
    test.paragraphs.push_back("The test's run directory could not be read back: " + written.error);
  }
  report.sections.push_back(inputs);
  report.sections.push_back(test);

  HtmlSection printed{"Summary as printed", {}, {}, {}, {}, summary};
  report.sections.push_back(printed);

  HtmlSection picture{"Pictures", {}, {}, svgs, {}, {}};
  if (svgs.empty()) {
    picture.paragraphs.push_back("No picture: " + (no_picture.empty() ? tailored.error : no_picture) + ".");
  } else {
    picture.svg_caption = "The PSDs of the fields and the test; the response of the fields and the test with the "
                          "fields' largest raised by the margin; for each exponent the fields' and the test's "
                          "fatigue damage with the requirement the test must reach.";
  }
  report.sections.push_back(picture);
  return page::html_report(report);
}

}  // namespace kolmaren::tailor
