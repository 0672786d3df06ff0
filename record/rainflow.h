// Rainflow counting by ASTM E1049-85 (5.4.4), one reversal at a time, with
// the residue counted as half cycles at the end. The counter keeps only the
// reversals not yet closed into a cycle, so its memory does not grow with
// the length of the history; it sums (range / 2)^b for every exponent b.
#pragma once

#include <vector>

namespace kolmaren::record {

class RainflowCounter {
 public:
  explicit RainflowCounter(std::vector<double> exponents);

  // The next reversal (peak or valley) of the history; the first call gives
  // the starting point.
  void add_reversal(double value);
  // Counts what is left (the residue) as half cycles; call once, after the
  // last point of the history has been added as a reversal.
  void finish();

  // Sum over the counted cycles of count (range / 2)^b, per exponent given.
  const std::vector<double>& damage_sums() const { return sums_; }
  double cycles() const { return cycles_; }  // full cycles, halves as 0.5

  // Called for each cycle counted (tests look at the cycles themselves).
  struct Cycle { double range; double count; };
  void keep_cycles(std::vector<Cycle>* sink) { sink_ = sink; }

 private:
  void count(double range, double weight);

  std::vector<double> exponents_;
  std::vector<double> sums_;
  std::vector<double> stack_;  // reversals not yet closed into a cycle
  double cycles_ = 0;
  std::vector<Cycle>* sink_ = nullptr;
};

}  // namespace kolmaren::record
