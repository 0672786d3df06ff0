// What the readers of records share among themselves (not for the rest of
// kolmaren-record): the opening of a regular file, the texts of names and
// numbers in messages, and the readers of the field-data formats, each in
// its own file with the library it needs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "record/sources.h"

namespace kolmaren::record {

std::string quoted(const std::filesystem::path& file);
std::string number_text(double value);
std::string count_text(long long count);

// A descriptor of `file` opened for reading, only if it is a regular file,
// or -1 and the reason in `error`.
int open_regular(const std::filesystem::path& file, std::string& error);

// A record whose samples can be fetched from any frame on (a dataset of a
// file read by its library, or values held): the opening passes over the
// whole record once, so that a record damaged part way gives the frames
// before the damage, named, as a sound file does.
class SlabSource : public Source {
 public:
  void rewind() override { frames_read_ = 0; }
  std::size_t read(std::vector<std::vector<double>>& out, std::size_t max_frames) override;

 protected:
  // Frames [first, first + count) into out[c] (sized by the caller), in the
  // file's units; false and the reason in `why` when they cannot be read.
  virtual bool fetch(long long first, std::size_t count, std::vector<std::vector<double>>& out,
                     std::string& why) = 0;
  // Reads info_.frames frames through; where a fetch fails, the frames
  // before it are kept and named in `messages` (none: false and `error`).
  bool scan(Messages& messages, std::string& error);
  double units_per_g_ = 1.0;

 private:
  // Frames fetched at a time, over all channels.
  static constexpr std::size_t BLOCK_SAMPLES = 1 << 18;
  long long frames_read_ = 0;
};

// Names of the attributes (HDF5) or variables (MATLAB) that give a sample
// rate in Hz or a time step in s, compared without case: the names data
// acquisition software and scripts write.
bool names_a_rate(const std::string& name);
bool names_a_time_step(const std::string& name);

// The rate a file gives (or none: 0) against --rate: the file's own is used,
// and a --rate that differs is named, as for sound files. Neither: false and
// the reason in `error`.
bool settle_rate(double file_rate, const ReadOptions& options, const std::string& name,
                 const std::string& where_rate_is_looked_for, Messages& messages, double& rate,
                 std::string& error);

// The readers of the field-data formats. Each is given a regular file that
// carries its format's signature; --dataset names the dataset or variable.
std::unique_ptr<Source> open_hdf5(const std::filesystem::path& file, const ReadOptions& options,
                                  Messages& messages, std::string& error);
std::unique_ptr<Source> open_matlab(const std::filesystem::path& file, const ReadOptions& options,
                                    Messages& messages, std::string& error);
std::unique_ptr<Source> open_universal(const std::filesystem::path& file, const ReadOptions& options,
                                       Messages& messages, std::string& error);

enum class FileFormat { other, hdf5, matlab, universal };
// The format a file's first bytes show: MATLAB's text header (v5, and v7.3
// whose HDF5 follows a 512-byte header), HDF5's signature at the start or
// after a user block, a universal file's "-1" line followed by a dataset
// number.
FileFormat sniff_format(int fd);

// An IEEE 754 value of `width` bytes (4 or 8) as a file holds it, its bytes
// reversed first where `swap` says the file's order is not this machine's.
double ieee_value(const unsigned char* at, std::size_t width, bool swap);

}  // namespace kolmaren::record
