#include "record/spectral.h"

#include <cmath>

namespace kolmaren::record {

// The integral of |H(f / fn)|^2 PSD(f) over the Welch bins, one bin width
// each (the bins are the PSD's own resolution).
std::vector<double> spectral_responses(const Spectrum& psd, const std::vector<double>& fn_hz,
                                       double zeta) {
  std::vector<double> r;
  const double df = psd.freq_hz.size() > 1 ? psd.freq_hz[1] - psd.freq_hz[0]
                                           : (psd.freq_hz.empty() ? 0 : psd.freq_hz[0]);
  for (double fn : fn_hz) {
    double sum = 0;
    for (std::size_t k = 0; k < psd.freq_hz.size(); ++k) {
      const double rho = psd.freq_hz[k] / fn;
      const double damping = 2 * zeta * rho;
      const double one_less = 1 - rho * rho;
      const double h2 = (1 + damping * damping) / (one_less * one_less + damping * damping);
      sum += h2 * psd.level[k] * df;
    }
    r.push_back(std::sqrt(sum));
  }
  return r;
}

}  // namespace kolmaren::record
