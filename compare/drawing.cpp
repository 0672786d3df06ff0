#include "compare/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "cli/human.h"
#include "compare/report.h"
#include "compare/shown_units.h"
#include "page/html_report.h"
#include "page/page.h"
#include "page/picture.h"
#include "page/tone_marks.h"

namespace kolmaren::compare {
namespace {

using page::Curve;
using page::KeyEntry;
using page::Panel;
using page::Point;
using page::Shade;
using page::Shading;

constexpr std::size_t FIELD = 0;
constexpr std::size_t TEST = 1;
// The margins' own colours, apart from the runs' two.
constexpr const char* VRS_COLOUR = page::PALETTE[2];
constexpr const char* ERS_COLOUR = page::PALETTE[3];
// Each exponent's fatigue margin in a colour and dash no other margin has:
// four colours by turns, each round of them two dashes further on, so that
// the sixteen exponents --exponents allows never share both.
constexpr const char* FATIGUE_COLOURS[] = {page::PALETTE[4], page::PALETTE[5], page::PALETTE[7], page::PHASE_PALETTE[5]};
constexpr int FATIGUE_DASHES[] = {page::DASH_DOT, page::DASH_DOT_DOT, page::DASH_DASHED, page::DASH_DOTTED,
                                  page::DASH_SOLID};
constexpr std::size_t FATIGUE_DASH_STEP = 2;
// Where the margins fall short, and where the test over-tests: one colour
// each, apart from the grid's grey.
constexpr const char* SHORT_COLOUR = "#F4A582";
constexpr const char* OVERTEST_COLOUR = "#B2182B";
constexpr const char* DOUBTFUL_COLOUR = "#C2A5CF";
// The over-test marks run along the top of the margins panel.
constexpr double OVERTEST_STRIP = 0.06;
// Open circle, square, triangle and diamond: the margins' markers.
constexpr int MARGIN_MARKERS[] = {6, 4, 8, 12};
// About this many tic steps on the margin axis.
constexpr int MARGIN_TICS = 8;
// Half a row step of the sweep (1/24 octave) either way joins neighbouring rows.
const double HALF_ROW = std::pow(2.0, 1.0 / 48.0);

std::string format_db(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f dB", db);
  return text;
}

std::string role_name(std::size_t role, const RunFiles& run) {
  return (role == FIELD ? "field " : "test ") + run.files.directory;
}

// The points a log axis can show, each value times `factor` (into the
// units shown).
template <typename Value>
std::vector<Point> positive_points(const Comparison& c, Value value, double factor = 1.0) {
  std::vector<Point> points;
  for (const Row& row : c.rows) {
    const std::optional<double> v = value(row);
    if (v && page::drawable_on_log_axis(*v * factor)) points.push_back({row.fn_hz, *v * factor});
  }
  return points;
}

Panel empty_panel(const char* title, const char* y_title, const char* sources) {
  Panel panel;
  panel.title = title;
  panel.x_title = "Natural frequency (Hz)";
  panel.y_title = y_title;
  panel.sources = sources;
  return panel;
}

// A curve of the field (role 0) or the test (role 1), in the run's colour
// with its markers.
void add_run_curve(Panel& panel, std::size_t role, int dash, std::vector<Point> points, bool every_point) {
  if (points.empty()) return;
  Curve curve{page::run_colour(role), dash, page::run_marker(role), std::move(points), {}};
  curve.marks = every_point ? curve.points : page::spread_marks(curve.points, role, 2);
  panel.curves.push_back(std::move(curve));
}

void add_run_key(Panel& panel, const RunFiles& field, const RunFiles& test) {
  if (panel.curves.empty()) return;
  panel.key.push_back({role_name(FIELD, field), page::run_colour(FIELD), page::DASH_SOLID, page::run_marker(FIELD)});
  panel.key.push_back({role_name(TEST, test), page::run_colour(TEST), page::DASH_SOLID, page::run_marker(TEST)});
}

// The breakpoints of a run's PSD, as its vrs.out lists them; a record's
// folder has no vrs.out, and its Welch PSD is drawn. Levels times `factor`.
std::vector<Point> psd_points(const RunFiles& run, double factor) {
  std::vector<Point> points;
  auto take = [&points, factor](double freq_hz, double g2_per_hz) {
    const double level = g2_per_hz * factor;
    if (page::drawable_on_log_axis(freq_hz) && page::drawable_on_log_axis(level)) points.push_back({freq_hz, level});
  };
  for (const results::InputRow& row : run.files.report.input) take(row.freq_hz, row.level);
  if (run.files.report.input.empty() && run.files.measured) {
    for (const spectrum::PsdBreakpoint& point : run.files.psd) take(point.freq_hz, point.level);
  }
  return points;
}

// How much of a phase's colour a measurement behind its combined level
// keeps, the rest white: faint, yet its colour still tells whose it is.
constexpr double FAINT_SHARE = 0.35;

std::string faint(const char* colour) {
  unsigned red = 0, green = 0, blue = 0;
  if (std::sscanf(colour, "#%2x%2x%2x", &red, &green, &blue) != 3) return colour;
  const auto toward_white = [](unsigned c) {
    constexpr double WHITE = 255.0;
    return static_cast<unsigned>(std::lround(WHITE - FAINT_SHARE * (WHITE - static_cast<double>(c))));
  };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", toward_white(red) & 0xffu, toward_white(green) & 0xffu,
                toward_white(blue) & 0xffu);
  return text;
}

std::vector<Point> drawable(const std::vector<std::pair<double, double>>& psd, double factor) {
  std::vector<Point> points;
  for (const auto& [freq_hz, g2_per_hz] : psd) {
    const double level = g2_per_hz * factor;
    if (page::drawable_on_log_axis(freq_hz) && page::drawable_on_log_axis(level)) points.push_back({freq_hz, level});
  }
  return points;
}

// A mission's phases in the colours of the phase panel, where a field run's
// PSD would be; the key names each phase. A phase of several measurements
// shows each faint, and its combined level in full colour. Levels times
// `factor`.
void add_phase_psds(Panel& panel, const PhaseShares& shares, double factor) {
  bool any_measurements = false;
  for (std::size_t p = 0; p < shares.psd.size() && p < shares.phases.size(); ++p) {
    const char* colour = page::phase_colour(p);
    const bool combined = p < shares.measurements.size() && !shares.measurements[p].empty();
    if (combined) {
      for (const auto& measured : shares.measurements[p]) {
        std::vector<Point> points = drawable(measured, factor);
        if (!points.empty()) panel.curves.push_back({faint(colour), page::DASH_SOLID, page::NO_MARKER, std::move(points), {}});
      }
      any_measurements = true;
    }
    std::vector<Point> points = drawable(shares.psd[p], factor);
    if (points.empty()) continue;
    panel.curves.push_back({colour, page::DASH_SOLID, page::NO_MARKER, std::move(points), {}});
    panel.key.push_back({shares.phases[p] + (combined ? " (combined)" : ""), colour, page::DASH_SOLID});
  }
  if (any_measurements) panel.key.push_back({"each measurement (faint)", faint(page::INK), page::DASH_SOLID});
}

std::vector<page::ToneMark> tone_marks(const std::vector<std::pair<double, double>>& tones) {
  std::vector<page::ToneMark> marks;
  for (const auto& [freq_hz, amplitude_g] : tones) marks.push_back({freq_hz, amplitude_g});
  return marks;
}

// The phases' tones as vertical marks in their colours, a phase of tones
// alone named in the key as the others are by their PSDs; a test file's
// tones in the test's colour, dashed as its PSD is.
void add_phase_tones(Panel& panel, const PhaseShares& shares, UnitSystem units) {
  // A tone's A²/2 goes with the square of its amplitude's unit.
  const double a = spectrum::acceleration_factor(units);
  const auto shown = [a](const std::vector<std::pair<double, double>>& tones) {
    std::vector<std::pair<double, double>> scaled;
    for (const auto& [freq_hz, amplitude_g] : tones) scaled.emplace_back(freq_hz, amplitude_g * a);
    return scaled;
  };
  bool any = false;
  for (std::size_t p = 0; p < shares.tones.size() && p < shares.phases.size(); ++p) {
    if (shares.tones[p].empty()) continue;
    const char* colour = page::phase_colour(p);
    page::add_tone_marks(panel, tone_marks(shown(shares.tones[p])), colour);
    if (p >= shares.psd.size() || drawable(shares.psd[p], 1.0).empty()) {
      panel.key.push_back({shares.phases[p], colour, page::DASH_SOLID, page::TONE_MARKER});
    }
    any = true;
  }
  if (!shares.test_tones.empty()) {
    page::add_tone_marks(panel, tone_marks(shown(shares.test_tones)), page::run_colour(TEST), page::DASH_DASHED);
    any = true;
  }
  if (any) page::add_tone_key(panel, units == UnitSystem::si ? page::TONE_KEY_SI : page::TONE_KEY);
}

Panel psd_panel(const RunFiles& field, const RunFiles& test, const PhaseShares* shares, UnitSystem units) {
  const std::string y_title = "Acceleration PSD (" + std::string(spectrum::psd_unit(units)) + ")";
  Panel panel = empty_panel("Input PSDs", y_title.c_str(),
                            shares != nullptr ? "the phases' environments" : "vrs.out's input table");
  const double factor = spectrum::psd_factor(units);
  panel.x_title = "Frequency (Hz)";
  // Every breakpoint marked; a record's Welch PSD, a level every few hertz,
  // only as its other curves are.
  add_run_curve(panel, FIELD, page::DASH_SOLID, psd_points(field, factor), !field.files.measured);
  // The test dashed, so that a test equal to the field still shows.
  add_run_curve(panel, TEST, page::DASH_DASHED, psd_points(test, factor), !test.files.measured);
  if (shares == nullptr) {
    add_run_key(panel, field, test);
    return panel;
  }
  // A test file's phases, dashed in the test's colour as a test run's PSD.
  for (const auto& psd : shares->test_psds) add_run_curve(panel, TEST, page::DASH_DASHED, drawable(psd, factor), true);
  // A mission has no PSD of its own: the test's key, then its phases'.
  if (!panel.curves.empty()) {
    panel.key.push_back({role_name(TEST, test), page::run_colour(TEST), page::DASH_DASHED, page::run_marker(TEST)});
  }
  add_phase_psds(panel, *shares, factor);
  add_phase_tones(panel, *shares, units);
  return panel;
}

Panel response_panel(const Comparison& c, const RunFiles& field, const RunFiles& test, UnitSystem units) {
  const std::string y_title = "Response (" + std::string(spectrum::rms_acceleration_unit(units)) + ")";
  Panel panel = empty_panel("Acceleration response spectrum (VRS)", y_title.c_str(), "vrs.txt");
  const double a = spectrum::acceleration_factor(units);
  add_run_curve(panel, FIELD, page::DASH_SOLID,
                positive_points(c, [](const Row& r) { return std::optional<double>(r.vrs.field); }, a), false);
  add_run_curve(panel, TEST, page::DASH_SOLID,
                positive_points(c, [](const Row& r) { return std::optional<double>(r.vrs.test); }, a), false);
  add_run_key(panel, field, test);
  return panel;
}

Panel extreme_panel(const Comparison& c, const RunFiles& field, const RunFiles& test, UnitSystem units) {
  // A record's extreme response is the largest peak measured in it.
  const bool measured = field.spectra.source == results::SpectraSource::measured ||
                        test.spectra.source == results::SpectraSource::measured;
  const std::string y_title = std::string(measured ? "Largest peak (" : "Most probable largest peak (") +
                              spectrum::acceleration_unit(units) + ")";
  Panel panel = empty_panel(measured ? "Extreme response spectrum (ERS): a record's largest peak, else R·sqrt(2 ln(fn·T))"
                                     : "Extreme response spectrum (ERS), R·sqrt(2 ln(fn·T))",
                            y_title.c_str(), "vrs.txt and the durations");
  const double a = spectrum::acceleration_factor(units);
  const auto ers = [](bool of_test) {
    return [of_test](const Row& r) {
      return r.ers.db ? std::optional<double>(of_test ? r.ers.test : r.ers.field) : std::nullopt;
    };
  };
  add_run_curve(panel, FIELD, page::DASH_SOLID, positive_points(c, ers(false), a), false);
  add_run_curve(panel, TEST, page::DASH_SOLID, positive_points(c, ers(true), a), false);
  add_run_key(panel, field, test);
  return panel;
}

Panel fatigue_panel(const Comparison& c, const RunFiles& field, const RunFiles& test, UnitSystem units) {
  // A damage index goes as the acceleration to the power b.
  Panel panel = empty_panel("Fatigue damage spectrum",
                            units == UnitSystem::si ? "Fatigue damage index ((m/s²)^b)" : "Fatigue damage index",
                            "fatigue values of both runs");
  constexpr int DASHES[] = {page::DASH_SOLID, page::DASH_DASHED, page::DASH_DOT, page::DASH_DOT_DOT};
  for (std::size_t i = 0; i < c.fatigue_columns.size(); ++i) {
    const int dash = DASHES[i % std::size(DASHES)];
    const auto damage = [i](bool of_test) {
      return [i, of_test](const Row& r) {
        return std::optional<double>(of_test ? r.fatigue[i].test : r.fatigue[i].field);
      };
    };
    const double in_units = spectrum::fatigue_factor(units, c.fatigue_columns[i].exponent);
    add_run_curve(panel, FIELD, dash, positive_points(c, damage(false), in_units), false);
    add_run_curve(panel, TEST, dash, positive_points(c, damage(true), in_units), false);
  }
  add_run_key(panel, field, test);
  for (std::size_t i = 0; i < c.fatigue_columns.size() && !panel.curves.empty(); ++i) {
    panel.key.push_back({"b = " + c.fatigue_columns[i].exponent_text, page::INK, DASHES[i % std::size(DASHES)]});
  }
  panel.max_y_labels = 6;
  return panel;
}

// The finite margins of one metric; ±inf (a zero in one run) cannot be drawn.
template <typename Pick>
std::vector<Point> margin_points(const Comparison& c, Pick pick) {
  std::vector<Point> points;
  for (const Row& row : c.rows) {
    const Metric& m = pick(row);
    if (m.db && std::isfinite(*m.db)) points.push_back({row.fn_hz, *m.db});
  }
  return points;
}

void add_level(Panel& panel, std::string title, const char* colour, int dash, std::vector<Point> points) {
  if (points.empty()) return;
  panel.curves.push_back({colour, dash, page::NO_MARKER, std::move(points), {}});
  panel.key.push_back({std::move(title), colour, dash});
}

// The margins of one metric, with open markers of its own spread along
// them, so that metrics with the same margins still show each.
void add_margin(Panel& panel, std::string title, const char* colour, int dash, std::vector<Point> points,
                std::size_t metric, std::size_t metrics) {
  if (points.empty()) return;
  const int marker = MARGIN_MARKERS[metric % std::size(MARGIN_MARKERS)];
  Curve curve{colour, dash, marker, std::move(points), {}};
  curve.marks = page::spread_marks(curve.points, metric, metrics);
  panel.curves.push_back(std::move(curve));
  panel.key.push_back({std::move(title), colour, dash, marker});
}

// A level across the judged rows.
std::vector<Point> level_line(const Comparison& c, double db) {
  return {{c.judged.low_hz, db}, {c.judged.high_hz, db}};
}

std::vector<Shade> stretches(const std::vector<FrequencyRange>& ranges) {
  std::vector<Shade> shades;
  for (const FrequencyRange& r : ranges) shades.push_back({r.low_hz / HALF_ROW, r.high_hz * HALF_ROW});
  return shades;
}

Panel margin_panel(const Comparison& c, const Requirement& requirement) {
  Panel panel = empty_panel("Margins, test over field", "Margin (dB)", "the margins");
  panel.wide = true;
  const std::size_t metrics = 2 + c.fatigue_columns.size();
  add_margin(panel, "VRS", VRS_COLOUR, page::DASH_SOLID,
             margin_points(c, [](const Row& r) -> const Metric& { return r.vrs; }), 0, metrics);
  add_margin(panel, "ERS", ERS_COLOUR, page::DASH_DASHED,
             margin_points(c, [](const Row& r) -> const Metric& { return r.ers; }), 1, metrics);
  for (std::size_t i = 0; i < c.fatigue_columns.size(); ++i) {
    const std::size_t colour = i % std::size(FATIGUE_COLOURS);
    const std::size_t round = i / std::size(FATIGUE_COLOURS);
    add_margin(panel, "fatigue b = " + c.fatigue_columns[i].exponent_text, FATIGUE_COLOURS[colour],
               FATIGUE_DASHES[(colour + FATIGUE_DASH_STEP * round) % std::size(FATIGUE_DASHES)], margin_points(c, [i](const Row& r) -> const Metric& { return r.fatigue[i]; }),
               2 + i, metrics);
  }
  if (panel.curves.empty()) return panel;
  add_level(panel, "required " + format_db(requirement.margin_db), page::INK, page::DASH_DOTTED,
             level_line(c, requirement.margin_db));
  for (const FatigueColumn& column : c.fatigue_columns) {
    const double db = requirement.fatigue_db(column.exponent);
    if (db == requirement.margin_db) continue;
    add_level(panel, "required, fatigue b = " + column.exponent_text + " " + format_db(db), page::INK,
               page::DASH_DASHED, level_line(c, db));
  }
  add_level(panel, "over-test threshold, ERS " + format_db(requirement.overtest_db), OVERTEST_COLOUR,
             page::DASH_DOT, level_line(c, requirement.overtest_db));
  panel.shadings.push_back({"short of the requirement", SHORT_COLOUR, stretches(c.short_of)});
  panel.shadings.push_back({"met as printed, not for certain (1 Hz grid)", DOUBTFUL_COLOUR, stretches(c.doubtful)});
  panel.shadings.push_back({"over-test (ERS above the threshold)", OVERTEST_COLOUR, stretches(c.overtest),
                            1.0 - OVERTEST_STRIP, 1.0});
  const page::CurvesExtent y = page::curves_y_extent(panel);
  panel.y_linear = page::linear_range(y.low, y.high, MARGIN_TICS);
  return panel;
}


// "field acceptance: overall 6.058 GRMS, damping 0.050, 60 s (inferred from random_Q10_b4.txt)"
std::string table_line(std::size_t role, const RunFiles& run, UnitSystem units, const PhaseShares* shares = nullptr) {
  if (role == FIELD && shares != nullptr) {
    std::string line = "field mission " + run.files.directory + ": " + std::to_string(shares->phases.size()) + " phases";
    if (run.files.duration_s) line += ", " + cli::human_hours(*run.files.duration_s) + " of exposure in all";
    return line;
  }
  std::string line = role_name(role, run) + ": overall " + overall_text(run, units);
  if (!run.files.q.damping_text.empty()) line += ", damping " + run.files.q.damping_text;
  if (run.files.duration_s) line += ", " + cli::human_duration(*run.files.duration_s);
  if (!run.files.duration_source.empty()) line += " (" + run.files.duration_source + ")";
  return line;
}

// Each phase in a colour of its own, each exponent in a dash of its own.
Panel phase_panel(const PhaseShares& shares) {
  Panel panel = empty_panel("Each phase's share of the mission's damage", "Share of the damage (%)", "the phases");
  panel.wide = true;
  constexpr int DASHES[] = {page::DASH_SOLID, page::DASH_DASHED, page::DASH_DOT, page::DASH_DOT_DOT};
  constexpr double PER_CENT = 100.0;
  constexpr double PER_CENT_STEP = 20.0;
  for (std::size_t e = 0; e < shares.share.size(); ++e) {
    for (std::size_t p = 0; p < shares.share[e].size(); ++p) {
      std::vector<Point> points;
      for (std::size_t r = 0; r < shares.fn_hz.size() && r < shares.share[e][p].size(); ++r) {
        points.push_back({shares.fn_hz[r], PER_CENT * shares.share[e][p][r]});
      }
      const char* colour = page::phase_colour(p);
      panel.curves.push_back({colour, DASHES[e % std::size(DASHES)], page::NO_MARKER, std::move(points), {}});
      if (e == 0) panel.key.push_back({shares.phases[p], colour, page::DASH_SOLID});
    }
    panel.key.push_back({"b = " + shares.exponents[e], page::INK, DASHES[e % std::size(DASHES)]});
  }
  panel.y_linear = page::LinearRange{0.0, PER_CENT, PER_CENT_STEP};
  return panel;
}

page::Figure comparison_figure(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                               const Comparison& c, const PhaseShares* shares, UnitSystem units) {
  page::Figure figure{page_title(field, test, c),
                      {psd_panel(field, test, shares, units), response_panel(c, field, test, units),
                       extreme_panel(c, field, test, units), fatigue_panel(c, field, test, units),
                       margin_panel(c, requirement)},
                      {{page::run_colour(FIELD), page::DASH_SOLID, page::run_marker(FIELD),
                        table_line(FIELD, field, units, shares)},
                       {page::run_colour(TEST), page::DASH_SOLID, page::run_marker(TEST), table_line(TEST, test, units)}}};
  if (shares != nullptr && !shares->phases.empty()) figure.panels.push_back(phase_panel(*shares));
  if (!c.grid_doubt.empty()) {
    for (std::size_t p = 1; p < figure.panels.size(); ++p) {
      Panel& panel = figure.panels[p];
      if (panel.curves.empty()) continue;
      panel.shadings.insert(panel.shadings.begin(), Shading{page::shade_legend(), page::SHADE_COLOUR, stretches(c.grid_doubt)});
    }
  }
  page::fit_ranges(figure);
  return figure;
}

}  // namespace

std::string drawing_problem(const std::string& name) { return page::picture_problem(page::picture_files(name)); }

std::string drawing_names(const std::string& name) { return page::picture_names(page::picture_files(name)); }

std::vector<std::string> drawing_files(const std::string& name) {
  const page::PictureFiles files = page::picture_files(name);
  std::vector<std::string> names;
  for (const std::string& file : {files.svg, files.png}) {
    if (!file.empty()) names.push_back(file);
  }
  return names;
}

std::vector<std::string> comparison_svgs(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                                         const Comparison& comparison, std::string& error,
                                         const PhaseShares* shares, UnitSystem units) {
  return page::panel_svgs(comparison_figure(field, test, requirement, comparison, shares, units), page::REPORT_PICTURE_WIDTH,
                          error);
}

std::string draw_comparison(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                            const Comparison& comparison, const std::string& name, const PhaseShares* shares,
                            UnitSystem units) {
  return page::draw_picture(comparison_figure(field, test, requirement, comparison, shares, units),
                            page::picture_files(name));
}

}  // namespace kolmaren::compare
