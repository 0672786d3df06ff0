// kolmaren-record end to end: files of each kind, damaged files named with
// their line or sample, channels that cannot be used, the folders written.
#include <gtest/gtest.h>

#include <map>

#include <sys/resource.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "results/record_spectra.h"
#include "results/run_directory.h"
#include "tests/support/kolmaren_run.h"
#include "tests/support/record_run.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::record {
namespace {

using test_support::Child;
using test_support::ChildResult;
using test_support::TempDir;
constexpr double PI = std::numbers::pi;

ChildResult run(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  Child child;
  child.program = KOLMAREN_RECORD_BINARY;
  child.args = args;
  child.directory = dir;
  child.limit = std::chrono::seconds(60);
  return run_child(child);
}

// Two sines, 1 G at 150 Hz in the first channel, 2 G at 80 Hz in the
// second, with a little broadband noise (0.003 G RMS) so that no PSD level is
// exactly 0.
double wave(int channel, double t) {
  const double noise = 0.01 * std::sin(1e6 * t * t + channel);
  return noise + (channel == 0 ? std::sin(2 * PI * 150 * t) : 2 * std::sin(2 * PI * 80 * t));
}

std::string text_record(double rate, int rows, bool with_time) {
  std::ostringstream out;
  out << "# a test record\n# two channels\n";
  out << (with_time ? "time," : "") << "x axis,z\n";
  out.precision(10);
  for (int i = 0; i < rows; ++i) {
    const double t = i / rate;
    if (with_time) out << t << ",";
    out << wave(0, t) << "," << wave(1, t) << "\n";
  }
  return out.str();
}

TEST(RecordProgram, TextColumnsWithATimeColumn) {
  TempDir dir;
  std::ofstream(dir / "flight.csv") << text_record(2000, 20000, true);
  const ChildResult r = run({"flight.csv", "--q", "10", "--out-dir", "out"}, dir.path());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("lines 1-2: comment skipped"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("line 3: heading"), std::string::npos) << r.out;
  // Channel folders named after the heading, made safe.
  const auto x = results::read_record_spectra(dir / "out" / "x_axis" / results::RECORD_SPECTRA_FILE);
  ASSERT_TRUE(x.spectra) << x.error;
  const auto z = results::read_record_spectra(dir / "out" / "z" / results::RECORD_SPECTRA_FILE);
  ASSERT_TRUE(z.spectra) << z.error;
  EXPECT_DOUBLE_EQ(x.spectra->rate_hz, 2000);
  EXPECT_DOUBLE_EQ(x.spectra->duration_s, 10);
  EXPECT_DOUBLE_EQ(x.spectra->q, 10);
  // Natural frequencies up to a tenth of the rate.
  EXPECT_LE(x.spectra->rows.back().fn_hz, 200.0);
  EXPECT_GT(x.spectra->rows.back().fn_hz, 190.0);
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / "x_axis" / "welch.psd"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / "z" / "spectra.csv"));
}

// A Gaussian record with all its power between 100 and 400 Hz. Within that
// band the response is narrow-band and the rainflow value meets the
// spectral one; the summary says so for the band alone and gives the
// natural frequencies below it apart, where the narrow-band formula counts
// too few cycles for any record (the rainflow value is several dB above).
TEST(RecordProgram, SummaryGivesTheNonGaussianEffectWithinTheRecordsBand) {
  TempDir dir;
  test_support::RecordRun record;
  record.channels = {{"x", {{100, 0.01}, {400, 0.01}}, 5}};
  record.rate_hz = 4096;
  record.samples_log2 = 16;  // 16 s
  test_support::write_record(dir / "band.txt", record);
  const ChildResult r = run({"band.txt", "--rate", "4096", "--q", "10", "--out-dir", "out"}, dir.path());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  // 99 % of a flat PSD's mean square: from 100 + 0.005 * 300 to 400 - 0.005 * 300 Hz, within a bin.
  const std::string heading = "within the record's band, ";
  const std::size_t at = r.out.find(heading);
  ASSERT_NE(at, std::string::npos) << r.out;
  double lo = 0, hi = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at + heading.size(), "%lf to %lf Hz", &lo, &hi), 2) << r.out;
  EXPECT_NEAR(lo, 101.5, 1.5);
  EXPECT_NEAR(hi, 398.5, 1.5);
  // b = 4 within the band: a Gaussian record's rainflow value is within a
  // decibel of the narrow-band one (about -0.2 dB at Q 10, and 16 s of
  // response at fn >= 100 Hz scatter by a few tenths).
  const std::size_t b4 = r.out.find("    b = 4: ", at);
  ASSERT_NE(b4, std::string::npos) << r.out;
  double low = 0, high = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str() + b4, "    b = 4: %lf to %lf dB", &low, &high), 2) << r.out;
  EXPECT_GT(low, -1.0) << r.out;
  EXPECT_LT(high, 1.0) << r.out;
  // Below the band, from 5 Hz: named apart, and well above.
  const std::size_t below = r.out.find("below 101");
  ASSERT_NE(below, std::string::npos) << r.out;
  double up_to = 0;
  const std::size_t values = r.out.find("up to ", below);
  ASSERT_NE(values, std::string::npos);
  ASSERT_EQ(std::sscanf(r.out.c_str() + values, "up to %lf dB", &up_to), 1) << r.out;
  // A damage ratio above 2, read as the PSD level that gives it at b = 4.
  EXPECT_GT(up_to, 20.0 / 4 * std::log10(2.0)) << r.out;
  EXPECT_NE(r.out.find("(damage ratio ", values), std::string::npos) << r.out;
}

// spectra.csv: the non-Gaussian effect as the PSD level that gives the
// record's damage, (20 / b) log10 of the rainflow value over the spectral
// one, beside that ratio, for every exponent; non_gaussian_db_bX keeps the
// ratio read as a power, 10 log10.
TEST(RecordProgram, SpectraCsvGivesTheEffectInTheDbOfAFatigueMargin) {
  TempDir dir;
  test_support::RecordRun record;
  record.channels = {{"x", {{20, 0.01}, {400, 0.01}}, 7}};
  record.options = {"--q", "10", "--exponents", "4,6.4,8"};
  ASSERT_EQ("", test_support::make_record_run(KOLMAREN_RECORD_BINARY, dir.path(), "out", record));
  // One channel: its folder is named after the file.
  std::istringstream csv(test_support::read_file(dir / "out" / "record" / "spectra.csv"));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  std::vector<std::string> names;
  for (std::istringstream head(line); std::getline(head, line, ',');) names.push_back(line);
  const auto column = [&names](const std::string& name) {
    const auto at = std::find(names.begin(), names.end(), name);
    EXPECT_NE(at, names.end()) << name;
    return static_cast<std::size_t>(at - names.begin());
  };
  int rows = 0;
  while (std::getline(csv, line)) {
    std::vector<double> values;
    for (std::istringstream fields(line); std::getline(fields, line, ',');) values.push_back(std::stod(line));
    for (const char* b : {"4", "6.4", "8"}) {
      const double exponent = std::stod(b);
      const double ratio = values[column(std::string("fatigue_b") + b)] / values[column(std::string("spectral_fatigue_b") + b)];
      EXPECT_NEAR(values[column(std::string("damage_ratio_b") + b)], ratio, 1e-6 * ratio);
      EXPECT_NEAR(values[column(std::string("non_gaussian_level_db_b") + b)], 20 / exponent * std::log10(ratio), 2e-4);
      EXPECT_NEAR(values[column(std::string("non_gaussian_db_b") + b)], 10 * std::log10(ratio), 2e-4);
    }
    ++rows;
  }
  EXPECT_GT(rows, 20);
}

// A CSV as a table of numbers under its column names.
std::map<std::string, std::vector<double>> csv_columns(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  for (std::istringstream head(line); std::getline(head, line, ',');) names.push_back(line);
  std::map<std::string, std::vector<double>> columns;
  while (std::getline(in, line)) {
    std::size_t i = 0;
    for (std::istringstream fields(line); std::getline(fields, line, ',') && i < names.size(); ++i) {
      columns[names[i]].push_back(std::stod(line));
    }
  }
  return columns;
}

// --units si: the same motion recorded in m/s² gives the G record's
// spectra.csv times 9.80665 m/s² per G (9.80665^b for a fatigue value,
// 25.4 mm per inch) under SI column names, and the console's RMS in m/s².
TEST(RecordProgram, UnitsSiShowsTheGRecordsValuesTimesTheirFactors) {
  TempDir dir;
  const double rate = 2000;
  const int rows = 8000;
  std::ofstream(dir / "in_g.txt") << text_record(rate, rows, false);
  {
    std::ofstream si(dir / "in_si.txt");
    si << "x axis,z\n";
    si.precision(17);
    for (int i = 0; i < rows; ++i) si << wave(0, i / rate) * 9.80665 << "," << wave(1, i / rate) * 9.80665 << "\n";
  }
  const ChildResult g = run({"in_g.txt", "--rate", "2000", "--q", "10", "--exponents", "4", "--out-dir", "g"}, dir.path());
  const ChildResult si = run({"in_si.txt", "--rate", "2000", "--q", "10", "--exponents", "4", "--units", "si",
                              "--out-dir", "si"}, dir.path());
  ASSERT_EQ(g.status, 0) << g.err;
  ASSERT_EQ(si.status, 0) << si.err;
  auto in_g = csv_columns(test_support::read_file(dir / "g" / "x_axis" / "spectra.csv"));
  auto in_si = csv_columns(test_support::read_file(dir / "si" / "x_axis" / "spectra.csv"));
  const struct {
    const char* g;
    const char* si;
    double factor;
  } cases[] = {{"fn_hz", "fn_hz", 1.0},
               {"response_grms", "response_m_per_s2_rms", 9.80665},
               {"peak_g", "peak_m_per_s2", 9.80665},
               {"relative_displacement_in", "relative_displacement_mm", 25.4},
               {"spectral_response_grms", "spectral_response_m_per_s2_rms", 9.80665},
               {"fatigue_b4", "fatigue_b4", std::pow(9.80665, 4)},
               {"damage_ratio_b4", "damage_ratio_b4", 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.si);
    ASSERT_EQ(in_g[c.g].size(), in_si[c.si].size());
    ASSERT_GT(in_g[c.g].size(), 10u);
    for (std::size_t i = 0; i < in_g[c.g].size(); ++i) {
      const double expected = in_g[c.g][i] * c.factor;
      EXPECT_NEAR(in_si[c.si][i], expected, 1e-6 * std::fabs(expected)) << "row " << i;
    }
  }
  const auto rms_after = [](const std::string& out, const std::string& before) {
    const std::size_t at = out.find(before);
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? 0.0 : std::stod(out.substr(at + before.size()));
  };
  const double g_rms = rms_after(g.out, ", RMS ");
  EXPECT_NEAR(rms_after(si.out, ", RMS "), g_rms * 9.80665, 1e-3 * g_rms * 9.80665);
  EXPECT_NE(si.out.find(" m/s², standard deviation"), std::string::npos) << si.out;
  EXPECT_NE(si.out.find(" m/s² RMS; "), std::string::npos) << si.out;
}

TEST(RecordProgram, DamagedTextNamedWithItsLine) {
  TempDir dir;
  std::string text = text_record(2000, 20000, true);
  // Line 1004 (the 1001st row) garbled; a gap of 10 rows after row 5000.
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (line_no == 1004) line = "0.5005,0.1,oops";
    if (line_no > 5003 && line_no <= 5013) continue;
    out << line << "\n";
  }
  std::ofstream(dir / "damaged.csv") << out.str();
  const ChildResult r = run({"damaged.csv", "--q", "10", "--out-dir", "out"}, dir.path());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("damaged.csv line 1004: \"0.5005,0.1,oops\" is not a row of numbers"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("damaged.csv line 5004: gap"), std::string::npos) << r.err;
  // The rest is used.
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / "z" / results::RECORD_SPECTRA_FILE));
}

TEST(RecordProgram, DamagedSamplesNamedChannelsThatCannotBeUsed) {
  TempDir dir;
  std::ostringstream out;
  const double rate = 1000;
  for (int i = 0; i < 20000; ++i) {
    double a = std::sin(2 * PI * 37 * i / rate) + 0.3 * std::sin(2 * PI * 81 * i / rate);
    if (i == 777) a = NAN;
    if (i >= 3000 && i < 3010) a = 1.5;   // above every other sample: clipped
    if (i >= 6000 && i < 6250) a = 0.2;   // a quarter of a second held mid-range: flat-lined
    if (i >= 9000 && i < 9050) a = 0.4;   // held, but for less than a tenth of a second
    out << a << " " << 0.25 << "\n";      // the second channel is flat
  }
  std::ofstream(dir / "shaky.txt") << out.str();
  const ChildResult r = run({"shaky.txt", "--rate", "1000", "--q", "10", "--out-dir", "out"}, dir.path());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("1 samples are not finite numbers, the first at sample 778"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("sample 3001 (3 s) for 10 samples at 1.5"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("shaky_ch1: flat-lined for a while? 1 stretches (250 samples)"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("sample 6001 (6 s) for 250 samples (0.25 s) at 0.2;"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("shaky_ch2: flat-lined"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / "shaky_ch1" / results::RECORD_SPECTRA_FILE));
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "shaky_ch2"));

  // Nothing usable at all: stopped, nothing written. A few samples that
  // vary make no Welch segment even at the coarsest default resolution.
  {
    std::ofstream dead(dir / "dead.txt");
    for (int i = 0; i < 200; ++i) dead << i * 0.001 << " 1\n";
  }
  std::ofstream(dir / "stub.txt") << "0 1\n0.001 2\n0.002 1\n";
  // The closing line says what came of it: channels judged and none kept,
  // or a record not even read through.
  struct Case { const char* file; const char* says; const char* closing; };
  for (const Case& c : {Case{"dead.txt", "flat-lined", "no usable channel in dead.txt; nothing written"},
                        Case{"stub.txt", "3 samples make no Welch segment", "stub.txt could not be used; nothing written"}}) {
    const ChildResult dead = run({c.file, "--q", "10", "--out-dir", "out2"}, dir.path());
    ASSERT_TRUE(dead.exited);
    EXPECT_EQ(dead.status, 2) << c.file;
    EXPECT_NE(dead.err.find(c.says), std::string::npos) << dead.err;
    EXPECT_NE(dead.err.find(c.closing), std::string::npos) << dead.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out2")) << c.file;
  }
}

void write_sound(const std::filesystem::path& file, int format, double rate, int frames, double scale) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 2;
  info.format = format;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
  std::vector<double> frame(2);
  for (int i = 0; i < frames; ++i) {
    frame[0] = wave(0, i / rate) / scale;
    frame[1] = wave(1, i / rate) / scale;
    sf_writef_double(out, frame.data(), 1);
  }
  sf_close(out);
}

// A WAV of floats, a FLAC of 24-bit integers at full scale 4 G, and the same
// samples raw: each channel's response RMS is the same sine's.
TEST(RecordProgram, SoundFilesAndRawSamples) {
  TempDir dir;
  const double rate = 4000;
  const int frames = 40000;
  write_sound(dir / "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, frames, 1.0);
  write_sound(dir / "pcm.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, rate, frames, 4.0);
  {
    std::ofstream raw(dir / "samples.f64", std::ios::binary);
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) {
        const double v = wave(c, i / rate) * 9.80665;
        raw.write(reinterpret_cast<const char*>(&v), sizeof v);
      }
    }
  }
  const ChildResult wav = run({"float.wav", "--q", "10", "--out-dir", "out"}, dir.path());
  EXPECT_EQ(wav.status, 0) << wav.err;
  const ChildResult unscaled = run({"pcm.flac", "--q", "10", "--out-dir", "out"}, dir.path());
  EXPECT_EQ(unscaled.status, 2);
  EXPECT_NE(unscaled.err.find("--scale"), std::string::npos) << unscaled.err;
  const ChildResult flac = run({"pcm.flac", "--q", "10", "--scale", "4", "--out-dir", "out"}, dir.path());
  EXPECT_EQ(flac.status, 0) << flac.err;
  const ChildResult raw = run({"samples.f64", "--format", "f64", "--channels", "2", "--rate", "4000",
                               "--units", "m/s2", "--q", "10", "--out-dir", "out"},
                              dir.path());
  EXPECT_EQ(raw.status, 0) << raw.err;
  for (const char* base : {"float", "pcm", "samples"}) {
    for (int c = 0; c < 2; ++c) {
      const std::string folder = std::string(base) + "_ch" + std::to_string(c + 1);
      const auto s = results::read_record_spectra(dir / "out" / folder / results::RECORD_SPECTRA_FILE);
      ASSERT_TRUE(s.spectra) << s.error;
      // The highest natural frequency (under 400 Hz) responds to the sine by
      // the transmissibility |H(f / fn)| of Q 10.
      const double amplitude = c == 0 ? 1.0 : 2.0;
      const double f = c == 0 ? 150.0 : 80.0;
      const auto& row = s.spectra->rows.back();
      const double rho = f / row.fn_hz, zeta = 0.05;
      const double gain = std::sqrt((1 + std::pow(2 * zeta * rho, 2)) /
                                    (std::pow(1 - rho * rho, 2) + std::pow(2 * zeta * rho, 2)));
      EXPECT_NEAR(row.response_grms / (gain * amplitude / std::sqrt(2.0)), 1.0, 0.01) << folder;
    }
  }
}

// A text record given with --format would read as thousands of meaningless
// samples (the characters' bytes as floats); it is refused instead, and the
// same command with real samples goes through.
TEST(RecordProgram, TextGivenAsRawSamplesIsRefused) {
  TempDir dir;
  std::ofstream(dir / "flight.csv") << text_record(4000, 4000, false);
  {
    std::ofstream raw(dir / "flight.f32", std::ios::binary);
    for (int i = 0; i < 4000; ++i) {
      const float v = static_cast<float>(wave(0, i / 4000.0));
      raw.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  const std::vector<std::string> raw_options = {"--format", "f32", "--channels", "1", "--rate", "4000",
                                                "--q", "10", "--out-dir", "out"};
  std::vector<std::string> text_args = {"flight.csv"};
  text_args.insert(text_args.end(), raw_options.begin(), raw_options.end());
  const ChildResult text = run(text_args, dir.path());
  EXPECT_EQ(text.status, 2);
  EXPECT_NE(text.err.find("\"flight.csv\" holds lines of text"), std::string::npos) << text.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "flight"));

  std::vector<std::string> raw_args = {"flight.f32"};
  raw_args.insert(raw_args.end(), raw_options.begin(), raw_options.end());
  const ChildResult raw = run(raw_args, dir.path());
  EXPECT_EQ(raw.status, 0) << raw.err;
}

TEST(RecordProgram, CommandLineRefusals) {
  TempDir dir;
  std::ofstream(dir / "r.txt") << "0 1\n0.001 2\n";
  struct Case { std::vector<std::string> args; const char* says; };
  const Case cases[] = {
      {{"r.txt", "--out-dir", "o"}, "--q Q or --damping RATIO is needed"},
      {{"r.txt", "--q", "10", "--damping", "0.05", "--out-dir", "o"}, "both given"},
      {{"r.txt", "--q", "10"}, "--out-dir DIR is needed"},
      {{"r.txt", "--q", "0x10", "--out-dir", "o"}, "--q"},
      {{"r.txt", "--q", "10", "--q", "5", "--out-dir", "o"}, "given twice"},
      {{"r.txt", "--q", "10", "--units", "ft", "--out-dir", "o"}, "g, m/s2 or si"},
      {{"r.txt", "--q", "10", "--format", "f32", "--dataset", "x", "--out-dir", "o"}, "--dataset is for HDF5 and MATLAB files"},
      {{"r.txt", "--q", "10", "--rate", "1000", "--dataset", "x", "--out-dir", "o"}, "not an HDF5 or MATLAB file"},
      {{"--q", "10", "--out-dir", "o"}, "no RECORD"},
  };
  for (const Case& c : cases) {
    const ChildResult r = run(c.args, dir.path());
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace kolmaren::record

namespace kolmaren::record {
namespace {

// A record's channel folder stands where a run directory does: the loader
// gives its measured values as they stand, kolmaren-compare judges the rows
// both sides hold and names the rest, kolmaren-tailor tailors to it.
class RecordFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Broadband: lines every 2 Hz from 20 to 400 Hz, 0.2 G each, phases
    // spread by the golden angle.
    std::ostringstream out;
    const double rate = 2000;
    for (int i = 0; i < 40000; ++i) {
      double x = 0;
      for (int k = 0; k < 191; ++k) x += 0.2 * std::cos(2 * PI * (20 + 2 * k) * i / rate + 2.39996 * k * k);
      out << x << "\n";
    }
    std::ofstream(dir / "road.txt") << out.str();
    // A coarse PSD (50 breakpoints) keeps kolmaren-tailor's breakpoint
    // search short in the sanitizer build.
    const ChildResult r = run({"road.txt", "--rate", "2000", "--q", "10", "--exponents", "4", "--df", "20",
                               "--out-dir", "rec"},
                              dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    test_support::KolmarenRun level;
    level.breakpoints = {{20, 0.1}, {1000, 0.1}};
    level.duration_s = 20;
    ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_BINARY, dir / "test", level), "");
  }
  TempDir dir;
};

TEST_F(RecordFolder, LoadedAsMeasuredSpectra) {
  const auto file = results::read_record_spectra(dir / "rec" / "road" / results::RECORD_SPECTRA_FILE);
  ASSERT_TRUE(file.spectra) << file.error;
  const results::LoadedRunDirectory loaded = results::load_run_directory(dir / "rec" / "road", {});
  ASSERT_TRUE(loaded.run) << loaded.error;
  const results::ResponseSpectra printed = results::printed_spectra(*loaded.run);
  const results::ExactRunSpectra exact = results::exact_run_spectra(*loaded.run, {4.0});
  ASSERT_TRUE(exact.spectra) << exact.error;
  for (const results::ResponseSpectra* s : {&printed, &*exact.spectra}) {
    EXPECT_EQ(s->source, results::SpectraSource::measured);
    EXPECT_DOUBLE_EQ(s->duration_s, 20.0);
    // Measured up to a tenth of the rate; above, rows from the record's PSD.
    ASSERT_GT(s->fn_hz.size(), file.spectra->rows.size());
    ASSERT_TRUE(s->measured_to_hz);
    EXPECT_EQ(*s->measured_to_hz, file.spectra->rows.back().fn_hz);
    for (std::size_t i = 0; i < file.spectra->rows.size(); ++i) {
      const results::RecordSpectraRow& row = file.spectra->rows[i];
      EXPECT_EQ(s->response_grms[i], row.response_grms);
      EXPECT_EQ(*s->extreme_response_grms[i], row.peak_g);
      EXPECT_EQ(s->fatigue_for(4.0)->values[i], row.fatigue[0]);
    }
  }
  // Another Q, or an exponent the record was not counted for: refused.
  results::LoadOptions other_q;
  other_q.q = 12;
  EXPECT_NE(results::load_run_directory(dir / "rec" / "road", other_q).error.find("for Q 10"), std::string::npos);
  EXPECT_NE(results::exact_run_spectra(*loaded.run, {6.4}).error.find("no fatigue values for b=6.4"),
            std::string::npos);
  // A given duration scales the fatigue values (damage grows with time).
  results::LoadOptions longer;
  longer.duration_s = 40;
  const auto scaled = results::load_run_directory(dir / "rec" / "road", longer);
  ASSERT_TRUE(scaled.run);
  EXPECT_EQ(scaled.run->measured->fatigue_for(4.0)->values[50], 2 * file.spectra->rows[50].fatigue[0]);
}

TEST_F(RecordFolder, ComparedAndTailoredWhereARunDirectoryIs) {
  // The sanitizer build runs these programs many times slower.
  Child compare;
  compare.program = KOLMAREN_COMPARE_BINARY;
  compare.directory = dir.path();
  compare.limit = std::chrono::seconds(120);
  // The record's rows stop at 658.75 Hz (measured to 200 Hz, a tenth of its
  // rate, then from its PSD): the rows above are named, and where the band
  // needs them the verdict covers only what was judged.
  compare.args = {"rec/road", "test"};
  const ChildResult all = run_child(compare);
  EXPECT_EQ(all.status, 1) << all.err;
  EXPECT_NE(all.err.find("are in test only"), std::string::npos) << all.err;
  EXPECT_NE(all.out.find("in the band not judged"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("field measured in the record"), std::string::npos) << all.out;
  compare.args = {"rec/road", "test", "--band", "10:150"};
  const ChildResult band = run_child(compare);
  EXPECT_EQ(band.status, 0) << band.err << band.out;
  EXPECT_NE(band.out.find("Verdict: COVERED\n"), std::string::npos) << band.out;

  Child tailor;
  tailor.program = KOLMAREN_TAILOR_BINARY;
  tailor.directory = dir.path();
  tailor.limit = std::chrono::seconds(120);
  tailor.args = {"rec/road", "--duration", "10", "--out-dir", "tailored"};
  // The band the record reaches is not the band asked: a test for part of
  // it, said so, status 1.
  const ChildResult tailored = run_child(tailor);
  EXPECT_EQ(tailored.status, 1) << tailored.err << tailored.out;
  EXPECT_NE(tailored.err.find("the band ends at"), std::string::npos) << tailored.err;
  EXPECT_NE(tailored.out.find("not the whole band asked"), std::string::npos) << tailored.out;
  // Judged over the band it was tailored for, from the record PSD's first
  // breakpoint (40 Hz) to the record's last row: covered. Below 40 Hz the
  // test was asked nothing; a profile of gentle slopes leaves those rows short.
  EXPECT_NE(tailored.out.find("judged over 40.00-658.75 Hz only"), std::string::npos) << tailored.out;
  compare.args = {"rec/road", "tailored", "--band", "40:659"};
  EXPECT_EQ(run_child(compare).status, 0);
}

// A write that fails part-way, at the first file or at the last and largest
// one, stops the run with the failure told last and leaves the folder as the
// earlier run wrote it, with no temporary beside its channels: each channel
// is written whole beside its place and put there only once all are.
TEST(RecordProgram, AWriteThatFailsLeavesTheEarlierChannelsAsTheyWere) {
  TempDir dir;
  std::ofstream(dir / "first.csv") << text_record(2000, 20000, true);
  std::ofstream(dir / "second.csv") << text_record(2000, 15000, true);
  ASSERT_EQ(run({"first.csv", "--q", "10", "--out-dir", "out"}, dir.path()).status, 0);
  const auto earlier = test_support::snapshot(dir / "out");
  std::uintmax_t largest = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "out")) {
    if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
  }
  // The limit holds for standard error too, which the test reads from a
  // file: 512 bytes keep its lines and cut the first file written.
  ASSERT_GT(largest, 1024u);
  const struct {
    const char* where;
    rlim_t bytes;
  } cases[] = {{"at the first file", 512}, {"at the largest file", static_cast<rlim_t>(largest) - 1}};
  for (const auto& c : cases) {
    Child child;
    child.program = KOLMAREN_RECORD_BINARY;
    child.args = {"second.csv", "--q", "10", "--out-dir", "out"};
    child.directory = dir.path();
    child.limit = std::chrono::seconds(60);
    child.output_path = "/dev/null";  // the summary, which the limit would cut too
    child.setup = [bytes = c.bytes] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{bytes, bytes};
      return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    const ChildResult r = run_child(child);
    ASSERT_TRUE(r.not_set_up.empty()) << r.not_set_up;
    EXPECT_EQ(r.status, 2) << c.where << ": " << r.err;
    const std::string last_line = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_EQ(last_line.rfind("kolmaren-record: cannot write out/", 0), 0u) << c.where << ": " << r.err;
    EXPECT_NE(last_line.find("File too large"), std::string::npos) << c.where << ": " << r.err;
    EXPECT_TRUE(test_support::snapshot(dir / "out") == earlier) << c.where << ": the earlier channels changed";
  }
}

}  // namespace
}  // namespace kolmaren::record
