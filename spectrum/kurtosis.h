// Non-Gaussian random vibration given by a PSD and a kurtosis, as
// kurtosis-controlled shakers make it and as field data often show it
// (bursts): the amplitude-modulated model. The input is a Gaussian process
// of the PSD's shape whose variance is multiplied by a slowly varying
// factor V, E[V] = 1, so that the PSD is unchanged and the kurtosis is
// K = 3 E[V^2]. V is taken gamma-distributed, of shape k = 3 / (K - 3): the
// compound-Gaussian (K-distribution) model of bursting vibration, whose
// amplitudes go from Gaussian (K = 3) to Laplace (K = 6) and beyond.
//
// Where V varies slower than the oscillator settles (its time constant
// Q / (pi fn), the inverse of its half-power bandwidth), the response is
// Gaussian at every moment with its variance times V, and carries the
// input's kurtosis: Kihm, Rizzi, Ferguson and Halfpenny, "Understanding how
// kurtosis is transferred from input acceleration to stress response and its
// influence on fatigue life", Proc. RASD 2013. Then, with the response's RMS
// R its Gaussian value:
//   damage:  E[(R sqrt V)^b] / R^b = E[V^(b/2)] = Gamma(k + b/2) / (Gamma(k) k^(b/2))
//   peaks:   the expected count above a over fn T cycles is
//            fn T E[exp(-a^2 / (2 R^2 V))], and the most probable largest
//            peak the a that makes it 1 (R sqrt(2 ln(fn T)) at K = 3).
// Where the modulation is faster than that, the oscillator averages it out
// and its response tends to the Gaussian one: the model's values are then an
// upper bound. The model is symmetric: it has no skewness.
#pragma once

#include <optional>
#include <vector>

namespace kolmaren::spectrum {

inline constexpr double GAUSSIAN_KURTOSIS = 3.0;
// The kurtoses the model takes: from Gaussian to bursts far beyond what
// kurtosis-controlled shakers produce (they rarely exceed 10).
inline constexpr double MAX_KURTOSIS = 20.0;

// The fatigue value's factor over the Gaussian one of the same PSD, for the
// exponent b: E[V^(b/2)]. 1 at K = 3.
double kurtosis_damage_factor(double kurtosis, double exponent);

// The most probable largest peak of each row's response (RMS r at fn) over
// `seconds`, input kurtosis K; nullopt where fn T is below sqrt(e), as for a
// Gaussian response (extreme_response in exact_response.h).
std::vector<std::optional<double>> kurtosis_extreme_responses(const std::vector<double>& fn_hz,
                                                              const std::vector<double>& response_grms,
                                                              double seconds, double kurtosis);

// E[exp(-y / V)] for the variance factor V of the kurtosis: the share of a
// Gaussian's exp(-y) exceedance a modulated response keeps. exp(-y) at K = 3.
double kurtosis_exceedance(double y, double kurtosis);

}  // namespace kolmaren::spectrum
