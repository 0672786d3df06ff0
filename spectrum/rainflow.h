// Rainflow counting by ASTM E1049-85 (5.4.4), one reversal at a time, with
// the residue counted as half cycles at the end. The counter keeps only the
// reversals not yet closed into a cycle, so its memory does not grow with
// the length of the history; it sums (range / 2)^b for every exponent b.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace kolmaren::spectrum {

class RainflowCounter {
 public:
  explicit RainflowCounter(std::vector<double> exponents);

  // The next reversal (peak or valley) of the history; the first call gives
  // the starting point.
  void add_reversal(double value) {
    if (open_ == stack_.size()) stack_.resize(2 * open_ + 16);
    stack_[open_++] = value;
    if (open_ >= 3) close_cycles();
  }
  void add_reversals(const double* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) add_reversal(values[i]);
  }
  // Counts what is left (the residue) as half cycles; call once, after the
  // last point of the history has been added as a reversal.
  void finish();

  // Sum over the counted cycles of count (range / 2)^b, per exponent given;
  // complete after finish().
  const std::vector<double>& damage_sums() const { return sums_; }
  // The sums of the cycles closed so far, the batch still waiting included,
  // without adding that batch in: the running sums, and so the whole
  // history's last digits, stay as they are.
  std::vector<double> damage_sums_so_far() const;
  double cycles() const { return static_cast<double>(full_cycles_) + 0.5 * static_cast<double>(half_cycles_); }
  // Reversals not yet closed into a cycle: the counter's memory.
  std::size_t open_reversals() const { return open_; }

  // Called for each cycle counted (tests look at the cycles themselves).
  struct Cycle { double range; double count; };
  void keep_cycles(std::vector<Cycle>* sink) { sink_ = sink; }

 private:
  void close_cycles();
  void count(double range, bool half) {
    if (half) {
      ++half_cycles_;
    } else {
      ++full_cycles_;
    }
    amplitude_[pending_] = range / 2;
    weight_[pending_] = half ? 0.5 : 1.0;
    if (++pending_ == BATCH) add_up_pending();
    if (sink_ != nullptr) sink_->push_back({range, half ? 0.5 : 1.0});
  }
  void add_up_pending();

  // Amplitudes wait here and are raised to the exponents a batch at a
  // time, which runs as vectors; a fixed batch size keeps the order of the
  // sums, and so their last digits, independent of how the history is fed.
  static constexpr std::size_t BATCH = 256;
  std::array<double, BATCH> amplitude_{};
  std::array<double, BATCH> weight_{};
  std::size_t pending_ = 0;

  std::vector<double> exponents_;
  std::vector<double> sums_;
  std::vector<double> stack_;  // reversals not yet closed into a cycle: the first open_
  std::size_t open_ = 0;
  long long full_cycles_ = 0, half_cycles_ = 0;
  std::vector<Cycle>* sink_ = nullptr;
};

}  // namespace kolmaren::spectrum
