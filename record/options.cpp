#include "record/options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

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
    "a sound file (WAV, FLAC, ...), or raw little-endian samples (--format).\n"
    "\n"
    "  --q Q                  quality factor of the single-degree-of-freedom system\n"
    "  --damping RATIO        damping ratio instead (Q = 1 / (2 RATIO))\n"
    "  --exponents LIST       fatigue exponents, comma-separated (default 4,6.4)\n"
    "  --rate HZ              sample rate: every text column is a channel; needed\n"
    "                         for raw samples\n"
    "  --units g|m/s2         units of the samples (default g; m/s2 is divided by\n"
    "                         9.80665)\n"
    "  --scale VALUE          full scale of integer PCM sound files, in the units\n"
    "  --format f32|f64       raw little-endian samples of this type\n"
    "  --channels N           channels interleaved in raw samples (default 1)\n"
    "  --df HZ                PSD resolution (default the finest of 1, 2, 5 Hz that\n"
    "                         leaves at least 30 averages)\n"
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

bool parse_decimal(const std::string& text, double& value) {
  if (text.empty()) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  value = std::strtod(begin, &end);
  if (end == begin || *end != '\0' || !std::isfinite(value)) return false;
  // Decimal numbers only: no hexadecimal, no "inf" or "nan".
  return text.find_first_not_of("0123456789.eE+-") == std::string::npos;
}

}  // namespace

ParsedOptions parse_options(int argc, char** argv) {
  ParsedOptions parsed;
  Options o;
  std::set<std::string> seen;
  std::optional<double> q, damping;
  bool have_out = false;
  auto fail = [&](const std::string& text) {
    parsed.error = text;
    return parsed;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      parsed.help = true;
      return parsed;
    }
    if (arg == "--version") {
      parsed.version = true;
      return parsed;
    }
    if (arg.rfind("--", 0) != 0 || arg == "--") {
      if (arg == "--") {
        for (++i; i < argc; ++i) o.records.emplace_back(argv[i]);
        break;
      }
      if (arg.size() > 1 && arg[0] == '-') return fail("unknown option " + arg);
      o.records.emplace_back(arg);
      continue;
    }
    std::string value;
    const std::size_t eq = arg.find('=');
    const bool flag = arg == "--maximax";
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    } else if (!flag) {
      if (i + 1 >= argc) return fail(arg + " needs a value");
      value = argv[++i];
    }
    if (!seen.insert(arg).second) return fail(arg + " given twice");
    double number = 0;
    auto positive = [&](const char* what) {
      if (!parse_decimal(value, number) || !(number > 0)) {
        parsed.error = arg + " \"" + value + "\": " + what;
        return false;
      }
      return true;
    };
    if (arg == "--q") {
      if (!positive("Q must be a number above 0.5")) return parsed;
      if (!(number > 0.5)) return fail("--q " + value + ": Q must be above 0.5 (an underdamped system)");
      q = number;
    } else if (arg == "--damping") {
      if (!positive("the damping ratio must be a number from 0 to 1")) return parsed;
      if (!(number < 1)) return fail("--damping " + value + ": the damping ratio must be below 1");
      damping = number;
    } else if (arg == "--exponents") {
      o.exponents.clear();
      std::size_t start = 0;
      while (start <= value.size()) {
        const std::size_t comma = value.find(',', start);
        const std::string item =
            value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double b = 0;
        if (!parse_decimal(item, b) || !(b > 0) || b > 50) {
          return fail("--exponents \"" + value + "\": each exponent a number above 0 and at most 50");
        }
        o.exponents.push_back(b);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      std::sort(o.exponents.begin(), o.exponents.end());
      o.exponents.erase(std::unique(o.exponents.begin(), o.exponents.end()), o.exponents.end());
    } else if (arg == "--rate") {
      if (!positive("the sample rate must be a number above 0")) return parsed;
      o.read.rate_hz = number;
    } else if (arg == "--units") {
      if (value == "g" || value == "G") {
        o.read.units_per_g = 1.0;
      } else if (value == "m/s2" || value == "m/s^2") {
        o.read.units_per_g = STANDARD_GRAVITY_M_PER_S2;
      } else {
        return fail("--units \"" + value + "\": g or m/s2");
      }
    } else if (arg == "--scale") {
      if (!positive("full scale must be a number above 0")) return parsed;
      o.read.full_scale = number;
    } else if (arg == "--format") {
      if (value == "f32") {
        o.read.raw_format = RawFormat::f32;
      } else if (value == "f64") {
        o.read.raw_format = RawFormat::f64;
      } else {
        return fail("--format \"" + value + "\": f32 or f64");
      }
    } else if (arg == "--channels") {
      if (!positive("a whole number of channels from 1 to 1024") || number != std::floor(number) ||
          number > 1024) {
        return fail("--channels \"" + value + "\": a whole number of channels from 1 to 1024");
      }
      o.read.raw_channels = static_cast<int>(number);
    } else if (arg == "--df") {
      if (!positive("the resolution must be a number above 0")) return parsed;
      o.df_hz = number;
    } else if (arg == "--maximax") {
      o.maximax = true;
    } else if (arg == "--out-dir") {
      if (value.empty()) return fail("--out-dir needs a directory");
      o.out_dir = value;
      have_out = true;
    } else if (arg == "--threads") {
      if (!positive("a whole number from 1 to 256") || number != std::floor(number) || number > 256) {
        return fail("--threads \"" + value + "\": a whole number from 1 to 256");
      }
      o.threads = static_cast<unsigned>(number);
    } else {
      return fail("unknown option " + arg);
    }
  }
  if (o.records.empty()) return fail("no RECORD given");
  if (q && damping) return fail("--q and --damping both given; give one");
  if (!q && !damping) return fail("--q Q or --damping RATIO is needed");
  if (!have_out) return fail("--out-dir DIR is needed");
  if (o.read.raw_format == RawFormat::none && seen.count("--channels")) {
    return fail("--channels is for raw samples (with --format)");
  }
  o.q = q ? *q : 1 / (2 * *damping);
  o.zeta = damping ? *damping : 1 / (2 * *q);
  parsed.options = std::move(o);
  return parsed;
}

}  // namespace kolmaren::record
