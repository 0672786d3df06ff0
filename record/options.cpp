/*
 * Turns kolmaren-record's arguments into Options: parse_command_line splits them against
 * declared(), then each option given is checked in turn, the shared damping and exponents first,
 * and the first bad value stops parsing with its message in ParsedOptions::error. Help and version
 * return before any check. The required record, damping and output folder are checked only after
 * every option given, so a malformed value is named before anything missing. On success options
 * holds the result and notes the parser's remarks.
 */
#include "record/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/options.h"
#include "cli/shared_options.h"
#include "page/html_report.h"

namespace kolmaren::record {

// Printed when the command line is wrong; the damping alternatives and --out-dir are the parts
// parse_options demands at the end.
const char* const USAGE =
    "usage: kolmaren-record RECORD... (--q Q | --damping RATIO) --out-dir DIR [options]\n";

// Its stated ranges repeat this file's limits (full scale, channels, threads), so changing one
// means changing both.
const char* const HELP =
    "Response spectra measured from acceleration records: for each channel the\n"
    "statistics, the Welch PSD (a breakpoint file kolmaren reads), and at\n"
    "kolmaren's natural frequencies up to a tenth of the sample rate the\n"
    "response RMS, the largest response peak, the relative displacement RMS and\n"
    "the rainflow fatigue values (ASTM E1049) in kolmaren's convention, with the\n"
    "non-Gaussian effect against the spectral value of the record's own PSD.\n"
    "\n"
    "RECORD is a text file of columns (without --rate the first column is time),\n"
    "a sound file (WAV, FLAC, ...), an HDF5 dataset, a MATLAB v5 or v7.3\n"
    "variable, a universal file's datasets 58 or 58b (a channel each), or raw\n"
    "little-endian samples (--format); a regular file (it is read twice: not a\n"
    "pipe), of at most 256 channels.\n"
    "\n"
    "  --q Q                  quality factor of the single-degree-of-freedom system\n"
    "                         (1 to 200)\n"
    "  --damping RATIO        damping ratio instead (Q = 1 / (2 RATIO); 0.0025 to\n"
    "                         0.5)\n"
    "  --exponents LIST       fatigue exponents, comma-separated (default 4,6.4; at\n"
    "                         most 16, each at most 30, none twice)\n"
    "  --rate HZ              sample rate (1 to 10000000): every text column is a\n"
    "                         channel; needed for raw samples\n"
    "  --units g|m/s2|si      units of the samples (default g; m/s2 is divided by\n"
    "                         9.80665); si reads them in m/s2 as well and shows\n"
    "                         the console and spectra.csv in m/s², m/s and mm\n"
    "                         (the channel folder's other files stay in G and\n"
    "                         inch, as every program reads them)\n"
    "  --scale VALUE          full scale of integer PCM sound files, in the units\n"
    "                         (1e-06 to 1e+07)\n"
    "  --dataset NAME         the HDF5 dataset's path or the MATLAB variable's name\n"
    "                         (rows of samples, a column per channel; needed when\n"
    "                         the file holds more than one)\n"
    "  --format f32|f64       raw little-endian samples of this type\n"
    "  --channels N           channels interleaved in raw samples (default 1, at\n"
    "                         most 256, as in any record)\n"
    "  --df HZ                PSD resolution (default the finest of 1, 2, 5 Hz that\n"
    "                         leaves at least 30 averages); segments of at least 8\n"
    "                         samples, and of at most 4194304 over all channels\n"
    "  --maximax              also the maximax PSD over groups of 10 segments\n"
    "  --shocks               find shock events (samples more than 5 to 7 running\n"
    "                         levels out, the threshold set by the record's length\n"
    "                         so that a Gaussian record shows none); each channel's\n"
    "                         shocks.csv lists them (time, peak, duration), each\n"
    "                         with its SRS (positive, negative, maximax) up to a\n"
    "                         fifth of the rate and its samples, a record a\n"
    "                         mission's shock phase takes; the events are cut out\n"
    "                         of every channel before the vibration analysis\n"
    "  --out-dir DIR          one folder per channel is written in DIR\n"
    "  --report FILE          also write a report, one self-contained HTML file:\n"
    "                         each channel's time history, segment RMS and\n"
    "                         stationarity, amplitude distribution against the\n"
    "                         Gaussian, Welch PSD, statistics, response spectra\n"
    "                         and non-Gaussian effect\n"
    "  --threads N            threads for the response (default one per core)\n"
    "  -h, --help             show this help\n"
    "  --version              show the version\n"
    "\n"
    "Exit status: 0 every channel read clean, 1 completed with problems (named\n"
    "on standard error: damaged samples, lines or files), 2 stopped (no usable\n"
    "channel, a wrong command line, an output that cannot be written).\n";

namespace {

namespace shared = cli::shared;

// kolmaren-record's own options; the rest are the shared ones (cli/shared_options.h).
const cli::OptionDeclaration RATE = cli::with_value("--rate", "a sample rate in Hz");
const cli::OptionDeclaration UNITS = cli::with_value("--units", "g, m/s2 or si");
const cli::OptionDeclaration SCALE = cli::with_value("--scale", "the value of full scale");
const cli::OptionDeclaration FORMAT = cli::with_value("--format", "f32 or f64");
const cli::OptionDeclaration DATASET = cli::with_value("--dataset", "an HDF5 dataset's path or a MATLAB variable's name");
const cli::OptionDeclaration CHANNELS = cli::with_value("--channels", "a number of channels");
const cli::OptionDeclaration DF = cli::with_value("--df", "a resolution in Hz");
const cli::OptionDeclaration MAXIMAX = cli::flag("--maximax");
const cli::OptionDeclaration SHOCKS = cli::flag("--shocks");
const cli::OptionDeclaration THREADS = cli::with_value("--threads", "a number of threads");

// The declarations handed to parse_command_line: the shared ones (--q, --damping, --exponents,
// --out-dir, --report) beside this program's own.
std::vector<cli::OptionDeclaration> declared() {
  return {shared::Q.declaration, shared::DAMPING.declaration, shared::EXPONENTS.declaration,
          RATE, UNITS, SCALE, FORMAT, DATASET, CHANNELS, DF, MAXIMAX, SHOCKS, shared::OUT_DIR.declaration, THREADS,
          shared::REPORT.declaration};
}

// Full scale of integer PCM in G or m/s2: a recorder's range lies well within
// a millionth to ten million; beyond, the value is a slip of the keyboard.
constexpr double MIN_FULL_SCALE = 1e-6;
constexpr double MAX_FULL_SCALE = 1e7;
// Resolutions of the PSD: the segment they imply at the record's rate is
// checked again (welch.h); beyond these no rate can make one.
constexpr double MIN_DF_HZ = 1e-6;
constexpr double MAX_DF_HZ = 1e6;
// The most threads the response is shared among.
constexpr int MAX_THREADS = 256;

// Formats a limit for messages with up to ten significant digits: 1e-6 prints as 1e-06 and 1e7 as
// 10000000.
std::string number(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// A range as messages give it, e.g. "1e-06 to 10000000" for full scale.
std::string range_text(double low, double high) { return number(low) + " to " + number(high); }

// A whole number from 1 to `most`.
std::optional<int> whole(const std::string& text, int most) {
  // The text must first pass cli::parse_positive; then a fraction such as 3.5, or a value above
  // most such as 300 threads, yields nullopt.
  const std::optional<double> v = cli::parse_positive(text);
  if (!v || *v != std::floor(*v) || *v > most) return std::nullopt;
  return static_cast<int>(*v);
}

// The damping of --q or --damping, both in the range the exact response is
// verified for; exactly one of them.
Expected<void> take_damping(const cli::CommandLine& line, Options& o, bool& given) {
  // Both options are taken before either is judged, so a bad value in either is reported ahead of
  // the clash between them.
  std::optional<double> q, damping;
  for (Expected<void> taken : {cli::take_into(line, shared::Q, q), cli::take_into(line, shared::DAMPING, damping)}) {
    if (!taken) return taken;
  }
  // Reported to the caller so that parse_options can demand one only after checking every other
  // option.
  given = q || damping;
  if (q && damping) return unexpected("--q and --damping both given; give one");
  // Each fills both fields from the other: --q 10 gives zeta 0.05, and --damping 0.05 gives q 10.
  if (q) o.q = *q, o.zeta = 1 / (2 * *q);
  if (damping) o.zeta = *damping, o.q = 1 / (2 * *damping);
  return {};
}

// The exponents in ascending order (the shared parser refuses one given twice).
Expected<void> take_exponents(const cli::CommandLine& line, Options& o) {
  if (Expected<void> taken = cli::take_into(line, shared::EXPONENTS, o.exponents); !taken) return taken;
  // Sorted so that "6.4,4" and "4,6.4" give the same {4, 6.4}.
  std::sort(o.exponents.begin(), o.exponents.end());
  return {};
}

}  // namespace

ParsedOptions parse_options(int argc, char** argv) {
  ParsedOptions parsed;
  const cli::ParsedCommandLine read = cli::parse_command_line(argc, argv, declared());
  // No command line: the parser's message is the only result and options stays empty.
  if (!read.command_line) {
    parsed.error = read.error;
    return parsed;
  }
  const cli::CommandLine& line = *read.command_line;
  parsed.help = line.help;
  parsed.version = line.version;
  // Help and version need no other option, so they return before any check can fail.
  if (parsed.help || parsed.version) return parsed;
  // Sets the message and returns a copy of parsed, its options still empty, so each check below
  // can return at once.
  auto fail = [&](const std::string& text) {
    parsed.error = text;
    return parsed;
  };
  Options o;
  // Each operand is a record path; any count is taken here, and none is refused until the end.
  for (const std::string& operand : line.operands) o.records.emplace_back(operand);
  // Gives nullopt both when the option is absent and when cli::parse_within refuses its text;
  // callers use it only after line.given, so nullopt there means a bad value.
  auto within = [&](const cli::OptionDeclaration& option, double low, double high) -> std::optional<double> {
    const auto text = line.value(option);
    if (!text) return std::nullopt;
    return cli::parse_within(*text, low, high);
  };
  // Builds e.g. --rate "abc": followed by what is wanted; it reads the option's value, so it is
  // only called for an option given.
  auto bad = [&](const cli::OptionDeclaration& option, const std::string& what) {
    return option.name + " \"" + *line.value(option) + "\": " + what;
  };

  bool damping_given = false;
  // Damping and exponents come first, so their messages win over any later option's.
  if (const Expected<void> taken = take_damping(line, o, damping_given); !taken) return fail(taken.reason());
  if (const Expected<void> taken = take_exponents(line, o); !taken) return fail(taken.reason());
  if (line.given(RATE)) {
    o.read.rate_hz = within(RATE, MIN_RATE_HZ, MAX_RATE_HZ);
    if (!o.read.rate_hz) {
      return fail(bad(RATE, "the sample rate must be a number from " + range_text(MIN_RATE_HZ, MAX_RATE_HZ) + " Hz"));
    }
  }
  // Both g and G, and both m/s2 and m/s^2, are accepted; si scales as m/s2 does and differs only
  // in how results are shown.
  if (line.given(UNITS)) {
    const std::string units = line.value(UNITS).value_or("");
    if (units == "g" || units == "G") {
      o.read.units_per_g = 1.0;
    } else if (units == "m/s2" || units == "m/s^2") {
      o.read.units_per_g = STANDARD_GRAVITY_M_PER_S2;
    } else if (units == spectrum::unit_system_name(spectrum::UnitSystem::si)) {
      o.read.units_per_g = STANDARD_GRAVITY_M_PER_S2;
      o.shown = spectrum::UnitSystem::si;
    } else {
      return fail(bad(UNITS, "g, m/s2 or si"));
    }
  }
  if (line.given(SCALE)) {
    o.read.full_scale = within(SCALE, MIN_FULL_SCALE, MAX_FULL_SCALE);
    if (!o.read.full_scale) {
      return fail(bad(SCALE, "full scale must be a number from " + range_text(MIN_FULL_SCALE, MAX_FULL_SCALE)));
    }
  }
  // --format is read before --dataset and --channels because both check raw_format: --format f32
  // --dataset x fails, as does --channels 2 without --format.
  if (line.given(FORMAT)) {
    const std::string format = line.value(FORMAT).value_or("");
    if (format == "f32") {
      o.read.raw_format = RawFormat::f32;
    } else if (format == "f64") {
      o.read.raw_format = RawFormat::f64;
    } else {
      return fail(bad(FORMAT, "f32 or f64"));
    }
  }
  if (line.given(DATASET)) {
    if (o.read.raw_format != RawFormat::none) return fail("--dataset is for HDF5 and MATLAB files, not raw samples");
    o.read.dataset = *line.value(DATASET);
    // An empty --dataset value is refused rather than stored.
    if (o.read.dataset->empty()) return fail("--dataset \"\": give a dataset's path or a variable's name");
  }
  if (line.given(CHANNELS)) {
    if (o.read.raw_format == RawFormat::none) return fail("--channels is for raw samples (with --format)");
    // Up to MAX_CHANNELS, by the same whole-number rule as --threads.
    const auto n = whole(*line.value(CHANNELS), MAX_CHANNELS);
    if (!n) {
      return fail(bad(CHANNELS, "a whole number of channels from 1 to " + std::to_string(MAX_CHANNELS)));
    }
    o.read.raw_channels = *n;
  }
  if (line.given(DF)) {
    o.df_hz = within(DF, MIN_DF_HZ, MAX_DF_HZ);
    if (!o.df_hz) {
      return fail(bad(DF, "the resolution must be a number from " + range_text(MIN_DF_HZ, MAX_DF_HZ) + " Hz"));
    }
  }
  // Flags take no value; given or not is all they hold.
  o.maximax = line.given(MAXIMAX);
  o.shocks = line.given(SHOCKS);
  if (line.given(THREADS)) {
    const auto n = whole(*line.value(THREADS), MAX_THREADS);
    if (!n) return fail(bad(THREADS, "a whole number from 1 to " + std::to_string(MAX_THREADS)));
    o.threads = static_cast<unsigned>(*n);
  }
  // The required parts come last and in this order, so a command line missing several names only
  // the record first.
  if (o.records.empty()) return fail("no RECORD given");
  if (!damping_given) return fail("--q Q or --damping RATIO is needed");
  if (!line.given(shared::OUT_DIR.declaration)) return fail("--out-dir DIR is needed");
  // The value exists: line.given was checked on the line above.
  o.out_dir = *line.value(shared::OUT_DIR.declaration);
  // The shared --report declaration does its own checking; its reason is passed on unchanged.
  if (const Expected<void> taken = cli::take_into(line, shared::REPORT, o.report_file); !taken) {
    return fail(taken.reason());
  }
  // Rebuilt from argc and argv by page::command_line_text for the report.
  o.command_line = page::command_line_text(argc, argv);
  // Notes are handed on only on success; every failing return above leaves them out.
  parsed.notes = line.notes;
  parsed.options = std::move(o);
  return parsed;
}

}  // namespace kolmaren::record
