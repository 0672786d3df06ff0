// kolmaren-record's report: the time history's decimation against a slow
// reference, the histogram's kurtosis against the samples' own, the
// intervals drawn against confidence.txt's, shock events shaded and tabled,
// and the program's report end to end (panels present, the distribution
// drawn agreeing with the statistics table, half-sines of known times named
// at them, the output guard).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "record/portrait.h"
#include "record/report.h"
#include "results/record_confidence.h"
#include "spectrum/decibels.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/record_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::record {
namespace {

using test_support::Child;
using test_support::ChildResult;
using test_support::TempDir;

std::vector<double> noise(std::size_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> samples(count);
  for (double& x : samples) x = normal(random);
  return samples;
}

// Laplace samples (kurtosis 6): the difference of two exponential ones.
std::vector<double> laplace(std::size_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::exponential_distribution<double> exponential(1.0);
  std::vector<double> samples(count);
  for (double& x : samples) x = exponential(random) - exponential(random);
  return samples;
}

// Uniform samples on [-1, 1] (kurtosis 1.8).
std::vector<double> uniform(std::size_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> flat(-1.0, 1.0);
  std::vector<double> samples(count);
  for (double& x : samples) x = flat(random);
  return samples;
}

// The moments written out, sample by sample, about the samples' own mean.
struct Moments {
  double sigma, kurtosis, excursion;
};
Moments moments_of(const std::vector<double>& samples) {
  double mean = 0;
  for (double x : samples) mean += x;
  mean /= static_cast<double>(samples.size());
  double m2 = 0, m4 = 0, excursion = 0;
  for (double x : samples) {
    m2 += (x - mean) * (x - mean);
    m4 += std::pow(x - mean, 4);
    excursion = std::max(excursion, std::fabs(x - mean));
  }
  m2 /= static_cast<double>(samples.size());
  m4 /= static_cast<double>(samples.size());
  return {std::sqrt(m2), m4 / (m2 * m2), excursion};
}

// Each column's smallest and largest sample found by looking at every
// sample's column, the whole record in memory.
struct Reference {
  std::vector<double> low, high;
};
Reference slow_columns(const std::vector<double>& samples, std::size_t columns) {
  const std::size_t frames = samples.size();
  const std::size_t used = std::min(columns, frames);
  std::vector<std::vector<double>> in(used);
  for (std::size_t i = 0; i < frames; ++i) in[i * used / frames].push_back(samples[i]);
  Reference r;
  for (const std::vector<double>& column : in) {
    const auto [low, high] = std::minmax_element(column.begin(), column.end());
    r.low.push_back(*low);
    r.high.push_back(*high);
  }
  return r;
}

TEST(RecordReport, MinMaxColumnsMatchTheSlowReferenceWhateverTheBlocks) {
  struct Case {
    std::size_t frames, columns, block;
  };
  // Columns of several samples, of one, a record shorter than the columns,
  // blocks that split columns and blocks of one sample.
  const Case cases[] = {{100000, 800, 65536}, {100000, 800, 1}, {12345, 800, 1000},
                        {801, 800, 7},        {500, 800, 64},   {3, 800, 2}};
  for (const Case& c : cases) {
    std::vector<double> samples = noise(c.frames, static_cast<unsigned>(c.frames));
    // A spike in the middle of a column must survive.
    samples[c.frames / 2] = 50.0;
    MinMaxColumns columns(static_cast<long long>(c.frames), c.columns);
    for (std::size_t at = 0; at < c.frames; at += c.block) {
      columns.add(samples.data() + at, std::min(c.block, c.frames - at));
    }
    const Reference r = slow_columns(samples, c.columns);
    SCOPED_TRACE(std::to_string(c.frames) + " frames, blocks of " + std::to_string(c.block));
    ASSERT_EQ(columns.columns(), r.low.size());
    EXPECT_EQ(columns.low(), r.low);
    EXPECT_EQ(columns.high(), r.high);
    EXPECT_EQ(*std::max_element(columns.high().begin(), columns.high().end()), 50.0);
  }
}

TEST(RecordReport, TimeHistoryPointsStrokeEachColumnAtItsFirstSample) {
  const std::vector<double> samples = {1, -2, 3, -4, 5, -6, 7};
  MinMaxColumns columns(static_cast<long long>(samples.size()), 3);
  columns.add(samples.data(), samples.size());
  // 7 samples in 3 columns: samples 0-2, 3-4, 5-6 (floor(i * 3 / 7)).
  const std::vector<page::Point> points = min_max_points(columns, 10.0, 2.0);
  const std::vector<page::Point> expected = {{0.0, -4}, {0.0, 6}, {0.3, 10}, {0.3, -8}, {0.5, -12}, {0.5, 14}};
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_DOUBLE_EQ(points[i].x, expected[i].x) << i;
    EXPECT_DOUBLE_EQ(points[i].y, expected[i].y) << i;
  }
}

TEST(RecordReport, HistogramKurtosisFollowsTheSamples) {
  struct Case {
    const char* name;
    std::vector<double> samples;
    double kurtosis;  // the distribution's
  };
  const Case cases[] = {{"Gaussian", noise(400000, 3), 3.0},
                        {"Laplace", laplace(400000, 4), 6.0},
                        {"uniform", uniform(400000, 5), 1.8}};
  for (const Case& c : cases) {
    const Moments m = moments_of(c.samples);
    double mean = 0;
    for (double x : c.samples) mean += x;
    mean /= static_cast<double>(c.samples.size());
    std::vector<double> centred = c.samples;
    for (double& x : centred) x -= mean;
    AmplitudeHistogram h(m.sigma, m.excursion);
    h.add(centred.data(), centred.size());
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.total(), static_cast<long long>(c.samples.size()));
    // Every sample in the bin its value falls in, none clamped into an end bin.
    std::vector<long long> counts(h.counts().size(), 0);
    for (double x : centred) {
      const double bin = std::floor((x - h.first_edge()) / h.bin_width());
      ASSERT_GE(bin, 0.0);
      ASSERT_LT(bin, static_cast<double>(counts.size()));
      ++counts[static_cast<std::size_t>(bin)];
    }
    EXPECT_EQ(h.counts(), counts);
    double integral = 0;
    for (std::size_t k = 0; k < h.counts().size(); ++k) integral += h.density(k) * h.bin_width();
    EXPECT_NEAR(integral, 1.0, 1e-12);
    // The binned kurtosis against the samples' own (loose: the bins' width
    // and, for the uniform samples, bins cut by the distribution's edges).
    EXPECT_NEAR(histogram_kurtosis(h), m.kurtosis, 0.03 * m.kurtosis);
    EXPECT_NEAR(m.kurtosis, c.kurtosis, 0.05 * c.kurtosis);
  }
}

TEST(RecordReport, GaussianDensityIntegratesToOneWithItsVariance) {
  const double sigma = 2.5;
  double area = 0, variance = 0;
  const double step = 1e-3;
  for (double x = -12 * sigma; x <= 12 * sigma; x += step) {
    area += gaussian_density(x, sigma) * step;
    variance += x * x * gaussian_density(x, sigma) * step;
  }
  EXPECT_NEAR(area, 1.0, 1e-9);
  EXPECT_NEAR(variance, sigma * sigma, 1e-8);
}

// --- the figure --------------------------------------------------------

// Four natural frequencies a third of an octave apart (not round, so that
// confidence.txt's printing rounds them), exponents 4 and 8.
constexpr double FN_HZ[] = {10.0, 12.599210498948732, 15.874010519681994, 20.0};
constexpr double EXPONENTS[] = {4.0, 8.0};
constexpr std::size_t FN_COUNT = std::size(FN_HZ);

MeasuredSpectra measured_values() {
  MeasuredSpectra m;
  for (std::size_t j = 0; j < FN_COUNT; ++j) {
    const double f = FN_HZ[j];
    m.fn_hz.push_back(f);
    m.response_grms.push_back(0.1 * f);
    m.peak_g.push_back(0.45 * f);
    m.relative_displacement_in.push_back(1.0 / f);
    m.spectral_response_grms.push_back(0.1 * f);
  }
  for (std::size_t k = 0; k < std::size(EXPONENTS); ++k) {
    m.fatigue.emplace_back();
    m.spectral_fatigue.emplace_back();
    m.non_gaussian_db.emplace_back();
    for (std::size_t j = 0; j < FN_COUNT; ++j) {
      m.fatigue[k].push_back(std::pow(0.1 * FN_HZ[j], EXPONENTS[k]) * (1.2 + 0.1 * static_cast<double>(j)));
      m.spectral_fatigue[k].push_back(std::pow(0.1 * FN_HZ[j], EXPONENTS[k]));
      m.non_gaussian_db[k].push_back(0.0);
    }
  }
  return m;
}

// confidence.txt for those values as the file reads back: the lowest
// natural frequency without an interval (too few cycles in a segment), the
// others with bounds of growing width.
results::RecordConfidence confidence_file(const MeasuredSpectra& m) {
  constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
  results::RecordConfidence c;
  c.segments = 8;
  c.segment_s = 1.25;
  c.exponents.assign(std::begin(EXPONENTS), std::end(EXPONENTS));
  c.method = "by hand";
  for (std::size_t j = 0; j < FN_COUNT; ++j) {
    const double spread = 0.05 * static_cast<double>(j);  // in the natural log
    const bool none = j == 0;
    results::RecordConfidenceRow row{m.fn_hz[j], m.peak_g[j], none ? NONE : 0.8 * m.peak_g[j],
                                     none ? NONE : (1.1 + spread) * m.peak_g[j], {}};
    for (std::size_t k = 0; k < std::size(EXPONENTS); ++k) {
      const double d = m.fatigue[k][j];
      row.fatigue.push_back(none ? results::FatigueInterval{d, NONE, NONE, NONE}
                                 : results::FatigueInterval{d, d * std::exp(-spread), d * std::exp(spread),
                                                            20.0 / EXPONENTS[k] * std::log10(std::exp(spread))});
    }
    c.rows.push_back(std::move(row));
  }
  const Expected<results::RecordConfidence> read =
      results::parse_record_confidence(results::format_record_confidence(c), "confidence.txt");
  EXPECT_TRUE(read) << read.reason();
  return read ? *read : c;
}

const page::Panel& panel_titled(const page::Figure& figure, const std::string& start) {
  for (const page::Panel& panel : figure.panels) {
    if (panel.title.rfind(start, 0) == 0) return panel;
  }
  ADD_FAILURE() << "no panel " << start;
  return figure.panels.front();
}

// The dotted curves of a panel, in the order drawn.
std::vector<const page::Curve*> dotted(const page::Panel& panel) {
  std::vector<const page::Curve*> curves;
  for (const page::Curve& curve : panel.curves) {
    if (curve.dash == page::DASH_DOTTED) curves.push_back(&curve);
  }
  return curves;
}

void expect_points(const page::Curve& curve, const std::vector<page::Point>& expected, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(curve.points.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(curve.points[i].x, expected[i].x, 1e-7 * expected[i].x) << i;
    EXPECT_NEAR(curve.points[i].y, expected[i].y, 1e-9 * std::fabs(expected[i].y) + 1e-12) << i;
  }
}

TEST(RecordReportFigure, IntervalsDrawnAreConfidenceFilesBounds) {
  struct Case {
    spectrum::UnitSystem units;
    double per_g;  // the unit's acceleration per G
  };
  for (const Case& c : {Case{spectrum::UnitSystem::g_inch, 1.0}, Case{spectrum::UnitSystem::si, 9.80665}}) {
    ChannelReport ch;
    ch.label = "accel";
    ch.rate_hz = 1000;
    ch.seconds = 10;
    ch.spectra = measured_values();
    ch.band_hz = {FN_HZ[0], FN_HZ[FN_COUNT - 1]};
    ch.confidence = confidence_file(ch.spectra);
    const results::RecordConfidence& file = *ch.confidence;
    RecordReport report;
    report.q = 10;
    report.exponents.assign(std::begin(EXPONENTS), std::end(EXPONENTS));
    report.units = c.units;
    const page::Figure figure = channel_figure(ch, report);
    SCOPED_TRACE(c.per_g);

    // The largest peak's: the file's bounds in the report's unit, none
    // where the file has no interval.
    const page::Panel& response = panel_titled(figure, "Acceleration response");
    const std::vector<const page::Curve*> peak = dotted(response);
    ASSERT_EQ(peak.size(), 2u);
    std::vector<page::Point> low, high;
    for (std::size_t j = 1; j < FN_COUNT; ++j) {
      low.push_back({file.rows[j].fn_hz, file.rows[j].peak_low_g * c.per_g});
      high.push_back({file.rows[j].fn_hz, file.rows[j].peak_high_g * c.per_g});
    }
    expect_points(*peak[0], low, "peak low");
    expect_points(*peak[1], high, "peak high");
    EXPECT_EQ(response.key.back().title, "largest peak: 90 % interval from 8 segments");

    // The fatigue value's, as the non-Gaussian effect of the file's bounds:
    // (20 / b) log10(bound / spectral value).
    const page::Panel& effect = panel_titled(figure, "Non-Gaussian effect");
    const std::vector<const page::Curve*> bounds = dotted(effect);
    ASSERT_EQ(bounds.size(), 2 * std::size(EXPONENTS));
    for (std::size_t k = 0; k < std::size(EXPONENTS); ++k) {
      const double b = EXPONENTS[k];
      std::vector<page::Point> f_low, f_high;
      for (std::size_t j = 1; j < FN_COUNT; ++j) {
        const double spectral = ch.spectra.spectral_fatigue[k][j];
        f_low.push_back({FN_HZ[j], 20.0 / b * std::log10(file.rows[j].fatigue[k].low / spectral)});
        f_high.push_back({FN_HZ[j], 20.0 / b * std::log10(file.rows[j].fatigue[k].high / spectral)});
      }
      // Printed to eight digits, the file's bounds stand within 1e-8 of
      // the drawn ones' ratio: 1e-7 dB.
      for (std::size_t i = 0; i < f_low.size(); ++i) {
        EXPECT_NEAR(bounds[2 * k]->points[i].y, f_low[i].y, 1e-6) << "b " << b << " low " << i;
        EXPECT_NEAR(bounds[2 * k + 1]->points[i].y, f_high[i].y, 1e-6) << "b " << b << " high " << i;
        EXPECT_NEAR(bounds[2 * k]->points[i].x, f_low[i].x, 1e-7 * f_low[i].x);
      }
      EXPECT_EQ(bounds[2 * k]->points.size(), f_low.size());
      EXPECT_EQ(bounds[2 * k]->colour, effect.curves[k].colour);
    }
    std::size_t entries = 0;
    for (const page::KeyEntry& entry : effect.key) {
      entries += entry.title.find(": 90 % interval from 8 segments") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(entries, std::size(EXPONENTS));
  }
}

TEST(RecordReportFigure, ShockEventsAreShadedOnTheRecordAsRecorded) {
  ChannelReport ch;
  ch.label = "accel";
  ch.rate_hz = 1000;
  ch.seconds = 9.5;  // the analysed record, the events' spans left out
  ch.spectra = measured_values();
  ch.band_hz = {FN_HZ[0], FN_HZ[FN_COUNT - 1]};
  // 10 s as recorded: an event wider than the least share (0.004 x 10 s =
  // 40 ms) is shaded as it is, a narrower one widened about its middle.
  ch.shocks = ChannelShockMarks{10.0, 6.1, {{2.0, 30.0, 0.1}, {7.0, -12.0, 0.01}}};
  RecordReport report;
  report.exponents.assign(std::begin(EXPONENTS), std::end(EXPONENTS));
  const page::Figure figure = channel_figure(ch, report);
  const page::Panel& time = panel_titled(figure, "Time history as recorded");
  ASSERT_TRUE(time.x_linear);
  EXPECT_EQ(time.x_linear->high, 10.0);
  ASSERT_EQ(time.shadings.size(), 1u);
  EXPECT_EQ(time.shadings[0].title, "shock events (shocks.csv)");
  const std::vector<page::Shade>& spans = time.shadings[0].stretches;
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_DOUBLE_EQ(spans[0].from_hz, 2.0);
  EXPECT_DOUBLE_EQ(spans[0].to_hz, 2.1);
  EXPECT_NEAR(spans[1].from_hz, 7.005 - 0.02, 1e-12);
  EXPECT_NEAR(spans[1].to_hz, 7.005 + 0.02, 1e-12);
  // Without --shocks: the analysed record's time, nothing shaded.
  ch.shocks.reset();
  const page::Figure analysed = channel_figure(ch, report);
  const page::Panel& plain = panel_titled(analysed, "Time history about the mean");
  EXPECT_EQ(plain.x_linear->high, 9.5);
  EXPECT_TRUE(plain.shadings.empty());
}

// --- the program -------------------------------------------------------

constexpr double RATE = 2000.0;

ChildResult run(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  Child child;
  child.program = KOLMAREN_RECORD_BINARY;
  child.args = args;
  child.directory = dir;
  child.limit = std::chrono::seconds(120);
  return run_child(child);
}

std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A record of Laplace white noise, 0.5 G of standard deviation: a stationary,
// plainly non-Gaussian channel.
void write_record(const std::filesystem::path& file, std::size_t count) {
  std::ofstream out(file);
  out.precision(10);
  for (double x : laplace(count, 11)) out << 0.5 / std::numbers::sqrt2 * x << "\n";
}

double number_in(const std::string& cell) { return std::strtod(cell.c_str(), nullptr); }

// The cells of every row of the table whose caption starts with `caption`.
std::vector<std::vector<std::string>> table_rows(const std::string& html, const std::string& caption) {
  const std::size_t at = html.find("<caption>" + caption);
  if (at == std::string::npos) return {};
  const std::string table = html.substr(at, html.find("</table>", at) - at);
  std::vector<std::vector<std::string>> rows;
  const std::regex row("<tr>(.*?)</tr>");
  const std::regex cell("<td>(.*?)</td>");
  for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator(); ++r) {
    const std::string text = (*r)[1];
    std::vector<std::string> cells;
    for (auto c = std::sregex_iterator(text.begin(), text.end(), cell); c != std::sregex_iterator(); ++c) {
      cells.push_back((*c)[1]);
    }
    if (!cells.empty()) rows.push_back(cells);
  }
  return rows;
}

TEST(RecordReport, TheReportShowsEveryPanelAndItsDistributionMatchesItsStatistics) {
  TempDir dir;
  write_record(dir / "bench.txt", 60000);
  const ChildResult r =
      run({"bench.txt", "--rate", "2000", "--q", "10", "--out-dir", "out", "--report", "bench.html"}, dir.path());
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("report written: bench.html"), std::string::npos) << r.out;
  const std::string html = text_of(dir / "bench.html");
  ASSERT_FALSE(html.empty());
  EXPECT_NE(html.find("<h2>Channel bench of bench.txt</h2>"), std::string::npos);
  // Self-contained: nothing fetched.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("href=\"http"), std::string::npos);
#ifdef KOLMAREN_REPORT_DRAWS
  for (const char* panel : {"Time history about the mean", "RMS of 20 successive segments: stationary",
                            "Amplitude distribution against the Gaussian", "Welch PSD (df",
                            "Acceleration response at Q 10", "Relative displacement at Q 10",
                            "Non-Gaussian effect"}) {
    EXPECT_NE(html.find(panel), std::string::npos) << panel;
  }
  std::size_t figures = 0;
  for (std::size_t at = html.find("<figure>"); at != std::string::npos; at = html.find("<figure>", at + 1)) ++figures;
  EXPECT_EQ(figures, 7u);
#endif

  // The statistics table's kurtosis, and the one of the histogram the
  // report draws, each bin's samples at its centre.
  double table_kurtosis = 0;
  for (const auto& row : table_rows(html, "Statistics of bench")) {
    if (row[0] == "kurtosis") table_kurtosis = number_in(row[1]);
  }
  EXPECT_NEAR(table_kurtosis, 6.0, 0.6);
  const auto bins = table_rows(html, "Amplitude distribution of bench");
  ASSERT_GT(bins.size(), 20u);
  double n = 0, sum = 0;
  for (const auto& bin : bins) {
    n += number_in(bin[2]);
    sum += number_in(bin[2]) * (number_in(bin[0]) + number_in(bin[1])) / 2;
  }
  EXPECT_EQ(n, 60000);
  const double mean = sum / n;
  double m2 = 0, m4 = 0;
  for (const auto& bin : bins) {
    const double d = (number_in(bin[0]) + number_in(bin[1])) / 2 - mean;
    m2 += number_in(bin[2]) * d * d;
    m4 += number_in(bin[2]) * d * d * d * d;
  }
  const double drawn_kurtosis = n * m4 / (m2 * m2);
  EXPECT_NEAR(drawn_kurtosis, table_kurtosis, 0.05 * table_kurtosis);
}

// Half-sines in Gaussian noise: the report's table names each where it was
// put (where it rises out of the noise, within a sample or two), as
// shocks.csv does, its peak as placed.
TEST(RecordReport, TheReportNamesEachShockEventAtItsTime) {
  struct Placed {
    double start_s, peak_g, duration_s;
  };
  const std::vector<Placed> shocks = {{1.0, 20, 0.011}, {3.3, -15, 0.006}, {5.7, 30, 0.020}};
  const TempDir dir;
  test_support::RecordRun record;
  record.rate_hz = 8192;
  record.samples_log2 = 16;  // 8 s
  const double level = 1.0 / (2000.0 - 10.0);  // 1 G RMS from 10 to 2000 Hz
  record.channels = {{"accel", {{10, level}, {2000, level}}, 7, [shocks](double t) {
                        double sum = 0;
                        for (const Placed& s : shocks) {
                          const double x = t - s.start_s;
                          if (x > 0 && x < s.duration_s) sum += s.peak_g * std::sin(std::numbers::pi * x / s.duration_s);
                        }
                        return sum;
                      }}};
  record.options = {"--q", "10", "--shocks", "--report", "shocks.html"};
  ASSERT_EQ(test_support::make_record_run(KOLMAREN_RECORD_BINARY, dir.path(), "out", record), "");
  const std::string html = text_of(dir / "shocks.html");
  const auto rows = table_rows(html, "Shock events of record (shocks.csv)");
  ASSERT_EQ(rows.size(), shocks.size());
  std::istringstream csv(test_support::read_file(dir / "out" / "record" / "shocks.csv"));
  std::string line;
  std::getline(csv, line);  // the heading
  for (std::size_t k = 0; k < shocks.size(); ++k) {
    ASSERT_TRUE(std::getline(csv, line));
    SCOPED_TRACE(k);
    EXPECT_NEAR(number_in(rows[k][0]), shocks[k].start_s, 1e-3);
    EXPECT_NEAR(number_in(rows[k][0]), std::stod(line), 0.5e-4);  // shocks.csv's, to the table's 0.1 ms
    EXPECT_NEAR(number_in(rows[k][1]), shocks[k].peak_g, 4.0);
    EXPECT_NEAR(number_in(rows[k][2]), 1e3 * shocks[k].duration_s, 200 * shocks[k].duration_s + 1.0);
  }
  EXPECT_NE(html.find("3 shock events on this channel beyond"), std::string::npos);
#ifdef KOLMAREN_REPORT_DRAWS
  EXPECT_NE(html.find("Time history as recorded"), std::string::npos);
  EXPECT_NE(html.find("shock events (shocks.csv)"), std::string::npos);
  EXPECT_NE(html.find("largest peak: 90 % interval from 8 segments"), std::string::npos);
#endif
}

TEST(RecordReport, TheReportIsInSiUnitsWhenAsked) {
  TempDir dir;
  write_record(dir / "bench.txt", 20000);
  for (const char* units : {"g", "si"}) {
    const std::string report = std::string(units) + ".html";
    const ChildResult r = run({"bench.txt", "--rate", "2000", "--q", "10", "--units", units, "--out-dir",
                               std::string("out_") + units, "--report", report},
                              dir.path());
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  auto rms = [&](const char* file) {
    for (const auto& row : table_rows(text_of(dir / file), "Statistics of bench")) {
      if (row[0] == "RMS") return row[1];
    }
    return std::string();
  };
  // --units si reads the samples in m/s² too: the same numbers, named so.
  const std::string g = rms("g.html"), si = rms("si.html");
  EXPECT_NE(g.find(" G"), std::string::npos) << g;
  EXPECT_NE(si.find(" m/s²"), std::string::npos) << si;
  EXPECT_EQ(number_in(g), number_in(si));
  EXPECT_NE(text_of(dir / "si.html").find("<th>Gaussian density (1/(m/s²))</th>"), std::string::npos);
  EXPECT_NE(text_of(dir / "g.html").find("<th>Gaussian density (1/G)</th>"), std::string::npos);
}

TEST(RecordReport, AReportThatCannotBeWrittenStopsTheRunBeforeAnyWork) {
  struct Case {
    const char* report;
    const char* why;
  };
  const Case cases[] = {{"bench.txt", "the record itself"},
                        {"missing/report.html", "a folder that is not there"},
                        {"out", "the --out-dir folder"}};
  for (const Case& c : cases) {
    TempDir dir;
    write_record(dir / "bench.txt", 20000);
    const std::string before = text_of(dir / "bench.txt");
    const ChildResult r =
        run({"bench.txt", "--rate", "2000", "--q", "10", "--out-dir", "out", "--report", c.report}, dir.path());
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(text_of(dir / "bench.txt"), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "bench"));
  }
}

}  // namespace
}  // namespace kolmaren::record
