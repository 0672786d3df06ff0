// kolmaren-record on hostile records, end to end: sound files damaged,
// cut short or with headers that lie, records that are not regular files,
// rows and channel counts without bound, options out of range, output
// folders that cannot be written or hold an earlier run. Each row says
// what must come of it: the exit status, what standard error names, how
// many channel folders are written and of what duration. Every row is
// also held to what holds for all: the program ends by itself within its
// time (and, where the row says so, within a memory limit), every line on
// standard error is the program's own and steers no terminal, no input is
// changed, and a stopped run writes no channel folder.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "results/record_spectra.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::test_support {
namespace {

namespace fs = std::filesystem;

constexpr double RATE = 4000;
constexpr int FRAMES = 40000;  // 10 s
constexpr double PI = std::numbers::pi;

// Two sines, 0.5 G at 150 Hz and 0.4 G at 80 Hz, with a faint chirp so that
// no PSD level is exactly 0.
double wave(int channel, int frame) {
  const double t = frame / RATE;
  const double chirp = 0.01 * std::sin(1e6 * t * t + channel);
  return chirp + (channel == 0 ? 0.5 * std::sin(2 * PI * 150 * t) : 0.4 * std::sin(2 * PI * 80 * t));
}

// A two-channel sound file of `frames` frames of the two sines, written by
// libsndfile; its bytes.
std::string sound_file(const fs::path& file, int format, int frames = FRAMES) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(RATE);
  info.channels = 2;
  info.format = format;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  if (out == nullptr) return {};
  std::vector<double> samples(2 * static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    samples[2 * static_cast<std::size_t>(i)] = wave(0, i);
    samples[2 * static_cast<std::size_t>(i) + 1] = wave(1, i);
  }
  sf_writef_double(out, samples.data(), frames);
  sf_close(out);
  return read_file(file);
}

constexpr int FLOAT_WAV = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
constexpr int PCM_FLAC = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
constexpr std::size_t FLOAT_FRAME_BYTES = 8;  // two channels of 4-byte floats

// Where a WAV's samples start: they end the file libsndfile writes.
std::size_t wav_data_offset(const std::string& bytes, int frames) {
  return bytes.size() - static_cast<std::size_t>(frames) * FLOAT_FRAME_BYTES;
}

// A header field: `width` bytes little-endian at `at`.
void put_field(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The size after the WAV's "data" tag set to `size`.
std::string with_data_size(std::string bytes, std::uint32_t size) {
  put_field(bytes, bytes.find("data") + 4, size, 4);
  return bytes;
}

// Every byte of [first, first + count) inverted.
std::string flipped(std::string bytes, std::size_t first, std::size_t count) {
  for (std::size_t i = first; i < first + count; ++i) bytes[i] = static_cast<char>(~bytes[i]);
  return bytes;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

const std::vector<std::string> Q10_OUT = {"--q", "10", "--out-dir", "out"};

// Address space for the rows that must stay bounded: the program's own
// needs are a few hundred MB at most (channels, segments and blocks are
// capped). AddressSanitizer reserves terabytes of address space for its
// shadow, so under it the limit cannot be set and the rows run without.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool LIMIT_POSSIBLE = false;
#else
constexpr bool LIMIT_POSSIBLE = true;
#endif
constexpr rlim_t ADDRESS_SPACE = rlim_t{1} << 30;

bool bounded_memory() {
  if (!LIMIT_POSSIBLE) return true;
  const rlimit limit{ADDRESS_SPACE, ADDRESS_SPACE};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

struct RecordCase {
  std::string name;
  // Makes the inputs in the folder; gives kolmaren-record's arguments.
  std::function<std::vector<std::string>(const fs::path&)> prepare;
  int status;
  std::vector<std::string> errors;  // each somewhere on standard error
  int folders;                      // channel folders in out afterwards
  double duration_s = 0;            // of every folder written; 0: not checked
  bool sines = false;               // the folders hold the two sines' responses
  bool memory_limit = false;
  bool needs_unprivileged_user = false;
};

// The rows whose record is damaged keep what was decoded before the damage.
std::vector<RecordCase> damaged_sound_cases() {
  return {
      {"flac_with_flipped_bytes_keeps_the_frames_before_them",
       [](const fs::path& dir) {
         const std::string bytes = sound_file(dir / "good.flac", PCM_FLAC);
         fs::remove(dir / "good.flac");
         write_file(dir / "flipped.flac", flipped(bytes, bytes.size() / 2, 40));
         return with({"flipped.flac", "--scale", "1"}, Q10_OUT);
       },
       1, {"flipped.flac: cannot be decoded from sample ", "the rest of the 40000 the header gives left out"}, 2, 0,
       true},
      {"flac_cut_in_half_keeps_the_frames_before_the_cut",
       [](const fs::path& dir) {
         const std::string bytes = sound_file(dir / "good.flac", PCM_FLAC);
         fs::remove(dir / "good.flac");
         write_file(dir / "half.flac", bytes.substr(0, bytes.size() / 2));
         return with({"half.flac", "--scale", "1"}, Q10_OUT);
       },
       1, {"half.flac: ", "40000"}, 2, 0, true},
      {"flac_cut_within_its_header_is_refused",
       [](const fs::path& dir) {
         const std::string bytes = sound_file(dir / "good.flac", PCM_FLAC);
         fs::remove(dir / "good.flac");
         write_file(dir / "stub.flac", bytes.substr(0, 30));
         return with({"stub.flac", "--scale", "1"}, Q10_OUT);
       },
       2, {"\"stub.flac\"", "nothing written"}, 0},
      // 160 044 bytes: the header's 88, and 19 994 whole frames of 8 bytes.
      {"wav_cut_in_half_named_with_the_samples_it_holds",
       [](const fs::path& dir) {
         const std::string bytes = sound_file(dir / "good.wav", FLOAT_WAV);
         fs::remove(dir / "good.wav");
         write_file(dir / "half.wav", bytes.substr(0, bytes.size() / 2));
         return with({"half.wav"}, Q10_OUT);
       },
       1, {"half.wav: the header's data chunk gives 320000 bytes (40000 samples), the file holds 19994"}, 2,
       19994 / RATE, true},
      {"wav_whose_header_claims_twice_its_samples",
       [](const fs::path& dir) {
         const std::string bytes = sound_file(dir / "short.wav", FLOAT_WAV, FRAMES / 2);
         write_file(dir / "short.wav", with_data_size(bytes, FRAMES * FLOAT_FRAME_BYTES));
         return with({"short.wav"}, Q10_OUT);
       },
       1, {"short.wav: the header's data chunk gives 320000 bytes (40000 samples), the file holds 20000"}, 2,
       FRAMES / 2 / RATE, true},
      {"wav_cut_where_its_samples_begin_is_refused",
       [](const fs::path& dir) {
         const std::string bytes = sound_file(dir / "good.wav", FLOAT_WAV);
         fs::remove(dir / "good.wav");
         write_file(dir / "empty.wav", bytes.substr(0, wav_data_offset(bytes, FRAMES)));
         return with({"empty.wav"}, Q10_OUT);
       },
       2, {"empty.wav: ", "the file holds none", "nothing written"}, 0},
      // Cut one byte into a frame: the last whole frame is the last read.
      {"wav_cut_within_a_frame",
       [](const fs::path& dir) {
         const std::string bytes = sound_file(dir / "good.wav", FLOAT_WAV);
         fs::remove(dir / "good.wav");
         write_file(dir / "cut.wav", bytes.substr(0, wav_data_offset(bytes, FRAMES) + 30000 * FLOAT_FRAME_BYTES + 3));
         return with({"cut.wav"}, Q10_OUT);
       },
       1, {"cut.wav: ", "the file holds 30000"}, 2, 30000 / RATE, true},
      // The format chunk's sample rate (bytes 24-27) says 400 MHz.
      {"wav_header_rate_beyond_any_recorder",
       [](const fs::path& dir) {
         std::string bytes = sound_file(dir / "fast.wav", FLOAT_WAV);
         put_field(bytes, bytes.find("fmt ") + 12, 400000000, 4);
         write_file(dir / "fast.wav", bytes);
         return with({"fast.wav"}, Q10_OUT);
       },
       2, {"fast.wav: the header gives a rate of 400000000 Hz, outside 1 to 10000000 Hz"}, 0},
      // 16-bit PCM whose format chunk claims 300 channels (and the block
      // size and byte rate that go with them).
      {"wav_header_of_300_channels",
       [](const fs::path& dir) {
         std::string bytes = sound_file(dir / "many.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
         const std::size_t fmt = bytes.find("fmt ");
         put_field(bytes, fmt + 10, 300, 2);
         put_field(bytes, fmt + 16, 300 * 2 * 4000, 4);
         put_field(bytes, fmt + 20, 300 * 2, 2);
         write_file(dir / "many.wav", bytes);
         return with({"many.wav", "--scale", "1"}, Q10_OUT);
       },
       2, {"many.wav: the header gives 300 channels; kolmaren-record takes at most 256 channels"}, 0, 0, false,
       true},
      {"complete_wav_is_clean",
       [](const fs::path& dir) {
         sound_file(dir / "whole.wav", FLOAT_WAV);
         return with({"whole.wav"}, Q10_OUT);
       },
       0, {}, 2, FRAMES / RATE, true},
      {"complete_flac_is_clean",
       [](const fs::path& dir) {
         sound_file(dir / "whole.flac", PCM_FLAC);
         return with({"whole.flac", "--scale", "1"}, Q10_OUT);
       },
       0, {}, 2, FRAMES / RATE, true},
  };
}

// Records that are not regular files, and inputs without bound.
std::vector<RecordCase> unbounded_cases() {
  return {
      {"fifo_refused_without_waiting_for_a_writer",
       [](const fs::path& dir) {
         ::mkfifo((dir / "live").c_str(), 0644);
         return with({"live"}, Q10_OUT);
       },
       2, {"\"live\" is a FIFO, not a regular file", "live could not be used; nothing written"}, 0},
      {"device_refused",
       [](const fs::path&) { return with({"/dev/zero", "--rate", "1000"}, Q10_OUT); },
       2, {"\"/dev/zero\" is a character device, not a regular file"}, 0, 0, false, true},
      {"directory_refused",
       [](const fs::path& dir) {
         fs::create_directory(dir / "folder");
         return with({"folder"}, Q10_OUT);
       },
       2, {"\"folder\" is a directory, not a record"}, 0},
      {"text_of_ten_thousand_columns_refused_at_its_line",
       [](const fs::path& dir) {
         std::string text = "# many\n";
         for (int row = 0; row < 40; ++row) {
           for (int c = 0; c < 10000; ++c) text += (c ? " " : "") + std::to_string((row * 7 + c) % 13 - 6);
           text += "\n";
         }
         write_file(dir / "wide.txt", text);
         return with({"wide.txt", "--rate", "1000"}, Q10_OUT);
       },
       2, {"wide.txt line 2: 10000 channels; kolmaren-record takes at most 256 channels"}, 0, 0, false, true},
      {"text_of_257_channels_refused",
       [](const fs::path& dir) {
         std::string text;
         for (int row = 0; row < 40; ++row) {
           for (int c = 0; c < 258; ++c) text += (c ? "," : "") + std::to_string(c == 0 ? row * 0.001 : (row + c) % 5);
           text += "\n";
         }
         write_file(dir / "wide.csv", text);
         return with({"wide.csv"}, Q10_OUT);
       },
       2, {"wide.csv line 1: 257 channels"}, 0},
      {"line_of_ten_megabytes_is_not_held",
       [](const fs::path& dir) {
         std::string text;
         for (int i = 0; i < 2000; ++i) text += std::to_string(std::sin(i * 0.7)) + "\n";
         text += std::string(10 << 20, '7');
         write_file(dir / "long.txt", text);
         return with({"long.txt", "--rate", "1000"}, Q10_OUT);
       },
       1, {"long.txt line 2001: longer than 65536 bytes, not a row of samples; skipped"}, 1, 2000 / 1000.0, false,
       true},
      {"nul_inside_a_number_is_a_damaged_line",
       [](const fs::path& dir) {
         std::string text;
         for (int i = 0; i < 2000; ++i) {
           text += std::to_string(std::sin(i * 0.7)) + "\n";
           if (i == 99) text += std::string("0.5\0" "7\n", 6);
         }
         write_file(dir / "nul.txt", text);
         return with({"nul.txt", "--rate", "1000"}, Q10_OUT);
       },
       1, {"nul.txt line 101: \"0.5\\x007\" is not a row of numbers"}, 1, 2000 / 1000.0},
      {"heading_with_escapes_reaches_no_terminal",
       [](const fs::path& dir) {
         std::string text = "time,\x1b[2Jx\x1b]0;title\x07\n";
         for (int i = 0; i < 4000; ++i) text += std::to_string(i / 1000.0) + "," + std::to_string(std::sin(i * 0.3)) + "\n";
         write_file(dir / "esc.csv", text);
         return with({"esc.csv"}, Q10_OUT);
       },
       0, {}, 1, 4.0},
      {"file_name_with_escapes_reaches_no_terminal",
       [](const fs::path& dir) {
         std::string text = "oops\n";
         for (int i = 0; i < 4000; ++i) text += std::to_string(std::sin(i * 0.3)) + "\n";
         text += "1,2\n";
         write_file(dir / "r\x1b[31m\r.txt", text);
         return with({"r\x1b[31m\r.txt", "--rate", "1000"}, Q10_OUT);
       },
       1, {"r\\x1b[31m\\r.txt line 4002: 2 columns where the data has 1; skipped"}, 1, 4.0},
      {"raw_of_256_channels_read_within_bounds",
       [](const fs::path& dir) {
         std::string bytes;
         for (int i = 0; i < 240; ++i) {
           for (int c = 0; c < 256; ++c) {
             const float v = static_cast<float>(std::sin(0.9 * i + c) + 0.3 * std::sin(2.1 * i * (c + 1)));
             bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
           }
         }
         write_file(dir / "many.f32", bytes);
         return with({"many.f32", "--format", "f32", "--channels", "256", "--rate", "60"}, Q10_OUT);
       },
       0, {}, 256, 240 / 60.0, false, true},
      {"raw_of_1024_channels_refused",
       [](const fs::path& dir) {
         write_file(dir / "r.f32", std::string(4096 * 8, '\1'));
         return with({"r.f32", "--format", "f32", "--channels", "1024", "--rate", "1000"}, Q10_OUT);
       },
       2, {"--channels \"1024\": a whole number of channels from 1 to 256"}, 0, 0, false, true},
      {"raw_cut_within_a_frame",
       [](const fs::path& dir) {
         std::string bytes;
         for (int i = 0; i < 4000; ++i) {
           const double v = std::sin(i * 0.37);
           bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
         }
         write_file(dir / "r.f64", bytes + "abc");
         return with({"r.f64", "--format", "f64", "--rate", "1000"}, Q10_OUT);
       },
       1, {"r.f64: 3 bytes at the end (from byte 32000) make no whole frame"}, 1, 4.0},
  };
}

// Options out of their range are refused before anything is read.
std::vector<RecordCase> option_cases() {
  struct Row { const char* name; std::vector<std::string> options; const char* says; };
  const Row rows[] = {
      {"df_too_fine_to_convert", {"--df", "1e-300"}, "--df \"1e-300\": the resolution must be a number from 1e-06 to 1000000 Hz"},
      {"df_beyond_any_rate", {"--df", "1e300"}, "--df \"1e300\": the resolution must be a number from"},
      {"rate_beyond_any_recorder", {"--rate", "1e300"}, "--rate \"1e300\": the sample rate must be a number from 1 to 10000000 Hz"},
      {"rate_below_one_hertz", {"--rate", "0.5"}, "--rate \"0.5\""},
      {"scale_beyond_any_range", {"--scale", "1e300"}, "--scale \"1e300\": full scale must be a number from 1e-06 to 10000000"},
      {"no_threads", {"--threads", "0"}, "--threads \"0\": a whole number from 1 to 256"},
      {"seventeen_exponents",
       {"--exponents", "3,3.5,4,4.5,5,5.5,6,6.5,7,7.5,8,8.5,9,9.5,10,10.5,11"},
       "at most 16 exponents"},
      {"channels_without_raw", {"--channels", "2"}, "--channels is for raw samples"},
  };
  std::vector<RecordCase> cases;
  for (const Row& row : rows) {
    const std::vector<std::string> options = row.options;
    cases.push_back({std::string("option_") + row.name,
                     [options](const fs::path& dir) {
                       write_file(dir / "r.txt", "0 1\n0.001 2\n0.002 1\n");
                       return with(with({"r.txt"}, options), Q10_OUT);
                     },
                     2, {row.says}, 0, 0, false, true});
  }
  // Within range, but not for this record's rate.
  cases.push_back({"df_finer_than_segments_can_hold",
                   [](const fs::path& dir) {
                     sound_file(dir / "r.wav", FLOAT_WAV);
                     return with({"r.wav", "--df", "0.0001"}, Q10_OUT);
                   },
                   2,
                   {"r.wav: a resolution of 0.0001 Hz at 4000 Hz makes segments of 4e+07 samples for 2 channels; "
                    "at most 4194304 samples are held at once"},
                   0, 0, false, true});
  cases.push_back({"df_leaving_segments_of_four_samples",
                   [](const fs::path& dir) {
                     sound_file(dir / "r.wav", FLOAT_WAV);
                     return with({"r.wav", "--df", "1000"}, Q10_OUT);
                   },
                   2, {"segments of 4 samples; at least 8 are needed"}, 0});
  return cases;
}

// What the output folder may be.
std::vector<RecordCase> output_cases() {
  return {
      {"unwritable_output_folder_named_before_reading",
       [](const fs::path& dir) {
         sound_file(dir / "r.wav", FLOAT_WAV);
         // The folder above admits anyone; the output folder no writer.
         fs::permissions(dir, fs::perms::all);
         fs::create_directory(dir / "out");
         fs::permissions(dir / "out", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
         return with({"r.wav"}, Q10_OUT);
       },
       2, {"cannot write out: no permission to write in it"}, 0, 0, false, false, true},
      {"output_folder_holding_the_record",
       [](const fs::path& dir) {
         sound_file(dir / "r.wav", FLOAT_WAV);
         return std::vector<std::string>{"r.wav", "--q", "10", "--out-dir", "."};
       },
       2, {"cannot write .: it holds r.wav, which this program reads"}, 0},
      {"output_folder_is_a_file",
       [](const fs::path& dir) {
         sound_file(dir / "r.wav", FLOAT_WAV);
         write_file(dir / "out", "notes\n");
         return with({"r.wav"}, Q10_OUT);
       },
       2, {"cannot write out: it is a file, not a directory"}, 0},
  };
}

std::vector<RecordCase> all_cases() {
  std::vector<RecordCase> cases;
  for (auto part : {damaged_sound_cases, unbounded_cases, option_cases, output_cases}) {
    for (RecordCase& c : part()) cases.push_back(std::move(c));
  }
  return cases;
}

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

// Every regular file under `dir` outside `skip`, with its bytes.
std::map<fs::path, std::string> inputs_in(const fs::path& dir, const fs::path& skip) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const fs::path& p = entry.path();
    if (p.string().rfind(skip.string(), 0) == 0) continue;
    if (entry.is_regular_file()) files[p] = read_file(p);
  }
  return files;
}

// The channel folders in `out` (folders holding a spectra file).
std::vector<fs::path> channel_folders(const fs::path& out) {
  std::vector<fs::path> folders;
  std::error_code ec;
  if (!fs::is_directory(out, ec)) return folders;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (fs::exists(entry.path() / results::RECORD_SPECTRA_FILE)) folders.push_back(entry.path());
  }
  return folders;
}

// The response RMS of Q 10 to a sine of amplitude `a` at f, at the natural
// frequency fn: the transmissibility times the sine's RMS.
double sine_response(double a, double f, double fn) {
  const double rho = f / fn, zeta = 0.05;
  const double gain = std::sqrt((1 + std::pow(2 * zeta * rho, 2)) /
                                (std::pow(1 - rho * rho, 2) + std::pow(2 * zeta * rho, 2)));
  return gain * a / std::sqrt(2.0);
}

class HostileRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(HostileRecords, NamedBoundedAndNeverConfidentWhenDamaged) {
  const RecordCase& c = GetParam();
  const TempDir work;
  const std::vector<std::string> args = c.prepare(work.path());
  const std::map<fs::path, std::string> before = inputs_in(work.path(), work / "out");

  Child child{.program = KOLMAREN_RECORD_BINARY, .args = args, .directory = work.path()};
  child.limit = std::chrono::seconds(120);
  child.permissions_apply = c.needs_unprivileged_user;
  if (c.memory_limit) child.setup = bounded_memory;
  const ChildResult r = run_child(child);
  if (!r.not_set_up.empty()) GTEST_SKIP() << r.not_set_up;

  ASSERT_FALSE(r.timed_out) << "hangs";
  ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << "\n" << r.err;
  EXPECT_EQ(r.status, c.status) << r.err;
  for (const std::string& error : c.errors) EXPECT_NE(r.err.find(error), std::string::npos) << error << "\n" << r.err;
  // Every line on standard error is the program's, and nothing steers the terminal.
  for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1) {
    if (r.err.compare(at, 6, "usage:") == 0) continue;
    EXPECT_EQ(r.err.compare(at, 17, "kolmaren-record: "), 0) << r.err.substr(at, r.err.find('\n', at) - at);
  }
  for (const std::string* stream : {&r.out, &r.err}) {
    for (char ch : *stream) {
      const auto byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE(byte >= 0x20 || ch == '\n' || ch == '\t') << "control byte " << int{byte};
      if (byte < 0x20 && ch != '\n' && ch != '\t') break;
    }
  }
  EXPECT_EQ(inputs_in(work.path(), work / "out"), before) << "an input changed";

  const std::vector<fs::path> folders = channel_folders(work / "out");
  EXPECT_EQ(static_cast<int>(folders.size()), c.folders);
  if (c.status == 2) {
    EXPECT_TRUE(folders.empty()) << "a stopped run wrote a channel folder";
  }
  for (const fs::path& folder : folders) {
    const std::string text = read_file(folder / results::RECORD_SPECTRA_FILE);
    EXPECT_EQ(std::count_if(text.begin(), text.end(),
                            [](char ch) { return static_cast<unsigned char>(ch) < 0x20 && ch != '\n'; }),
              0)
        << "a control byte in " << folder;
    const auto read = results::read_record_spectra(folder / results::RECORD_SPECTRA_FILE);
    ASSERT_TRUE(read.spectra) << read.error;
    const results::RecordSpectra& s = *read.spectra;
    if (c.duration_s > 0) {
      EXPECT_NEAR(s.duration_s, c.duration_s, 1e-9 * c.duration_s) << folder;
    }
    if (c.sines) {
      // The highest natural frequency (under 400 Hz) of channel 1 and 2:
      // decoded silence or lost samples would not give the sine's response.
      const bool first = folder.filename().string().ends_with("_ch1");
      const auto& row = s.rows.back();
      const double expected = first ? sine_response(0.5, 150, row.fn_hz) : sine_response(0.4, 80, row.fn_hz);
      EXPECT_NEAR(row.response_grms / expected, 1.0, 0.02) << folder;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Records, HostileRecords, ::testing::ValuesIn(all_cases()),
                         [](const auto& row) { return row.param.name; });

// A record run into a folder that holds an earlier run's channels: of
// another Q or other exponents it is refused before anything is read, the
// folder as it was; of the same it adds its channels (a folder filled record
// by record). A run that stops leaves the folder as it was.
TEST(HostileRecordsOutput, FolderHoldsChannelsOfOneQ) {
  const TempDir work;
  sound_file(work / "r.wav", FLOAT_WAV);
  std::string one;
  for (int i = 0; i < 8000; ++i) one += std::to_string(std::sin(i * 0.9) + 0.2 * std::sin(i * 0.05)) + "\n";
  write_file(work / "one.txt", one);
  std::string flat;
  for (int i = 0; i < 4000; ++i) flat += "0.25\n";
  write_file(work / "flat.txt", flat);
  auto run = [&](std::vector<std::string> args) {
    return run_child({.program = KOLMAREN_RECORD_BINARY, .args = std::move(args), .directory = work.path()});
  };
  auto q_of = [](const fs::path& folder) {
    const auto read = results::read_record_spectra(folder / results::RECORD_SPECTRA_FILE);
    return read.spectra ? read.spectra->q : -1.0;
  };
  const ChildResult first = run({"r.wav", "--q", "10", "--out-dir", "out"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(channel_folders(work / "out").size(), 2u);
  const std::string before = read_file(work / "out" / "r_ch1" / results::RECORD_SPECTRA_FILE);

  struct Refused { std::vector<std::string> options; std::string says; };
  const Refused refused[] = {
      {{"--q", "25"}, "this run is at Q 25 with exponents 4,6.4"},
      {{"--damping", "0.02"}, "this run is at Q 25 with exponents 4,6.4"},
      {{"--q", "10", "--exponents", "4"}, "this run is at Q 10 with exponents 4,"},
  };
  for (const Refused& r : refused) {
    const ChildResult second = run(with(with({"one.txt", "--rate", "2000"}, r.options), {"--out-dir", "out"}));
    EXPECT_EQ(second.status, 2) << second.err;
    EXPECT_NE(second.err.find("cannot write out: it holds channels of an earlier run at Q 10 with exponents 4,6.4 "
                              "(out/r_ch"),
              std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find(r.says), std::string::npos) << second.err;
    EXPECT_EQ(second.out, "") << "read before refusing";
    EXPECT_EQ(channel_folders(work / "out").size(), 2u);
  }

  const ChildResult same = run({"one.txt", "--rate", "2000", "--q", "10", "--out-dir", "out"});
  EXPECT_EQ(same.status, 0) << same.err;
  const std::vector<fs::path> folders = channel_folders(work / "out");
  EXPECT_EQ(folders.size(), 3u);
  for (const fs::path& folder : folders) EXPECT_DOUBLE_EQ(q_of(folder), 10) << folder;
  EXPECT_EQ(read_file(work / "out" / "r_ch1" / results::RECORD_SPECTRA_FILE), before);

  const ChildResult stopped = run({"flat.txt", "--rate", "2000", "--q", "10", "--out-dir", "out"});
  EXPECT_EQ(stopped.status, 2) << stopped.err;
  EXPECT_NE(stopped.err.find("no usable channel in flat.txt; nothing written"), std::string::npos) << stopped.err;
  EXPECT_EQ(channel_folders(work / "out").size(), 3u);
  EXPECT_FALSE(fs::exists(work / "out" / "flat"));
}

}  // namespace
}  // namespace kolmaren::test_support
