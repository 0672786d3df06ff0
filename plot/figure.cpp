#include "plot/figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "cli/human.h"
#include "results/grid_accuracy.h"
#include "spectrum/analysis.h"

namespace kolmaren::plot {
namespace {

using namespace kolmaren::page;

// Dash types for telling fatigue exponents apart; colours tell the runs apart.
constexpr std::array<int, 4> FATIGUE_DASHES = {DASH_SOLID, DASH_DASHED, DASH_DOT, DASH_DOT_DOT};
// Dash types for telling identical PSDs apart, one per run.
constexpr std::array<int, 5> PSD_DASHES = {DASH_SOLID, DASH_DASHED, DASH_DOT, DASH_DOT_DOT, DASH_DOTTED};

// A fatigue spectrum spans many decades: a label every few of them.
constexpr int FATIGUE_AXIS_LABELS = 6;

// A title naming the runs stays on one line up to this many characters.
constexpr std::size_t TITLE_CHARACTERS = 90;

constexpr std::size_t PSD_PANEL = 0;
constexpr std::size_t RESPONSE_PANEL = 1;
constexpr std::size_t DISPLACEMENT_PANEL = 2;
constexpr std::size_t FATIGUE_PANEL = 3;

std::string exponent_title(const std::string& exponent) { return "b = " + exponent; }

// The fatigue exponents in a fixed order, so that one exponent keeps its
// dash type across runs.
std::vector<std::string> fatigue_kinds(const std::vector<const Run*>& runs) {
  std::vector<std::string> kinds;
  for (const Run* run : runs) {
    for (const FatigueCurve& curve : run->fatigue) {
      if (std::find(kinds.begin(), kinds.end(), curve.name.exponent) == kinds.end()) {
        kinds.push_back(curve.name.exponent);
      }
    }
  }
  return kinds;
}

// The r-th of `runs` runs: its colour and marker, markers spread along the
// curve (or on every point: the PSD's breakpoints).
void add(Panel& panel, const Series& series, std::size_t r, std::size_t runs, int dash, bool every_point) {
  if (series.points.empty()) return;
  Curve curve{run_colour(r), dash, run_marker(r), series.points, {}};
  curve.marks = every_point ? series.points : spread_marks(series.points, r, runs);
  panel.curves.push_back(std::move(curve));
}

Panel empty_panel(const char* title, const char* x_title, const char* y_title, const char* sources) {
  Panel panel;
  panel.title = title;
  panel.x_title = x_title;
  panel.y_title = y_title;
  panel.sources = sources;
  return panel;
}

std::vector<Panel> empty_panels(spectrum::UnitSystem units) {
  const bool si = units == spectrum::UnitSystem::si;
  const std::string psd_title = std::string("Acceleration PSD (") + spectrum::psd_unit(units) + ")";
  const char* response_title = si ? "Response acceleration (m/s² RMS and 3σ m/s²)" : "Response acceleration (GRMS and 3σ G)";
  const char* displacement_title = si ? "Relative displacement (mm RMS)" : "Relative displacement (inch RMS)";
  std::vector<Panel> panels = {
      empty_panel("Input PSD", "Frequency (Hz)", psd_title.c_str(), "a.psd"),
      empty_panel("Acceleration response spectrum", "Natural frequency (Hz)", response_title, "vrs.txt, tsvrs.txt"),
      empty_panel("Relative displacement spectrum", "Natural frequency (Hz)", displacement_title, "rd_vrs.txt"),
      empty_panel("Fatigue response spectrum", "Natural frequency (Hz)", "Fatigue damage index",
                  "random_Q*_b*.txt"),
  };
  panels[FATIGUE_PANEL].max_y_labels = FATIGUE_AXIS_LABELS;
  return panels;
}

// Colour and marker tell the runs apart (the table under the panels says
// which is which); dashes tell apart what one run draws in one panel.
void add_curves(std::vector<Panel>& panels, const std::vector<const Run*>& runs) {
  const std::size_t n = runs.size();
  const std::vector<std::string> kinds = fatigue_kinds(runs);
  for (std::size_t r = 0; r < n; ++r) {
    const Run& run = *runs[r];
    add(panels[PSD_PANEL], run.psd, r, n, n > 1 ? PSD_DASHES[r % PSD_DASHES.size()] : DASH_SOLID, !run.measured);
    add(panels[RESPONSE_PANEL], run.response, r, n, DASH_SOLID, false);
    add(panels[RESPONSE_PANEL], run.three_sigma, r, n, DASH_DASHED, false);
    add(panels[DISPLACEMENT_PANEL], run.displacement, r, n, DASH_SOLID, false);
    for (const FatigueCurve& curve : run.fatigue) {
      const std::size_t kind = static_cast<std::size_t>(
          std::find(kinds.begin(), kinds.end(), curve.name.exponent) - kinds.begin());
      add(panels[FATIGUE_PANEL], curve.series, r, n, FATIGUE_DASHES[kind % FATIGUE_DASHES.size()], false);
    }
  }
  if (!panels[RESPONSE_PANEL].curves.empty()) {
    panels[RESPONSE_PANEL].key = {{"RMS", INK, DASH_SOLID, NO_MARKER, false},
                                  {"3σ", INK, DASH_DASHED, NO_MARKER, false}};
  }
  for (std::size_t k = 0; k < kinds.size() && !panels[FATIGUE_PANEL].curves.empty(); ++k) {
    panels[FATIGUE_PANEL].key.push_back(
        {exponent_title(kinds[k]), INK, FATIGUE_DASHES[k % FATIGUE_DASHES.size()], NO_MARKER, false});
  }
}

// The natural frequencies of the run's sweep where the 1 Hz grid sum may be
// off, each widened by half a row step either way so that neighbouring rows
// join into one stretch.
std::vector<Shade> inaccurate_rows(const Run& run) {
  const std::optional<double> q = q_figure(run);
  const std::optional<Band> band = psd_band(run);
  std::vector<Shade> shades;
  if (!q || !band || run.measured) return shades;
  const double half_row = std::pow(2.0, SWEEP_STEP_OCTAVES / 2.0);
  for (const Point& row : run.response.points) {
    if (results::may_be_inaccurate(row.x, *q, band->first_hz, band->last_hz)) {
      shades.push_back({row.x / half_row, row.x * half_row});
    }
  }
  return shades;
}

// One set of stretches for all runs: where any run's response may be off.
std::vector<Shade> merged(std::vector<Shade> shades) {
  std::sort(shades.begin(), shades.end(), [](const Shade& a, const Shade& b) { return a.from_hz < b.from_hz; });
  std::vector<Shade> out;
  for (const Shade& shade : shades) {
    if (!out.empty() && shade.from_hz <= out.back().to_hz * (1.0 + 1e-9)) {
      out.back().to_hz = std::max(out.back().to_hz, shade.to_hz);
    } else {
      out.push_back(shade);
    }
  }
  return out;
}

// The response, the relative displacement (the same 1 Hz grid sum with
// another kernel, measured to stay within the same rule) and the fatigue
// value that follows from the response.
void add_shades(std::vector<Panel>& panels, const std::vector<const Run*>& runs) {
  std::vector<Shade> all;
  for (const Run* run : runs) {
    const std::vector<Shade> shades = inaccurate_rows(*run);
    all.insert(all.end(), shades.begin(), shades.end());
  }
  const std::vector<Shade> shades = merged(std::move(all));
  if (shades.empty()) return;
  for (std::size_t p : {RESPONSE_PANEL, DISPLACEMENT_PANEL, FATIGUE_PANEL}) {
    if (panels[p].curves.empty()) continue;
    panels[p].shadings.push_back({shade_legend(), SHADE_COLOUR, shades});
  }
}

// "b = 4 and 6.4": the fatigue exponents the run's files were made with.
std::string exponents_text(const Run& run) {
  std::string text;
  for (std::size_t i = 0; i < run.fatigue.size(); ++i) {
    text += (i == 0 ? "b = " : i + 1 == run.fatigue.size() ? " and " : ", ") + run.fatigue[i].name.exponent;
  }
  return text;
}

// One run on one line:
// "field: overall 6.058 GRMS, Q = 10, fatigue b = 4 and 6.4, duration 60 s".
std::string run_line(const Run& run) {
  std::string line = run.label + ": overall " +
                     (run.report.overall ? *run.report.overall + " " + spectrum::rms_acceleration_unit(run.units)
                                         : std::string("not known"));
  if (const std::optional<std::string> q = q_text(run)) line += ", " + *q;
  if (run.fatigue.empty()) return line + ", no fatigue file of this run";
  line += ", fatigue " + exponents_text(run);
  line += ", duration " + (run.duration_s ? cli::human_duration(*run.duration_s) : std::string("not known"));
  return line;
}

// What the pages show: kolmaren runs, records' measured spectra, or both.
std::string subject_noun(const std::vector<const Run*>& runs) {
  const auto records = std::count_if(runs.begin(), runs.end(), [](const Run* run) { return run->measured; });
  const bool several = runs.size() > 1;
  if (records == 0) return several ? "kolmaren runs" : "kolmaren run";
  if (static_cast<std::size_t>(records) == runs.size()) return several ? "records" : "record";
  return "kolmaren runs and records";
}

// The page's subject; each run's details are in the table.
std::vector<std::string> page_title(const std::vector<const Run*>& runs) {
  const std::string noun = subject_noun(runs);
  std::string names;
  for (const Run* run : runs) names += (names.empty() ? "" : ", ") + run->label;
  if (runs.size() > 1 && names.size() > TITLE_CHARACTERS) {
    return {noun + ": " + std::to_string(runs.size()) + " directories"};
  }
  return {noun + " " + names};
}

std::vector<TableEntry> run_table(const std::vector<const Run*>& runs) {
  std::vector<TableEntry> table;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    table.push_back({run_colour(r), DASH_SOLID, run_marker(r), run_line(*runs[r])});
  }
  return table;
}

}  // namespace

Figure build_figure(const std::vector<Run>& runs) {
  std::vector<const Run*> drawn;
  for (const Run& run : runs) {
    if (has_points(run)) drawn.push_back(&run);
  }
  Figure figure{{}, empty_panels(runs.empty() ? spectrum::UnitSystem::g_inch : runs.front().units), {}};
  if (drawn.empty()) return figure;
  figure.title = page_title(drawn);
  figure.table = run_table(drawn);
  add_curves(figure.panels, drawn);
  add_shades(figure.panels, drawn);
  fit_ranges(figure);
  return figure;
}

}  // namespace kolmaren::plot
