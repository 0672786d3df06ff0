/*
 * Builds and inspects per-natural-frequency response spectra. exact_spectra fills each row's RMS
 * response and relative displacement from the exact engine for a PSD. It then derives each row's
 * extreme response from that response and the duration, and adds one fatigue spectrum per distinct
 * exponent, ascending. fatigue_for and beyond_the_largest_number scan finished fatigue spectra;
 * the latter names the first value that is not finite. source_text gives each source its report
 * word.
 */
#include "results/response_spectra.h"

#include <algorithm>
#include <cmath>

#include "results/text.h"

namespace kolmaren::results {

const FatigueSpectrum* ResponseSpectra::fatigue_for(double exponent) const {
  for (const FatigueSpectrum& spectrum : fatigue) {
    if (spectrum.exponent == exponent) return &spectrum;
  }
  return nullptr;
}

std::string beyond_the_largest_number(const ResponseSpectra& spectra) {
  for (const FatigueSpectrum& fatigue : spectra.fatigue) {
    for (std::size_t i = 0; i < fatigue.values.size(); ++i) {
      // Both infinity and NaN count; the row index i doubles as the index into fn_hz, so fatigue
      // values run parallel to the natural frequencies.
      if (!std::isfinite(fatigue.values[i])) {
        return formatted("%s: a duration of %g s gives fatigue values beyond the largest number (exponent %g at %.2f Hz); "
                         "give a shorter duration",
                         spectra.origin.c_str(), spectra.duration_s, fatigue.exponent, spectra.fn_hz[i]);
      }
    }
  }
  return "";
}

std::vector<std::optional<double>> extreme_responses(const std::vector<double>& fn_hz,
                                                     const std::vector<double>& response_grms, double seconds) {
  std::vector<std::optional<double>> extremes;
  extremes.reserve(fn_hz.size());
  for (std::size_t i = 0; i < fn_hz.size(); ++i) {
    // One entry per fn_hz row, taken with the response at the same index, so response_grms must be
    // at least as long as fn_hz.
    extremes.push_back(spectrum::extreme_response(response_grms[i], fn_hz[i], seconds));
  }
  return extremes;
}

ResponseSpectra exact_spectra(const spectrum::LogLogPsd& psd, double q, double seconds,
                              const std::vector<double>& exponents, const std::vector<double>& fn_hz,
                              std::string origin) {
  ResponseSpectra spectra;
  spectra.fn_hz = fn_hz;
  spectra.q = q;
  spectra.duration_s = seconds;
  spectra.source = SpectraSource::exact;
  spectra.origin = std::move(origin);
  spectra.psd = psd.breakpoints();
  // The damping ratio behind Q: Q 10 gives zeta 0.05.
  const double zeta = 1.0 / (2.0 * q);
  for (const spectrum::ExactRow& row : spectrum::exact_response_spectrum(psd, fn_hz, zeta)) {
    spectra.response_grms.push_back(row.response_grms);
    spectra.relative_displacement_in.push_back(row.relative_displacement_in);
  }
  spectra.extreme_response_grms = extreme_responses(fn_hz, spectra.response_grms, seconds);
  // Sorted and de-duplicated copy: exponents {6.4, 4, 4} give fatigue spectra for 4 and then 6.4,
  // each once.
  std::vector<double> ascending = exponents;
  std::sort(ascending.begin(), ascending.end());
  ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
  for (const double b : ascending) {
    FatigueSpectrum fatigue{b, {}};
    fatigue.values.reserve(fn_hz.size());
    for (std::size_t i = 0; i < fn_hz.size(); ++i) {
      // Each value uses the exact RMS response already stored for that row, so the response loop
      // above must run first.
      fatigue.values.push_back(spectrum::fatigue_value(fn_hz[i], seconds, b, spectra.response_grms[i]));
    }
    spectra.fatigue.push_back(std::move(fatigue));
  }
  return spectra;
}

const char* source_text(SpectraSource source) {
  switch (source) {
    case SpectraSource::printed:
      return "as printed";
    case SpectraSource::exact:
      return "exact";
    case SpectraSource::measured:
      return "measured";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

}  // namespace kolmaren::results
