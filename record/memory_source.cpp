/*
 * Serves blocks of samples from memory the caller owns, read through the layout's strides and
 * widened to double; read advances next_ and rewind sets it back to 0.
 */
#include "record/memory_source.h"

#include <algorithm>

namespace kolmaren::record {

MemorySource::MemorySource(const SampleLayout& layout, double rate_hz, const std::string& name) : layout_(layout) {
  info_.file = name;
  info_.kind = layout.type == SampleType::f32 ? "samples in memory (float32)" : "samples in memory (float64)";
  info_.rate_hz = rate_hz;
  info_.frames = layout.frames;
  info_.channel_names.assign(layout.channels, std::string());
}

double MemorySource::sample(long long frame, std::size_t channel) const {
  // Byte offset of one sample: two interleaved doubles (frame_stride 16, channel_stride 8) put
  // frame 3, channel 1 at 56.
  const char* at = static_cast<const char*>(layout_.data) + frame * layout_.frame_stride +
                   static_cast<std::ptrdiff_t>(channel) * layout_.channel_stride;
  if (layout_.type == SampleType::f32) return static_cast<double>(*reinterpret_cast<const float*>(at));
  return *reinterpret_cast<const double*>(at);
}

std::size_t MemorySource::read(std::vector<std::vector<double>>& out, std::size_t max_frames) {
  // Only the frames left are taken, so once next_ reaches frames each channel comes back empty and
  // the 0 returned ends the caller's loop.
  const auto count = static_cast<std::size_t>(
      std::min<long long>(static_cast<long long>(max_frames), layout_.frames - next_));
  out.resize(layout_.channels);
  for (std::size_t c = 0; c < layout_.channels; ++c) {
    out[c].resize(count);
    for (std::size_t i = 0; i < count; ++i) out[c][i] = sample(next_ + static_cast<long long>(i), c);
  }
  next_ += static_cast<long long>(count);
  return count;
}

}  // namespace kolmaren::record
