/*
 * Builds the HTML report of a tailoring run. The inputs are read back, either field run
 * directories or a mission file's phases, together with the test run directory already written,
 * and turned into tables and a figure. Each page gathers its Environments in one vector with the
 * test always last, an order that the colours, dashes and keys rely on. The requirement is the
 * fields' largest per row or the mission's total, held on the test's natural frequencies, and it
 * is drawn raised by the margin and, for damage, by the life factor. tailor_html then wraps these
 * pieces, the printed summary and the pictures into sections.
 */
#include "tailor/report.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <filesystem>
#include <optional>

#include "cli/formatted.h"
#include "cli/human.h"
#include "mission/environments.h"
#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "results/run_directory.h"
#include "page/tone_marks.h"
#include "spectrum/decibels.h"
#include "tailor/kept_tones.h"

namespace kolmaren::tailor {
namespace {

using page::Curve;
using page::HtmlSection;
using page::HtmlTable;
using page::Panel;
using page::Point;

// The requirement's own ink, apart from the runs' colours.
constexpr const char* REQUIREMENT_COLOUR = page::INK;

// printf-style text, its format checked by the compiler.
using cli::formatted;

// One curve set of the page: a field, a mission's phase, or the test.
struct Environment {
  std::string name;  // "field acceptance", "phase take-off", "test tailored"
  std::vector<std::vector<spectrum::PsdBreakpoint>> psds;  // a phase measured several times has several
  // Response and damage spectra: exact from the run where possible, otherwise as printed, or a
  // mission phase's exposure.
  results::ResponseSpectra spectra;
  double overall_grms = 0.0;  // 0 where not known
  std::vector<spectrum::Tone> tones;  // a phase's tones, or the sine-on-random test's (--keep-tones)
};

// What the test must reach before the margin and the life factor: the
// fields' largest, or the mission's sum and envelope; per row of the test.
struct Combined {
  // Indexed like the test's fn_hz, so it is always drawn against the test's natural frequencies.
  std::vector<double> response;
  std::vector<results::FatigueSpectrum> fatigue;
};

struct Band {
  // Starts inverted, so holds() is false everywhere until take() or --band sets it. With neither,
  // the requirement curves have no points and are not drawn.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  bool holds(double f) const { return f >= lo && f <= hi; }
  // Widens the band by a PSD's first and last breakpoints, taken as its lowest and highest
  // frequencies; an empty PSD changes nothing.
  void take(const std::vector<spectrum::PsdBreakpoint>& psd) {
    if (psd.empty()) return;
    lo = std::min(lo, psd.front().freq_hz);
    hi = std::max(hi, psd.back().freq_hz);
  }
};

// Levels in `units` (the files hold G²/Hz).
HtmlTable breakpoint_table(const std::string& caption, const std::vector<spectrum::PsdBreakpoint>& psd,
                           spectrum::UnitSystem units, bool measured = false) {
  const double factor = spectrum::psd_factor(units);
  // Measured levels go to page::psd_table, while breakpoints get a plain two-column table with %g
  // numbers.
  if (measured) {
    std::vector<std::pair<double, double>> levels;
    for (const spectrum::PsdBreakpoint& b : psd) levels.emplace_back(b.freq_hz, b.level * factor);
    return page::psd_table(caption, levels, true, units);
  }
  HtmlTable table;
  table.caption = caption;
  table.header = {"frequency (Hz)", std::string("level (") + spectrum::psd_unit(units) + ")"};
  for (const spectrum::PsdBreakpoint& b : psd) {
    table.rows.push_back({formatted("%g", b.freq_hz), formatted("%g", b.level * factor)});
  }
  return table;
}

// An overall acceleration in `units`: "6.058 GRMS", "59.41 m/s² RMS".
std::string overall_text(double grms, spectrum::UnitSystem units) {
  // SI converts by acceleration_factor and rounds to significant digits with its own unit; G
  // prints three decimals.
  return units == spectrum::UnitSystem::si
             ? cli::significant(grms * spectrum::acceleration_factor(units)) + " " + spectrum::rms_acceleration_unit(units)
             : formatted("%.3f GRMS", grms);
}

std::string exponents_text(const std::vector<double>& exponents) {
  std::string text;
  // Joined with commas in the given order; an empty list reads "none".
  for (double b : exponents) text += (text.empty() ? "" : ", ") + results::exponent_text(b);
  return text.empty() ? "none" : text;
}

HtmlTable run_table(const std::string& caption, const results::RunDirectory& run, spectrum::UnitSystem units) {
  std::vector<double> exponents;
  for (const results::RunFatigue& f : run.fatigue) exponents.push_back(f.name.exponent_value);
  HtmlTable table;
  table.caption = caption;
  table.header = {"what", "value"};
  table.rows = {
      {"overall acceleration", overall_text(run.overall_grms, units)},
      {"Q", run.q_value ? formatted("%g", *run.q_value) + " (" + run.q_source + ")" : "not known"},
      {"duration", run.duration_s ? cli::human_duration(*run.duration_s) + " (" + run.duration_source + ")" : "not known"},
      {"fatigue exponents of its files", exponents_text(exponents)},
  };
  return table;
}

// A run directory read back with its spectra exact where they can be, else
// as printed (and the report says so).
std::optional<Environment> run_environment(const std::string& name, const std::string& directory,
                                           const results::LoadOptions& load, const std::vector<double>& exponents,
                                           TailorPage& out, std::vector<HtmlTable>& tables,
                                           spectrum::UnitSystem units) {
  // On failure the load error becomes a report note and the caller skips this run. On success, two
  // tables (the run's facts and its PSD) are appended to `tables`.
  results::LoadedRunDirectory loaded = results::load_run_directory(directory, load);
  if (!loaded.run) {
    out.notes.push_back(loaded.error);
    return std::nullopt;
  }
  const results::RunDirectory& run = *loaded.run;
  tables.push_back(run_table(name, run, units));
  tables.push_back(run.measured ? breakpoint_table(name + ": PSD, measured in the record", run.psd, units, true)
                                : breakpoint_table(name + ": PSD breakpoints", run.psd, units));
  results::ExactRunSpectra exact = results::exact_run_spectra(run, exponents);
  Environment e{name, {run.psd}, {}, run.overall_grms, {}};
  // exact_run_spectra recomputes the spectra for these exponents; when it cannot, the printed ones
  // are used and a note says why.
  if (exact.spectra) {
    e.spectra = std::move(*exact.spectra);
  } else {
    out.notes.push_back(directory + ": spectra as printed, not exact: " + exact.error);
    e.spectra = results::printed_spectra(run);
  }
  return e;
}

// The fields' largest per row of the test.
Combined fields_largest(const std::vector<Environment>& fields, const std::vector<double>& exponents, std::size_t rows) {
  // Every exponent starts at zero in each row, so an exponent that no field has stays zero, and no
  // row ends up below 0.
  Combined c{std::vector<double>(rows, 0.0), {}};
  for (double b : exponents) c.fatigue.push_back({b, std::vector<double>(rows, 0.0)});
  for (const Environment& f : fields) {
    // Rows beyond a field's own length are left to the other fields, and rows beyond the test's
    // count are ignored.
    for (std::size_t r = 0; r < rows && r < f.spectra.response_grms.size(); ++r) {
      c.response[r] = std::max(c.response[r], f.spectra.response_grms[r]);
    }
    for (results::FatigueSpectrum& sum : c.fatigue) {
      // A field without this exponent's damage adds nothing to it.
      const results::FatigueSpectrum* own = f.spectra.fatigue_for(sum.exponent);
      if (own == nullptr) continue;
      for (std::size_t r = 0; r < rows && r < own->values.size(); ++r) sum.values[r] = std::max(sum.values[r], own->values[r]);
    }
  }
  return c;
}

// The exponents the test is shown for: those asked for, else those of the fields.
std::vector<double> field_exponents(const Options& options) {
  // Otherwise each field directory is loaded here, with Q not required, only to list its files'
  // exponents; unreadable directories are skipped and get their note later in fields_page. The
  // list is sorted with duplicates removed: fields with 3, 5 and with 5, 8 give 3, 5, 8.
  if (options.exponents) return *options.exponents;
  std::vector<double> exponents;
  for (const std::string& directory : options.fields) {
    results::LoadOptions load;
    load.q = options.q;
    load.q_required = false;
    const results::LoadedRunDirectory loaded = results::load_run_directory(directory, load);
    if (!loaded.run) continue;
    for (const results::RunFatigue& f : loaded.run->fatigue) exponents.push_back(f.name.exponent_value);
  }
  std::sort(exponents.begin(), exponents.end());
  exponents.erase(std::unique(exponents.begin(), exponents.end()), exponents.end());
  return exponents;
}

std::vector<Point> psd_points(const std::vector<spectrum::PsdBreakpoint>& psd, double factor) {
  std::vector<Point> points;
  for (const spectrum::PsdBreakpoint& b : psd) {
    const double level = b.level * factor;
    // Points that cannot go on a log axis are dropped, judged after conversion to the display
    // units.
    if (page::drawable_on_log_axis(b.freq_hz) && page::drawable_on_log_axis(level)) points.push_back({b.freq_hz, level});
  }
  return points;
}

std::vector<Point> spectrum_points(const std::vector<double>& fn, const std::vector<double>& values,
                                   const Band* band = nullptr, double factor = 1.0) {
  std::vector<Point> points;
  // Pairs fn with values up to the shorter of the two. Only the requirement passes a band, so each
  // environment's own curve spans its whole range.
  for (std::size_t r = 0; r < fn.size() && r < values.size(); ++r) {
    if (band != nullptr && !band->holds(fn[r])) continue;
    if (page::drawable_on_log_axis(values[r] * factor)) points.push_back({fn[r], values[r] * factor});
  }
  return points;
}

Panel empty_panel(std::string title, std::string y_title) {
  Panel panel;
  panel.title = std::move(title);
  panel.x_title = "Natural frequency (Hz)";
  panel.y_title = std::move(y_title);
  panel.sources = "the spectra";
  return panel;
}

// Environment i's colour among `count`, the test last: the test in the test
// run's colour as everywhere in the toolset, the fields in the runs' and
// then the phases' colours, so that none of up to eight shares another's.
const char* environment_colour(std::size_t i, std::size_t count) {
  constexpr std::size_t FIELD = 0, TEST = 1;
  // With three environments, index 0 (a field or the first phase) takes run colour 0, index 1
  // takes phase colour 0, and the test at index 2 takes run colour 1.
  if (i + 1 == count) return page::run_colour(TEST);
  return i == FIELD ? page::run_colour(FIELD) : page::phase_colour(i - 1);
}

// Environment i's curve in its colour, with its markers on every point (a
// PSD) or a few spread along it, so that identical curves still show each.
void add_curve(Panel& panel, std::size_t i, std::size_t count, int dash, std::vector<Point> points, bool every_point) {
  // An empty point list adds no curve, so an environment with nothing drawable leaves only its key
  // entry.
  if (points.empty()) return;
  Curve curve{environment_colour(i, count), dash, page::run_marker(i), std::move(points), {}};
  // Spread marks are placed by the environment's index among count, so curves that lie on top of
  // each other still put their markers in different places.
  curve.marks = every_point ? curve.points : page::spread_marks(curve.points, i, count);
  panel.curves.push_back(std::move(curve));
}

void add_keys(Panel& panel, const std::vector<Environment>& all) {
  // Once the panel has any curve, the key lists every environment, even one that had no drawable
  // points.
  if (panel.curves.empty()) return;
  for (std::size_t i = 0; i < all.size(); ++i) {
    panel.key.push_back({all[i].name, environment_colour(i, all.size()), page::DASH_SOLID, page::run_marker(i)});
  }
}

void add_requirement(Panel& panel, std::vector<Point> points, std::string title) {
  if (points.empty()) return;
  // Dotted and without markers, so it stands apart from the environments' solid or dashed curves.
  panel.curves.push_back({REQUIREMENT_COLOUR, page::DASH_DOTTED, page::NO_MARKER, std::move(points), {}});
  panel.key.push_back({std::move(title), REQUIREMENT_COLOUR, page::DASH_DOTTED});
}

// Each environment's tones as vertical marks in its colour, the test's
// dashed as its PSD is, and the key's word on what they are.
void add_tones(Panel& panel, const std::vector<Environment>& all) {
  bool any = false;
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::vector<page::ToneMark> marks;
    for (const spectrum::Tone& tone : all[i].tones) marks.push_back({tone.freq_hz, tone.amplitude_g});
    if (marks.empty()) continue;
    // The test's tones are dashed like its PSD, and the tone key is added once, only if some
    // environment had a tone.
    page::add_tone_marks(panel, marks, environment_colour(i, all.size()), i + 1 == all.size() ? page::DASH_DASHED : page::DASH_SOLID);
    any = true;
  }
  if (any) page::add_tone_key(panel);
}

// The page: `all` holds the fields or phases, then the test, last.
page::Figure tailor_figure(const Options& options, const std::vector<Environment>& all, const Combined& required,
                           const Band& band, const char* what) {
  // all must hold at least the test, and options.duration_s must be set, because the title reads
  // it.
  const Environment& test = all.back();
  const std::size_t count = all.size();
  const spectrum::UnitSystem u = options.units;
  const double acceleration = spectrum::acceleration_factor(u);
  page::Figure figure;
  Panel psd = empty_panel(std::string("Input PSDs: the ") + what + " and the tailored test",
                          std::string("Acceleration PSD (") + spectrum::psd_unit(u) + ")");
  psd.x_title = "Frequency (Hz)";
  for (std::size_t i = 0; i < count; ++i) {
    // The test dashed, so that a test equal to a field still shows. Every
    // breakpoint marked; a record's Welch PSD, a level every few hertz, not.
    const bool breakpoints_marked = all[i].spectra.source != results::SpectraSource::measured;
    for (const auto& breakpoints : all[i].psds) {
      add_curve(psd, i, count, i + 1 == count ? page::DASH_DASHED : page::DASH_SOLID, psd_points(breakpoints, spectrum::psd_factor(u)),
                breakpoints_marked);
    }
  }
  add_keys(psd, all);
  add_tones(psd, all);

  // The requirement rows are per test row, so they are plotted against the test's natural
  // frequencies, limited to the band.
  const std::vector<double>& fn = test.spectra.fn_hz;
  Panel response = empty_panel("Acceleration response spectrum (VRS)",
                               std::string("Response (") + spectrum::rms_acceleration_unit(u) + ")");
  for (std::size_t i = 0; i < count; ++i) {
    add_curve(response, i, count, page::DASH_SOLID,
              spectrum_points(all[i].spectra.fn_hz, all[i].spectra.response_grms, nullptr, acceleration), false);
  }
  add_keys(response, all);
  // The margin applies to the response as an amplitude: m dB on the PSD raises the response by the
  // same m dB.
  add_requirement(response,
                  spectrum_points(fn, required.response, &band, spectrum::amplitude_factor(options.margin_db) * acceleration),
                  std::string("required: the ") + what + "' largest, raised by the margin");
  figure.panels = {psd, response};

  for (const results::FatigueSpectrum& need : required.fatigue) {
    const std::string b = results::exponent_text(need.exponent);
    // A damage index goes as the acceleration to the b-th power.
    const double in_units = spectrum::fatigue_factor(u, need.exponent);
    Panel fatigue = empty_panel("Fatigue damage spectrum, b = " + b,
                                u == spectrum::UnitSystem::si ? "Fatigue damage index ((m/s²)^b)" : "Fatigue damage index");
    for (std::size_t i = 0; i < count; ++i) {
      if (const results::FatigueSpectrum* own = all[i].spectra.fatigue_for(need.exponent)) {
        add_curve(fatigue, i, count, page::DASH_SOLID, spectrum_points(all[i].spectra.fn_hz, own->values, nullptr, in_units),
                  false);
      }
    }
    add_keys(fatigue, all);
    // The damage grows as R^b and R^2 with the PSD: a margin of m dB on the
    // PSD asks 10^(b m / 20) times the damage, on top of the life factor.
    const double factor = options.life_factor * spectrum::amplitude_factor(need.exponent * options.margin_db) * in_units;
    add_requirement(fatigue, spectrum_points(fn, need.values, &band, factor),
                    "required: " + std::string(options.mission_file.empty() ? "the fields' largest" : "the mission's sum") +
                        " × life factor × margin");
    fatigue.max_y_labels = 6;
    figure.panels.push_back(std::move(fatigue));
  }
  // The spectra source named in the title is the test's alone.
  figure.title = {"Tailored test " + options.output + " for " + cli::human_duration(*options.duration_s) + " (" +
                  results::source_text(test.spectra.source) + " spectra)"};
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = all[i].name;
    // Phases carry an overall of 0, so their legend line gives only the name and duration.
    if (all[i].overall_grms > 0) text += ": " + overall_text(all[i].overall_grms, u);
    text += ", " + cli::human_duration(all[i].spectra.duration_s);
    figure.table.push_back({environment_colour(i, count), page::DASH_SOLID, page::run_marker(i), text});
  }
  page::fit_ranges(figure);
  return figure;
}

// A sine-on-random test: its spectra and tones those of its test file,
// which holds the run's PSD as its background.
void keep_tones(const Options& options, const std::vector<double>& exponents, TailorPage& out, Environment& test) {
  // The sine-on-random test is read as a mission file from the output directory. On any read or
  // load failure a note is added, and the test keeps its run-directory spectra with no tones.
  const std::filesystem::path file = std::filesystem::path(options.output) / TONES_TEST_FILE;
  const mission::MissionRead read = mission::read_mission_file(file);
  if (!read.mission) {
    out.notes.push_back(read.error);
    return;
  }
  const mission::LoadedEnvironments loaded = mission::load_environments(*read.mission);
  if (!loaded.error.empty()) {
    out.notes.push_back(loaded.error);
    return;
  }
  test.name += " with its tones (its PSD the background of " + file.string() + ")";
  // Recomputed on the test's own natural frequencies, so its rows still line up with the
  // requirement.
  test.spectra = mission::mission_spectra(loaded.phases, read.mission->q, exponents, test.spectra.fn_hz, file.string()).total;
  for (const mission::PhaseEnvironment& phase : loaded.phases) {
    test.tones.insert(test.tones.end(), phase.phase.tones.begin(), phase.phase.tones.end());
  }
}

// The test's run with its spectra for these exponents.
bool add_test(const Options& options, const std::vector<double>& exponents, TailorPage& out,
              std::vector<Environment>& all) {
  std::optional<Environment> test =
      run_environment("test " + options.output, options.output, {}, exponents, out, out.test, options.units);
  if (!test) return false;
  if (options.keep_tones) keep_tones(options, exponents, out, *test);
  all.push_back(std::move(*test));
  return true;
}

void mission_page(const Options& options, TailorPage& out) {
  const mission::MissionRead read = mission::read_mission_file(options.mission_file);
  if (!read.mission) {
    out.error = read.error;
    return;
  }
  const mission::Mission& m = *read.mission;
  const mission::LoadedEnvironments loaded = mission::load_environments(m);
  if (!loaded.error.empty()) {
    out.error = loaded.error;
    return;
  }
  // Exponents given on the command line replace the mission's. Either set is sorted with
  // duplicates dropped, so each damage panel appears once.
  std::vector<double> exponents = options.exponents ? *options.exponents : m.exponents;
  std::sort(exponents.begin(), exponents.end());
  exponents.erase(std::unique(exponents.begin(), exponents.end()), exponents.end());
  std::vector<Environment> all;
  // The caption states the Q and the exponents actually used.
  HtmlTable phases{"Mission " + m.file.string() + ": Q " + formatted("%g", m.q) + ", exponents " + exponents_text(exponents),
                   {"phase", "environment", "duration (s)", "occurrences", "statistic"}, {}};
  for (const mission::PhaseEnvironment& p : loaded.phases) {
    std::string origins;
    for (const std::string& o : p.origins) origins += (origins.empty() ? "" : ", ") + o;
    phases.rows.push_back({p.phase.name, origins, formatted("%g", p.phase.duration_s), std::to_string(p.phase.occurrences),
                           p.phase.statistic.text});
  }
  out.inputs.push_back(phases);
  Band band;
  for (const mission::PhaseEnvironment& p : loaded.phases) {
    for (std::size_t k = 0; k < p.measurements.size(); ++k) {
      const auto& psd = p.measurements[k].breakpoints();
      band.take(psd);
      // A measurement counts as measured only if the measured list reaches its index and holds a
      // record there.
      const bool measured = k < p.measured.size() && p.measured[k].has_value();
      out.inputs.push_back(breakpoint_table("Phase " + p.phase.name + (measured ? ": PSD, measured in the record (" : ": PSD breakpoints (") +
                                                p.origins[k] + ")",
                                            psd, options.units, measured));
    }
  }
  // --band replaces the span of all the phases' breakpoints.
  if (options.band_lo_hz) band = {*options.band_lo_hz, *options.band_hi_hz};
  std::vector<Environment> test_only;
  // The test is read first and on its own, because mission_spectra needs its natural frequencies;
  // it is appended after the phases so that it stays last.
  if (!add_test(options, exponents, out, test_only)) {
    out.error = "the test's run directory could not be read back";
    return;
  }
  const mission::MissionSpectra spectra =
      mission::mission_spectra(loaded.phases, m.q, exponents, test_only.back().spectra.fn_hz, m.file.string());
  // Phases and their spectra are paired up to the shorter list. Each phase's curves are its
  // exposure, with an overall of 0 and the phase's own tones.
  for (std::size_t p = 0; p < loaded.phases.size() && p < spectra.phases.size(); ++p) {
    Environment e{"phase " + loaded.phases[p].phase.name, {}, spectra.phases[p].exposure, 0.0, loaded.phases[p].phase.tones};
    for (const spectrum::LogLogPsd& psd : loaded.phases[p].measurements) e.psds.push_back(psd.breakpoints());
    all.push_back(std::move(e));
  }
  all.push_back(std::move(test_only.back()));
  // spectra.total serves as the requirement for both response and damage.
  const Combined required{spectra.total.response_grms, spectra.total.fatigue};
  out.figure = tailor_figure(options, all, required, band, "phases");
}

void fields_page(const Options& options, TailorPage& out) {
  const std::vector<double> exponents = field_exponents(options);
  results::LoadOptions load;
  load.q = options.q;
  load.duration_s = options.field_duration_s;
  load.duration_option = "--field-duration";
  std::vector<Environment> all;
  Band band;
  for (const std::string& directory : options.fields) {
    // A field that fails to read is skipped, leaving its note, and the band spans the breakpoints
    // of the fields that did read.
    std::optional<Environment> field = run_environment("field " + directory, directory, load, exponents, out, out.inputs, options.units);
    if (!field) continue;
    band.take(field->psds.front());
    all.push_back(std::move(*field));
  }
  if (options.band_lo_hz) band = {*options.band_lo_hz, *options.band_hi_hz};
  // With no readable field, add_test is not tried. Either failure leaves no figure and an error,
  // which the pictures section can show.
  if (all.empty() || !add_test(options, exponents, out, all)) {
    out.error = "the fields or the test could not be read back";
    return;
  }
  // A copy of every environment but the last one, the test.
  const std::vector<Environment> fields(all.begin(), all.end() - 1);
  const Combined required = fields_largest(fields, exponents, all.back().spectra.fn_hz.size());
  out.figure = tailor_figure(options, all, required, band, "fields");
}

// The summary's smallest margins, as printed, in one line.
std::string smallest_margins(const std::string& summary) {
  std::string margins;
  std::size_t start = 0;
  while (start < summary.size()) {
    std::size_t end = summary.find('\n', start);
    if (end == std::string::npos) end = summary.size();
    const std::string line = summary.substr(start, end - start);
    // Only lines starting with a space and "Smallest " count, and the leading space is dropped: "
    // Smallest margin x" becomes "Smallest margin x", and two such lines are joined with "; ".
    if (line.rfind(" Smallest ", 0) == 0) margins += (margins.empty() ? "" : "; ") + line.substr(1);
    start = end + 1;
  }
  return margins.empty() ? "The summary below gives its margins" : margins;
}

}  // namespace

TailorPage tailor_page(const Options& options) {
  TailorPage out;
  if (options.mission_file.empty()) {
    fields_page(options, out);
  } else {
    mission_page(options, out);
  }
  return out;
}

std::string tailor_html(const Options& options, int status, const std::string& partly,
                        const std::string& summary, const TailorPage& tailored,
                        const std::vector<std::string>& svgs, const std::string& no_picture,
                        const std::string& program, const std::string& command_line) {
  page::HtmlReport report;
  std::string subject;
  if (options.mission_file.empty()) {
    for (const std::string& f : options.fields) subject += (subject.empty() ? "" : ", ") + f;
    // One field reads "the field environment a"; more read "the field environments a, b".
    subject = "the field environment" + std::string(options.fields.size() == 1 ? " " : "s ") + subject;
  } else {
    subject = "the mission " + options.mission_file;
  }
  // Reads *duration_s, which parse_options requires for every run except a shock test.
  const std::string duration = cli::human_duration(*options.duration_s);
  report.title = "kolmaren-tailor: a test of " + duration + " for " + subject;
  report.question = "What random-vibration test of " + duration + " covers " + subject +
                    " in fatigue damage, response and extreme response at every natural frequency of the band, "
                    "with a margin of " + formatted("%g dB", options.margin_db) + " and a life factor of " +
                    formatted("%g", options.life_factor) + "?";
  // The output folder names the test ("in tailored/"): said bare, a folder
  // named "tailored" read "the tailored test tailored covers".
  std::string folder = options.output;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Trailing slashes are trimmed first, keeping a lone "/": "out//" gives "The tailored test in
  // out/".
  const std::string test_named = "The tailored test in " + folder + "/";
  // A nonzero status says only part was judged, with `partly` naming what was; it also marks the
  // verdict bad.
  report.verdict = (status == 0 ? test_named + " covers the requirement"
                                 : test_named + " covers the requirement on what was judged only (" + partly + ")") +
                   ". " + smallest_margins(summary) + ".";
  report.verdict_kind = status == 0 ? page::Verdict::good : page::Verdict::bad;
  report.program = program;
  report.command_line = command_line;

  HtmlTable requirement{"Requirement", {"what", "value"}, {}};
  if (options.level != nullptr) {
    requirement.rows.push_back({"test level", judge::level_text(*options.level)});
    if (options.margin_overridden) requirement.rows.push_back({"margin", "--margin in place of the level's"});
    if (options.duration_overridden) requirement.rows.push_back({"duration", "--duration in place of the level's"});
  }
  // These rows follow any test-level rows, so a level and whatever replaced its values are read
  // first.
  requirement.rows.insert(requirement.rows.end(), {{"test duration", duration},
                      {"fatigue margin (as an equivalent PSD level)", formatted("%g dB", options.margin_db)},
                      {"life factor", formatted("%g", options.life_factor)},
                      {"fatigue exponents asked for", options.exponents ? exponents_text(*options.exponents)
                                                                        : "those of the inputs"},
                      {"band", options.band_lo_hz ? formatted("%g", *options.band_lo_hz) + " to " +
                                                        formatted("%g Hz", *options.band_hi_hz)
                                                  : "the span of the inputs' breakpoints"},
                      {"largest breakpoint count", std::to_string(options.max_breakpoints)},
                      {"over-test threshold (extreme response)", formatted("%g dB", options.overtest_db)}});
  report.sections.push_back({"Requirement asked for", {}, {requirement}, {}, {}, {}});

  // The inputs section takes the tables the page gathered, plus one paragraph for each note.
  HtmlSection inputs{options.mission_file.empty() ? "Fields" : "Mission", {}, tailored.inputs, {}, {}, {}};
  for (const std::string& note : tailored.notes) inputs.paragraphs.push_back("Note: " + note);
  report.sections.push_back(inputs);
  report.sections.push_back({"Tailored test", {}, tailored.test, {}, {}, {}});
  report.sections.push_back({"Summary as printed", {}, {}, {}, {}, summary});

  HtmlSection picture{"Pictures", {}, {}, svgs, {}, {}};
  if (svgs.empty()) {
    // Without pictures, the reason given is no_picture, or the page's own error when no_picture is
    // empty.
    picture.paragraphs.push_back("No picture: " + (no_picture.empty() ? tailored.error : no_picture) + ".");
  } else {
    picture.svg_caption = "The PSDs of the inputs and of the test; the response of each with the requirement the "
                          "test must reach; for each exponent the fatigue damage of each with the requirement.";
  }
  report.sections.push_back(picture);
  return page::html_report(report);
}

}  // namespace kolmaren::tailor
