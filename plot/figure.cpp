#include "plot/figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "results/grid_accuracy.h"
#include "spectrum/analysis.h"

namespace kolmaren::plot {
namespace {

using namespace kolmaren::page;

// Tic labels stay apart by at least this many text heights; where every
// decade must carry a label and they would come closer, the labels get a
// smaller font instead.
constexpr double TIC_LABEL_PITCH = 1.2;

constexpr int DASH_SOLID = 1;
constexpr int DASH_DASHED = 2;
// Dash types for telling fatigue exponents of one run apart when colour
// already tells the runs apart.
constexpr std::array<int, 4> FATIGUE_DASHES = {1, 2, 4, 5};

constexpr std::size_t RESPONSE_PANEL = 1;
constexpr std::size_t DISPLACEMENT_PANEL = 2;
constexpr std::size_t FATIGUE_PANEL = 3;

const char* colour(std::size_t index) { return PALETTE[index % PALETTE.size()]; }

// "field, 8.899 GRMS": what tells one run's curves from another's.
std::string run_tag(const Run& run) {
  if (!run.report.overall) return run.label;
  return run.label + ", " + *run.report.overall + " GRMS";
}

std::string with_q(std::string text, const Run& run) {
  if (const std::optional<std::string> q = q_text(run)) text += ", " + *q;
  return text;
}

std::string fatigue_title(const Run& run, const FatigueCurve& curve) {
  const std::optional<std::string> q = q_text(run);
  return (q ? *q + ", " : std::string()) + "b = " + curve.name.exponent;
}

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

// With several runs each legend entry starts with the run's tag.
std::string legend(const Run& run, const std::string& what, bool several) {
  return several ? run_tag(run) + ": " + what : what;
}

void add(Panel& panel, std::string title, const Series& series, std::string colour, int dash,
         bool marked) {
  if (series.points.empty()) return;
  panel.curves.push_back({std::move(title), std::move(colour), dash, marked, series.points});
}

Panel empty_panel(const char* title, const char* x_title, const char* y_title, const char* sources) {
  Panel panel;
  panel.title = title;
  panel.x_title = x_title;
  panel.y_title = y_title;
  panel.sources = sources;
  return panel;
}

std::array<Panel, 4> empty_panels() {
  std::array<Panel, 4> panels = {
      empty_panel("Input PSD", "Frequency (Hz)", "Acceleration PSD (G²/Hz)", "a.psd"),
      empty_panel("Acceleration response spectrum", "Natural frequency (Hz)",
                  "Response acceleration (GRMS and 3σ G)", "vrs.txt, tsvrs.txt"),
      empty_panel("Relative displacement spectrum", "Natural frequency (Hz)", "Relative displacement (inch RMS)",
                  "rd_vrs.txt"),
      empty_panel("Fatigue response spectrum", "Natural frequency (Hz)", "Fatigue damage index",
                  "random_Q*_b*.txt"),
  };
  // A fatigue spectrum spans many decades, and each one is a factor the
  // reader takes off the axis.
  panels[FATIGUE_PANEL].label_every_y_decade = true;
  return panels;
}

void add_curves(std::array<Panel, 4>& panels, const std::vector<const Run*>& runs) {
  const bool several = runs.size() > 1;
  const std::vector<std::string> kinds = fatigue_kinds(runs);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const Run& run = *runs[r];
    // The PSD's entry names the run even when it is the only one: besides
    // the title it is the one place that says which directory this is.
    add(panels[0], run_tag(run), run.psd, colour(r), DASH_SOLID, true);
    add(panels[1], legend(run, with_q("RMS", run), several), run.response, colour(r), DASH_SOLID, false);
    add(panels[1], legend(run, with_q("3σ", run), several), run.three_sigma, colour(r), DASH_DASHED,
        false);
    add(panels[2], legend(run, with_q("RMS", run), several), run.displacement, colour(r), DASH_SOLID,
        false);
    for (const FatigueCurve& curve : run.fatigue) {
      const std::size_t kind = static_cast<std::size_t>(
          std::find(kinds.begin(), kinds.end(), curve.name.exponent) - kinds.begin());
      // One run: colours tell the exponents apart. Several: colours tell
      // the runs apart and dashes the exponents.
      const std::string c = several ? colour(r) : colour(kind);
      const int dash = several ? FATIGUE_DASHES[kind % FATIGUE_DASHES.size()] : DASH_SOLID;
      add(panels[3], legend(run, fatigue_title(run, curve), several), curve.series, c, dash, false);
    }
  }
}

// The natural frequencies of the run's sweep where the 1 Hz grid sum may be
// off, each widened by half a row step either way so that neighbouring rows
// join into one stretch.
std::vector<Shade> inaccurate_rows(const Run& run) {
  const std::optional<double> q = q_figure(run);
  const std::optional<Band> band = psd_band(run);
  std::vector<Shade> shades;
  if (!q || !band) return shades;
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
void add_shades(std::array<Panel, 4>& panels, const std::vector<const Run*>& runs) {
  std::vector<Shade> all;
  for (const Run* run : runs) {
    const std::vector<Shade> shades = inaccurate_rows(*run);
    all.insert(all.end(), shades.begin(), shades.end());
  }
  const std::vector<Shade> shades = merged(std::move(all));
  if (shades.empty()) return;
  for (std::size_t p : {RESPONSE_PANEL, DISPLACEMENT_PANEL, FATIGUE_PANEL}) {
    if (panels[p].curves.empty()) continue;
    panels[p].shades = shades;
    panels[p].shade_title = shade_legend();
  }
}

struct Extent {
  double low = std::numeric_limits<double>::infinity();
  double high = 0.0;
  void take(double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  bool empty() const { return high == 0.0; }
};

// All panels share one frequency axis so that a peak in the response sits
// under the PSD feature that causes it.
DecadeRange shared_x_range(const std::array<Panel, 4>& panels) {
  Extent extent;
  for (const Panel& panel : panels) {
    for (const Curve& curve : panel.curves) {
      for (const Point& p : curve.points) extent.take(p.x);
    }
  }
  return extent.empty() ? DecadeRange{0, 4} : decade_range(extent.low, extent.high);
}

DecadeRange y_range(const Panel& panel) {
  Extent extent;
  for (const Curve& curve : panel.curves) {
    for (const Point& p : curve.points) extent.take(p.y);
  }
  return extent.empty() ? DecadeRange{0, 1} : decade_range(extent.low, extent.high);
}

// Every decade of the y axis labelled: where they stand closer than
// TIC_LABEL_PITCH text heights, a font that fits.
void fit_y_labels(Panel& panel, double plot_height) {
  if (!panel.label_every_y_decade) return;
  const double pitch_px = plot_height / (panel.y.high - panel.y.low);
  panel.y_tic_font_px = std::min(static_cast<double>(PageLayout::FONT_SIZE), pitch_px / TIC_LABEL_PITCH);
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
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
  std::string line = run.label + ": overall " + (run.report.overall ? *run.report.overall + " GRMS" : "not known");
  if (const std::optional<std::string> q = q_text(run)) line += ", " + *q;
  if (run.fatigue.empty()) return line + ", no fatigue file of this run";
  line += ", fatigue " + exponents_text(run);
  line += ", duration " + (run.duration_s ? seconds_text(*run.duration_s) : std::string("not known"));
  return line;
}

std::vector<std::string> page_title(const std::vector<const Run*>& runs) {
  std::vector<std::string> lines;
  for (const Run* run : runs) lines.push_back(run_line(*run));
  return lines;
}

}  // namespace

Figure build_figure(const std::vector<Run>& runs) {
  std::vector<const Run*> drawn;
  for (const Run& run : runs) {
    if (has_points(run)) drawn.push_back(&run);
  }
  Figure figure{{}, empty_panels()};
  if (drawn.empty()) return figure;
  figure.title = page_title(drawn);
  add_curves(figure.panels, drawn);
  add_shades(figure.panels, drawn);
  const DecadeRange x = shared_x_range(figure.panels);
  const double plot_height = plot_height_px(figure.title.size());
  for (Panel& panel : figure.panels) {
    panel.x = x;
    panel.y = y_range(panel);
    place_key(panel, plot_height);
    fit_y_labels(panel, plot_height);
  }
  return figure;
}

}  // namespace kolmaren::plot
