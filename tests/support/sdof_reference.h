// The tests' own single-degree-of-freedom references, apart from the
// spectrum library's: a classical Runge-Kutta step of the base-excited
// system, and an ASTM E1049 rainflow count written out from the standard.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace kolmaren::test_support {

// The relative displacement z and velocity v of a system of circular natural
// frequency w and damping ratio zeta under a base acceleration u(t):
// z'' = -u(t) - 2 zeta w z' - w^2 z.
struct RelativeMotion {
  double z = 0.0;
  double v = 0.0;

  // The mass's absolute acceleration, what a shock response spectrum reads.
  double absolute_acceleration(double w, double zeta) const { return -2 * zeta * w * v - w * w * z; }
};

// One fourth-order Runge-Kutta step of `h` from time `t` under `input(t)`.
template <class Input>
void rk4_step(RelativeMotion& m, const Input& input, double t, double h, double w, double zeta) {
  const auto accel = [&](double tt, double z, double v) { return -input(tt) - 2 * zeta * w * v - w * w * z; };
  const double z = m.z, v = m.v;
  const double k1z = v, k1v = accel(t, z, v);
  const double k2z = v + h / 2 * k1v, k2v = accel(t + h / 2, z + h / 2 * k1z, v + h / 2 * k1v);
  const double k3z = v + h / 2 * k2v, k3v = accel(t + h / 2, z + h / 2 * k2z, v + h / 2 * k2v);
  const double k4z = v + h * k3v, k4v = accel(t + h, z + h * k3z, v + h * k3v);
  m.z = z + h / 6 * (k1z + 2 * k2z + 2 * k3z + k4z);
  m.v = v + h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
}

// The turning points of a sampled history: runs in one direction and
// plateaus merged into their last point.
inline std::vector<double> turning_points(const std::vector<double>& history) {
  std::vector<double> turns;
  for (const double p : history) {
    if (turns.size() >= 2 && (p - turns.back()) * (turns.back() - turns[turns.size() - 2]) >= 0) {
      turns.back() = p;
    } else if (turns.empty() || p != turns.back()) {
      turns.push_back(p);
    }
  }
  return turns;
}

// ASTM E1049 rainflow over turning points (the three-point rule, the
// residue as half cycles): the sum of count * (range / 2)^b.
inline double rainflow_reference_sum(const std::vector<double>& turns, double b) {
  std::vector<double> stack;
  double sum = 0;
  for (const double p : turns) {
    stack.push_back(p);
    while (stack.size() >= 3) {
      const std::size_t n = stack.size();
      const double x = std::abs(stack[n - 1] - stack[n - 2]);
      const double y = std::abs(stack[n - 2] - stack[n - 3]);
      if (x < y) break;
      if (n == 3) {
        sum += 0.5 * std::pow(y / 2, b);
        stack.erase(stack.begin());
      } else {
        sum += std::pow(y / 2, b);
        stack.erase(stack.end() - 3, stack.end() - 1);
      }
    }
  }
  for (std::size_t i = 1; i < stack.size(); ++i) sum += 0.5 * std::pow(std::abs(stack[i] - stack[i - 1]) / 2, b);
  return sum;
}

}  // namespace kolmaren::test_support
