/*
 * Makes a text record of random noise shaped to each channel's PSD breakpoints and runs
 * kolmaren-record on it. shaped_noise gives each frequency bin an amplitude from level_at and a
 * seeded random phase, then an inverse FFT turns the bins into samples. write_record adds each
 * channel's optional signal and writes a header of names and one row per sample. make_record_run
 * writes that record into the directory and runs the program with its rate and output directory,
 * returning an empty string on success.
 */
#include "tests/support/record_run.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <random>

#include "tests/support/child.h"
#include "tests/support/files.h"

namespace kolmaren::test_support {

namespace {

// The level of a breakpoint table at f: log-log between breakpoints, 0
// outside them.
double level_at(const std::vector<std::pair<double, double>>& psd, double f) {
  // Breakpoints must rise in frequency; a frequency on a shared breakpoint takes the first
  // segment, with the same value. Example: 20 Hz at 0.01 and 80 Hz at 0.04 give slope 1, so 40 Hz
  // reads 0.02.
  for (std::size_t i = 0; i + 1 < psd.size(); ++i) {
    const auto [f0, l0] = psd[i];
    const auto [f1, l1] = psd[i + 1];
    if (f >= f0 && f <= f1) return l0 * std::pow(f / f0, std::log(l1 / l0) / std::log(f1 / f0));
  }
  return 0.0;
}

// In place, radix 2: x_k = sum_n X_n e^{+2 pi i k n / N}.
void inverse_transform(std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  // Bit-reversal permutation: j holds the bit-reversed index of i, incremented from the top bit
  // down; swapping only when i < j moves each pair once.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // Butterflies of doubling length with a positive angle and no division by n give the
  // unnormalised inverse transform; n must be a power of two.
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const double angle = 2 * std::numbers::pi / static_cast<double>(length);
    for (std::size_t start = 0; start < n; start += length) {
      for (std::size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
        const std::complex<double> a = x[start + k];
        const std::complex<double> b = x[start + k + length / 2] * w;
        x[start + k] = a + b;
        x[start + k + length / 2] = a - b;
      }
    }
  }
}

}  // namespace

std::vector<double> shaped_noise(const RecordChannel& channel, double rate_hz, int samples_log2) {
  // Bin spacing is rate over n: 1024 Hz and samples_log2 10 give 1 Hz bins.
  const std::size_t n = std::size_t{1} << samples_log2;
  const double df = rate_hz / static_cast<double>(n);
  std::mt19937_64 random(channel.seed);
  std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
  std::vector<std::complex<double>> lines(n);
  // Only the positive frequencies are set: the real part of the transform is
  // then the sum of the lines A cos(2 pi f t + p), each of mean square A^2 / 2.
  for (std::size_t k = 1; k < n / 2; ++k) {
    // Amplitude sqrt(2 S df) gives a line of mean square S df, so the lines together match the
    // PSD's area; S 0.04 and df 1 give about 0.283. Bin 0 and bins from n/2 up stay zero: no
    // constant part and no Nyquist line.
    const double amplitude = std::sqrt(2 * level_at(channel.psd, static_cast<double>(k) * df) * df);
    lines[k] = std::polar(amplitude, phase(random));
  }
  inverse_transform(lines);
  std::vector<double> samples(n);
  // The real part is the cosine sum; the imaginary part is dropped.
  for (std::size_t i = 0; i < n; ++i) samples[i] = lines[i].real();
  return samples;
}

void write_record(const std::filesystem::path& file, const RecordRun& run) {
  std::vector<std::vector<double>> columns;
  std::string text;
  for (const RecordChannel& channel : run.channels) {
    columns.push_back(shaped_noise(channel, run.rate_hz, run.samples_log2));
    if (channel.signal) {
      for (std::size_t i = 0; i < columns.back().size(); ++i) {
        columns.back()[i] += channel.signal(static_cast<double>(i) / run.rate_hz);
      }
    }
    // Header of space-separated channel names.
    text += (text.empty() ? "" : " ") + channel.name;
  }
  text += "\n";
  // Rows follow the first channel's length; every channel has n samples, as all share rate and
  // samples_log2.
  for (std::size_t i = 0; i < columns.front().size(); ++i) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      char value[32];
      // %.9g keeps nine significant digits.
      std::snprintf(value, sizeof value, "%s%.9g", c == 0 ? "" : " ", columns[c][i]);
      text += value;
    }
    text += "\n";
  }
  write_file(file, text);
}

std::string make_record_run(const std::string& kolmaren_record, const std::filesystem::path& directory,
                            const std::string& out_dir, const RecordRun& run) {
  write_record(directory / run.file, run);
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.17g", run.rate_hz);
  std::vector<std::string> args = {run.file, "--rate", rate, "--out-dir", out_dir};
  args.insert(args.end(), run.options.begin(), run.options.end());
  // Allows 120 seconds instead of the default 20.
  const ChildResult result =
      run_child({.program = kolmaren_record, .args = args, .directory = directory, .limit = std::chrono::seconds(120)});
  if (!result.exited || result.status != 0) {
    return "kolmaren-record in " + directory.string() + " ended with status " + std::to_string(result.status) + ": " +
           result.err;
  }
  return {};
}

}  // namespace kolmaren::test_support
