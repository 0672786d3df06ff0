// The response spectra of one environment, as every companion reads them:
// per natural frequency the RMS response, the relative displacement, the
// extreme response over the duration and the fatigue value for each exponent
// held, with Q, the duration and where the numbers came from. They are
// either read from a kolmaren run's files as printed (printed_spectra in
// run_directory.h), computed exactly from a PSD (exact_spectra), or, for a
// measured record, read from the record's own spectra file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "spectrum/exact_response.h"

namespace kolmaren::results {

enum class SpectraSource { printed, exact, measured };

struct FatigueSpectrum {
  double exponent = 0.0;
  std::vector<double> values;  // per natural frequency
};

struct ResponseSpectra {
  std::vector<double> fn_hz;
  double q = 0.0;
  double duration_s = 0.0;
  std::vector<double> response_grms;
  std::vector<double> relative_displacement_in;            // inch RMS
  std::vector<std::optional<double>> extreme_response_grms;  // nullopt where fn T < sqrt(e)
  std::vector<FatigueSpectrum> fatigue;                      // ascending exponent
  SpectraSource source = SpectraSource::printed;
  std::string origin;  // where it came from, for messages and reports
  std::vector<spectrum::PsdBreakpoint> psd;  // the PSD behind it, when there is one
  // A record's: its values are measured up to this natural frequency (a
  // tenth of its rate); the rows above it are the exact Gaussian spectra of
  // its Welch PSD. None where every row is measured or none is.
  std::optional<double> measured_to_hz;

  // The fatigue spectrum of this exponent; nullptr when it holds none.
  const FatigueSpectrum* fatigue_for(double exponent) const;
};

// The spectra of a PSD for Q, a duration and the exponents asked for, at the
// natural frequencies given, by the exact engine (no grid, no cut at 5 kHz).
// The exponents come back ascending, each once.
ResponseSpectra exact_spectra(const spectrum::LogLogPsd& psd, double q, double seconds,
                              const std::vector<double>& exponents, const std::vector<double>& fn_hz,
                              std::string origin);

// The extreme response of every row from R and the duration.
std::vector<std::optional<double>> extreme_responses(const std::vector<double>& fn_hz,
                                                     const std::vector<double>& response_grms, double seconds);

// Why these spectra cannot be judged: a duration so long that a fatigue value
// passes the largest number a double holds, named with its exponent and row;
// "" when every value is finite.
std::string beyond_the_largest_number(const ResponseSpectra& spectra);

// "exact", "as printed" or "measured", for reports.
const char* source_text(SpectraSource source);

}  // namespace kolmaren::results
