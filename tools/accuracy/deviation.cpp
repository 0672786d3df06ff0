/*
 * Compares a sweep's response rows with the exact response, and turns per-row marks into stretches
 * of natural frequencies and their text. deviations asks the exact spectrum for all the rows'
 * natural frequencies in one call and pairs each result with its row by index. ranges_beyond marks
 * each row whose deviation passes a size either way and hands the marks to marked_ranges, which
 * merges runs of marked rows. ranges_text then writes those stretches out.
 */
#include "tools/accuracy/deviation.h"

#include <cmath>
#include <cstdio>

namespace kolmaren::accuracy {
namespace {

// Natural frequencies in ranges get three significant digits, whole hertz
// from 100 Hz on: the sweep's rows are 3 % apart, so more digits would claim
// a precision the ends of a stretch do not have.
std::string hz(double f) {
  char text[32];
  // From 100 Hz, %.0f turns 1974.03 into 1974; below it, %.3g turns 58.226 into 58.2 and 5.0 into
  // 5, because %g drops trailing zeros.
  std::snprintf(text, sizeof text, f >= 100.0 ? "%.0f" : "%.3g", f);
  return text;
}

}  // namespace

std::vector<Deviation> deviations(const LogLogPsd& psd, double zeta,
                                  const std::vector<ResponseRow>& rows) {
  std::vector<double> fn_hz;
  fn_hz.reserve(rows.size());
  for (const ResponseRow& row : rows) fn_hz.push_back(row.fn_hz);
  // One call covers every row; exact[r] is read as the exact response for rows[r], so the loop
  // depends on the same order and length.
  const std::vector<spectrum::ExactRow> exact = spectrum::exact_response_spectrum(psd, fn_hz, zeta);
  std::vector<Deviation> out;
  out.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const double e = exact[r].response_grms;
    // Signed per cent of the exact value: a response of 2.02 against an exact 2.0 gives +1.0, and
    // 1.99 gives -0.5.
    out.push_back({rows[r].fn_hz, rows[r].response, e, 100.0 * (rows[r].response - e) / e});
  }
  return out;
}

std::vector<FnRange> marked_ranges(const std::vector<double>& fn_hz, const std::vector<bool>& marked) {
  std::vector<FnRange> ranges;
  bool open = false;
  // Stops at the shorter of the two vectors, so extra entries in either one are ignored.
  for (std::size_t i = 0; i < fn_hz.size() && i < marked.size(); ++i) {
    // open says whether the previous row was marked. Marks T,T,F,T over 5, 5.15, 5.3 and 5.45 Hz
    // give {5, 5.15} and {5.45, 5.45}.
    if (marked[i] && open) {
      ranges.back().to_hz = fn_hz[i];
    } else if (marked[i]) {
      ranges.push_back({fn_hz[i], fn_hz[i]});
    }
    open = marked[i];
  }
  return ranges;
}

std::vector<FnRange> ranges_beyond(const std::vector<Deviation>& rows, double percent) {
  std::vector<double> fn;
  std::vector<bool> beyond;
  for (const Deviation& row : rows) {
    fn.push_back(row.fn_hz);
    // Strictly greater: a row exactly at `percent` is not beyond it. With 0, every row whose
    // deviation is not zero counts.
    beyond.push_back(std::fabs(row.percent) > percent);
  }
  return marked_ranges(fn, beyond);
}

std::string ranges_text(const std::vector<FnRange>& ranges) {
  // An empty list gives "none" with no unit after it.
  if (ranges.empty()) return "none";
  std::string text;
  for (const FnRange& range : ranges) {
    if (!text.empty()) text += ", ";
    // A one-row stretch prints a single value, so 5.45 prints as "5.45" rather than "5.45-5.45".
    text += range.from_hz == range.to_hz ? hz(range.from_hz) : hz(range.from_hz) + "-" + hz(range.to_hz);
  }
  return text + " Hz";
}

}  // namespace kolmaren::accuracy
