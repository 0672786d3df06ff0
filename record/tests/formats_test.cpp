// The field-data formats against the same record as a WAV of floats: HDF5
// and MATLAB files written by their libraries' own writers, universal
// files (dataset 58 and 58b) written by hand from the format's description;
// and a damaged file of each, named as the other readers name theirs.
#include <gtest/gtest.h>

#include <sndfile.h>
#ifdef KOLMAREN_HAVE_HDF5
#include <hdf5.h>
#endif
#ifdef KOLMAREN_HAVE_MATIO
#include <matio.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "results/record_spectra.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::record {
namespace {

using test_support::Child;
using test_support::ChildResult;
using test_support::TempDir;
namespace fs = std::filesystem;

// A rate whose time step has no short decimal (1/3000 s): a universal
// file's increment, written with six digits, still gives 3000 Hz.
constexpr double RATE = 3000;
// 8 s at 3000 Hz; the messages expected below name this count.
constexpr std::size_t FRAMES = 24000;

// Runs the record program in `dir` with a 60 s limit and returns its status, standard output and
// error text.
ChildResult run(const std::vector<std::string>& args, const fs::path& dir) {
  Child child;
  child.program = KOLMAREN_RECORD_BINARY;
  child.args = args;
  child.directory = dir;
  child.limit = std::chrono::seconds(60);
  return run_child(child);
}

// Two channels of a sine over broadband noise, as float samples (a WAV of
// floats holds them exactly, so the other files hold the same numbers).
std::vector<std::vector<float>> record_samples() {
  std::vector<std::vector<float>> channels(2, std::vector<float>(FRAMES));
  // A fixed-seed linear congruential generator, so every run writes the same record. Its top 53
  // bits divided by 2^53 give a value in [0, 1), shifted to [-0.5, 0.5).
  unsigned long long state = 12345;
  auto uniform = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
  };
  for (std::size_t i = 0; i < FRAMES; ++i) {
    const double t = static_cast<double>(i) / RATE;
    for (std::size_t c = 0; c < 2; ++c) {
      // Channel 1 is a unit sine at 90 Hz and channel 2 a sine of amplitude 2 at 150 Hz. The two
      // uniforms add triangular noise within ±1.
      const double sine = (1.0 + static_cast<double>(c)) * std::sin(2 * std::numbers::pi * (90.0 + 60.0 * static_cast<double>(c)) * t);
      channels[c][i] = static_cast<float>(sine + uniform() + uniform());
    }
  }
  return channels;
}

// Writes a 32-bit float WAV at RATE, with the channels interleaved frame by frame.
void write_wav(const fs::path& file, const std::vector<std::vector<float>>& channels) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(RATE);
  info.channels = static_cast<int>(channels.size());
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
  std::vector<float> interleaved;
  for (std::size_t i = 0; i < FRAMES; ++i) {
    for (const auto& c : channels) interleaved.push_back(c[i]);
  }
  // The count is in frames, so all channels of each frame are written.
  sf_writef_float(out, interleaved.data(), static_cast<sf_count_t>(FRAMES));
  sf_close(out);
}

// ------------------------------------------------------------ universal

struct UniversalWriting {
  // Gives dataset 58b, with the values as bytes after the header lines, instead of text columns.
  bool binary = false;
  bool double_precision = false;
  std::vector<std::string> ids = {"NONE", "NONE"};
  int function_type = 1;              // record 6: 1 a time response
  long long claimed_values = 0;       // record 7's count when not the values'
  long long claimed_bytes = 0;        // the 58b line's when not the values'
  // Fewer than the channel's values gives a dataset cut short, while record 7 still claims the
  // full count.
  std::size_t written_values = FRAMES;
};

// The format attribute lets the compiler check the arguments against the format string.
std::string formatted_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted_line(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return std::string(text) + "\n";
}

// Records 1-11 of dataset 58 in the formats the description gives them.
std::string records_1_to_11(const UniversalWriting& w, const std::string& id, long long count) {
  // Record 1 is the dataset's id, padded to 80 columns; the test expects ids other than NONE to
  // name the channel folders.
  std::string text = formatted_line("%-80s", id.c_str());
  for (const char* line : {"NONE", "01-Jan-24 12:00:00", "NONE", "NONE"}) text += formatted_line("%-80s", line);
  // 2(I5,I10),2(1X,10A1,I10,I4)
  text += formatted_line("%5d%10d%5d%10d %-10s%10d%4d %-10s%10d%4d", w.function_type, 0, 0, 0, "NONE", 1, 3, "NONE", 0, 0);
  // 3I10,3E13.5
  text += formatted_line("%10d%10lld%10d%13.5E%13.5E%13.5E", w.double_precision ? 4 : 2, count, 1, 0.0, 1 / RATE, 0.0);
  // I10,3I5,2(1X,20A1): abscissa time in s, ordinate acceleration in g
  text += formatted_line("%10d%5d%5d%5d %-20s %-20s", 17, 0, 0, 0, "Time", "s");
  // Record 9 gives the ordinate as acceleration in g; records 10 and 11 below are unused and hold
  // zeros and NONE.
  text += formatted_line("%10d%5d%5d%5d %-20s %-20s", 12, 0, 0, 0, "Acceleration", "g");
  text += formatted_line("%10d%5d%5d%5d %-20s %-20s", 0, 0, 0, 0, "NONE", "NONE");
  text += formatted_line("%10d%5d%5d%5d %-20s %-20s", 0, 0, 0, 0, "NONE", "NONE");
  return text;
}

// Each channel becomes one dataset between lines of -1; the header claims claimed_values if it is
// set, else the channel's full length.
void write_universal(const fs::path& file, const std::vector<std::vector<double>>& channels, const UniversalWriting& w) {
  std::ofstream out(file, std::ios::binary);
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const std::vector<double>& values = channels[c];
    const std::size_t n = std::min(w.written_values, values.size());
    const long long count = w.claimed_values > 0 ? w.claimed_values : static_cast<long long>(values.size());
    const std::size_t width = w.double_precision ? 8 : 4;
    out << formatted_line("%6d", -1);
    if (w.binary) {
      // The 58b line claims claimed_bytes if set; otherwise it gives the bytes actually written, n
      // times 4 or 8.
      const long long bytes = w.claimed_bytes > 0 ? w.claimed_bytes : static_cast<long long>(n * width);
      // (I6,1A1,I6,I6,I12,I12,I6,I6,I12,I12): little-endian IEEE, 11 lines
      out << formatted_line("%6d%c%6d%6d%12d%12lld%6d%6d%12d%12d", 58, 'b', 1, 2, 11, bytes, 0, 0, 0, 0);
      out << records_1_to_11(w, w.ids[c], count);
      for (std::size_t i = 0; i < n; ++i) {
        if (w.double_precision) {
          // Each value is written as its bytes in memory.
          out.write(reinterpret_cast<const char*>(&values[i]), 8);
        } else {
          const auto v = static_cast<float>(values[i]);
          out.write(reinterpret_cast<const char*>(&v), 4);
        }
      }
      // The line end closes the binary block, so the closing -1 starts a line of its own.
      out << "\n";
    } else {
      out << formatted_line("%6d", 58) << records_1_to_11(w, w.ids[c], count);
      // 6E13.5 a line in single precision, 4E20.12 in double
      const std::size_t per_line = w.double_precision ? 4 : 6;
      for (std::size_t i = 0; i < n; ++i) {
        char value[32];
        std::snprintf(value, sizeof value, w.double_precision ? "%20.12E" : "%13.5E", values[i]);
        out << value;
        // A line ends after every per_line values and after the last value; 24000 single-precision
        // values make 4000 full lines.
        if ((i + 1) % per_line == 0 || i + 1 == n) out << "\n";
      }
    }
    out << formatted_line("%6d", -1);
  }
}

// Widening float to double is exact, so the universal files start from the WAV's own samples.
std::vector<std::vector<double>> as_doubles(const std::vector<std::vector<float>>& channels) {
  std::vector<std::vector<double>> out;
  for (const auto& c : channels) out.emplace_back(c.begin(), c.end());
  return out;
}

// ------------------------------------------------------------ HDF5

#ifdef KOLMAREN_HAVE_HDF5
// A 2-D dataset of rows of samples and a column per channel, the rate an
// attribute of the dataset; or one channel as a 1-D dataset of doubles,
// the time step an attribute of its group.
void write_hdf5(const fs::path& file, const std::vector<std::vector<float>>& channels, bool one_channel,
                std::size_t nan_at = 0) {
  const hid_t h5 = H5Fcreate(file.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  ASSERT_GE(h5, 0);
  const hid_t group = H5Gcreate2(h5, "/flight", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  const hid_t scalar = H5Screate(H5S_SCALAR);
  hid_t set = -1, space = -1;
  // The one-channel layout stores doubles in a 1-D dataset, with the time step on the group, not
  // on the dataset.
  if (one_channel) {
    std::vector<double> values(channels[0].begin(), channels[0].end());
    const hsize_t dims[1] = {FRAMES};
    space = H5Screate_simple(1, dims, nullptr);
    set = H5Dcreate2(group, "takeoff", H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    const double dt = 1 / RATE;
    const hid_t attribute = H5Acreate2(group, "dt", H5T_IEEE_F64LE, scalar, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(attribute, H5T_NATIVE_DOUBLE, &dt);
    H5Aclose(attribute);
  } else {
    std::vector<float> rows;
    for (std::size_t i = 0; i < FRAMES; ++i) {
      for (const auto& c : channels) rows.push_back(c[i]);
    }
    // The rows interleave two channels, so index nan_at x 2 is frame nan_at of channel 1; nan_at 0
    // means no NaN is written.
    if (nan_at > 0) rows[nan_at * 2] = std::numeric_limits<float>::quiet_NaN();
    // Row-major dimensions of frames by channels match the interleaved order of rows.
    const hsize_t dims[2] = {FRAMES, channels.size()};
    space = H5Screate_simple(2, dims, nullptr);
    set = H5Dcreate2(group, "accel", H5T_IEEE_F32LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, rows.data());
    // In this layout the rate is an attribute of the dataset itself.
    const hid_t attribute = H5Acreate2(set, "sample_rate", H5T_IEEE_F64LE, scalar, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(attribute, H5T_NATIVE_DOUBLE, &RATE);
    H5Aclose(attribute);
  }
  H5Dclose(set);
  H5Sclose(space);
  H5Sclose(scalar);
  H5Gclose(group);
  H5Fclose(h5);
}
#endif

// ------------------------------------------------------------ MATLAB

#ifdef KOLMAREN_HAVE_MATIO
// The record as MATLAB holds it: a matrix of singles, rows the samples and
// a column per channel, beside a scalar "fs"; v5 compressed or v7.3.
void write_matlab(const fs::path& file, const std::vector<std::vector<float>>& channels, mat_ft version,
                  matio_compression compression) {
  mat_t* mat = Mat_CreateVer(file.c_str(), nullptr, version);
  ASSERT_NE(mat, nullptr);
  // MATLAB matrices are column-major, so one channel after another gives FRAMES rows with a column
  // per channel.
  std::vector<float> column_major;
  for (const auto& c : channels) column_major.insert(column_major.end(), c.begin(), c.end());
  std::size_t dims[2] = {FRAMES, channels.size()};
  matvar_t* accel = Mat_VarCreate("accel", MAT_C_SINGLE, MAT_T_SINGLE, 2, dims, column_major.data(), 0);
  Mat_VarWrite(mat, accel, compression);
  Mat_VarFree(accel);
  double fs = RATE;
  std::size_t one[2] = {1, 1};
  matvar_t* rate = Mat_VarCreate("fs", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, one, &fs, 0);
  Mat_VarWrite(mat, rate, compression);
  Mat_VarFree(rate);
  Mat_Close(mat);
}
#endif

// Keeps the file's start, and so its header, and drops the second half of the data.
void cut_to_half(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::resize_file(to, fs::file_size(to) / 2);
}

// Reads the spectra written into one channel's folder; a failed read fails the test and returns
// empty spectra.
results::RecordSpectra spectra_of(const fs::path& folder) {
  const auto s = results::read_record_spectra(folder / results::RECORD_SPECTRA_FILE);
  EXPECT_TRUE(s.spectra) << s.error;
  return s.spectra.value_or(results::RecordSpectra{});
}

// Every value of `got` within `relative` of the WAV's (0: the same bits).
void expect_same_spectra(const results::RecordSpectra& got, const results::RecordSpectra& wav, double relative,
                         const std::string& what) {
  // Rate and duration must match exactly, even when the values may differ by `relative`.
  EXPECT_EQ(got.rate_hz, wav.rate_hz) << what;
  EXPECT_EQ(got.duration_s, wav.duration_s) << what;
  ASSERT_EQ(got.rows.size(), wav.rows.size()) << what;
  auto near = [&](double a, double b, const char* column, std::size_t row) {
    if (relative == 0) {
      EXPECT_EQ(a, b) << what << " " << column << " row " << row;
    } else {
      // Compares the ratio with 1, so the tolerance is relative to the WAV's value.
      EXPECT_NEAR(a / b, 1.0, relative) << what << " " << column << " row " << row;
    }
  };
  for (std::size_t r = 0; r < wav.rows.size(); ++r) {
    near(got.rows[r].fn_hz, wav.rows[r].fn_hz, "fn", r);
    near(got.rows[r].response_grms, wav.rows[r].response_grms, "response", r);
    near(got.rows[r].peak_g, wav.rows[r].peak_g, "peak", r);
    near(got.rows[r].relative_displacement_in, wav.rows[r].relative_displacement_in, "displacement", r);
    ASSERT_EQ(got.rows[r].fatigue.size(), wav.rows[r].fatigue.size()) << what;
    for (std::size_t k = 0; k < wav.rows[r].fatigue.size(); ++k) {
      near(got.rows[r].fatigue[k], wav.rows[r].fatigue[k], "fatigue", r);
    }
  }
}

// Options appended after each file; every run writes its channel folders under out/.
const std::vector<std::string> ANALYSIS = {"--q", "10", "--out-dir", "out"};

TEST(RecordFormats, EachFormatGivesTheWavsSpectra) {
  TempDir dir;
  const auto samples = record_samples();
  write_wav(dir / "wav.wav", samples);
  UniversalWriting binary;
  binary.binary = true;
  binary.ids = {"left", "right"};
  UniversalWriting ascii_double;
  ascii_double.double_precision = true;
  write_universal(dir / "uff_binary.uff", as_doubles(samples), binary);
  write_universal(dir / "uff_double.unv", as_doubles(samples), ascii_double);
  // Default settings: text columns of six significant digits.
  write_universal(dir / "uff_single.uff", as_doubles(samples), UniversalWriting{});

  struct Case {
    std::string file;
    std::vector<std::string> options;
    std::vector<std::string> folders;  // the channels' folders, as the WAV's wav_ch1, wav_ch2
    double relative;                   // 0: the same samples, so the same bits
  };
  std::vector<Case> cases = {
      // float32 in both: the same bits
      {"uff_binary.uff", {}, {"left", "right"}, 0},
      // 13 significant digits of each float: within a part in 10^9
      {"uff_double.unv", {}, {"uff_double_ch1", "uff_double_ch2"}, 1e-9},
      // six significant digits (E13.5): the response within 10^-4
      {"uff_single.uff", {}, {"uff_single_ch1", "uff_single_ch2"}, 1e-4},
  };
#ifdef KOLMAREN_HAVE_HDF5
  // One file in the two-channel float layout and one in the one-channel double layout.
  write_hdf5(dir / "flight.h5", samples, false);
  write_hdf5(dir / "takeoff.h5", samples, true);
  cases.push_back({"flight.h5", {"--dataset", "/flight/accel"}, {"flight_ch1", "flight_ch2"}, 0});
  // The only dataset, found without --dataset; the rate from its group's dt.
  cases.push_back({"takeoff.h5", {}, {"takeoff"}, 0});
#endif
#ifdef KOLMAREN_HAVE_MATIO
  write_matlab(dir / "v5.mat", samples, MAT_FT_MAT5, MAT_COMPRESSION_ZLIB);
  write_matlab(dir / "v73.mat", samples, MAT_FT_MAT73, MAT_COMPRESSION_NONE);
  // The only matrix, found without --dataset; fs is a scalar.
  cases.push_back({"v5.mat", {}, {"v5_ch1", "v5_ch2"}, 0});
  cases.push_back({"v73.mat", {"--dataset", "accel"}, {"v73_ch1", "v73_ch2"}, 0});
#endif
  // The WAV runs first; its folders wav_ch1 and wav_ch2 are the reference for every case.
  std::vector<std::string> wav_args = {"wav.wav"};
  wav_args.insert(wav_args.end(), ANALYSIS.begin(), ANALYSIS.end());
  const ChildResult wav = run(wav_args, dir.path());
  ASSERT_EQ(wav.status, 0) << wav.err;
  for (const Case& c : cases) {
    std::vector<std::string> args = {c.file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), ANALYSIS.begin(), ANALYSIS.end());
    const ChildResult got = run(args, dir.path());
    EXPECT_EQ(got.status, 0) << c.file << ": " << got.err;
    for (std::size_t ch = 0; ch < c.folders.size(); ++ch) {
      // Channel folders are matched by position, so the first folder is compared with wav_ch1.
      const auto reference = spectra_of(dir / "out" / ("wav_ch" + std::to_string(ch + 1)));
      expect_same_spectra(spectra_of(dir / "out" / c.folders[ch]), reference, c.relative, c.file + " " + c.folders[ch]);
    }
  }
}

// The cases expect status 1 where the record is still analysed with a problem reported (cut short,
// non-finite samples). They expect 2 where the file or the options are refused.
TEST(RecordFormats, DamagedFilesAreNamed) {
  TempDir dir;
  const auto samples = record_samples();
  auto with_nan = as_doubles(samples);
  // Channel 2, sample 1000, becomes NaN in the text file.
  with_nan[1][1000] = std::numeric_limits<double>::quiet_NaN();

  struct Case {
    std::string file;
    std::function<void(const fs::path&)> write;
    std::vector<std::string> options;
    int status;
    std::vector<std::string> says;
  };
  UniversalWriting long_count;
  // 20000 values are written while record 7 still claims 24000.
  long_count.written_values = 20000;  // record 7 still gives 24000
  UniversalWriting long_bytes;
  long_bytes.binary = true;
  // 24000 floats take 96000 bytes, while each dataset's 58b line claims 120000.
  long_bytes.claimed_bytes = 4 * 30000;  // the last dataset's line lies
  UniversalWriting spectrum;
  // With function type 2, neither dataset is a time response, so the file holds nothing to
  // analyse.
  spectrum.function_type = 2;
  std::vector<Case> cases = {
      {"short.uff", [&](const fs::path& f) { write_universal(f, as_doubles(samples), long_count); }, {}, 1,
       {"record 7 gives 24000 values, the dataset holds 20000 (cut short?)"}},
      {"bytes.uff", [&](const fs::path& f) { write_universal(f, as_doubles(samples), long_bytes); }, {}, 1,
       {"the 58b line gives 120000 bytes"}},
      {"nan.unv", [&](const fs::path& f) { write_universal(f, with_nan, UniversalWriting{}); }, {}, 1,
       {"not finite"}},
      {"auto.uff", [&](const fs::path& f) { write_universal(f, as_doubles(samples), spectrum); }, {}, 2,
       {"function type 2, not a time response", "no dataset 58 of an evenly sampled time history"}},
      {"given.uff", [&](const fs::path& f) { write_universal(f, as_doubles(samples), UniversalWriting{}); },
       {"--dataset", "x"}, 2, {"--dataset is for HDF5 and MATLAB files"}},
  };
#ifdef KOLMAREN_HAVE_HDF5
  // The intact HDF5 file is the source for the misnamed-dataset and cut-short cases.
  write_hdf5(dir / "whole.h5", samples, false);
  cases.push_back({"missing.h5", [&](const fs::path& f) { fs::copy_file(dir / "whole.h5", f); },
                   {"--dataset", "/flight/acel"}, 2,
                   {"no dataset \"/flight/acel\"", "it holds /flight/accel (24000x2 float)"}});
  cases.push_back({"cut.h5", [&](const fs::path& f) { cut_to_half(dir / "whole.h5", f); }, {}, 2,
                   {"as an HDF5 file (damaged or cut short?)"}});
  // Frame 700 of channel 1 is NaN, so exactly one sample is reported.
  cases.push_back({"nan.h5", [&](const fs::path& f) { write_hdf5(f, samples, false, 700); }, {}, 1,
                   {"1 samples are not finite numbers"}});
  // 100 zeros with no rate attribute anywhere, and no --rate given.
  cases.push_back({"rateless.h5", [&](const fs::path& f) {
                     const hid_t h5 = H5Fcreate(f.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
                     const hsize_t dims[1] = {100};
                     const hid_t space = H5Screate_simple(1, dims, nullptr);
                     const hid_t set = H5Dcreate2(h5, "x", H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
                     const std::vector<double> zeros(100, 0.0);
                     H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, zeros.data());
                     H5Dclose(set);
                     H5Sclose(space);
                     H5Fclose(h5);
                   },
                   {}, 2, {"no sample rate", "give --rate HZ"}});
#endif
#ifdef KOLMAREN_HAVE_MATIO
  // Uncompressed, so cutting the file leaves the accel element claiming more bytes than remain.
  write_matlab(dir / "whole5.mat", samples, MAT_FT_MAT5, MAT_COMPRESSION_NONE);
  write_matlab(dir / "whole73.mat", samples, MAT_FT_MAT73, MAT_COMPRESSION_NONE);
  cases.push_back({"missing.mat", [&](const fs::path& f) { fs::copy_file(dir / "whole5.mat", f); },
                   {"--dataset", "acel"}, 2, {"no variable \"acel\"", "it holds accel (24000x2 numeric), fs (1x1 numeric)"}});
  cases.push_back({"cut5.mat", [&](const fs::path& f) { cut_to_half(dir / "whole5.mat", f); },
                   {"--dataset", "accel", "--rate", "3000"}, 2, {"cut5.mat: the data element of variable \"accel\" gives 192"}});
  cases.push_back({"cut73.mat", [&](const fs::path& f) { cut_to_half(dir / "whole73.mat", f); },
                   {"--dataset", "accel"}, 2, {"cut73.mat"}});
#endif
  for (const Case& c : cases) {
    // Each case writes its file just before its own run.
    c.write(dir / c.file);
    std::vector<std::string> args = {c.file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), ANALYSIS.begin(), ANALYSIS.end());
    const ChildResult got = run(args, dir.path());
    EXPECT_EQ(got.status, c.status) << c.file << ": " << got.err;
    for (const std::string& says : c.says) {
      EXPECT_NE(got.err.find(says), std::string::npos) << c.file << " should say \"" << says << "\":\n" << got.err;
    }
  }
}

// A universal file is known by its "-1" line and a dataset number in the
// first six columns; a text column of samples that happens to begin -1, 58
// is still a text record, and a universal file with CR LF line ends still
// a universal file.
TEST(RecordFormats, UniversalFilesKnownByTheirLayout) {
  TempDir dir;
  {
    std::ofstream column(dir / "column.txt");
    // The first two lines look like a universal file's opening, but the rest are plain samples, so
    // --rate is needed and the kind must be text.
    column << "-1\n58\n";
    const auto samples = record_samples();
    for (const float x : samples[0]) column << x << "\n";
  }
  {
    const auto samples = as_doubles(record_samples());
    write_universal(dir / "unix.uff", samples, UniversalWriting{});
    std::ifstream in(dir / "unix.uff", std::ios::binary);
    std::ofstream out(dir / "dos.uff", std::ios::binary);
    // getline drops each line end and the line is written back with CR LF; binary mode stops any
    // further translation.
    for (std::string line; std::getline(in, line);) out << line << "\r\n";
  }
  struct Case {
    std::vector<std::string> args;
    const char* kind;
  };
  const Case cases[] = {
      {{"column.txt", "--rate", "3000"}, "column.txt: text, 1 channel"},
      {{"dos.uff"}, "dos.uff: universal file dataset 58, 2 channels, 3 kHz, 24000 samples"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), ANALYSIS.begin(), ANALYSIS.end());
    const ChildResult got = run(args, dir.path());
    EXPECT_EQ(got.status, 0) << got.err;
    // The kind line on standard output tells which reader took the file.
    EXPECT_NE(got.out.find(c.kind), std::string::npos) << got.out;
  }
}

}  // namespace
}  // namespace kolmaren::record
