/*
 * Corrects a phase's Gaussian spectra in place for a kurtosis and writes its summary line.
 * apply_kurtosis expects spectra that are still Gaussian, because it multiplies every fatigue
 * value.
 */
#include "mission/non_gaussian.h"

#include "cli/formatted.h"
#include "spectrum/kurtosis.h"

namespace kolmaren::mission {

void apply_kurtosis(results::ResponseSpectra& spectra, double kurtosis, double peak_seconds) {
  for (results::FatigueSpectrum& fatigue : spectra.fatigue) {
    const double factor = spectrum::kurtosis_damage_factor(kurtosis, fatigue.exponent);
    for (double& value : fatigue.values) value *= factor;
  }
  // The extreme response is replaced rather than scaled: it is made again from fn_hz and the
  // unchanged response RMS over peak_seconds.
  spectra.extreme_response_grms =
      spectrum::kurtosis_extreme_responses(spectra.fn_hz, spectra.response_grms, peak_seconds, kurtosis);
}

std::string kurtosis_text(double kurtosis, const std::vector<double>& exponents) {
  std::string text = cli::formatted("kurtosis %g (amplitude-modulated model: fatigue", kurtosis);
  const char* comma = "";
  for (const double b : exponents) {
    text += cli::formatted("%s b=%g x%.3g", comma, b, spectrum::kurtosis_damage_factor(kurtosis, b));
    comma = ",";
  }
  return text + ")";
}

}  // namespace kolmaren::mission
