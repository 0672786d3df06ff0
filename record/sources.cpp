#include "record/sources.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace kolmaren::record {

namespace {

std::string quoted(const std::filesystem::path& file) { return "\"" + file.string() + "\""; }

std::string number_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// ---------------------------------------------------------------- text

enum class LineKind { blank, comment, numbers, words };

// The items of a line: split at commas, semicolons and tabs where the line
// has any (an item may then hold blanks, as a heading "x axis" does, and an
// empty item is a missing value), else at blanks.
std::vector<std::string> split_items(const std::string& line) {
  const bool delimited = line.find_first_of(",;\t") != std::string::npos;
  auto is_separator = [&](char ch) {
    return delimited ? (ch == ',' || ch == ';' || ch == '\t') : (ch == ' ' || ch == '\r');
  };
  auto trim = [](std::string item) {
    const std::size_t first = item.find_first_not_of(" \r");
    if (first == std::string::npos) return std::string();
    return item.substr(first, item.find_last_not_of(" \r") - first + 1);
  };
  std::vector<std::string> items;
  std::string item;
  for (char ch : line) {
    if (is_separator(ch)) {
      if (delimited || !item.empty()) items.push_back(trim(item));
      item.clear();
    } else {
      item += ch;
    }
  }
  if (!trim(item).empty() || (delimited && !items.empty())) items.push_back(trim(item));
  if (!delimited) {
    std::vector<std::string> kept;
    for (auto& i : items) if (!i.empty()) kept.push_back(i);
    return kept;
  }
  // A separator ending the line (spreadsheets write them) ends no item.
  if (!items.empty() && items.back().empty()) items.pop_back();
  // A line of separators and blanks alone is blank.
  bool all_empty = true;
  for (const auto& i : items) all_empty = all_empty && i.empty();
  return all_empty ? std::vector<std::string>{} : items;
}

bool is_comment(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const char ch = line[first];
  return ch == '#' || ch == '%' || ch == '!' || line.compare(first, 2, "//") == 0;
}

// A whole item as a number (strtod's syntax, so "nan" and "inf" are numbers
// too: such samples are found and named by the channel checks).
bool parse_number(const std::string& item, double& value) {
  const char* begin = item.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtod(begin, &end);
  return end != begin && *end == '\0';
}

LineKind classify(const std::string& line, std::vector<double>& values,
                  std::vector<std::string>& items) {
  if (is_comment(line)) return LineKind::comment;
  items = split_items(line);
  if (items.empty()) return LineKind::blank;
  values.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!parse_number(items[i], values[i])) return LineKind::words;
  }
  return LineKind::numbers;
}

// Names problems of one kind: the first few each with its line, then how
// many more.
class ProblemTally {
 public:
  ProblemTally(Messages& messages, std::string file, std::string what)
      : messages_(messages), file_(std::move(file)), what_(std::move(what)) {}
  void add(long long line, const std::string& detail) {
    ++count_;
    if (count_ <= SHOWN) {
      messages_.problem(file_ + " line " + std::to_string(line) + ": " + detail);
    }
  }
  void close() {
    if (count_ > SHOWN) {
      messages_.problem(file_ + ": " + std::to_string(count_ - SHOWN) + " more " + what_ +
                        " (" + std::to_string(count_) + " in all)");
    }
  }

 private:
  static constexpr long long SHOWN = 5;
  Messages& messages_;
  std::string file_;
  std::string what_;
  long long count_ = 0;
};

// Runs of skipped lines of one kind, told as "lines A-B" for the summary.
void note_run(std::vector<std::string>& notes, long long first, long long last,
              const std::string& what) {
  if (first == 0) return;
  notes.push_back((first == last ? "line " + std::to_string(first)
                                 : "lines " + std::to_string(first) + "-" + std::to_string(last)) +
                  ": " + what + " skipped");
}

class TextSource : public Source {
 public:
  TextSource(const std::filesystem::path& file, const ReadOptions& options)
      : options_(options) {
    info_.file = file;
    info_.kind = "text";
  }

  // The first reading: layout, channel names, frames, the time step; every
  // damaged line named once.
  bool scan(Messages& messages, std::string& error) {
    std::ifstream in(info_.file);
    if (!in) {
      error = "cannot open " + quoted(info_.file) + ": " + std::strerror(errno);
      return false;
    }
    const std::string name = info_.file.string();
    ProblemTally damaged(messages, name, "lines that are not a row of numbers, skipped");
    ProblemTally wrong_count(messages, name, "rows with another number of columns, skipped");
    std::string line;
    std::vector<double> values;
    std::vector<std::string> items;
    std::vector<std::string> heading;
    long long line_no = 0;
    long long comment_first = 0, comment_last = 0;
    long long heading_line = 0;
    TimeSteps steps(messages, name);
    while (std::getline(in, line)) {
      ++line_no;
      const LineKind kind = classify(line, values, items);
      if (kind == LineKind::blank) continue;
      if (kind == LineKind::comment) {
        if (comment_first == 0 || comment_last != line_no - 1) {
          note_run(info_.notes, comment_first, comment_last, "comment");
          comment_first = line_no;
        }
        comment_last = line_no;
        continue;
      }
      if (kind == LineKind::words) {
        if (columns_ == 0) {
          note_run(info_.notes, line_no, line_no, "heading \"" + trimmed(line) + "\"");
          heading = items;
          heading_line = line_no;
        } else {
          damaged.add(line_no, "\"" + trimmed(line) + "\" is not a row of numbers; skipped");
        }
        continue;
      }
      if (columns_ == 0) {
        columns_ = values.size();
        if (!options_.rate_hz && columns_ < 2) {
          error = name + " line " + std::to_string(line_no) +
                  ": one column only; without --rate the first column is time and the "
                  "others channels (give --rate HZ for a file of samples alone)";
          return false;
        }
      }
      if (values.size() != columns_) {
        wrong_count.add(line_no, std::to_string(values.size()) + " columns where the data has " +
                                     std::to_string(columns_) + "; skipped");
        continue;
      }
      if (!options_.rate_hz) steps.add(values[0], line_no);
      ++info_.frames;
    }
    note_run(info_.notes, comment_first, comment_last, "comment");
    damaged.close();
    wrong_count.close();
    if (columns_ == 0) {
      error = name + ": no row of numbers";
      return false;
    }
    const std::size_t first_channel = options_.rate_hz ? 0 : 1;
    const std::size_t channels = columns_ - first_channel;
    if (heading.size() == columns_) {
      info_.channel_names.assign(heading.begin() + static_cast<long>(first_channel), heading.end());
      info_.notes.push_back("line " + std::to_string(heading_line) + " names the channels");
    } else {
      info_.channel_names.assign(channels, "");
    }
    if (options_.rate_hz) {
      info_.rate_hz = *options_.rate_hz;
    } else {
      info_.rate_hz = steps.finish();
      if (!(info_.rate_hz > 0)) {
        error = name + ": the time column gives no sample rate (fewer than two rows, or no "
                       "steady time step)";
        return false;
      }
    }
    return true;
  }

  void rewind() override {
    in_.close();
    in_.clear();
    in_.open(info_.file);
    started_ = false;
  }

  std::size_t read(std::vector<std::vector<double>>& out, std::size_t max_frames) override {
    if (!in_.is_open()) rewind();
    const std::size_t first_channel = options_.rate_hz ? 0 : 1;
    const std::size_t channels = columns_ - first_channel;
    out.resize(channels);
    for (auto& c : out) c.resize(max_frames);
    std::size_t frames = 0;
    std::string line;
    std::vector<double> values;
    std::vector<std::string> items;
    while (frames < max_frames && std::getline(in_, line)) {
      if (classify(line, values, items) != LineKind::numbers) continue;
      if (values.size() != columns_) continue;  // named by the scan
      for (std::size_t c = 0; c < channels; ++c) {
        out[c][frames] = values[c + first_channel] / options_.units_per_g;
      }
      ++frames;
    }
    for (auto& c : out) c.resize(frames);
    return frames;
  }

 private:
  // The time column's steps: the regular step is the median of the first
  // ones; steps far from it are named (a gap, an uneven step, time that does
  // not rise) and the rate is the mean of the regular steps.
  class TimeSteps {
   public:
    TimeSteps(Messages& messages, const std::string& file)
        : gaps_(messages, file, "gaps in the time column"),
          uneven_(messages, file, "uneven time steps"),
          backward_(messages, file, "times that do not rise") {}
    void add(double time, long long line) {
      if (!head_done_) {
        head_.push_back({time, line});
        if (head_.size() == HEAD) settle();
        return;
      }
      check(time, line);
    }
    double finish() {
      if (!head_done_) settle();
      gaps_.close();
      uneven_.close();
      backward_.close();
      return regular_count_ > 0 ? static_cast<double>(regular_count_) / regular_sum_ : 0.0;
    }

   private:
    static constexpr std::size_t HEAD = 1001;
    static constexpr double UNEVEN = 0.1;  // a step more than 10 % off the regular one
    static constexpr double GAP = 1.5;     // a step of 1.5 regular ones or more

    void settle() {
      head_done_ = true;
      std::vector<double> steps;
      for (std::size_t i = 1; i < head_.size(); ++i) steps.push_back(head_[i].t - head_[i - 1].t);
      if (steps.empty()) return;
      std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2),
                       steps.end());
      step_ = steps[steps.size() / 2];
      for (const auto& p : head_) check(p.t, p.line);
      head_.clear();
    }
    void check(double time, long long line) {
      if (have_last_) {
        const double step = time - last_;
        if (!(step > 0) || !(step_ > 0)) {
          backward_.add(line, "time " + number_text(time) + " s does not rise from " +
                                  number_text(last_) + " s; the sample is taken as the next");
        } else if (step >= GAP * step_) {
          const double missing = std::round(step / step_) - 1;
          gaps_.add(line, "gap of " + number_text(step) + " s before this row (about " +
                              number_text(missing) +
                              " samples missing); the samples on each side are joined");
        } else if (std::fabs(step / step_ - 1) > UNEVEN) {
          uneven_.add(line, "time step " + number_text(step) + " s where the record steps " +
                                number_text(step_) + " s; the sample is taken at the regular step");
        } else {
          regular_sum_ += step;
          ++regular_count_;
        }
      }
      last_ = time;
      have_last_ = true;
    }

    struct Point { double t; long long line; };
    std::vector<Point> head_;
    bool head_done_ = false;
    double step_ = 0;
    double last_ = 0;
    bool have_last_ = false;
    double regular_sum_ = 0;
    long long regular_count_ = 0;
    ProblemTally gaps_, uneven_, backward_;
  };

  static std::string trimmed(const std::string& line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return text;
  }

  ReadOptions options_;
  std::size_t columns_ = 0;
  std::ifstream in_;
  bool started_ = false;
};

// ---------------------------------------------------------------- sound files

class SoundSource : public Source {
 public:
  SoundSource(SNDFILE* file, const SF_INFO& sf, const std::filesystem::path& path, double factor)
      : file_(file), sf_(sf), factor_(factor) {
    info_.file = path;
    info_.kind = "sound file";
    info_.rate_hz = sf.samplerate;
    info_.frames = sf.frames;
    info_.channel_names.assign(static_cast<std::size_t>(sf.channels), "");
  }
  ~SoundSource() override { sf_close(file_); }
  SoundSource(const SoundSource&) = delete;
  SoundSource& operator=(const SoundSource&) = delete;

  void rewind() override { sf_seek(file_, 0, SEEK_SET); }

  std::size_t read(std::vector<std::vector<double>>& out, std::size_t max_frames) override {
    const auto channels = static_cast<std::size_t>(sf_.channels);
    interleaved_.resize(max_frames * channels);
    const sf_count_t got =
        sf_readf_double(file_, interleaved_.data(), static_cast<sf_count_t>(max_frames));
    const auto frames = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
    out.resize(channels);
    for (std::size_t c = 0; c < channels; ++c) {
      out[c].resize(frames);
      for (std::size_t i = 0; i < frames; ++i) out[c][i] = interleaved_[i * channels + c] * factor_;
    }
    return frames;
  }

 private:
  SNDFILE* file_;
  SF_INFO sf_;
  double factor_;
  std::vector<double> interleaved_;
};

bool is_float_format(int format) {
  const int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

bool has_sound_extension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  for (const char* known : {".wav", ".flac", ".aif", ".aiff", ".au", ".w64", ".rf64", ".caf",
                            ".ogg"}) {
    if (ext == known) return true;
  }
  return false;
}

// ---------------------------------------------------------------- raw

class RawSource : public Source {
 public:
  RawSource(std::FILE* file, const std::filesystem::path& path, const ReadOptions& options,
            long long frames)
      : file_(file), options_(options) {
    info_.file = path;
    info_.kind = options.raw_format == RawFormat::f32 ? "raw f32" : "raw f64";
    info_.rate_hz = *options.rate_hz;
    info_.frames = frames;
    info_.channel_names.assign(static_cast<std::size_t>(options.raw_channels), "");
  }
  ~RawSource() override { std::fclose(file_); }
  RawSource(const RawSource&) = delete;
  RawSource& operator=(const RawSource&) = delete;

  void rewind() override {
    std::fseek(file_, 0, SEEK_SET);
    frames_read_ = 0;
  }

  std::size_t read(std::vector<std::vector<double>>& out, std::size_t max_frames) override {
    const auto channels = static_cast<std::size_t>(options_.raw_channels);
    const std::size_t width = options_.raw_format == RawFormat::f32 ? 4 : 8;
    const auto left = static_cast<std::size_t>(info_.frames - frames_read_);
    const std::size_t wanted = std::min(max_frames, left);
    bytes_.resize(wanted * channels * width);
    const std::size_t frames = std::fread(bytes_.data(), width * channels, wanted, file_);
    frames_read_ += static_cast<long long>(frames);
    out.resize(channels);
    for (auto& c : out) c.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      for (std::size_t c = 0; c < channels; ++c) {
        const unsigned char* at = bytes_.data() + (i * channels + c) * width;
        out[c][i] = sample(at, width) / options_.units_per_g;
      }
    }
    return frames;
  }

 private:
  static double sample(const unsigned char* at, std::size_t width) {
    unsigned char bytes[8];
    std::memcpy(bytes, at, width);
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + width);
    if (width == 4) {
      float value;
      std::memcpy(&value, bytes, 4);
      return value;
    }
    double value;
    std::memcpy(&value, bytes, 8);
    return value;
  }

  std::FILE* file_;
  ReadOptions options_;
  long long frames_read_ = 0;
  std::vector<unsigned char> bytes_;
};

// Whether a file's first bytes are lines of printable characters. Samples
// of a real record almost never are (any small float holds a zero byte), so
// a text record given with --format would otherwise be read as thousands of
// meaningless values without a word.
bool looks_like_text(std::FILE* in) {
  constexpr std::size_t PROBE_BYTES = 4096;
  unsigned char bytes[PROBE_BYTES];
  const std::size_t got = std::fread(bytes, 1, PROBE_BYTES, in);
  std::rewind(in);
  bool has_line_end = false;
  for (std::size_t i = 0; i < got; ++i) {
    const unsigned char ch = bytes[i];
    if (ch == '\n') has_line_end = true;
    const bool printable = (ch >= 0x20 && ch < 0x7f) || ch == '\n' || ch == '\r' || ch == '\t';
    if (!printable) return false;
  }
  return has_line_end;
}

std::unique_ptr<Source> open_raw(const std::filesystem::path& file, const ReadOptions& options,
                                 Messages& messages, std::string& error) {
  if (!options.rate_hz) {
    error = "raw samples need --rate HZ";
    return nullptr;
  }
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) {
    error = "cannot open " + quoted(file) + ": " + std::strerror(errno);
    return nullptr;
  }
  if (looks_like_text(in)) {
    std::fclose(in);
    error = quoted(file) + " holds lines of text, not raw samples; give a text record without --format";
    return nullptr;
  }
  std::error_code ec;
  const auto size = static_cast<long long>(std::filesystem::file_size(file, ec));
  if (ec) {
    std::fclose(in);
    error = "cannot read " + quoted(file) + ": " + ec.message();
    return nullptr;
  }
  const long long frame_bytes =
      (options.raw_format == RawFormat::f32 ? 4 : 8) * static_cast<long long>(options.raw_channels);
  const long long frames = size / frame_bytes;
  if (size % frame_bytes != 0) {
    messages.problem(file.string() + ": " + std::to_string(size % frame_bytes) +
                     " bytes at the end make no whole frame of " +
                     std::to_string(options.raw_channels) + " samples; left out");
  }
  return std::make_unique<RawSource>(in, file, options, frames);
}

std::unique_ptr<Source> open_sound(SNDFILE* sound, const SF_INFO& sf,
                                   const std::filesystem::path& file, const ReadOptions& options,
                                   Messages& messages, std::string& error) {
  double factor = 1.0 / options.units_per_g;
  if (is_float_format(sf.format)) {
    // Float samples are the values themselves, not a fraction of full scale.
    sf_command(sound, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
    if (options.full_scale) {
      messages.problem(file.string() + ": float samples are taken in the units given; --scale "
                                       "applies to integer PCM and is not used");
    }
  } else {
    if (!options.full_scale) {
      sf_close(sound);
      error = file.string() +
              ": integer PCM samples need --scale VALUE, the value of full scale in the "
              "record's units";
      return nullptr;
    }
    sf_command(sound, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    factor = *options.full_scale / options.units_per_g;
  }
  if (options.rate_hz && *options.rate_hz != sf.samplerate) {
    messages.problem(file.string() + ": the file's rate " + std::to_string(sf.samplerate) +
                     " Hz is used, not --rate " + number_text(*options.rate_hz));
  }
  return std::make_unique<SoundSource>(sound, sf, file, factor);
}

}  // namespace

std::unique_ptr<Source> open_record(const std::filesystem::path& file, const ReadOptions& options,
                                    Messages& messages, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    error = quoted(file) + " is a directory, not a record";
    return nullptr;
  }
  if (options.raw_format != RawFormat::none) return open_raw(file, options, messages, error);
  SF_INFO sf{};
  SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &sf);
  if (sound != nullptr) return open_sound(sound, sf, file, options, messages, error);
  if (has_sound_extension(file)) {
    error = "cannot read " + quoted(file) + " as a sound file: " + sf_strerror(nullptr);
    return nullptr;
  }
  auto text = std::make_unique<TextSource>(file, options);
  if (!text->scan(messages, error)) return nullptr;
  return text;
}

}  // namespace kolmaren::record
