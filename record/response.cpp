#include "record/response.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "spectrum/vector_clones.h"

namespace kolmaren::record {

ResponseTracker::ResponseTracker(double fn_hz, double zeta, double rate_hz,
                                 std::vector<double> exponents)
    : fn_hz_(fn_hz), c_(sdof_coefficients(fn_hz, zeta, rate_hz)),
      rainflow_(std::move(exponents)) {}

void ResponseTracker::start(double y) {
  peak_ = std::fabs(y);
  segment_peak_ = peak_;
  rainflow_.add_reversal(y);
}

void ResponseTracker::end_segment() {
  damage_at_cuts_.push_back(rainflow_.damage_sums_so_far());
  segment_peaks_.push_back(segment_peak_);
  segment_peak_ = 0;
}

ResponseValues ResponseTracker::finish() {
  ResponseValues v;
  v.fn_hz = fn_hz_;
  if (samples_ > 1) {
    peak_ = std::max(peak_, std::fabs(last_));
    segment_peak_ = std::max(segment_peak_, std::fabs(last_));
    rainflow_.add_reversal(last_);
  }
  rainflow_.finish();
  if (!segment_peaks_.empty()) {
    segment_peaks_.push_back(segment_peak_);
    damage_at_cuts_.push_back(rainflow_.damage_sums());
    std::vector<double> before(damage_at_cuts_.front().size(), 0.0);
    for (const std::vector<double>& at : damage_at_cuts_) {
      std::vector<double>& segment = v.segment_damage_sums.emplace_back(at.size());
      for (std::size_t e = 0; e < at.size(); ++e) segment[e] = at[e] - before[e];
      before = at;
    }
    v.segment_peak = segment_peaks_;
  }
  const double n = static_cast<double>(samples_);
  if (samples_ > 0) {
    v.response_rms = std::sqrt(sum_y2_ / n);
    v.relative_displacement = std::sqrt(sum_d2_ / n);
  }
  v.peak = peak_;
  v.damage_sums = rainflow_.damage_sums();
  v.cycles = rainflow_.cycles();
  return v;
}

namespace {

constexpr std::size_t LANES = ResponseSet::LANES;
// The reversals' refinement runs as vectors of four.
constexpr std::size_t WIDTH = 4;
using Vec = double __attribute__((vector_size(WIDTH * sizeof(double))));
using Mask = std::int64_t __attribute__((vector_size(WIDTH * sizeof(double))));

// Samples filtered at a time before their reversals are taken: the outputs
// of all lanes stay in the first-level cache. The reversals are marked in
// one bit per sample, a word of 64 samples per lane.
constexpr std::size_t WORD_BITS = 64;
constexpr std::size_t SUB_BLOCK = 512;
constexpr std::size_t WORDS = SUB_BLOCK / WORD_BITS;
// Rows of outputs kept from the sub-block before: a reversal's parabola
// needs the two samples before the one after it.
constexpr std::size_t HISTORY = 2;

// The filters of up to LANES trackers, one lane each.
struct Lanes {
  double a1[LANES] = {}, a2[LANES] = {};
  double b[ACCELERATION_TAPS][LANES] = {};
  double c[DISPLACEMENT_TAPS][LANES] = {};
  double w[ACCELERATION_TAPS - 1][LANES] = {};  // w[k-1], w[k-2], ...
  double last[LANES] = {};                      // the last output
  std::int64_t rising[LANES] = {};              // all ones while the output rises
  double sum_y2[LANES] = {}, sum_d2[LANES] = {};
};

// n samples (n <= SUB_BLOCK) through every lane's filter: the outputs into
// rows HISTORY.. of y (lane fastest), a bit in flags[word][lane] for every
// sample where the output turns (the sample before it is a reversal).
// The sums run sample by sample in every lane, so they do not depend on how
// the record is cut into blocks.
//
// The lanes run as vectors of W doubles, LANES / W of them side by side
// (independent chains of the recursion keep the arithmetic units busy while
// each waits for its last result). W is the widest the processor has; every
// lane does the same operations in the same order whatever W is.
template <std::size_t W> struct VectorOf;
template <> struct VectorOf<2> {
  using V = double __attribute__((vector_size(16)));
  using M = std::int64_t __attribute__((vector_size(16)));
};
template <> struct VectorOf<4> {
  using V = double __attribute__((vector_size(32)));
  using M = std::int64_t __attribute__((vector_size(32)));
};
template <> struct VectorOf<8> {
  using V = double __attribute__((vector_size(64)));
  using M = std::int64_t __attribute__((vector_size(64)));
};

template <std::size_t W>
[[gnu::always_inline]] inline void filter_lanes_as(Lanes& s, const double* input, std::size_t n,
                                                   double* y, std::int64_t (*flags)[LANES]) {
  constexpr std::size_t H = LANES / W;
  static_assert(H * W == LANES);
  using V = typename VectorOf<W>::V;
  using M = typename VectorOf<W>::M;
  static_assert(sizeof(V) == W * sizeof(double) && sizeof(M) == sizeof(V));
  V a1[H], a2[H], b0[H], b1[H], b2[H], b3[H], b4[H], c0[H], c1[H], c2[H];
  V w1[H], w2[H], w3[H], w4[H], last[H], sum_y2[H], sum_d2[H];
  M rising[H];
  const auto load = [](auto& to, const auto& from) { std::memcpy(&to, &from, sizeof to); };
  load(a1, s.a1), load(a2, s.a2);
  load(b0, s.b[0]), load(b1, s.b[1]), load(b2, s.b[2]), load(b3, s.b[3]), load(b4, s.b[4]);
  load(c0, s.c[0]), load(c1, s.c[1]), load(c2, s.c[2]);
  load(w1, s.w[0]), load(w2, s.w[1]), load(w3, s.w[2]), load(w4, s.w[3]);
  load(last, s.last), load(sum_y2, s.sum_y2), load(sum_d2, s.sum_d2), load(rising, s.rising);
  for (std::size_t first = 0, word = 0; first < n; first += WORD_BITS, ++word) {
    const std::size_t end = std::min(n, first + WORD_BITS);
    M bits[H] = {};
    for (std::size_t i = first; i < end; ++i) {
      const V u = V{} + input[i];
      const int shift = static_cast<int>(i - first);
      for (std::size_t h = 0; h < H; ++h) {
        // The older state first: a shorter chain of dependent steps.
        const V w = (u - a2[h] * w2[h]) - a1[h] * w1[h];
        const V out = b0[h] * w + b1[h] * w1[h] + b2[h] * w2[h] + b3[h] * w3[h] + b4[h] * w4[h];
        const V d = c0[h] * w + c1[h] * w1[h] + c2[h] * w2[h];
        w4[h] = w3[h];
        w3[h] = w2[h];
        w2[h] = w1[h];
        w1[h] = w;
        sum_y2[h] += out * out;
        sum_d2[h] += d * d;
        std::memcpy(y + (HISTORY + i) * LANES + h * W, &out, sizeof out);
        const M turns = (rising[h] & (out < last[h])) | (~rising[h] & (out > last[h]));
        rising[h] ^= turns;
        bits[h] |= (turns & 1) << shift;
        last[h] = out;
      }
    }
    std::memcpy(flags[word], bits, sizeof bits);
  }
  const auto store = [](auto& to, const auto& from) { std::memcpy(&to, &from, sizeof to); };
  store(s.w[0], w1), store(s.w[1], w2), store(s.w[2], w3), store(s.w[3], w4);
  store(s.last, last), store(s.sum_y2, sum_y2), store(s.sum_d2, sum_d2), store(s.rising, rising);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("avx512f"))) void filter_lanes_avx512(Lanes& s, const double* input,
                                                           std::size_t n, double* y,
                                                           std::int64_t (*flags)[LANES]) {
  filter_lanes_as<8>(s, input, n, y, flags);
}
__attribute__((target("avx2"))) void filter_lanes_avx2(Lanes& s, const double* input,
                                                      std::size_t n, double* y,
                                                      std::int64_t (*flags)[LANES]) {
  filter_lanes_as<4>(s, input, n, y, flags);
}
#endif
void filter_lanes_baseline(Lanes& s, const double* input, std::size_t n, double* y,
                           std::int64_t (*flags)[LANES]) {
  filter_lanes_as<2>(s, input, n, y, flags);
}

using FilterLanes = void (*)(Lanes&, const double*, std::size_t, double*, std::int64_t (*)[LANES]);

struct FilterPath {
  std::size_t width;
  FilterLanes run;
};

// The widths this processor can run, widest first.
std::vector<FilterPath> filter_paths() {
  std::vector<FilterPath> paths;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) paths.push_back({8, filter_lanes_avx512});
  if (__builtin_cpu_supports("avx2")) paths.push_back({4, filter_lanes_avx2});
#endif
  paths.push_back({2, filter_lanes_baseline});
  return paths;
}

std::atomic<FilterLanes>& chosen_filter() {
  static std::atomic<FilterLanes> chosen{filter_paths().front().run};
  return chosen;
}

void filter_lanes(Lanes& s, const double* input, std::size_t n, double* y,
                  std::int64_t (*flags)[LANES]) {
  chosen_filter().load(std::memory_order_relaxed)(s, input, n, y, flags);
}

}  // namespace

std::vector<std::size_t> filter_widths() {
  std::vector<std::size_t> widths;
  for (const FilterPath& path : filter_paths()) widths.push_back(path.width);
  return widths;
}

bool use_filter_width(std::size_t width) {
  for (const FilterPath& path : filter_paths()) {
    if (path.width == width) {
      chosen_filter().store(path.run);
      return true;
    }
  }
  return false;
}

namespace {

// A reversal between samples: the vertex of the parabola through the three
// samples around it, so that ranges and the peak are not cut short by where
// the samples happen to fall (up to 5 % at ten samples per cycle). Where the
// three lie on a line, or the vertex is not a number, the sample stands.
// Written over `at`; the arrays hold whole vectors past n. Gives the largest
// absolute value of the n.
KOLMAREN_VECTOR_CLONES
double refine_reversals(const double* before, double* at, const double* after, std::size_t n) {
  Vec largest{};
  for (std::size_t i = 0; i < n; i += WIDTH) {
    Vec b, a, c;
    std::memcpy(&b, before + i, sizeof b);
    std::memcpy(&a, at + i, sizeof a);
    std::memcpy(&c, after + i, sizeof c);
    const Vec curvature = b - 2 * a + c;
    const Vec slope = c - b;
    const Vec vertex = a - slope * slope / (8 * curvature);
    const Mask usable = (curvature != 0) & (vertex - vertex == 0);
    const Vec value = usable ? vertex : a;
    std::memcpy(at + i, &value, sizeof value);  // whole vectors: the arrays hold them
    // Lanes past n count as 0.
    static_assert(WIDTH == 4);
    const Mask counted = (Mask{0, 1, 2, 3} + static_cast<std::int64_t>(i)) < static_cast<std::int64_t>(n);
    const Vec magnitude = value < 0 ? -value : value;
    largest = counted & (magnitude > largest) ? magnitude : largest;
  }
  double result = 0;
  for (std::size_t k = 0; k < WIDTH; ++k) result = std::max(result, largest[k]);
  return result;
}

}  // namespace

// Up to LANES trackers fed the same samples: their filters side by side,
// then each one's reversals, found from the bits.
class TrackerBank {
 public:
  TrackerBank(ResponseTracker* const* trackers, std::size_t count)
      : trackers_(trackers), count_(count) {
    for (std::size_t k = 0; k < count; ++k) {
      const ResponseTracker& t = *trackers[k];
      s_.a1[k] = t.c_.a1;
      s_.a2[k] = t.c_.a2;
      for (std::size_t i = 0; i < ACCELERATION_TAPS; ++i) s_.b[i][k] = t.c_.b[i];
      for (std::size_t i = 0; i < DISPLACEMENT_TAPS; ++i) s_.c[i][k] = t.c_.c[i];
      for (std::size_t i = 0; i + 1 < ACCELERATION_TAPS; ++i) s_.w[i][k] = t.w_[i];
      // A tracker not started yet: its first output counts as rising from
      // minus infinity, which sets the direction without a reversal.
      s_.last[k] = t.samples_ > 0 ? t.last_ : -HUGE_VAL;
      s_.rising[k] = t.samples_ > 0 && t.rising_ != 0 ? -1 : 0;
      s_.sum_y2[k] = t.sum_y2_;
      s_.sum_d2[k] = t.sum_d2_;
      y_[0 * LANES + k] = t.before_last_;
      y_[1 * LANES + k] = t.last_;
    }
  }

  void process(const double* input, std::size_t count) {
    for (std::size_t done = 0; done < count; done += SUB_BLOCK) {
      const std::size_t n = std::min(SUB_BLOCK, count - done);
      filter_lanes(s_, input + done, n, y_, flags_);
      for (std::size_t k = 0; k < count_; ++k) take_reversals(k, n);
      // The last two rows are the next sub-block's history.
      std::memmove(y_, y_ + n * LANES, HISTORY * LANES * sizeof(double));  // they overlap when n < 2
    }
  }

  ~TrackerBank() {
    for (std::size_t k = 0; k < count_; ++k) {
      ResponseTracker& t = *trackers_[k];
      for (std::size_t i = 0; i + 1 < ACCELERATION_TAPS; ++i) t.w_[i] = s_.w[i][k];
      t.before_last_ = y_[0 * LANES + k];
      t.last_ = y_[1 * LANES + k];
      t.rising_ = s_.rising[k] != 0 ? 1 : 0;
      t.sum_y2_ = s_.sum_y2[k];
      t.sum_d2_ = s_.sum_d2[k];
    }
  }
  TrackerBank(const TrackerBank&) = delete;
  TrackerBank& operator=(const TrackerBank&) = delete;

 private:
  // A bit at sample j: the output turned there, so sample j - 1 is a
  // reversal, between samples j - 2 and j (rows j, j + 1, j + 2). A
  // tracker's first sample is its starting point and its second only sets
  // the direction: their bits are dropped. The reversals of the sub-block
  // are gathered, refined as vectors, then counted in order.
  void take_reversals(std::size_t k, std::size_t n) {
    ResponseTracker& t = *trackers_[k];
    const double* y = y_ + k;
    std::uint64_t first_word = static_cast<std::uint64_t>(flags_[0][k]);
    if (t.samples_ < 2) {
      if (t.samples_ == 0) t.start(y[HISTORY * LANES]);
      const std::uint64_t opening = t.samples_ == 0 ? 0x3 : 0x1;
      first_word &= ~opening;
    }
    std::size_t found = 0;
    for (std::size_t word = 0; word * WORD_BITS < n; ++word) {
      std::uint64_t bits = word == 0 ? first_word : static_cast<std::uint64_t>(flags_[word][k]);
      while (bits != 0) {
        const std::size_t j = word * WORD_BITS + static_cast<std::size_t>(std::countr_zero(bits));
        bits &= bits - 1;
        before_[found] = y[j * LANES];
        at_[found] = y[(j + 1) * LANES];
        after_[found] = y[(j + 2) * LANES];
        ++found;
      }
    }
    const double largest = refine_reversals(before_, at_, after_, found);
    t.peak_ = std::max(t.peak_, largest);
    t.segment_peak_ = std::max(t.segment_peak_, largest);
    t.rainflow_.add_reversals(at_, found);
    t.samples_ += static_cast<long long>(n);
  }

  ResponseTracker* const* trackers_;
  std::size_t count_;
  Lanes s_;
  alignas(64) double y_[(HISTORY + SUB_BLOCK) * LANES] = {};
  std::int64_t flags_[WORDS][LANES] = {};
  // One sub-block's reversals, whole vectors of them (the last one partly
  // filled).
  double before_[SUB_BLOCK] = {}, at_[SUB_BLOCK] = {}, after_[SUB_BLOCK] = {};
};

void ResponseTracker::process(const double* input, std::size_t count) {
  ResponseTracker* self = this;
  TrackerBank(&self, 1).process(input, count);
}

ResponseSet::ResponseSet(unsigned threads) : threads_(std::max(1u, threads)) {}

std::size_t ResponseSet::add(std::size_t channel, ResponseTracker tracker) {
  channel_.push_back(channel);
  trackers_.push_back(std::move(tracker));
  return trackers_.size() - 1;
}

// Banks of trackers of one channel, taken by the threads one at a time as
// each finishes the last: banks of high natural frequencies have more
// reversals to count and take longer.
void ResponseSet::process(const std::vector<std::vector<double>>& channels, std::size_t first,
                          std::size_t count) {
  struct Bank {
    std::size_t channel = 0;
    std::vector<ResponseTracker*> trackers;
  };
  std::vector<Bank> banks;
  for (std::size_t t = 0; t < trackers_.size();) {
    Bank bank{channel_[t], {}};
    while (t < trackers_.size() && bank.trackers.size() < LANES && channel_[t] == bank.channel) {
      bank.trackers.push_back(&trackers_[t]);
      ++t;
    }
    banks.push_back(std::move(bank));
  }
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(threads_, banks.size()));
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t b = next++; b < banks.size(); b = next++) {
      TrackerBank(banks[b].trackers.data(), banks[b].trackers.size())
          .process(channels[banks[b].channel].data() + first, count);
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned k = 1; k < threads; ++k) helpers.emplace_back(work);
  work();
  for (std::thread& h : helpers) h.join();
}

void ResponseSet::end_segment() {
  for (ResponseTracker& t : trackers_) t.end_segment();
}

std::vector<ResponseValues> ResponseSet::finish() {
  std::vector<ResponseValues> values;
  values.reserve(trackers_.size());
  for (ResponseTracker& t : trackers_) values.push_back(t.finish());
  return values;
}

}  // namespace kolmaren::record
