#include "record/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/options.h"
#include "spectrum/exact_response.h"

namespace kolmaren::record {

const char* const USAGE =
    "usage: kolmaren-record RECORD... (--q Q | --damping RATIO) --out-dir DIR [options]\n";

const char* const HELP =
    "Response spectra measured from acceleration records: for each channel the\n"
    "statistics, the Welch PSD (a breakpoint file kolmaren reads), and at\n"
    "kolmaren's natural frequencies up to a tenth of the sample rate the\n"
    "response RMS, the largest response peak, the relative displacement RMS and\n"
    "the rainflow fatigue values (ASTM E1049) in kolmaren's convention, with the\n"
    "non-Gaussian effect against the spectral value of the record's own PSD.\n"
    "\n"
    "RECORD is a text file of columns (without --rate the first column is time),\n"
    "a sound file (WAV, FLAC, ...), or raw little-endian samples (--format); a\n"
    "regular file (it is read twice: not a pipe), of at most 256 channels.\n"
    "\n"
    "  --q Q                  quality factor of the single-degree-of-freedom system\n"
    "                         (1 to 200)\n"
    "  --damping RATIO        damping ratio instead (Q = 1 / (2 RATIO))\n"
    "  --exponents LIST       fatigue exponents, comma-separated (default 4,6.4; at\n"
    "                         most 16, each at most 50)\n"
    "  --rate HZ              sample rate (1 to 10000000): every text column is a\n"
    "                         channel; needed for raw samples\n"
    "  --units g|m/s2         units of the samples (default g; m/s2 is divided by\n"
    "                         9.80665)\n"
    "  --scale VALUE          full scale of integer PCM sound files, in the units\n"
    "                         (1e-06 to 1e+07)\n"
    "  --format f32|f64       raw little-endian samples of this type\n"
    "  --channels N           channels interleaved in raw samples (default 1, at\n"
    "                         most 256, as in any record)\n"
    "  --df HZ                PSD resolution (default the finest of 1, 2, 5 Hz that\n"
    "                         leaves at least 30 averages); segments of at least 8\n"
    "                         samples, and of at most 4194304 over all channels\n"
    "  --maximax              also the maximax PSD over groups of 10 segments\n"
    "  --out-dir DIR          one folder per channel is written in DIR\n"
    "  --threads N            threads for the response (default one per core)\n"
    "  -h, --help             show this help\n"
    "  --version              show the version\n"
    "\n"
    "Exit status: 0 every channel read clean, 1 completed with problems (named\n"
    "on standard error: damaged samples, lines or files), 2 stopped (no usable\n"
    "channel, a wrong command line, an output that cannot be written).\n";

namespace {

std::vector<cli::OptionDeclaration> declared() {
  return {cli::with_value("--q", "a Q"),
          cli::with_value("--damping", "a damping ratio"),
          cli::with_value("--exponents", "a list of exponents"),
          cli::with_value("--rate", "a sample rate in Hz"),
          cli::with_value("--units", "g or m/s2"),
          cli::with_value("--scale", "the value of full scale"),
          cli::with_value("--format", "f32 or f64"),
          cli::with_value("--channels", "a number of channels"),
          cli::with_value("--df", "a resolution in Hz"),
          cli::flag("--maximax"),
          cli::with_value("--out-dir", "a directory"),
          cli::with_value("--threads", "a number of threads")};
}

// Full scale of integer PCM in G or m/s2: a recorder's range lies well within
// a millionth to ten million; beyond, the value is a slip of the keyboard.
constexpr double MIN_FULL_SCALE = 1e-6;
constexpr double MAX_FULL_SCALE = 1e7;
// Resolutions of the PSD: the segment they imply at the record's rate is
// checked again (welch.h); beyond these no rate can make one.
constexpr double MIN_DF_HZ = 1e-6;
constexpr double MAX_DF_HZ = 1e6;
// Each exponent adds a sum to every tracker of every channel; a handful is
// what a fatigue study compares.
constexpr std::size_t MAX_EXPONENTS = 16;
constexpr double MAX_EXPONENT = 50;

std::string number(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string range_text(double low, double high) { return number(low) + " to " + number(high); }

// A whole number from 1 to `most`.
std::optional<int> whole(const std::string& text, int most) {
  const std::optional<double> v = cli::parse_positive(text);
  if (!v || *v != std::floor(*v) || *v > most) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace

ParsedOptions parse_options(int argc, char** argv) {
  ParsedOptions parsed;
  const cli::ParsedCommandLine read = cli::parse_command_line(argc, argv, declared());
  if (!read.command_line) {
    parsed.error = read.error;
    return parsed;
  }
  const cli::CommandLine& line = *read.command_line;
  parsed.help = line.help;
  parsed.version = line.version;
  if (parsed.help || parsed.version) return parsed;
  auto fail = [&](const std::string& text) {
    parsed.error = text;
    return parsed;
  };
  Options o;
  for (const std::string& operand : line.operands) o.records.emplace_back(operand);
  auto positive = [&](const char* name) -> std::optional<double> {
    const auto text = line.value(name);
    if (!text) return std::nullopt;
    return cli::parse_positive(*text);
  };
  auto within = [&](const char* name, double low, double high) -> std::optional<double> {
    const auto text = line.value(name);
    if (!text) return std::nullopt;
    return cli::parse_within(*text, low, high);
  };
  auto bad = [&](const char* name, const std::string& what) {
    return std::string(name) + " \"" + *line.value(name) + "\": " + what;
  };

  std::optional<double> q, damping;
  if (line.given("--q")) {
    q = positive("--q");
    if (!q) return fail(bad("--q", "Q must be a number above 0"));
  }
  if (line.given("--damping")) {
    damping = positive("--damping");
    if (!damping || !(*damping < 1)) {
      return fail(bad("--damping", "the damping ratio must be a number above 0 and below 1"));
    }
  }
  if (line.given("--exponents")) {
    const auto list = cli::parse_positive_list(*line.value("--exponents"));
    if (!list || list->size() > MAX_EXPONENTS ||
        std::any_of(list->begin(), list->end(), [](double b) { return b > MAX_EXPONENT; })) {
      return fail(bad("--exponents", "at most " + std::to_string(MAX_EXPONENTS) +
                                         " exponents, each a number above 0 and at most " +
                                         number(MAX_EXPONENT) + ", comma-separated"));
    }
    o.exponents = *list;
    std::sort(o.exponents.begin(), o.exponents.end());
    o.exponents.erase(std::unique(o.exponents.begin(), o.exponents.end()), o.exponents.end());
  }
  if (line.given("--rate")) {
    o.read.rate_hz = within("--rate", MIN_RATE_HZ, MAX_RATE_HZ);
    if (!o.read.rate_hz) {
      return fail(bad("--rate", "the sample rate must be a number from " + range_text(MIN_RATE_HZ, MAX_RATE_HZ) + " Hz"));
    }
  }
  if (line.given("--units")) {
    const std::string units = line.value("--units").value_or("");
    if (units == "g" || units == "G") {
      o.read.units_per_g = 1.0;
    } else if (units == "m/s2" || units == "m/s^2") {
      o.read.units_per_g = STANDARD_GRAVITY_M_PER_S2;
    } else {
      return fail(bad("--units", "g or m/s2"));
    }
  }
  if (line.given("--scale")) {
    o.read.full_scale = within("--scale", MIN_FULL_SCALE, MAX_FULL_SCALE);
    if (!o.read.full_scale) {
      return fail(bad("--scale", "full scale must be a number from " + range_text(MIN_FULL_SCALE, MAX_FULL_SCALE)));
    }
  }
  if (line.given("--format")) {
    const std::string format = line.value("--format").value_or("");
    if (format == "f32") {
      o.read.raw_format = RawFormat::f32;
    } else if (format == "f64") {
      o.read.raw_format = RawFormat::f64;
    } else {
      return fail(bad("--format", "f32 or f64"));
    }
  }
  if (line.given("--channels")) {
    if (o.read.raw_format == RawFormat::none) return fail("--channels is for raw samples (with --format)");
    const auto n = whole(*line.value("--channels"), MAX_CHANNELS);
    if (!n) {
      return fail(bad("--channels", "a whole number of channels from 1 to " + std::to_string(MAX_CHANNELS)));
    }
    o.read.raw_channels = *n;
  }
  if (line.given("--df")) {
    o.df_hz = within("--df", MIN_DF_HZ, MAX_DF_HZ);
    if (!o.df_hz) {
      return fail(bad("--df", "the resolution must be a number from " + range_text(MIN_DF_HZ, MAX_DF_HZ) + " Hz"));
    }
  }
  o.maximax = line.given("--maximax");
  if (line.given("--threads")) {
    const auto n = whole(*line.value("--threads"), 256);
    if (!n) return fail(bad("--threads", "a whole number from 1 to 256"));
    o.threads = static_cast<unsigned>(*n);
  }
  if (o.records.empty()) return fail("no RECORD given");
  if (q && damping) return fail("--q and --damping both given; give one");
  if (!q && !damping) return fail("--q Q or --damping RATIO is needed");
  // The spectral values the record is held against are verified over this
  // range of Q only.
  const double q_value = q ? *q : 1 / (2 * *damping);
  if (q_value < spectrum::EXACT_Q_MIN || q_value > spectrum::EXACT_Q_MAX) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", q_value);
    return fail("Q " + std::string(text) + " is outside " +
                std::to_string(static_cast<int>(spectrum::EXACT_Q_MIN)) + " to " +
                std::to_string(static_cast<int>(spectrum::EXACT_Q_MAX)) +
                ", the range the exact response is verified for");
  }
  if (!line.given("--out-dir") || line.value("--out-dir")->empty()) {
    return fail("--out-dir DIR is needed");
  }
  o.out_dir = *line.value("--out-dir");
  o.q = q ? *q : 1 / (2 * *damping);
  o.zeta = damping ? *damping : 1 / (2 * *q);
  parsed.notes = line.notes;
  parsed.options = std::move(o);
  return parsed;
}

}  // namespace kolmaren::record
