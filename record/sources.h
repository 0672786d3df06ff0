// Readers of acceleration records, each for its kind of file, all giving
// the samples block by block (one vector per channel, in G), so that a
// record of any length is read in constant memory. A record can be read
// again from its start (the analysis passes over it twice).
//
//   text      columns separated by blanks, tabs, commas or semicolons; without
//             a rate the first column is time and the rest channels, with one
//             every column is a channel; comment lines (#, %, !, //) and
//             headings before the data are skipped, a heading that has a word
//             per column names the channels
//   sound     WAV, FLAC and the other formats libsndfile reads; float samples
//             are in the units given, integer PCM is scaled to full scale
//   raw       little-endian f32 or f64 samples, channels interleaved
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/messages.h"

namespace kolmaren::record {

inline constexpr double STANDARD_GRAVITY_M_PER_S2 = 9.80665;  // one G

enum class RawFormat { none, f32, f64 };

struct ReadOptions {
  std::optional<double> rate_hz;     // --rate
  std::optional<double> full_scale;  // --scale: the value of integer PCM full scale
  RawFormat raw_format = RawFormat::none;
  int raw_channels = 1;
  double units_per_g = 1.0;          // samples are divided by this (9.80665 for m/s2)
};

struct RecordInfo {
  std::filesystem::path file;
  std::string kind;                  // "text", "sound file", "raw f32", ...
  double rate_hz = 0;
  long long frames = 0;              // samples per channel
  std::vector<std::string> channel_names;  // as the file names them, or empty
  std::vector<std::string> notes;    // what the reading skipped on purpose (headings, comments)
};

class Source {
 public:
  virtual ~Source() = default;
  const RecordInfo& info() const { return info_; }
  // Back to the first sample.
  virtual void rewind() = 0;
  // Up to `max_frames` samples per channel into out[c] (resized); returns how
  // many were read, 0 at the end.
  virtual std::size_t read(std::vector<std::vector<double>>& out, std::size_t max_frames) = 0;

 protected:
  RecordInfo info_;
};

// Opens `file` with the reader its kind needs. Problems in the file that
// leave the rest usable go to `messages` (with the line or sample); a file
// that cannot be read at all gives nullptr and the reason in `error`.
std::unique_ptr<Source> open_record(const std::filesystem::path& file, const ReadOptions& options,
                                    Messages& messages, std::string& error);

}  // namespace kolmaren::record
