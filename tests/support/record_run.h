// A kolmaren-record channel folder for tests, made by the kolmaren-record
// program itself: a record of Gaussian noise shaped to a PSD is written as a
// text file (one column per channel, a heading naming them) and the program
// is run on it, so that the folder holds every file as kolmaren-record
// writes it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kolmaren::test_support {

struct RecordChannel {
  std::string name;                                    // the heading's word, and so the folder's name
  std::vector<std::pair<double, double>> psd;          // Hz, G^2/Hz; straight lines on log-log axes, 0 outside
  unsigned seed = 1;                                   // of the lines' random phases
  std::function<double(double)> signal = {};           // G at t seconds, added to the noise (tones, sweeps)
};

struct RecordRun {
  std::vector<RecordChannel> channels;
  double rate_hz = 2048.0;
  int samples_log2 = 13;  // 2^13 samples: 4 s at 2048 Hz
  std::string file = "record.txt";
  // kolmaren-record's options besides the record, --rate and --out-dir.
  std::vector<std::string> options = {"--q", "10", "--exponents", "4,6.4"};
};

// The samples of one channel: one line every rate / 2^n Hz up to half the
// rate, each of amplitude sqrt(2 PSD df) with a random phase, so that over
// the record's length the mean square in every band is the PSD's, and the
// samples are Gaussian in the limit.
std::vector<double> shaped_noise(const RecordChannel& channel, double rate_hz, int samples_log2);

// The record as a text file: a heading with the channels' names, then one
// row of samples per line.
void write_record(const std::filesystem::path& file, const RecordRun& run);

// Writes the record into `directory` and runs `kolmaren_record` there with
// --rate and --out-dir `out_dir`; an empty text when it ended with status 0,
// else what went wrong. Each channel's folder is directory / out_dir / name.
std::string make_record_run(const std::string& kolmaren_record, const std::filesystem::path& directory,
                            const std::string& out_dir, const RecordRun& run);

}  // namespace kolmaren::test_support
