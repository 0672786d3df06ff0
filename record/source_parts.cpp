/*
 * Gives the shared parts of the record readers. SlabSource's read and scan are built on a
 * subclass's fetch. Alongside it are matching of rate and time-step names, the choice between a
 * file's rate and --rate, format detection from a file's first bytes, and decoding of IEEE values.
 * The opener runs scan once, which may shorten info_.frames to the readable prefix. After that,
 * read fetches onward from frames_read_ and converts the values to G with units_per_g_.
 */
#include "record/source_parts.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

namespace kolmaren::record {

std::size_t SlabSource::read(std::vector<std::vector<double>>& out, std::size_t max_frames) {
  const std::size_t channels = info_.channel_names.size();
  // frames_read_ never passes info_.frames, so left is never negative.
  const auto left = static_cast<std::size_t>(info_.frames - frames_read_);
  const std::size_t wanted = std::min(max_frames, left);
  out.resize(channels);
  for (auto& c : out) c.resize(wanted);
  // With nothing left, the channels are still sized, empty, and 0 is returned.
  if (wanted == 0) return 0;
  std::string why;
  if (!fetch(frames_read_, wanted, out, why)) {
    // Only the first failure is kept, and the frames of the failed read are not counted as read.
    if (failure_.empty()) {
      failure_ = "cannot read " + quoted(info_.file) + " again from sample " + count_text(frames_read_ + 1) +
                 " (" + why + ")";
    }
    for (auto& c : out) c.clear();
    return 0;
  }
  for (auto& c : out) {
    // fetch gives the file's units; dividing turns them into G.
    for (double& x : c) x /= units_per_g_;
  }
  frames_read_ += static_cast<long long>(wanted);
  return wanted;
}

bool SlabSource::scan(Messages& messages, std::string& error) {
  const std::size_t channels = std::max<std::size_t>(1, info_.channel_names.size());
  // Frames per fetch, so that about BLOCK_SAMPLES values are read across all channels: 262144
  // values over 3 channels give 87381 frames.
  const std::size_t block = std::max<std::size_t>(1, BLOCK_SAMPLES / channels);
  std::vector<std::vector<double>> out(info_.channel_names.size());
  long long good = 0;
  std::string why;
  while (good < info_.frames) {
    const std::size_t count = std::min(block, static_cast<std::size_t>(info_.frames - good));
    for (auto& c : out) c.resize(count);
    // good advances only by whole blocks, so the frames of a failing block before its damage are
    // not kept; hence "about sample".
    if (!fetch(good, count, out, why)) break;
    good += static_cast<long long>(count);
  }
  const std::string name = shown(info_.file.string());
  if (good < info_.frames) {
    const std::string where = name + ": cannot be read from about sample " + count_text(good + 1) + " of the " +
                              count_text(info_.frames) + " it gives (" + why + ")";
    if (good == 0) {
      error = where + "; no sample is usable";
      return false;
    }
    messages.problem(where + "; the " + count_text(good) + " samples before it are used");
    // From here on every pass reads only the frames before the damage.
    info_.frames = good;
  }
  // read starts again from frame 0 after the scan.
  rewind();
  return true;
}

namespace {

std::string lower(std::string text) {
  // The cast keeps bytes above 127 valid for std::tolower.
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

bool one_of(const std::string& name, std::initializer_list<const char*> names) {
  const std::string low = lower(name);
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return low == n; });
}

}  // namespace

bool names_a_rate(const std::string& name) {
  return one_of(name, {"sample_rate", "sample_rate_hz", "samplerate", "sampling_rate", "sampling_rate_hz",
                       "sampling_frequency", "sample_frequency", "rate", "fs", "fs_hz"});
}

bool names_a_time_step(const std::string& name) {
  return one_of(name, {"dt", "time_step", "timestep", "sample_interval", "sampling_interval", "increment"});
}

bool settle_rate(double file_rate, const ReadOptions& options, const std::string& name,
                 const std::string& where_rate_is_looked_for, Messages& messages, double& rate,
                 std::string& error) {
  if (file_rate > 0) {
    // The comparison is exact, so any difference from --rate is named, and the file's rate is
    // used.
    if (options.rate_hz && *options.rate_hz != file_rate) {
      messages.problem(name + ": the file's rate " + number_text(file_rate) + " Hz is used, not --rate " +
                       number_text(*options.rate_hz));
    }
    rate = file_rate;
    return true;
  }
  if (options.rate_hz) {
    rate = *options.rate_hz;
    return true;
  }
  error = name + ": no sample rate (" + where_rate_is_looked_for + "); give --rate HZ";
  return false;
}

FileFormat sniff_format(int fd) {
  // HDF5 puts its signature at byte 0 or after a user block of 512, 1024,
  // 2048, ... bytes (the HDF5 file format's description, "Format Signature").
  static constexpr unsigned char HDF5_SIGNATURE[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  static constexpr std::array<std::size_t, 4> HDF5_OFFSETS = {0, 512, 1024, 2048};
  std::array<unsigned char, 2048 + 8> head{};
  // pread reads from offset 0 without moving the descriptor's position; a short file gives fewer
  // than 2056 bytes.
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  if (got <= 0) return FileFormat::other;
  const auto size = static_cast<std::size_t>(got);
  // A MAT-file opens with 116 bytes of text beginning "MATLAB" (v5 and v7.3).
  if (size >= 128 && std::memcmp(head.data(), "MATLAB", 6) == 0) return FileFormat::matlab;
  for (std::size_t at : HDF5_OFFSETS) {
    // Each offset is tried only when all 8 signature bytes lie within what was read.
    if (at + 8 <= size && std::memcmp(head.data() + at, HDF5_SIGNATURE, 8) == 0) return FileFormat::hdf5;
  }
  // A universal file: blanks, then a line "-1", then the dataset number
  // right-justified in the first six columns (I6), as the format writes it
  // (a column of samples -1, 58, ... is not taken for one).
  std::size_t i = 0;
  auto skip_blanks = [&](bool lines) {
    while (i < size && (head[i] == ' ' || head[i] == '\r' || (lines && head[i] == '\n'))) ++i;
  };
  skip_blanks(true);
  // A universal file then needs "-1", optional blanks, a newline, and six columns of blanks and
  // digits ending in a digit. "-1\n    58\n" passes; "-1\n58\n" fails because column six is not a
  // digit.
  if (!(i + 1 < size && head[i] == '-' && head[i + 1] == '1')) return FileFormat::other;
  i += 2;
  skip_blanks(false);
  if (!(i < size && head[i] == '\n')) return FileFormat::other;
  const std::size_t line = i + 1;
  constexpr std::size_t DATASET_NUMBER_WIDTH = 6;
  if (line + DATASET_NUMBER_WIDTH > size || !std::isdigit(head[line + DATASET_NUMBER_WIDTH - 1])) {
    return FileFormat::other;
  }
  for (std::size_t k = line; k < line + DATASET_NUMBER_WIDTH; ++k) {
    if (head[k] != ' ' && !std::isdigit(head[k])) return FileFormat::other;
  }
  // Bytes ending right after the six columns count as a line end.
  const unsigned char after = line + DATASET_NUMBER_WIDTH < size ? head[line + DATASET_NUMBER_WIDTH] : '\n';
  return after == ' ' || after == 'b' || after == '\r' || after == '\n' ? FileFormat::universal : FileFormat::other;
}

double ieee_value(const unsigned char* at, std::size_t width, bool swap) {
  unsigned char bytes[8];
  // width must be 4 or 8; the buffer holds at most 8 bytes.
  std::memcpy(bytes, at, width);
  if (swap) std::reverse(bytes, bytes + width);
  if (width == 4) {
    float value;
    // Copying the bytes into the value reads them as a float without breaking aliasing rules.
    std::memcpy(&value, bytes, 4);
    return value;
  }
  double value;
  std::memcpy(&value, bytes, 8);
  return value;
}

}  // namespace kolmaren::record
