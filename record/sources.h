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
//   HDF5      a dataset of one column or of a column per channel, the rate
//             from an attribute (hdf5_source.cpp)
//   MATLAB    v5 and v7.3 MAT-files: a variable of one column or of a column
//             per channel, the rate from a variable (matlab_source.cpp)
//   universal dataset 58 and 58b of a universal file, a dataset per channel
//             (universal_source.cpp)
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "record/messages.h"
#include "spectrum/units.h"

namespace kolmaren::record {

using spectrum::STANDARD_GRAVITY_M_PER_S2;  // one G in m/s², defined in spectrum/units.h

// Channels of one record. Every channel holds a Welch segment, a survey and
// a tracker per natural frequency while the record is read, so memory grows
// with the count; data acquisition systems record up to a few hundred
// channels, and a file that claims more (a text row of thousands of
// numbers, a damaged header) is refused rather than allowed to take
// gigabytes.
inline constexpr int MAX_CHANNELS = 256;
// Sample rates a record may have: any accelerometer's, with room; a rate
// beyond it is a damaged header or a mistyped --rate, and would make
// segments too long to hold.
inline constexpr double MIN_RATE_HZ = 1.0;
inline constexpr double MAX_RATE_HZ = 10e6;
// The longest line of a text record: a row of MAX_CHANNELS numbers of full
// precision takes under 8 kB; a longer "line" is not a row of samples (a
// binary file, a file without line ends) and is not read into memory whole.
inline constexpr std::size_t MAX_TEXT_LINE_BYTES = 1 << 16;

enum class RawFormat { none, f32, f64 };

struct ReadOptions {
  std::optional<double> rate_hz;     // --rate
  std::optional<double> full_scale;  // --scale: the value of integer PCM full scale
  RawFormat raw_format = RawFormat::none;
  int raw_channels = 1;
  double units_per_g = 1.0;          // samples are divided by this (9.80665 for m/s2)
  std::optional<std::string> dataset;  // --dataset: an HDF5 dataset's path or a MATLAB variable's name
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
  // many were read, 0 at the end. Never more than info().frames in a pass:
  // what the opening found damaged beyond them is not read again.
  virtual std::size_t read(std::vector<std::vector<double>>& out, std::size_t max_frames) = 0;
  // Why a pass ended before info().frames (the file changed or could not be
  // read again); empty while every read went well.
  const std::string& failure() const { return failure_; }

 protected:
  RecordInfo info_;
  std::string failure_;
};

// Opens `file` with the reader its kind needs. A record is read more than
// once, so it must be a regular file: a pipe, a FIFO, a device or a
// directory is refused before it is opened. Problems in the file that leave
// the rest usable go to `messages` (with the line, sample or byte); a
// sound file that cannot be decoded to its end, or is shorter than its
// header says, gives the samples before the damage and says so; a file
// that cannot be read at all gives the reason.
Expected<std::unique_ptr<Source>> open_record(const std::filesystem::path& file, const ReadOptions& options,
                                              Messages& messages);

}  // namespace kolmaren::record
