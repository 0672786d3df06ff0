#include "record/spectral.h"

#include <cstddef>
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
  // Thousands of breakpoints make this a tenth of a second's work: the
  // natural frequencies in two halves, one per thread, each through the
  // engine's fast path for a whole spectrum.
  const std::size_t half = fn_hz.size() / 2;
  const std::vector<double> low(fn_hz.begin(), fn_hz.begin() + static_cast<std::ptrdiff_t>(half));
  const std::vector<double> high(fn_hz.begin() + static_cast<std::ptrdiff_t>(half), fn_hz.end());
  std::vector<spectrum::ExactRow> low_rows;
  std::thread other([&] { low_rows = spectrum::exact_response_spectrum(level, low, zeta); });
  const std::vector<spectrum::ExactRow> high_rows = spectrum::exact_response_spectrum(level, high, zeta);
  other.join();
  std::vector<double> r;
  r.reserve(fn_hz.size());
  for (const spectrum::ExactRow& row : low_rows) r.push_back(row.response_grms);
  for (const spectrum::ExactRow& row : high_rows) r.push_back(row.response_grms);
  return r;
}

}  // namespace kolmaren::record
