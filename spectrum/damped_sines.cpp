/*
 * Checks a damped-sine sum, evaluates it at any time and samples it for the exact sampled-shock
 * solver. sampled_damped_sines walks the components once for the fastest frequency and the latest
 * decay time, then calls damped_sines_at at each sample time.
 */
#include "spectrum/damped_sines.h"

#include <algorithm>
#include <cmath>

#include "spectrum/analysis.h"

namespace kolmaren::spectrum {

const char* damped_sines_problem(const std::vector<DampedSine>& components) {
  if (components.empty()) return "a damped-sine sum needs at least one component";
  for (const DampedSine& c : components) {
    // Written as !(x > 0) so that a NaN frequency fails too.
    if (!(c.freq_hz > 0.0) || !std::isfinite(c.freq_hz)) return "each component's frequency must be a finite number above zero";
    if (!std::isfinite(c.amplitude_g) || c.amplitude_g == 0.0) return "each component's amplitude must be a finite number other than zero";
    if (!(c.zeta > 0.0 && c.zeta < 1.0)) return "each component's damping ratio must lie above 0 and below 1";
    if (!(c.delay_s >= 0.0) || !std::isfinite(c.delay_s)) return "each component's delay must be a finite number of seconds from 0 up";
  }
  return "";
}

double damped_sines_at(const std::vector<DampedSine>& components, double t) {
  double sum = 0.0;
  for (const DampedSine& c : components) {
    const double x = t - c.delay_s;
    // Before its delay a component adds nothing.
    if (x <= 0.0) continue;
    const double w = TWO_PI * c.freq_hz;
    sum += c.amplitude_g * std::exp(-c.zeta * w * x) * std::sin(w * x);
  }
  return sum;
}

SampledShock sampled_damped_sines(const std::vector<DampedSine>& components, double highest_fn_hz) {
  double fastest = 0.0, end_s = 0.0;
  for (const DampedSine& c : components) {
    fastest = std::max(fastest, c.freq_hz);
    // e^(-zeta w x) = DECAYED
    end_s = std::max(end_s, c.delay_s - std::log(DECAYED) / (c.zeta * TWO_PI * c.freq_hz));
  }
  SampledShock shock;
  // For example, a fastest component of 2000 Hz asks for at least 200000 samples per second.
  shock.rate_hz = std::max(DAMPED_SINE_SAMPLES_PER_PERIOD * fastest, SAMPLED_REACH_DIVISOR * highest_fn_hz);
  // The extra sample lets k run from 0 to ceil(end_s rate): end_s 0.01 s at 200000 Hz gives 2001
  // samples.
  const auto samples = static_cast<long>(std::ceil(end_s * shock.rate_hz)) + 1;
  shock.samples_g.reserve(static_cast<std::size_t>(samples));
  // Each time is k / rate from the index, so no rounding builds up along the pulse.
  for (long k = 0; k < samples; ++k) shock.samples_g.push_back(damped_sines_at(components, static_cast<double>(k) / shock.rate_hz));
  return shock;
}

}  // namespace kolmaren::spectrum
