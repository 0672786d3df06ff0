#include "record/rainflow.h"

#include <cmath>
#include <utility>

namespace kolmaren::record {

namespace {

// amplitude^b: by multiplication for b = 4, otherwise as exp(b ln a), which
// costs half of pow and is as close (relative error a few 1e-16 times b ln a).
double power(double amplitude, double exponent) {
  if (exponent == 4.0) {
    const double square = amplitude * amplitude;
    return square * square;
  }
  if (!(amplitude > 0)) return std::pow(amplitude, exponent);
  return std::exp(exponent * std::log(amplitude));
}

}  // namespace

RainflowCounter::RainflowCounter(std::vector<double> exponents)
    : exponents_(std::move(exponents)), sums_(exponents_.size(), 0.0) {
  stack_.reserve(64);
}

void RainflowCounter::count(double range, double weight) {
  cycles_ += weight;
  const double amplitude = range / 2;
  for (std::size_t i = 0; i < exponents_.size(); ++i) {
    sums_[i] += weight * power(amplitude, exponents_[i]);
  }
  if (sink_ != nullptr) sink_->push_back({range, weight});
}

// ASTM E1049 5.4.4: X is the range of the newest two reversals, Y the one
// before it. While X >= Y, Y is a cycle: a half cycle when it holds the
// starting point (which is then dropped), else a full one (both its points
// dropped).
void RainflowCounter::add_reversal(double value) {
  stack_.push_back(value);
  while (stack_.size() >= 3) {
    const std::size_t n = stack_.size();
    const double x = std::fabs(stack_[n - 1] - stack_[n - 2]);
    const double y = std::fabs(stack_[n - 2] - stack_[n - 3]);
    if (x < y) break;
    if (n == 3) {
      count(y, 0.5);
      stack_.erase(stack_.begin());
    } else {
      count(y, 1.0);
      stack_[n - 3] = stack_[n - 1];
      stack_.resize(n - 2);
    }
  }
}

void RainflowCounter::finish() {
  for (std::size_t i = 1; i < stack_.size(); ++i) {
    count(std::fabs(stack_[i] - stack_[i - 1]), 0.5);
  }
  stack_.clear();
}

}  // namespace kolmaren::record
