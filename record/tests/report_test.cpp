// kolmaren-record's report: the time history's decimation against a slow
// reference, the histogram's kurtosis against the samples' own, and the
// program's report end to end (panels present, the distribution drawn
// agreeing with the statistics table, the output guard).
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
#include "tests/support/child.h"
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
