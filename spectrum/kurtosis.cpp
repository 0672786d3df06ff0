#include "spectrum/kurtosis.h"

#include <cmath>
#include <vector>

#include "spectrum/exact_response.h"

namespace kolmaren::spectrum {
namespace {

// The variance factor's gamma shape: K = 3 (1 + 1 / k).
double variance_shape(double kurtosis) { return GAUSSIAN_KURTOSIS / (kurtosis - GAUSSIAN_KURTOSIS); }

// E[exp(-y / V)] integrated over t = ln V by the trapezoid rule: the
// integrand k^k / Gamma(k) exp(k t - k e^t - y e^-t) is smooth in t, a few
// tenths wide even for k in the hundreds (K just above 3), and negligible
// outside these bounds for the shapes MAX_KURTOSIS allows (k >= 0.17) and
// the y of a largest peak (y > 0.5).
constexpr double LOG_V_LOW = -40.0;
constexpr double LOG_V_HIGH = 8.0;
constexpr int LOG_V_STEPS = 9600;  // 0.005 in t: a dozen points across k = 300's width

// The variance factor's density on the grid in t, weighted for the
// trapezoid rule, and 1 / V at each point; made once per kurtosis.
class VarianceGrid {
 public:
  explicit VarianceGrid(double kurtosis) {
    const double k = variance_shape(kurtosis);
    const double log_norm = k * std::log(k) - std::lgamma(k);
    const double h = (LOG_V_HIGH - LOG_V_LOW) / LOG_V_STEPS;
    for (int i = 0; i <= LOG_V_STEPS; ++i) {
      const double t = LOG_V_LOW + h * i;
      const double end = i == 0 || i == LOG_V_STEPS ? 0.5 : 1.0;
      log_weight_.push_back(std::log(end * h) + log_norm + k * t - k * std::exp(t));
      inverse_.push_back(std::exp(-t));
    }
  }

  // E[exp(-y / V)] and its derivative in y, -E[exp(-y / V) / V].
  void exceedance(double y, double& value, double& slope) const {
    value = 0.0;
    slope = 0.0;
    for (std::size_t i = 0; i < inverse_.size(); ++i) {
      const double term = std::exp(log_weight_[i] - y * inverse_[i]);
      value += term;
      slope -= term * inverse_[i];
    }
  }

 private:
  std::vector<double> log_weight_;
  std::vector<double> inverse_;
};

// 2 ln(fn T) below 1 puts the largest peak under the RMS value (as for a
// Gaussian response).
constexpr double LEAST_TWO_LN_CYCLES = 1.0;
// Newton steps on g(y) = ln(fn T) + ln E[exp(-y / V)], y = a^2 / (2 r^2),
// kept within a bracket that halves where a step would leave it; g falls
// from ln(fn T) at y = 0 through 0 once.
constexpr int PEAK_STEPS = 100;
constexpr double PEAK_TOLERANCE = 1e-13;

double largest_peak_y(const VarianceGrid& grid, double ln_cycles) {
  double low = 0.0;
  double high = 4.0 * ln_cycles + 64.0;  // far beyond: exp(-y/V) there is below 1/(fn T) for every V the grid holds
  double y = ln_cycles;
  for (int i = 0; i < PEAK_STEPS; ++i) {
    double value = 0.0;
    double slope = 0.0;
    grid.exceedance(y, value, slope);
    const double g = ln_cycles + std::log(value);
    (g > 0.0 ? low : high) = y;
    double next = y - g / (slope / value);
    if (!(next > low && next < high)) next = (low + high) / 2.0;
    if (std::fabs(next - y) <= PEAK_TOLERANCE * y) return next;
    y = next;
  }
  return y;
}

}  // namespace

double kurtosis_damage_factor(double kurtosis, double exponent) {
  if (kurtosis == GAUSSIAN_KURTOSIS) return 1.0;
  const double k = variance_shape(kurtosis);
  const double half_b = exponent / 2.0;
  return std::exp(std::lgamma(k + half_b) - std::lgamma(k) - half_b * std::log(k));
}

double kurtosis_exceedance(double y, double kurtosis) {
  if (kurtosis == GAUSSIAN_KURTOSIS) return std::exp(-y);
  double value = 0.0;
  double slope = 0.0;
  VarianceGrid(kurtosis).exceedance(y, value, slope);
  return value;
}

std::vector<std::optional<double>> kurtosis_extreme_responses(const std::vector<double>& fn_hz,
                                                              const std::vector<double>& response_grms,
                                                              double seconds, double kurtosis) {
  std::vector<std::optional<double>> peaks;
  if (kurtosis == GAUSSIAN_KURTOSIS) {
    for (std::size_t i = 0; i < fn_hz.size(); ++i) peaks.push_back(extreme_response(response_grms[i], fn_hz[i], seconds));
    return peaks;
  }
  const VarianceGrid grid(kurtosis);
  for (std::size_t i = 0; i < fn_hz.size(); ++i) {
    const double ln_cycles = std::log(fn_hz[i] * seconds);
    if (!(2.0 * ln_cycles >= LEAST_TWO_LN_CYCLES)) {
      peaks.push_back(std::nullopt);
      continue;
    }
    peaks.push_back(response_grms[i] * std::sqrt(2.0 * largest_peak_y(grid, ln_cycles)));
  }
  return peaks;
}

}  // namespace kolmaren::spectrum
