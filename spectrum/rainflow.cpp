#include "spectrum/rainflow.h"

#include <cmath>
#include <utility>

#include "spectrum/powers.h"

namespace kolmaren::spectrum {

RainflowCounter::RainflowCounter(std::vector<double> exponents)
    : exponents_(std::move(exponents)), sums_(exponents_.size(), 0.0) {
  stack_.resize(64);
}

// Sum of weight amplitude^b over the batch, per exponent: the powers as
// vectors, then added in four interleaved partial sums (always the same
// ones for a given batch, so the digits do not depend on the machine).
void RainflowCounter::add_up_pending() {
  std::array<double, BATCH> power;
  for (std::size_t e = 0; e < exponents_.size(); ++e) {
    const double b = exponents_[e];
    if (b == 4.0) {  // the common exponent, by two squarings
      for (std::size_t i = 0; i < pending_; ++i) {
        const double square = amplitude_[i] * amplitude_[i];
        power[i] = square * square;
      }
    } else {
      raise_all(amplitude_.data(), pending_, b, power.data());
    }
    double partial[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < pending_; ++i) partial[i % 4] += weight_[i] * power[i];
    sums_[e] += (partial[0] + partial[1]) + (partial[2] + partial[3]);
  }
  pending_ = 0;
}

std::vector<double> RainflowCounter::damage_sums_so_far() const {
  std::vector<double> sums = sums_;
  for (std::size_t e = 0; e < exponents_.size(); ++e) {
    for (std::size_t i = 0; i < pending_; ++i) sums[e] += weight_[i] * std::pow(amplitude_[i], exponents_[e]);
  }
  return sums;
}

// ASTM E1049 5.4.4: X is the range of the newest two reversals, Y the one
// before it. While X >= Y, Y is a cycle: a half cycle when it holds the
// starting point (which is then dropped), else a full one (both its points
// dropped).
void RainflowCounter::close_cycles() {
  double* stack = stack_.data();
  std::size_t n = open_;
  while (n >= 3) {
    const double x = std::fabs(stack[n - 1] - stack[n - 2]);
    const double y = std::fabs(stack[n - 2] - stack[n - 3]);
    if (x < y) break;
    if (n == 3) {
      count(y, true);
      stack[0] = stack[1];
      stack[1] = stack[2];
      n = 2;
    } else {
      count(y, false);
      stack[n - 3] = stack[n - 1];
      n -= 2;
    }
  }
  open_ = n;
}

void RainflowCounter::finish() {
  for (std::size_t i = 1; i < open_; ++i) {
    count(std::fabs(stack_[i] - stack_[i - 1]), true);
  }
  open_ = 0;
  add_up_pending();
}

}  // namespace kolmaren::spectrum
