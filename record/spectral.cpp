#include "record/spectral.h"

#include <cmath>
#include <thread>

#include "spectrum/exact_response.h"

namespace kolmaren::record {

std::vector<double> spectral_responses(const std::vector<std::pair<double, double>>& psd,
                                       const std::vector<double>& fn_hz, double zeta) {
  std::vector<spectrum::PsdBreakpoint> breakpoints;
  breakpoints.reserve(psd.size());
  for (const auto& [f, level] : psd) breakpoints.push_back({f, level});
  if (*spectrum::psd_problem(breakpoints) != '\0') return {};
  const spectrum::LogLogPsd level(std::move(breakpoints));
  // Thousands of breakpoints make this a second's work: the natural
  // frequencies taken by two threads in turn.
  std::vector<double> r(fn_hz.size());
  auto work = [&](std::size_t first) {
    for (std::size_t j = first; j < fn_hz.size(); j += 2) {
      r[j] = std::sqrt(spectrum::exact_response_squared(level, fn_hz[j], zeta));
    }
  };
  std::thread other(work, 1);
  work(0);
  other.join();
  return r;
}

}  // namespace kolmaren::record
