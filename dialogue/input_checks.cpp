/*
 * Checks breakpoint tables, durations and damping answers, and adds one problem-log message for
 * each kind of fault. A breakpoint message names the first breakpoint at fault and lists up to ten
 * more. Nothing here changes the values it checks.
 */
#include "dialogue/input_checks.h"

#include <cmath>
#include <string>
#include <vector>

namespace kolmaren {

namespace {

// At most this many further breakpoints are listed after the first.
constexpr size_t LISTED_BREAKPOINTS = 10;

// " (also breakpoints 5, 7)" for the indices after the first.
std::string also(const std::vector<int>& indices) {
  // A single index adds nothing. For example, indices {2, 4, 6} give " (also breakpoints 5, 7)",
  // numbered from one.
  if (indices.size() < 2) return "";
  std::string text = " (also breakpoint" + std::string(indices.size() > 2 ? "s " : " ");
  for (size_t k = 1; k < indices.size() && k <= LISTED_BREAKPOINTS; ++k)
    text += (k > 1 ? ", " : "") + std::to_string(indices[k] + 1);
  // Indices past the ten listed are only counted: 13 indices list ten and add " and 2 more".
  if (indices.size() > LISTED_BREAKPOINTS + 1)
    text += " and " + std::to_string(indices.size() - LISTED_BREAKPOINTS - 1) + " more";
  return text + ")";
}

// NaN and infinities fail isfinite, so they are unusable just as 0 and negatives are.
bool usable(double value) { return std::isfinite(value) && value > 0.0; }

std::string breakpoint(int i) { return "breakpoint " + std::to_string(i + 1); }

}  // namespace

void check_breakpoints(const BreakpointTable& table, ProblemLog& log) {
  const double* f = table.freq;
  const double* p = table.level;
  if (table.n < 2)
    log.add(std::string(table.n < 1 ? "no breakpoints" : "only 1 breakpoint") +
            ": a PSD needs at least 2");
  std::vector<int> bad_freq, bad_level, not_ascending;
  for (int i = 0; i < table.n; ++i) {
    if (!usable(f[i])) bad_freq.push_back(i);
    if (!usable(p[i])) bad_level.push_back(i);
    // A pair with a frequency that is not finite is left to the frequency message. The negated
    // comparison also catches two equal frequencies.
    if (i > 0 && std::isfinite(f[i]) && std::isfinite(f[i - 1]) && !(f[i] > f[i - 1]))
      not_ascending.push_back(i);
  }
  if (!bad_freq.empty())
    log.add(breakpoint(bad_freq[0]) + " has the frequency " + number_text(f[bad_freq[0]]) +
            " Hz; frequencies must be numbers above 0" + also(bad_freq));
  if (!bad_level.empty())
    log.add(breakpoint(bad_level[0]) + " has the level " + number_text(p[bad_level[0]]) +
            " G^2/Hz; levels must be numbers above 0" + also(bad_level));
  if (!not_ascending.empty()) {
    const int i = not_ascending[0];
    log.add(breakpoint(i) + " (" + number_text(f[i]) + " Hz) is not above " + breakpoint(i - 1) +
            " (" + number_text(f[i - 1]) + " Hz); frequencies must ascend" +
            also(not_ascending));
  }
}

void check_duration(double duration_s, ProblemLog& log) {
  // NaN fails the comparison and infinity fails isfinite, so both are reported.
  if (duration_s > 0.0 && std::isfinite(duration_s)) return;
  log.add("the duration " + number_text(duration_s) +
          " s is not a time above 0; the fatigue spectrum means nothing");
}

void check_damping(bool typed_as_ratio, double answer, ProblemLog& log) {
  const std::string typed = number_text(answer);
  if (typed_as_ratio) {
    if (answer > 0.0 && answer < 1.0) return;
    // NaN lands here too, because every comparison with it is false.
    if (!(answer >= 1.0)) {
      log.add("the damping ratio " + typed + " is not above 0; a damping ratio lies between 0 "
              "and 1");
      return;
    }
    // Answers up to 100 get a percentage hint: 5 gives "if 5 % was meant, the ratio is 0.05".
    log.add("the damping ratio " + typed + " is 1 or more (overdamped)" +
            (answer <= 100.0 ? "; if " + typed + " % was meant, the ratio is " +
                                   number_text(answer / 100.0)
                             : std::string()));
    return;
  }
  // Q = 1 / (2 zeta): a damping ratio between 0 and 1 is a Q above 0.5.
  const double ratio = 1.0 / (2.0 * answer);
  // Q = 10 gives 0.05 and returns. Q = 0.5 gives exactly 1, which fails the upper bound. Q = 0
  // gives infinity.
  if (ratio > 0.0 && ratio < 1.0) return;
  const std::string q = "the amplification factor Q " + typed;
  // Q at or below 0, NaN, or an infinite Q (ratio 0) gets this message. A Q between 0 and 0.5
  // gives a ratio above 1 and reaches the overdamped message instead.
  if (!(answer > 0.0) || !(ratio > 0.0)) {
    log.add(q + " gives the damping ratio " + number_text(ratio) + "; Q must be above 0.5");
    return;
  }
  log.add(q + " gives the damping ratio " + number_text(ratio) +
          ", which is 1 or more (overdamped); if " + typed +
          " is a damping ratio, answer 1 to the damping format");
}

}  // namespace kolmaren
