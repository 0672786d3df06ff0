// A record held in memory, read as a file's record is read: samples of one
// or more channels, double or float, laid out with any strides (a column of
// a table, every other sample of a longer array), never copied whole: each
// block is taken from the memory as it is asked for. The memory must stay
// untouched while the source reads it.
#pragma once

#include <cstddef>
#include <string>

#include "record/sources.h"

namespace kolmaren::record {

enum class SampleType { f32, f64 };

struct SampleLayout {
  const void* data = nullptr;
  SampleType type = SampleType::f64;
  long long frames = 0;               // samples per channel
  std::size_t channels = 1;
  std::ptrdiff_t frame_stride = 0;    // bytes from one frame to the next
  std::ptrdiff_t channel_stride = 0;  // bytes from one channel to the next
};

class MemorySource : public Source {
 public:
  // `name` stands for the record in messages, as a file's name does.
  MemorySource(const SampleLayout& layout, double rate_hz, const std::string& name);
  void rewind() override { next_ = 0; }
  std::size_t read(std::vector<std::vector<double>>& out, std::size_t max_frames) override;

 private:
  double sample(long long frame, std::size_t channel) const;

  SampleLayout layout_;
  long long next_ = 0;
};

}  // namespace kolmaren::record
