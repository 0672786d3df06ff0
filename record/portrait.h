// What a record's report draws of each channel besides its spectra: the
// time history reduced to the smallest and largest sample of each pixel
// column (a record of millions of samples draws as a thousand columns, and
// no peak is lost between them), and the amplitude distribution as a
// histogram of the samples about their mean. Both come from one more pass
// over the record, taken only when a report is asked for.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "common/expected.h"
#include "record/analysis.h"
#include "record/sources.h"

namespace kolmaren::record {

// Pixel columns of the time history: about the width a report's picture is
// drawn at, so that each column is one or two pixels.
inline constexpr std::size_t TIME_COLUMNS = 800;

// The smallest and largest sample of each column. Sample i of `frames`
// falls in column floor(i * columns / frames); a record shorter than the
// columns keeps one column per sample.
class MinMaxColumns {
 public:
  MinMaxColumns(long long frames, std::size_t columns);
  void add(const double* samples, std::size_t count);

  std::size_t columns() const { return low_.size(); }
  // The index of column k's first sample.
  long long first_sample(std::size_t column) const;
  const std::vector<double>& low() const { return low_; }
  const std::vector<double>& high() const { return high_; }

 private:
  long long frames_;
  long long next_ = 0;  // the index of the next sample
  std::vector<double> low_, high_;
};

// Histogram bins a quarter of a standard deviation wide: some forty over a
// Gaussian record's reach, few enough to read as a table. Binning widens
// the second moment by w^2 / 12 and the fourth by about w^2 sigma^2 / 2
// (Sheppard), which nearly cancel in the kurtosis: it moves by well under
// one per cent.
inline constexpr double BIN_SIGMAS = 0.25;
// A channel of huge crest factor gets wider bins rather than thousands.
inline constexpr std::size_t MAX_BINS = 400;
// The bins never reach less far than this either side of the mean, so that
// a Gaussian record shows where its tails thin out.
inline constexpr double MIN_REACH_SIGMAS = 4.0;

// Counts of samples in equal bins symmetric about 0, reaching past the
// largest excursion given.
class AmplitudeHistogram {
 public:
  AmplitudeHistogram(double sigma, double largest_excursion);
  void add(const double* samples, std::size_t count);

  double bin_width() const { return width_; }
  double first_edge() const { return -width_ * static_cast<double>(counts_.size() / 2); }
  const std::vector<long long>& counts() const { return counts_; }
  long long total() const { return total_; }
  // The centre of bin k.
  double centre(std::size_t bin) const;
  // Samples per unit of amplitude in bin k, as a fraction of all: the
  // density, which integrates to 1 over the bins.
  double density(std::size_t bin) const;

 private:
  double width_;
  std::vector<long long> counts_;
  long long total_ = 0;
};

// The kurtosis of the distribution as the histogram holds it: each sample at
// its bin's centre, about the histogram's own mean.
double histogram_kurtosis(const AmplitudeHistogram& histogram);

// The density of a normal distribution of mean 0 and standard deviation
// `sigma` at x.
double gaussian_density(double x, double sigma);

struct ChannelPortrait {
  MinMaxColumns time;       // about the mean, in G
  AmplitudeHistogram amplitude;  // about the mean, in G
};

// One pass over the record: each usable channel's time history and
// amplitude distribution, its non-finite samples held as the analysis held
// them and its mean removed; an unusable channel's entry is left empty.
Expected<std::vector<std::optional<ChannelPortrait>>> portray_record(Source& source, const RecordAnalysis& record);

// One more pass, over the record as recorded when the analysis took it with
// spans left out (its shock events): each portrait's time history replaced
// by the whole record's, about the analysed mean, so that the events show
// where they happened.
Expected<void> portray_whole_time(Source& whole, const RecordAnalysis& record,
                                  std::vector<std::optional<ChannelPortrait>>& portraits);

}  // namespace kolmaren::record
