#include "spectrum/band_tones.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "spectrum/golden_section.h"

namespace kolmaren::spectrum {
namespace {

// A piece of the band is accepted when Simpson's rule on it and on its two
// halves agree to this fraction of the piece (Richardson's estimate of the
// error is a fifteenth of it), or of the whole integral's first estimate.
constexpr double PIECE_TOLERANCE = 1e-9;
constexpr double WHOLE_TOLERANCE = 1e-12;
constexpr int MAX_HALVINGS = 40;
// Cuts where a band tone passes fn (1 +- k zeta): the response changes on
// the scale of zeta fn there.
constexpr double RESONANCE_CUTS[] = {0.0, 1.0, 3.0, 9.0, 27.0};

// What is averaged: the fatigue values and the two mean squares.
std::vector<double> averaged(const TonalRow& row) {
  std::vector<double> values = row.fatigue;
  values.push_back(row.response_grms * row.response_grms);
  values.push_back(row.displacement_in * row.displacement_in);
  return values;
}

// Whether the halves' sum agrees with the whole piece's estimate for every value.
bool converged(const std::vector<double>& coarse, const std::vector<double>& left, const std::vector<double>& right,
               const std::vector<double>& whole) {
  for (std::size_t j = 0; j < coarse.size(); ++j) {
    const double fine = left[j] + right[j];
    const double error = std::abs(fine - coarse[j]);
    if (!(error <= PIECE_TOLERANCE * std::abs(fine) || error <= WHOLE_TOLERANCE * std::abs(whole[j]))) return false;
  }
  return true;
}

class BandAverage {
 public:
  BandAverage(const RowOfTones& row_of, const std::vector<Tone>& tones, const std::vector<BandTone>& bands)
      : row_of_(row_of), tones_(tones), bands_(bands) {}

  TonalRow row_at(double u) const {
    std::vector<Tone> all = tones_;
    for (const BandTone& band : bands_) all.push_back(band.at(u));
    return row_of_(all);
  }

  // The values at u, each position's peak kept.
  std::vector<double> values_at(double u) {
    const TonalRow row = row_at(u);
    peaks_[u] = row.peak_g;
    return averaged(row);
  }

  std::vector<double> integral(const std::vector<double>& cuts) {
    std::vector<double> whole;
    struct Piece {
      double a, b;
      std::vector<double> fa, fm, fb;
      int halvings;
    };
    std::vector<Piece> pending;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      const double a = cuts[i], b = cuts[i + 1];
      pending.push_back({a, b, values_at(a), values_at(0.5 * (a + b)), values_at(b), 0});
      const std::vector<double> s = simpson(pending.back());
      if (whole.empty()) whole.assign(s.size(), 0.0);
      for (std::size_t j = 0; j < s.size(); ++j) whole[j] += s[j];
    }
    std::vector<double> total(whole.size(), 0.0);
    while (!pending.empty()) {
      Piece piece = std::move(pending.back());
      pending.pop_back();
      const double m = 0.5 * (piece.a + piece.b);
      Piece left{piece.a, m, piece.fa, values_at(0.5 * (piece.a + m)), piece.fm, piece.halvings + 1};
      Piece right{m, piece.b, piece.fm, values_at(0.5 * (m + piece.b)), piece.fb, piece.halvings + 1};
      const std::vector<double> coarse = simpson(piece);
      const std::vector<double> l = simpson(left), r = simpson(right);
      if (piece.halvings >= MAX_HALVINGS || converged(coarse, l, r, whole)) {
        // Richardson's extrapolation of the two estimates.
        for (std::size_t j = 0; j < coarse.size(); ++j) total[j] += l[j] + r[j] + (l[j] + r[j] - coarse[j]) / 15.0;
        continue;
      }
      pending.push_back(std::move(left));
      pending.push_back(std::move(right));
    }
    return total;
  }

  // The largest response: the largest position seen, refined between its
  // neighbours.
  double largest_peak() const {
    auto best = std::max_element(peaks_.begin(), peaks_.end(),
                                 [](const auto& x, const auto& y) { return x.second < y.second; });
    double a = best == peaks_.begin() ? best->first : std::prev(best)->first;
    double b = std::next(best) == peaks_.end() ? best->first : std::next(best)->first;
    const auto peak = [&](double u) { return row_at(u).peak_g; };
    return std::max(best->second, golden_maximum(peak, a, b));
  }

 private:
  static std::vector<double> simpson(const auto& piece) {
    std::vector<double> s(piece.fa.size());
    const double h = (piece.b - piece.a) / 6.0;
    for (std::size_t j = 0; j < s.size(); ++j) s[j] = h * (piece.fa[j] + 4.0 * piece.fm[j] + piece.fb[j]);
    return s;
  }

  const RowOfTones& row_of_;
  const std::vector<Tone>& tones_;
  const std::vector<BandTone>& bands_;
  std::map<double, double> peaks_;  // position -> the largest response there
};

// The band's ends and the positions where a band tone passes fn (1 +- k zeta).
std::vector<double> position_cuts(const std::vector<BandTone>& bands, double fn_hz, double zeta) {
  std::vector<double> cuts = {0.0, 1.0};
  for (const BandTone& band : bands) {
    for (const double k : RESONANCE_CUTS) {
      for (const double f : {fn_hz * (1.0 + k * zeta), fn_hz * (1.0 - k * zeta)}) {
        const double u = (f - band.from_hz) / (band.to_hz - band.from_hz);
        if (u > 0.0 && u < 1.0) cuts.push_back(u);
      }
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

}  // namespace

TonalRow banded_row(const RowOfTones& row_of, const std::vector<Tone>& tones, const std::vector<BandTone>& bands,
                    double fn_hz, double zeta) {
  if (bands.empty()) return row_of(tones);
  BandAverage average(row_of, tones, bands);
  // Over u from 0 to 1: the integral is the average.
  const std::vector<double> mean = average.integral(position_cuts(bands, fn_hz, zeta));
  TonalRow row;
  const std::size_t exponents = mean.size() - 2;
  row.fatigue.assign(mean.begin(), mean.begin() + static_cast<long>(exponents));
  row.response_grms = std::sqrt(mean[exponents]);
  row.displacement_in = std::sqrt(mean[exponents + 1]);
  row.peak_g = average.largest_peak();
  return row;
}

}  // namespace kolmaren::spectrum
