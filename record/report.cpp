/*
 * Builds the HTML report of a record run and each channel's figure from the channel reports.
 * record_html collects the distinct record names for the title and question, then adds one section
 * per channel: paragraphs, tables, and that channel's pictures, with svgs[c] going to channel c.
 * channel_figure builds seven panels in a fixed order (time history, segment RMS, distribution,
 * PSD, response, displacement, non-Gaussian effect), lets fit_ranges set their ranges, and then
 * restores the distribution panel's y range. Stored accelerations are multiplied by the Units
 * factor, and densities per unit acceleration are divided by it.
 */
#include "record/report.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cli/formatted.h"
#include "cli/human.h"
#include "page/html_report.h"
#include "record/shock_files.h"
#include "spectrum/decibels.h"

namespace kolmaren::record {
namespace {

using cli::formatted;
using page::Curve;
using page::KeyEntry;
using page::Panel;
using page::Point;

// About this many tic steps on a linear axis.
constexpr int LINEAR_TICS = 8;
// Points of the Gaussian density per histogram bin: enough for a smooth
// curve at the report's width.
constexpr int GAUSSIAN_POINTS_PER_BIN = 4;
// The curves of a panel, one colour each; lines of a kind (a whole record's
// value, a level) in ink.
constexpr std::size_t FIRST = 0, SECOND = 1, THIRD = 2;
// Where the non-Gaussian effect does not hold: light, apart from the grid's grey.
constexpr const char* OUTSIDE_BAND_COLOUR = "#C2A5CF";
// The shock events on the time history, in the palette's orange: apart from
// the samples' blue.
constexpr std::size_t SHOCK_COLOUR = SECOND;
// A shock event's span is shaded at least this share of the record's length
// wide, some six pixels at the report's width: a 10 ms event in a minute's
// record still shows.
constexpr double MIN_SHOCK_SHARE = 0.004;
// A measured value's interval is drawn as its two bounds, dotted in the
// value's colour.
constexpr int INTERVAL_DASH = page::DASH_DOTTED;

// Every value shown in titles, keys and tables goes through this formatter, so their precision is
// set here once.
std::string number(double value) { return cli::significant(value); }

// Wraps the chosen unit system: acceleration() multiplies stored accelerations, and densities are
// divided by it because they are per unit of acceleration.
struct Units {
  spectrum::UnitSystem system;
  double acceleration() const { return spectrum::acceleration_factor(system); }
  std::string a() const { return spectrum::acceleration_unit(system); }
  // The unit of a probability density of accelerations: 1/G, 1/(m/s²).
  std::string per_a() const { return a().find('/') == std::string::npos ? "1/" + a() : "1/(" + a() + ")"; }
};

// Only the titles and sources are set; curves, key and ranges are left at their defaults for the
// caller to fill.
Panel empty_panel(std::string title, std::string x_title, std::string y_title, std::string sources) {
  Panel panel;
  panel.title = std::move(title);
  panel.x_title = std::move(x_title);
  panel.y_title = std::move(y_title);
  panel.sources = std::move(sources);
  return panel;
}

// An empty point list adds neither a curve nor a key entry, so a panel with nothing drawable gets
// no legend line for it.
void add_curve(Panel& panel, const std::string& title, const char* colour, int dash, std::vector<Point> points,
               int marker = page::NO_MARKER) {
  if (points.empty()) return;
  // The marks are copied before the points are moved into the curve on the next line; with a
  // marker every point starts as a mark, and response_panel thins them later.
  std::vector<Point> marks = marker == page::NO_MARKER ? std::vector<Point>() : points;
  panel.curves.push_back({colour, dash, marker, std::move(points), std::move(marks)});
  panel.key.push_back({title, colour, dash, marker});
}

// The y axis of a linear panel from its curves' extent.
page::LinearRange linear_y(const Panel& panel) {
  // When no curve gives a finite extent (low is not finite), the panel keeps a default
  // LinearRange.
  const page::CurvesExtent y = page::curves_y_extent(panel);
  return std::isfinite(y.low) ? page::linear_range(y.low, y.high, LINEAR_TICS) : page::LinearRange{};
}

// A time axis from the record's start to its end, tics on round steps.
page::LinearRange time_axis(double seconds) {
  // Only the step comes from linear_range; the ends stay exactly at 0 and at the record's length,
  // so the axis does not run past its end.
  return {0.0, seconds, page::linear_range(0.0, seconds, LINEAR_TICS).step};
}

std::string stationarity(const ChannelStatistics& st) {
  // A negative count marks a record with too few segments for the test.
  if (st.reverse_arrangements < 0) return "too short for a stationarity verdict";
  // The count is an integer, so the bounds are rounded inward: 88.4 to 111.6 prints as 89 to 111.
  std::string text = std::string(st.stationary ? "stationary" : "NOT stationary (a trend)") +
                     " by reverse arrangements: " + std::to_string(st.reverse_arrangements) + " within " +
                     formatted("%.0f", std::ceil(st.arrangements_low)) + " to " +
                     formatted("%.0f", std::floor(st.arrangements_high)) + " at 5 %";
  return st.stationary ? text : text + " falls outside";
}

// Each shock event's span, widened about its middle to MIN_SHOCK_SHARE of
// the record where it is narrower.
std::vector<page::Shade> shock_spans(const ChannelShockMarks& shocks) {
  // Example: a 60 s record gives a least width of 0.24 s. A 10 ms event at t is widened by 0.115 s
  // on each side, to t − 0.115 to t + 0.125. Events already wider than 0.24 s get no widening,
  // because of max(0, …).
  const double least = MIN_SHOCK_SHARE * shocks.recorded_seconds;
  std::vector<page::Shade> spans;
  for (const ShockMark& event : shocks.events) {
    const double widen = std::max(0.0, least - event.duration_s) / 2.0;
    spans.push_back({event.time_s - widen, event.time_s + event.duration_s + widen});
  }
  return spans;
}

// The time-history panel: min/max columns of the samples, with the shock spans shaded when shock
// marks are present.
Panel time_panel(const ChannelReport& ch, const Units& u) {
  // With --shocks the time history is the record as recorded, the events
  // the analysis leaves out in place.
  const std::string title = ch.shocks ? "Time history as recorded, shock events shaded: each column's extremes"
                                      : "Time history about the mean: smallest and largest sample of each column";
  Panel panel = empty_panel(title, "Time (s)", "Acceleration (" + u.a() + ")", "the record's samples");
  panel.wide = true;
  // The portrait can be missing (section text: the record could not be read again); the panel then
  // has no samples curve.
  if (ch.portrait) {
    add_curve(panel, "samples (" + std::to_string(ch.portrait->time.columns()) + " columns)", page::run_colour(FIRST),
              page::DASH_SOLID, min_max_points(ch.portrait->time, ch.rate_hz, u.acceleration()));
  }
  // Shading is added only when shock marking was run and found at least one event.
  if (ch.shocks && !ch.shocks->events.empty()) {
    panel.shadings.push_back({std::string("shock events (") + SHOCKS_FILE + ")", page::run_colour(SHOCK_COLOUR),
                              shock_spans(*ch.shocks)});
  }
  // With shock marks, ch.seconds is the length left after the cuts (shock_text compares the two),
  // so the axis uses the recorded length to place the events at their recorded times.
  panel.x_linear = time_axis(ch.shocks ? ch.shocks->recorded_seconds : ch.seconds);
  panel.y_linear = linear_y(panel);
  return panel;
}

// The RMS of each segment at its middle, against the whole record's.
Panel segment_panel(const ChannelReport& ch, const Units& u) {
  const ChannelStatistics& st = ch.statistics;
  const std::size_t segments = st.segment_rms.size();
  Panel panel = empty_panel("RMS of " + std::to_string(segments) + " successive segments: " + stationarity(st),
                            "Time (s)", "RMS about the mean (" + u.a() + ")", "the segments");
  panel.wide = true;
  std::vector<Point> points;
  // Example: 10 s at 1000 Hz in 8 segments gives 10000 frames. Segment 0 spans samples 0 to 1250
  // and is plotted at 0.625 s; segment 1 spans 1250 to 2500 and is plotted at 1.875 s.
  const double frames = ch.seconds * ch.rate_hz;
  for (std::size_t k = 0; k < segments; ++k) {
    // The survey's segment k starts at sample floor(k N / segments).
    const double start = std::floor(static_cast<double>(k) * frames / static_cast<double>(segments));
    const double end = std::floor(static_cast<double>(k + 1) * frames / static_cast<double>(segments));
    points.push_back({(start + end) / 2.0 / ch.rate_hz, st.segment_rms[k] * u.acceleration()});
  }
  add_curve(panel, "segment RMS", page::run_colour(FIRST), page::DASH_SOLID, std::move(points), page::run_marker(FIRST));
  // The reference is the standard deviation rather than the RMS, because the segment values are
  // RMS about the mean.
  add_curve(panel, "the whole record's standard deviation", page::INK, page::DASH_DASHED,
            {{0.0, st.std_dev * u.acceleration()}, {ch.seconds, st.std_dev * u.acceleration()}});
  panel.x_linear = time_axis(ch.seconds);
  // RMS values read against zero: the range from there, its tics chosen
  // for the whole of it (a close range's step over it would crowd them).
  const page::LinearRange y = linear_y(panel);
  // Example: segment RMS between 0.8 and 1.2 gives a y range from 0 to about 1.2, its tics stepped
  // over that whole span.
  panel.y_linear = page::linear_range(std::min(y.low, 0.0), y.high, LINEAR_TICS);
  return panel;
}

// The histogram as steps, a curve for each run of bins that hold samples
// (a log axis shows no empty bin).
std::vector<std::vector<Point>> histogram_steps(const AmplitudeHistogram& h, double factor) {
  // Each bin that holds samples gives two points at its density, its left and right edges, so it
  // draws a flat step. A zero bin ends the run: counts 3, 0, 5 give two runs of two points each,
  // never joined across the gap.
  std::vector<std::vector<Point>> runs;
  bool in_run = false;
  for (std::size_t k = 0; k < h.counts().size(); ++k) {
    if (h.counts()[k] == 0) {
      in_run = false;
      continue;
    }
    if (!in_run) runs.emplace_back();
    in_run = true;
    const double left = h.first_edge() + static_cast<double>(k) * h.bin_width();
    const double density = h.density(k) / factor;
    runs.back().push_back({left * factor, density});
    runs.back().push_back({(left + h.bin_width()) * factor, density});
  }
  return runs;
}

Panel distribution_panel(const ChannelReport& ch, const Units& u) {
  Panel panel = empty_panel("Amplitude distribution against the Gaussian of the same RMS",
                            "Acceleration about the mean (" + u.a() + ")", "Probability density (" + u.per_a() + ")",
                            "the record's samples");
  panel.wide = true;
  // Without a portrait the panel has no curves and no ranges.
  if (!ch.portrait) return panel;
  const AmplitudeHistogram& h = ch.portrait->amplitude;
  const double f = u.acceleration();
  const char* colour = page::run_colour(FIRST);
  // The extremes of the drawn densities set the log y range below, so the range ends at the rarest
  // bin that holds samples.
  double lowest = std::numeric_limits<double>::infinity();
  double highest = 0.0;
  for (std::vector<Point>& steps : histogram_steps(h, f)) {
    for (const Point& p : steps) {
      lowest = std::min(lowest, p.y);
      highest = std::max(highest, p.y);
    }
    // The runs are pushed directly rather than through add_curve, so all of them share the single
    // key entry added after the loop.
    panel.curves.push_back({colour, page::DASH_SOLID, page::NO_MARKER, std::move(steps), {}});
  }
  // When every bin is empty there is no key entry and no Gaussian.
  if (panel.curves.empty()) return panel;
  panel.key.push_back({"the record's samples (bins of " + number(h.bin_width() * f) + " " + u.a() + ")", colour,
                       page::DASH_SOLID});
  // The Gaussian over the histogram's reach, as far down as the histogram goes.
  const double sigma = ch.statistics.std_dev * f;
  // The Gaussian's peak at zero is included in the highest value, so its top stays inside the
  // range.
  highest = std::max(highest, gaussian_density(0.0, sigma));
  const page::LogRange y = page::log_range(lowest, highest);
  std::vector<Point> gaussian;
  const double first = h.first_edge() * f;
  // The x axis runs from the histogram's first edge to its mirror about zero.
  const double last = -first;
  // Example: 50 bins give 200 intervals, so the Gaussian is evaluated at 201 evenly spaced points.
  const auto steps = static_cast<int>(h.counts().size()) * GAUSSIAN_POINTS_PER_BIN;
  for (int i = 0; i <= steps; ++i) {
    const double x = first + (last - first) * i / steps;
    const double density = gaussian_density(x, sigma);
    // Points below the range's low end are dropped, so the curve stops where the histogram's range
    // ends instead of stretching it down to the tails.
    if (density >= y.low) gaussian.push_back({x, density});
  }
  add_curve(panel, "Gaussian of the same RMS (" + number(sigma) + " " + u.a() + ")", page::run_colour(SECOND),
            page::DASH_DASHED, std::move(gaussian));
  // Only x is set as linear here; y is logarithmic, and keep_distribution_range resets it after
  // fit_ranges.
  panel.x_linear = page::linear_range(first, last, LINEAR_TICS);
  return panel;
}

// Walks the shorter of the two vectors and scales y. A point is kept only when both its scaled y
// and its x pass drawable_on_log_axis.
std::vector<Point> positive(const std::vector<double>& x, const std::vector<double>& y, double factor) {
  std::vector<Point> points;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    const double v = y[i] * factor;
    if (page::drawable_on_log_axis(v) && page::drawable_on_log_axis(x[i])) points.push_back({x[i], v});
  }
  return points;
}

std::string welch_settings(const ChannelReport& ch) {
  // The segment length follows from the resolution: 1000 Hz at a df of 0.5 Hz gives 2000-sample
  // segments.
  const double segment = std::round(ch.rate_hz / ch.resolution_hz);
  return "df " + cli::human_frequency(ch.resolution_hz) + ", " + std::to_string(ch.averages) + " averages of " +
         formatted("%.0f", segment) + "-sample segments, Hann window, 50 % overlap, mean removed";
}

Panel psd_panel(const ChannelReport& ch, const Units& u) {
  Panel panel = empty_panel("Welch PSD (" + welch_settings(ch) + ")", "Frequency (Hz)",
                            std::string("PSD (") + spectrum::psd_unit(u.system) + ")", "the PSD");
  panel.wide = true;
  std::vector<double> f, level;
  // The frequency–level pairs are split into two vectors so that positive can filter and scale
  // them.
  for (const auto& [hz, l] : ch.spectra.psd_points) {
    f.push_back(hz);
    level.push_back(l);
  }
  add_curve(panel, "Welch PSD of the record", page::run_colour(FIRST), page::DASH_SOLID,
            positive(f, level, spectrum::psd_factor(u.system)));
  return panel;
}

// An interval's two bounds, each a curve; a row without an interval (a
// segment of too few cycles: NaN bounds) is left out.
struct Band {
  std::vector<Point> low, high;
  // A log y axis needs both bounds to be drawable on it, and a linear one needs them finite. The x
  // value must always be drawable on a log axis.
  void add(double x, double low_y, double high_y, bool log_y) {
    const bool drawable = log_y ? page::drawable_on_log_axis(low_y) && page::drawable_on_log_axis(high_y)
                                : std::isfinite(low_y) && std::isfinite(high_y);
    if (!drawable || !page::drawable_on_log_axis(x)) return;
    // A row is added to both bounds or to neither, so the low and high curves stay point for point
    // alike.
    low.push_back({x, low_y});
    high.push_back({x, high_y});
  }
};

// "90 % interval from 8 segments"
std::string interval_title(const results::RecordConfidence& c) {
  return formatted("%.0f", 100.0 * c.level) + " % interval from " + std::to_string(c.segments) + " segments";
}

// The band's bounds as two dotted curves of one legend entry.
void add_band(Panel& panel, const std::string& title, const char* colour, Band band) {
  // An empty band adds nothing, not even a key entry. Its two dotted curves share one entry.
  if (band.low.empty()) return;
  panel.curves.push_back({colour, INTERVAL_DASH, page::NO_MARKER, std::move(band.low), {}});
  panel.curves.push_back({colour, INTERVAL_DASH, page::NO_MARKER, std::move(band.high), {}});
  panel.key.push_back({title, colour, INTERVAL_DASH});
}

Panel response_panel(const ChannelReport& ch, const RecordReport& report, const Units& u) {
  const MeasuredSpectra& m = ch.spectra;
  Panel panel = empty_panel("Acceleration response at Q " + number(report.q), "Natural frequency (Hz)",
                            "Response (" + u.a() + ")", "the response spectra");
  panel.wide = true;
  const double f = u.acceleration();
  add_curve(panel, "largest response peak", page::run_colour(SECOND), page::DASH_SOLID, positive(m.fn_hz, m.peak_g, f),
            page::run_marker(SECOND));
  add_curve(panel, "response RMS of the samples", page::run_colour(FIRST), page::DASH_SOLID,
            positive(m.fn_hz, m.response_grms, f), page::run_marker(FIRST));
  add_curve(panel, "response RMS from the PSD", page::run_colour(THIRD), page::DASH_DASHED,
            positive(m.fn_hz, m.spectral_response_grms, f));
  // Curves with a marker, the largest peak and the samples' response RMS, get their marks
  // recomputed by spread_marks. The curve's index, taken as a pointer difference, is passed with
  // 2.
  for (Curve& curve : panel.curves) {
    if (!curve.marks.empty()) curve.marks = page::spread_marks(curve.points, &curve - panel.curves.data(), 2);
  }
  if (ch.confidence) {
    Band band;
    // Confidence bounds are in stored accelerations and are scaled like the curves, on the panel's
    // log-filtered y.
    for (const results::RecordConfidenceRow& row : ch.confidence->rows) {
      band.add(row.fn_hz, row.peak_low_g * f, row.peak_high_g * f, true);
    }
    add_band(panel, "largest peak: " + interval_title(*ch.confidence), page::run_colour(SECOND), std::move(band));
  }
  return panel;
}

Panel displacement_panel(const ChannelReport& ch, const RecordReport& report, const Units& u) {
  const MeasuredSpectra& m = ch.spectra;
  Panel panel = empty_panel("Relative displacement at Q " + number(report.q), "Natural frequency (Hz)",
                            std::string("Relative displacement RMS (") + spectrum::displacement_unit(u.system) + ")",
                            "the response spectra");
  panel.wide = true;
  add_curve(panel, "relative displacement RMS of the samples", page::run_colour(FIRST), page::DASH_SOLID,
            positive(m.fn_hz, m.relative_displacement_in, spectrum::displacement_factor(u.system)));
  return panel;
}

// The equivalent level of each exponent's damage ratio, (20 / b) log10 of it.
double equivalent_db(const MeasuredSpectra& m, std::size_t k, std::size_t j, double b) {
  // Example: with b = 4 the scale is 5. A damage ratio of 2 gives about +1.51 dB, and a ratio of 1
  // gives 0 dB. A zero or negative ratio gives a non-finite value, which callers drop.
  return spectrum::fatigue_db_scale(b) * std::log10(m.fatigue[k][j] / m.spectral_fatigue[k][j]);
}

// Per exponent, the effect's interval: the record's fatigue value's, in the
// same dB either side of it (its interval is symmetric in the logarithm).
void add_effect_bands(Panel& panel, const ChannelReport& ch, const RecordReport& report) {
  const MeasuredSpectra& m = ch.spectra;
  const results::RecordConfidence& c = *ch.confidence;
  for (std::size_t k = 0; k < report.exponents.size() && k < m.fatigue.size(); ++k) {
    const double b = report.exponents[k];
    // exponent_index returns the exponent count when b has no confidence column; that exponent
    // then gets no band.
    const std::size_t e = c.exponent_index(b);
    if (e == c.exponents.size()) continue;
    Band band;
    for (std::size_t j = 0; j < m.fn_hz.size(); ++j) {
      // row_at finds the confidence row for this natural frequency. A null row, or one without
      // this exponent's entry, skips the point.
      const results::RecordConfidenceRow* row = c.row_at(m.fn_hz[j]);
      if (row == nullptr || e >= row->fatigue.size()) continue;
      const double db = equivalent_db(m, k, j, b);
      const double half = row->fatigue[e].half_width_db;
      band.add(m.fn_hz[j], db - half, db + half, false);
    }
    // The colour index k is the same one effect_panel gives this exponent's curve, so each band
    // matches its curve.
    add_band(panel, "b = " + number(b) + ": " + interval_title(c), page::run_colour(k), std::move(band));
  }
}

Panel effect_panel(const ChannelReport& ch, const RecordReport& report) {
  const MeasuredSpectra& m = ch.spectra;
  Panel panel = empty_panel("Non-Gaussian effect: the PSD level that gives the record's damage, (20 / b) log10 of "
                            "the damage ratio",
                            "Natural frequency (Hz)", "Equivalent level (dB)", "the fatigue values");
  panel.wide = true;
  // Dashes cycle with the exponent index; a fifth exponent reuses the solid line.
  constexpr int DASHES[] = {page::DASH_SOLID, page::DASH_DASHED, page::DASH_DOT, page::DASH_DOT_DOT};
  for (std::size_t k = 0; k < report.exponents.size() && k < m.fatigue.size(); ++k) {
    const double b = report.exponents[k];
    std::vector<Point> points;
    for (std::size_t j = 0; j < m.fn_hz.size(); ++j) {
      const double db = equivalent_db(m, k, j, b);
      if (std::isfinite(db)) points.push_back({m.fn_hz[j], db});
    }
    add_curve(panel, "b = " + number(b), page::run_colour(k), DASHES[k % std::size(DASHES)], std::move(points));
  }
  // Returning when there are no curves also protects the front() and back() calls below: any curve
  // means fn_hz has at least one entry.
  if (panel.curves.empty()) return panel;
  if (ch.confidence) add_effect_bands(panel, ch, report);
  std::vector<page::Shade> outside;
  const auto [band_lo, band_hi] = ch.band_hz;
  // Shades the natural frequencies below and above the record's band, from the first fn up to the
  // band's low end and from its high end to the last fn.
  if (m.fn_hz.front() < band_lo) outside.push_back({m.fn_hz.front(), band_lo});
  if (m.fn_hz.back() > band_hi) outside.push_back({band_hi, m.fn_hz.back()});
  panel.shadings.push_back({"outside the record's band: not a sign of bursts", OUTSIDE_BAND_COLOUR, outside});
  // The y range is taken after the bands are added, so it covers the curves and their interval
  // bounds.
  panel.y_linear = linear_y(panel);
  return panel;
}

// The distribution panel keeps the y range it set (down to the histogram's
// rarest bin), which fit_ranges would widen to the Gaussian's far tails.
void keep_distribution_range(page::Figure& figure, std::size_t index) {
  // Called after fit_ranges, with index 2, the distribution panel in channel_figure's order. Its
  // curves are the histogram steps and the Gaussian, already cut at the range's low end, so the
  // recomputed range ends at the rarest bin.
  Panel& panel = figure.panels[index];
  double lowest = std::numeric_limits<double>::infinity();
  double highest = 0.0;
  for (const Curve& curve : panel.curves) {
    for (const Point& p : curve.points) {
      lowest = std::min(lowest, p.y);
      highest = std::max(highest, p.y);
    }
  }
  // When no curve has a positive point (no portrait, or every bin empty), fit_ranges' range is
  // left in place.
  if (highest > 0.0) panel.y = page::log_range(lowest, highest);
}

page::HtmlTable statistics_table(const ChannelReport& ch, const Units& u) {
  const ChannelStatistics& st = ch.statistics;
  const double f = u.acceleration();
  page::HtmlTable table{"Statistics of " + ch.label, {"statistic", "value"}, {}};
  // Accelerations are scaled to the chosen units; skewness, kurtosis and crest factor have no unit
  // and are shown as they are. The samples row notes how many were not finite.
  table.rows = {
      {"samples", std::to_string(st.samples) + (st.finite < st.samples
                                                    ? " (" + std::to_string(st.samples - st.finite) + " not finite)"
                                                    : "")},
      {"duration", cli::human_duration(ch.seconds)},
      {"sample rate", cli::human_frequency(ch.rate_hz)},
      {"mean", number(st.mean * f) + " " + u.a()},
      {"RMS", number(st.rms * f) + " " + u.a()},
      {"standard deviation", number(st.std_dev * f) + " " + u.a()},
      {"skewness", formatted("%.3f", st.skewness)},
      {"kurtosis", formatted("%.3f", st.kurtosis)},
      {"crest factor", formatted("%.2f", st.crest_factor)},
      {"smallest sample", number(st.min * f) + " " + u.a()},
      {"largest sample", number(st.max * f) + " " + u.a()},
      {"stationarity", stationarity(st)},
  };
  return table;
}

// The bins drawn, each with the Gaussian density at its centre.
page::HtmlTable histogram_table(const ChannelReport& ch, const Units& u) {
  // Needs ch.portrait; channel_section calls this only when the portrait is present. The Gaussian
  // is taken at each bin's centre, scaled like the bounds.
  const AmplitudeHistogram& h = ch.portrait->amplitude;
  const double f = u.acceleration();
  const std::string a = u.a();
  page::HtmlTable table{"Amplitude distribution of " + ch.label + " as drawn (bins that hold samples)",
                        {"from (" + a + ")", "to (" + a + ")", "samples", "density (" + u.per_a() + ")",
                         "Gaussian density (" + u.per_a() + ")"},
                        {}};
  const double sigma = ch.statistics.std_dev * f;
  for (std::size_t k = 0; k < h.counts().size(); ++k) {
    if (h.counts()[k] == 0) continue;
    const double left = (h.first_edge() + static_cast<double>(k) * h.bin_width()) * f;
    table.rows.push_back({number(left), number(left + h.bin_width() * f), std::to_string(h.counts()[k]),
                          number(h.density(k) / f), number(gaussian_density(h.centre(k) * f, sigma))});
  }
  return table;
}

std::string distribution_text(const ChannelReport& ch, const Units& u) {
  // Needs ch.portrait, like histogram_table. It compares the kurtosis of the binned samples with
  // the one from every sample.
  const AmplitudeHistogram& h = ch.portrait->amplitude;
  return "The amplitude distribution as drawn (" + std::to_string(h.counts().size()) + " bins of " +
         number(h.bin_width() * u.acceleration()) + " " + u.a() + ", each sample at its bin's centre) has kurtosis " +
         formatted("%.3f", histogram_kurtosis(h)) + "; the statistics table's, from every sample, is " +
         formatted("%.3f", ch.statistics.kurtosis) + ", a Gaussian record's 3. Where the samples' density stands " +
         "above the Gaussian curve in the tails, the record has more large peaks than a Gaussian one of its RMS.";
}

// Per exponent, the equivalent level's range within the record's band.
page::HtmlTable effect_table(const ChannelReport& ch, const RecordReport& report) {
  const MeasuredSpectra& m = ch.spectra;
  const auto [band_lo, band_hi] = ch.band_hz;
  page::HtmlTable table{"Non-Gaussian effect of " + ch.label + " within the record's band, " + number(band_lo) +
                            " to " + number(band_hi) + " Hz",
                        {"exponent b", "equivalent level (dB)", "damage ratio (record / PSD)", "largest at"},
                        {}};
  for (std::size_t k = 0; k < report.exponents.size() && k < m.fatigue.size(); ++k) {
    const double b = report.exponents[k];
    // Only finite levels within the band are counted. The strict > keeps the first frequency where
    // the highest level is reached.
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest, at = 0.0;
    for (std::size_t j = 0; j < m.fn_hz.size(); ++j) {
      const double db = equivalent_db(m, k, j, b);
      if (m.fn_hz[j] < band_lo || m.fn_hz[j] > band_hi || !std::isfinite(db)) continue;
      lowest = std::min(lowest, db);
      if (db > highest) highest = db, at = m.fn_hz[j];
    }
    // An exponent with no level in the band still gets a row, so the table keeps one row per
    // exponent.
    if (!std::isfinite(lowest)) {
      table.rows.push_back({number(b), "no natural frequency within reach there", "", ""});
      continue;
    }
    // Undoes equivalent_db: with b = 4 (scale 5), +1.51 dB gives a ratio of 2.00.
    auto ratio = [&](double db) { return formatted("%.3g", std::pow(10.0, db / spectrum::fatigue_db_scale(b))); };
    table.rows.push_back({number(b), formatted("%+.2f", lowest) + " to " + formatted("%+.2f", highest),
                          ratio(lowest) + " to " + ratio(highest), cli::human_frequency(at)});
  }
  return table;
}

// The channel's shock events, as shocks.csv lists them.
page::HtmlTable shock_table(const ChannelReport& ch, const Units& u) {
  // Needs ch.shocks; channel_section calls this only when it holds at least one event. Durations
  // are shown in ms.
  page::HtmlTable table{"Shock events of " + ch.label + " (" + SHOCKS_FILE + "), cut out of its vibration analysis",
                        {"time (s)", "peak (" + u.a() + ")", "duration (ms)"},
                        {}};
  for (const ShockMark& event : ch.shocks->events) {
    table.rows.push_back({formatted("%.4f", event.time_s), number(event.peak_g * u.acceleration()),
                          number(event.duration_s * 1e3)});
  }
  return table;
}

std::string shock_text(const ChannelReport& ch) {
  const ChannelShockMarks& shocks = *ch.shocks;
  const std::size_t n = shocks.events.size();
  const std::string beyond = " on this channel beyond " + formatted("%.2f", shocks.sigmas) + " running levels";
  // Events of any channel are cut out of every channel.
  const bool cut = ch.seconds < shocks.recorded_seconds;
  if (n == 0) {
    return "No shock event" + beyond +
           (cut ? "; the spans of the other channels' events are left out of its analysis, as of every channel's."
                : ": the whole record is analysed as vibration.");
  }
  return std::to_string(n) + " shock event" + (n == 1 ? "" : "s") + beyond + ", shaded on the time history, " +
         "which shows the record as recorded; every other panel and table is of the record with the events' spans " +
         "left out.";
}

page::HtmlSection channel_section(const ChannelReport& ch, const RecordReport& report,
                                  const std::vector<std::string>& svgs, const std::string& no_picture) {
  const Units u{report.units};
  // The section starts with a paragraph giving length, rate, the stationarity verdict and the
  // Welch settings, before the optional paragraphs.
  page::HtmlSection section{"Channel " + ch.label + " of " + ch.record, {}, {}, svgs, {}, {}};
  section.paragraphs.push_back(cli::human_duration(ch.seconds) + " at " + cli::human_frequency(ch.rate_hz) + ": " +
                               stationarity(ch.statistics) + ". Welch PSD: " + welch_settings(ch) + ".");
  if (ch.portrait) section.paragraphs.push_back(distribution_text(ch, u));
  else section.paragraphs.push_back("No time history or amplitude distribution: the record could not be read again.");
  if (ch.shocks) section.paragraphs.push_back(shock_text(ch));
  section.tables.push_back(statistics_table(ch, u));
  if (ch.shocks && !ch.shocks->events.empty()) section.tables.push_back(shock_table(ch, u));
  section.tables.push_back(effect_table(ch, report));
  if (ch.portrait) section.tables.push_back(histogram_table(ch, u));
  // An empty picture list means no figure for this channel; the caller's reason in no_picture is
  // stated instead.
  if (svgs.empty()) section.paragraphs.push_back("No picture: " + no_picture + ".");
  section.svg_caption = "The non-Gaussian effect is the PSD level, in dB, at which the PSD's spectral fatigue "
                        "value equals the record's rainflow one: (20 / b) log10 of their ratio, the same dB as a "
                        "fatigue margin. Below the record's band the response is not narrow-band and the spectral "
                        "value counts too few cycles, whatever the record.";
  // The caption mentions the dotted bounds only when confidence intervals exist for this channel.
  if (ch.confidence) {
    section.svg_caption += " The dotted bounds are the " + interval_title(*ch.confidence) + " of " +
                           results::RECORD_CONFIDENCE_FILE + ": of the most probable largest peak, and of the " +
                           "record's fatigue value as the same dB of its non-Gaussian effect.";
  }
  return section;
}

std::string exponent_list(const std::vector<double>& exponents) {
  std::string text;
  // Joins the exponents with ", ", with no separator before the first.
  for (double b : exponents) text += (text.empty() ? "" : ", ") + number(b);
  return text;
}

}  // namespace

std::string record_html(const RecordReport& report, const std::vector<std::vector<std::string>>& svgs,
                        const std::string& no_picture) {
  page::HtmlReport html;
  std::string records;
  // Record names already found in the text are not added again, so channels of one record name it
  // once.
  for (const ChannelReport& ch : report.channels) {
    if (records.find(ch.record) == std::string::npos) records += (records.empty() ? "" : ", ") + ch.record;
  }
  html.title = "kolmaren-record: " + records;
  html.question = "What the record " + records + " holds, channel by channel: its time history, whether it is " +
                  "stationary, how far its amplitudes stray from a Gaussian record's, its Welch PSD, its response " +
                  "spectra at Q " + number(report.q) + " and how much more or less damage it does than its PSD " +
                  "says (exponents " + exponent_list(report.exponents) + ").";
  html.program = report.program;
  html.command_line = report.command_line;
  for (std::size_t c = 0; c < report.channels.size(); ++c) {
    // A channel with no entry in svgs gets an empty list, and its section then says why there is
    // no picture.
    html.sections.push_back(
        channel_section(report.channels[c], report, c < svgs.size() ? svgs[c] : std::vector<std::string>(), no_picture));
  }
  return page::html_report(html);
}

std::vector<Point> min_max_points(const MinMaxColumns& columns, double rate_hz, double factor) {
  std::vector<Point> points;
  // Each column gives two points at the time of its first sample.
  for (std::size_t k = 0; k < columns.columns(); ++k) {
    const double t = static_cast<double>(columns.first_sample(k)) / rate_hz;
    const double low = columns.low()[k] * factor;
    const double high = columns.high()[k] * factor;
    // Up and down in turn: each column's stroke joins the next one's at its end.
    if (k % 2 == 0) {
      points.push_back({t, low});
      points.push_back({t, high});
    } else {
      points.push_back({t, high});
      points.push_back({t, low});
    }
  }
  return points;
}

page::Figure channel_figure(const ChannelReport& ch, const RecordReport& report) {
  const Units u{report.units};
  page::Figure figure;
  figure.title = {ch.label};
  // The panel order matters: keep_distribution_range below is given index 2, the distribution
  // panel.
  figure.panels = {time_panel(ch, u),       segment_panel(ch, u),        distribution_panel(ch, u),
                   psd_panel(ch, u),        response_panel(ch, report, u), displacement_panel(ch, report, u),
                   effect_panel(ch, report)};
  // fit_ranges must run first; keep_distribution_range then undoes its widening of the
  // distribution's y range.
  page::fit_ranges(figure);
  keep_distribution_range(figure, 2);
  return figure;
}

}  // namespace kolmaren::record
