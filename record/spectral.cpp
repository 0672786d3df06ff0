#include "record/spectral.h"

#include <thread>

namespace kolmaren::record {

std::vector<spectrum::ExactRow> spectral_responses(const std::vector<std::pair<double, double>>& psd,
                                                   const std::vector<double>& fn_hz, double zeta) {
  std::vector<spectrum::PsdBreakpoint> breakpoints;
  breakpoints.reserve(psd.size());
  for (const auto& [f, level] : psd) breakpoints.push_back({f, level});
  if (*spectrum::psd_problem(breakpoints) != '\0') return {};
  const spectrum::LogLogPsd level(std::move(breakpoints));
  // Thousands of breakpoints make this a second's work: two halves at once.
  const auto half = static_cast<std::ptrdiff_t>(fn_hz.size() / 2);
  std::vector<spectrum::ExactRow> low, high;
  std::thread upper([&] {
    high = spectrum::exact_response_spectrum(level, {fn_hz.begin() + half, fn_hz.end()}, zeta);
  });
  low = spectrum::exact_response_spectrum(level, {fn_hz.begin(), fn_hz.begin() + half}, zeta);
  upper.join();
  low.insert(low.end(), high.begin(), high.end());
  return low;
}

}  // namespace kolmaren::record
