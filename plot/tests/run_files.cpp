/*
 * Builds a complete run folder from a RunProfile for the plotting tests. The PSD breakpoints are
 * written to a.psd and vrs.in. A base-excited single-degree-of-freedom model then gives the RMS
 * response at SPECTRUM_ROWS natural frequencies, by integrating the PSD times the transmissibility
 * squared. Those rows are written out as the spectrum, displacement, fatigue and report files. The
 * output formatters fix each line's layout, so this code only computes the numbers, and write_run
 * hands the same rows to write_spectra and write_report so every file agrees.
 */
#include "plot/tests/run_files.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "output/formats.h"
#include "results/file_names.h"
#include "results/text.h"

namespace kolmaren::plot::testing {
namespace {

constexpr double PI = 3.14159265358979323846;
// Converts G to in/s², so a response in G times this, divided by ω², gives a displacement in
// inches.
constexpr double G_IN_PER_S2 = 386.0;
constexpr int INTEGRATION_STEPS = 3000;  // log-spaced, over the PSD's band

// Copies a formatted line into an owned string, so the rows can be appended one after another.
std::string text(const Line& line) { return std::string(line.view()); }

// The fatigue constant kolmaren pairs with each exponent.
double fatigue_constant(double exponent) { return *results::fatigue_constant(exponent); }

// The PSD between breakpoints is a straight line on log-log axes.
double psd_at(const RunProfile& profile, double f) {
  const auto& bp = profile.breakpoints;
  for (std::size_t i = 0; i + 1 < bp.size(); ++i) {
    if (f >= bp[i].first && f <= bp[i + 1].first) {
      // Between (20 Hz, 0.01) and (80 Hz, 0.04) the slope is ln 4 / ln 4 = 1, so 40 Hz gives 0.01
      // * 2 = 0.02 G²/Hz. A frequency outside the breakpoints falls through to 0.
      const double slope = std::log(bp[i + 1].second / bp[i].second) / std::log(bp[i + 1].first / bp[i].first);
      return bp[i].second * std::pow(f / bp[i].first, slope);
    }
  }
  return 0.0;
}

// Trapezoidal integral of psd * weight over the PSD's band.
template <typename Weight>
double integrate(const RunProfile& profile, Weight weight) {
  // Steps are log-spaced, f_i = low * ratio^(i/3000), so the last step lands on the top breakpoint
  // and every octave gets the same number of steps. Each trapezoid uses its own step's width.
  const double low = profile.breakpoints.front().first;
  const double ratio = profile.breakpoints.back().first / low;
  double sum = 0.0;
  double previous_f = low;
  double previous_value = psd_at(profile, low) * weight(low);
  for (int i = 1; i <= INTEGRATION_STEPS; ++i) {
    const double f = low * std::pow(ratio, static_cast<double>(i) / INTEGRATION_STEPS);
    const double value = psd_at(profile, f) * weight(f);
    sum += 0.5 * (value + previous_value) * (f - previous_f);
    previous_f = f;
    previous_value = value;
  }
  return sum;
}

// Base-excited oscillator: absolute acceleration transmissibility squared.
double transmissibility_squared(double f, double fn, double damping) {
  const double r = f / fn;
  const double two_zeta_r = 2.0 * damping * r;
  // Here r = f/fn. At resonance, with r = 1 and damping 0.05, this is (1 + 0.01) / 0.01 = 101.
  return (1.0 + two_zeta_r * two_zeta_r) / ((1.0 - r * r) * (1.0 - r * r) + two_zeta_r * two_zeta_r);
}

struct Row {
  double fn;
  double response;
};

std::vector<Row> response_rows(const RunProfile& profile) {
  std::vector<Row> rows;
  for (int k = 0; k < SPECTRUM_ROWS; ++k) {
    // k = 0 gives 5 Hz and k = 24 gives 10 Hz. Each row's response is the square root of the
    // integrated mean square, in GRMS.
    const double fn = 5.0 * std::pow(2.0, k / 24.0);
    const double mean_square =
        integrate(profile, [&](double f) { return transmissibility_squared(f, fn, profile.damping); });
    rows.push_back({fn, std::sqrt(mean_square)});
  }
  return rows;
}

void write_spectra(const std::filesystem::path& directory, const RunProfile& profile,
                   const std::vector<Row>& rows) {
  std::string vrs;
  std::string tsvrs;
  std::string rd;
  for (const Row& row : rows) {
    // tsvrs.txt carries three times the RMS response. rd_vrs.txt carries response * 386 / ω², the
    // relative displacement in inches.
    const double omega = 2.0 * PI * row.fn;
    vrs += text(spectrum_row(row.fn, row.response));
    tsvrs += text(spectrum_row(row.fn, 3.0 * row.response));
    rd += text(rd_vrs_row(row.fn, row.response * G_IN_PER_S2 / (omega * omega)));
  }
  write_file(directory / "vrs.txt", vrs);
  write_file(directory / "tsvrs.txt", tsvrs);
  write_file(directory / "rd_vrs.txt", rd);
  // The fatigue value as kolmaren writes it for R > 0:
  // fn T C sqrt(pi/2) R^b, which fixes the duration a reader infers.
  for (double exponent : profile.exponents) {
    std::string fatigue;
    for (const Row& row : rows) {
      // For example, fn 100 Hz, 60 s and R = 1 G give 100 * 60 * C * 1.2533. The file name comes
      // from the profile's damping and the exponent.
      fatigue += text(fatigue_row(row.fn, row.fn * profile.duration * fatigue_constant(exponent) *
                                              std::sqrt(PI / 2.0) * std::pow(row.response, exponent)));
    }
    write_file(directory / fatigue_file_name(profile.damping, exponent), fatigue);
  }
}

// vrs.out with the lines kolmaren writes, in its order.
void write_report(const std::filesystem::path& directory, const RunProfile& profile,
                  const std::vector<Row>& rows) {
  // The lines go in this order: an empty line and the damping line, then the input table header
  // and the first breakpoint, without a slope. Each further breakpoint follows with its log-log
  // slope and that slope in dB per octave, 10 log10 2 * slope; a slope of 1 gives 3.01. Last come
  // the overall line and the response rows, each with the response and three times it.
  std::string report = "\n" + text(damping_line(profile.damping));
  report += std::string(INPUT_RULE) + INPUT_NAMES + INPUT_UNITS;
  const auto& bp = profile.breakpoints;
  report += text(input_first_row(bp.front().first, bp.front().second));
  for (std::size_t i = 1; i < bp.size(); ++i) {
    const double slope = std::log(bp[i].second / bp[i - 1].second) / std::log(bp[i].first / bp[i - 1].first);
    report += text(input_row(bp[i].first, bp[i].second, slope, 10.0 * std::log10(2.0) * slope));
  }
  report += text(overall_acceleration_line(overall_grms(profile)));
  report += std::string(RESPONSE_RULE) + RESPONSE_NAMES + RESPONSE_UNITS;
  for (const Row& row : rows) {
    report += text(response_row(row.fn, row.response, 3.0 * row.response));
  }
  write_file(directory / "vrs.out", report);
}

}  // namespace

double overall_grms(const RunProfile& profile) {
  // A weight of 1 integrates the PSD itself, its area in G²; the square root is the overall GRMS.
  return std::sqrt(integrate(profile, [](double) { return 1.0; }));
}

// Three decimals, the precision the overall line carries.
std::string overall_text(const RunProfile& profile) { return results::formatted("%.3f", overall_grms(profile)); }

std::string fatigue_file_name(double damping, double exponent) {
  // Q is 1/(2 * damping), so 0.05 gives 10. choice is 1 for an exponent of exactly 4.0 and 2 for
  // any other, and is passed on as it is.
  const int choice = exponent == 4.0 ? 1 : 2;
  return results::fatigue_file_name(1.0 / (2.0 * damping), exponent, choice).c_str();
}

void write_run(const std::filesystem::path& directory, const RunProfile& profile) {
  // The folder is made first so that every write below has a place to go.
  std::filesystem::create_directories(directory);
  std::string psd;
  std::string echo;
  for (const auto& [f, level] : profile.breakpoints) {
    psd += text(apsd_row(f, level));
    echo += text(vrsin_row(f, level));
  }
  write_file(directory / "a.psd", psd);
  write_file(directory / "vrs.in", echo);
  const std::vector<Row> rows = response_rows(profile);
  write_spectra(directory, profile, rows);
  write_report(directory, profile, rows);
}

}  // namespace kolmaren::plot::testing
