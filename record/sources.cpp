#include "record/sources.h"
#include "record/source_parts.h"
#include "results/text.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace kolmaren::record {

std::string quoted(const std::filesystem::path& file) { return "\"" + shown(file.string()) + "\""; }

std::string number_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string count_text(long long count) { return std::to_string(count); }

// Opens a record for reading, only if it is a regular file: a record is
// read more than once (a pipe, a process substitution, gives its bytes only
// the first time) and a FIFO without a writer would block the opening for
// ever. The opening itself does not wait (O_NONBLOCK), and what was opened
// is the file checked. A descriptor, or -1 and the reason in `error`.
int open_regular(const std::filesystem::path& file, std::string& error) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + quoted(file) + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = "cannot read " + quoted(file) + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode)
                ? quoted(file) + " is a directory, not a record"
                : quoted(file) + " is " + results::kind_of(st.st_mode) +
                      ", not a regular file; a record is read more than once, so give it as a file";
    ::close(fd);
    return -1;
  }
  // Reads of a regular file do not block anyway; back to the ordinary mode.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

namespace {

// Lines of a text file through a buffer of its own: a line longer than
// MAX_TEXT_LINE_BYTES is kept up to there and marked, the rest of it
// skipped, so that no line is held whole whatever the file holds. Bytes of
// any value, NUL included, stay in the line.
class LineReader {
 public:
  LineReader() = default;
  ~LineReader() { close(); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool open(const std::filesystem::path& file, std::string& error) {
    close();
    fd_ = open_regular(file, error);
    pos_ = end_ = 0;
    read_error_ = 0;
    return fd_ >= 0;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool is_open() const { return fd_ >= 0; }
  // The next line without its end; false at the end of the file or when a
  // read failed (read_error()).
  bool next(std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    bool any = false;
    for (;;) {
      if (pos_ == end_ && !fill()) return any;
      any = true;
      const char* start = buffer_.data() + pos_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
      const std::size_t length = newline ? static_cast<std::size_t>(newline - start) : end_ - pos_;
      const std::size_t room = MAX_TEXT_LINE_BYTES - std::min(line.size(), MAX_TEXT_LINE_BYTES);
      if (length > room) too_long = true;
      line.append(start, std::min(length, room));
      pos_ += length;
      if (newline) {
        ++pos_;
        return true;
      }
    }
  }
  int read_error() const { return read_error_; }

 private:
  bool fill() {
    if (fd_ < 0) return false;
    ssize_t got;
    do {
      got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) read_error_ = errno;
    pos_ = 0;
    end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    return got > 0;
  }

  int fd_ = -1;
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
  std::size_t pos_ = 0, end_ = 0;
  int read_error_ = 0;
};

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
  // The whole item: a NUL inside it would end strtod's reading early.
  return end != begin && end == begin + item.size();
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
    LineReader in;
    if (!in.open(info_.file, error)) return false;
    const std::string name = shown(info_.file.string());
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
    bool too_long = false;
    while (in.next(line, too_long)) {
      ++line_no;
      if (too_long) {
        damaged.add(line_no, "longer than " + count_text(MAX_TEXT_LINE_BYTES) +
                                 " bytes, not a row of samples; skipped");
        continue;
      }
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
          for (std::string& word : heading) word = shown(word);
          heading_line = line_no;
        } else {
          damaged.add(line_no, "\"" + trimmed(line) + "\" is not a row of numbers; skipped");
        }
        continue;
      }
      if (columns_ == 0) {
        columns_ = values.size();
        const std::size_t channels = columns_ - (options_.rate_hz ? 0 : 1);
        if (channels > static_cast<std::size_t>(MAX_CHANNELS)) {
          error = name + " line " + std::to_string(line_no) + ": " + count_text(static_cast<long long>(channels)) +
                  " channels; kolmaren-record takes at most " + count_text(MAX_CHANNELS) + " channels in a record";
          return false;
        }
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
    if (in.read_error() != 0) {
      error = "cannot read " + quoted(info_.file) + " after line " + std::to_string(line_no) + ": " +
              std::strerror(in.read_error());
      return false;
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
    std::string error;
    if (!in_.open(info_.file, error) && failure_.empty()) failure_ = error;
    frames_read_ = 0;
  }

  std::size_t read(std::vector<std::vector<double>>& out, std::size_t max_frames) override {
    if (!in_.is_open() && failure_.empty()) rewind();
    const std::size_t first_channel = options_.rate_hz ? 0 : 1;
    const std::size_t channels = columns_ - first_channel;
    out.resize(channels);
    const std::size_t wanted = std::min(max_frames, static_cast<std::size_t>(info_.frames - frames_read_));
    for (auto& c : out) c.resize(wanted);
    std::size_t frames = 0;
    std::string line;
    std::vector<double> values;
    std::vector<std::string> items;
    bool too_long = false;
    while (frames < wanted && in_.next(line, too_long)) {
      if (too_long || classify(line, values, items) != LineKind::numbers) continue;
      if (values.size() != columns_) continue;  // named by the scan
      for (std::size_t c = 0; c < channels; ++c) {
        out[c][frames] = values[c + first_channel] / options_.units_per_g;
      }
      ++frames;
    }
    frames_read_ += static_cast<long long>(frames);
    if (frames < wanted && failure_.empty()) {
      failure_ = shown(info_.file.string()) + " gave " + count_text(frames_read_) + " rows of samples on reading it again, " +
                 count_text(info_.frames) + " the first time" +
                 (in_.read_error() != 0 ? std::string(" (") + std::strerror(in_.read_error()) + ")"
                                        : std::string(" (it changed while it was read)"));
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
    return shown(text);
  }

  ReadOptions options_;
  std::size_t columns_ = 0;
  LineReader in_;
  long long frames_read_ = 0;
};

// ---------------------------------------------------------------- sound files

// Bytes per sample of the encodings whose samples all take the same room;
// 0 for the others (compressed, variable).
int sample_bytes(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
  }
}

// What the container's data chunk says it holds ("data" of WAV and RF64,
// "SSND" of AIFF): libsndfile takes the samples the file really holds and
// says nothing when the header claims more, as a file cut short has it.
struct ChunkClaim {
  unsigned long long bytes = 0;
  long long frames = -1;  // -1: no claim to check
};

ChunkClaim data_chunk_claim(SNDFILE* sound, const SF_INFO& sf) {
  // RF64 and writers that stream put these in place of a size they did not know.
  constexpr unsigned long long UNKNOWN_SIZE = 0xFFFFFFFFull;
  // AIFF's SSND chunk starts with an offset and a block size before the samples.
  constexpr unsigned long long SSND_FIELDS = 8;
  ChunkClaim claim;
  const int width = sample_bytes(sf.format);
  if (width == 0 || sf.channels <= 0) return claim;
  for (const char* id : {"data", "SSND"}) {
    SF_CHUNK_INFO wanted{};
    std::snprintf(wanted.id, sizeof wanted.id, "%s", id);
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(sound, &wanted);
    if (chunk == nullptr) continue;
    SF_CHUNK_INFO found{};
    if (sf_get_chunk_size(chunk, &found) != SF_ERR_NO_ERROR) return claim;
    unsigned long long bytes = found.datalen;
    if (bytes == 0 || bytes == UNKNOWN_SIZE) return claim;
    if (std::strcmp(id, "SSND") == 0) bytes = bytes > SSND_FIELDS ? bytes - SSND_FIELDS : 0;
    claim.bytes = bytes;
    claim.frames = static_cast<long long>(bytes / static_cast<unsigned long long>(width * sf.channels));
    return claim;
  }
  return claim;
}

std::string sound_log(SNDFILE* sound) {
  std::vector<char> log(16384, '\0');
  sf_command(sound, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size() - 1));
  return log.data();
}

// Where the containers without a data chunk to ask (AU, W64, RF64's 64-bit
// sizes) claim more than the file holds, libsndfile's log has the line
// "riff : 160104 (should be 80052)": the first such line, or empty. A claim
// one byte over is a pad byte some writers count and leave out.
std::string size_beyond_file(SNDFILE* sound) {
  const std::string log = sound_log(sound);
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    const std::size_t colon = line.find(" : ");
    const std::size_t should = line.find(" (should be ");
    if (colon == std::string::npos || should == std::string::npos || should < colon) continue;
    const long long claimed = std::atoll(line.c_str() + colon + 3);
    const long long actual = std::atoll(line.c_str() + should + 12);
    if (claimed > actual + 1) {
      const std::size_t first = line.find_first_not_of(' ');
      const std::size_t last = line.find_last_not_of(' ', colon);
      return shown(line.substr(first, last + 1 - first)) + " of " + count_text(claimed) + " bytes where the file holds " +
             count_text(actual);
    }
  }
  return {};
}

// The decoder's own words for the error it met, from libsndfile's log
// ("ERROR : FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH"), where
// it has them.
std::string decoder_words(SNDFILE* sound) {
  const std::string text = sound_log(sound);
  const std::size_t at = text.find("ERROR : ");
  if (at == std::string::npos) return {};
  std::string words = text.substr(at + 8, text.find('\n', at) - at - 8);
  constexpr std::string_view FLAC_PREFIX = "FLAC__STREAM_DECODER_ERROR_STATUS_";
  if (words.rfind(FLAC_PREFIX, 0) == 0) words.erase(0, FLAC_PREFIX.size());
  return shown(words);
}

// A sound file as libsndfile decodes it. The opening decodes it whole once
// (scan): the samples count up to the first decoding error, and no pass
// reads beyond them, since what a damaged stream decodes to is not samples
// (a FLAC frame that fails its check comes out as silence, and the decoder
// cannot find its way back after it).
class SoundSource : public Source {
 public:
  SoundSource(int fd, SNDFILE* file, const SF_INFO& sf, const std::filesystem::path& path, double factor,
              bool normalise)
      : fd_(fd), file_(file), sf_(sf), factor_(factor), normalise_(normalise) {
    info_.file = path;
    info_.kind = "sound file";
    info_.rate_hz = sf.samplerate;
    info_.frames = sf.frames;
    info_.channel_names.assign(static_cast<std::size_t>(sf.channels), "");
    sf_command(file_, SFC_SET_NORM_DOUBLE, nullptr, normalise_ ? SF_TRUE : SF_FALSE);
  }
  ~SoundSource() override { close(); }
  SoundSource(const SoundSource&) = delete;
  SoundSource& operator=(const SoundSource&) = delete;

  bool scan(Messages& messages, std::string& error) {
    const std::string name = shown(info_.file.string());
    // A stream written without knowing its length (FLAC's total of 0)
    // gives no count to hold the samples against.
    const bool length_known = sf_.frames > 0 && sf_.frames < SF_COUNT_MAX;
    const long long header_frames = length_known ? sf_.frames : 0;
    const ChunkClaim claim = data_chunk_claim(file_, sf_);
    long long good = 0;
    std::string decode_error;
    const std::size_t block = std::max<std::size_t>(1, SCAN_SAMPLES / static_cast<std::size_t>(sf_.channels));
    interleaved_.resize(block * static_cast<std::size_t>(sf_.channels));
    for (;;) {
      const sf_count_t got = sf_readf_double(file_, interleaved_.data(), static_cast<sf_count_t>(block));
      if (got > 0) good += got;
      if (sf_error(file_) != SF_ERR_NO_ERROR) {
        // libsndfile's words ("Error : flac decoder lost sync."), or the
        // decoder's own where it logged them.
        decode_error = shown(sf_strerror(file_));
        if (const std::string words = decoder_words(file_); !words.empty()) decode_error = "the decoder says " + words;
        break;
      }
      if (got <= 0) break;
    }
    auto at = [&](long long frame) {
      return "sample " + count_text(frame + 1) + " (" + number_text(static_cast<double>(frame) / sf_.samplerate) + " s)";
    };
    const std::string used = good > 0 ? "; the " + count_text(good) + " samples before it (" +
                                            number_text(static_cast<double>(good) / sf_.samplerate) + " s) are used"
                                      : "";
    if (!decode_error.empty()) {
      const std::string where = name + ": cannot be decoded from " + at(good) + " on (" + decode_error + ")";
      if (good == 0) {
        error = where + "; no sample is usable";
        return false;
      }
      messages.problem(where + used + ", the rest" +
                       (length_known ? " of the " + count_text(header_frames) + " the header gives" : std::string()) +
                       " left out");
    } else if (good < header_frames) {
      if (good == 0) {
        error = name + ": the header gives " + count_text(header_frames) + " samples, the file holds none";
        return false;
      }
      messages.problem(name + ": the header gives " + count_text(header_frames) + " samples, the file holds " +
                       count_text(good) + " (cut short?); the " + count_text(good) + " there are used");
    } else if (claim.frames > good) {
      const std::string held = good == 0 ? std::string("none") : count_text(good);
      const std::string claimed = name + ": the header's data chunk gives " + std::to_string(claim.bytes) +
                                  " bytes (" + count_text(claim.frames) + " samples), the file holds " + held;
      if (good == 0) {
        error = claimed;
        return false;
      }
      messages.problem(claimed + " (cut short?); the " + count_text(good) + " there are used");
    } else if (const std::string beyond = size_beyond_file(file_); !beyond.empty()) {
      messages.problem(name + ": the header gives a " + beyond + " (cut short?); the " + count_text(good) +
                       " samples there are used");
    }
    if (good == 0) {
      error = name + ": no sample in the file";
      return false;
    }
    info_.frames = good;
    return reopen(error);
  }

  void rewind() override {
    frames_read_ = 0;
    std::string error;
    if (!reopen(error) && failure_.empty()) failure_ = error;
  }

  std::size_t read(std::vector<std::vector<double>>& out, std::size_t max_frames) override {
    const auto channels = static_cast<std::size_t>(sf_.channels);
    out.resize(channels);
    const std::size_t wanted = std::min(max_frames, static_cast<std::size_t>(info_.frames - frames_read_));
    std::size_t frames = 0;
    if (file_ != nullptr && wanted > 0) {
      interleaved_.resize(wanted * channels);
      const sf_count_t got = sf_readf_double(file_, interleaved_.data(), static_cast<sf_count_t>(wanted));
      frames = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
      if ((frames < wanted || sf_error(file_) != SF_ERR_NO_ERROR) && failure_.empty()) {
        failure_ = shown(info_.file.string()) + " gave " + count_text(frames_read_ + static_cast<long long>(frames)) +
                   " samples on decoding it again, " + count_text(info_.frames) + " the first time (" +
                   shown(sf_strerror(file_)) + ")";
      }
    } else if (wanted > 0 && failure_.empty()) {
      failure_ = shown(info_.file.string()) + " could not be opened again";
    }
    frames_read_ += static_cast<long long>(frames);
    for (std::size_t c = 0; c < channels; ++c) {
      out[c].resize(frames);
      for (std::size_t i = 0; i < frames; ++i) out[c][i] = interleaved_[i * channels + c] * factor_;
    }
    return frames;
  }

 private:
  // Samples decoded at a time while the file is scanned.
  static constexpr std::size_t SCAN_SAMPLES = 1 << 18;

  void close() {
    if (file_ != nullptr) sf_close(file_);
    if (fd_ >= 0) ::close(fd_);
    file_ = nullptr;
    fd_ = -1;
  }

  // Opened afresh: a decoder that met an error cannot seek back.
  bool reopen(std::string& error) {
    close();
    fd_ = open_regular(info_.file, error);
    if (fd_ < 0) return false;
    SF_INFO again{};
    file_ = sf_open_fd(fd_, SFM_READ, &again, SF_FALSE);
    if (file_ == nullptr || again.channels != sf_.channels || again.samplerate != sf_.samplerate ||
        again.format != sf_.format) {
      error = shown(info_.file.string()) + " is not the sound file it was when it was opened" +
              (file_ == nullptr ? std::string(": ") + sf_strerror(nullptr) : std::string());
      close();
      return false;
    }
    sf_command(file_, SFC_SET_NORM_DOUBLE, nullptr, normalise_ ? SF_TRUE : SF_FALSE);
    return true;
  }

  int fd_;
  SNDFILE* file_;
  SF_INFO sf_;
  double factor_;
  bool normalise_;
  long long frames_read_ = 0;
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
    if (std::fseek(file_, 0, SEEK_SET) != 0 && failure_.empty()) {
      failure_ = "cannot read " + quoted(info_.file) + " again: " + std::strerror(errno);
    }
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
    if (frames < wanted && failure_.empty()) {
      failure_ = "cannot read " + quoted(info_.file) + " beyond sample " + count_text(frames_read_) + " of " +
                 count_text(info_.frames) + ": " +
                 (std::ferror(file_) ? std::strerror(errno) : "it is shorter than when it was opened");
    }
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
  // Raw samples are little-endian.
  static double sample(const unsigned char* at, std::size_t width) {
    return ieee_value(at, width, std::endian::native == std::endian::big);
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
  const int fd = open_regular(file, error);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::FILE* in = ::fstat(fd, &st) == 0 ? ::fdopen(fd, "rb") : nullptr;
  if (in == nullptr) {
    error = "cannot read " + quoted(file) + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  if (looks_like_text(in)) {
    std::fclose(in);
    error = quoted(file) + " holds lines of text, not raw samples; give a text record without --format";
    return nullptr;
  }
  const auto size = static_cast<long long>(st.st_size);
  const long long frame_bytes =
      (options.raw_format == RawFormat::f32 ? 4 : 8) * static_cast<long long>(options.raw_channels);
  const long long frames = size / frame_bytes;
  if (size % frame_bytes != 0) {
    messages.problem(shown(file.string()) + ": " + std::to_string(size % frame_bytes) +
                     " bytes at the end (from byte " + count_text(size - size % frame_bytes) +
                     ") make no whole frame of " + std::to_string(options.raw_channels) +
                     " samples (cut short?); left out");
  }
  return std::make_unique<RawSource>(in, file, options, frames);
}

std::unique_ptr<Source> open_sound(int fd, SNDFILE* sound, const SF_INFO& sf, const std::filesystem::path& file,
                                   const ReadOptions& options, Messages& messages, std::string& error) {
  const std::string name = shown(file.string());
  auto refuse = [&](const std::string& why) -> std::unique_ptr<Source> {
    sf_close(sound);
    ::close(fd);
    error = name + ": " + why;
    return nullptr;
  };
  if (sf.channels > MAX_CHANNELS) {
    return refuse("the header gives " + count_text(sf.channels) + " channels; kolmaren-record takes at most " +
                  count_text(MAX_CHANNELS) + " channels in a record");
  }
  if (!(sf.samplerate >= MIN_RATE_HZ && sf.samplerate <= MAX_RATE_HZ)) {
    return refuse("the header gives a rate of " + count_text(sf.samplerate) + " Hz, outside " +
                  count_text(std::llround(MIN_RATE_HZ)) + " to " + count_text(std::llround(MAX_RATE_HZ)) + " Hz");
  }
  double factor = 1.0 / options.units_per_g;
  const bool normalise = !is_float_format(sf.format);
  if (!normalise) {
    // Float samples are the values themselves, not a fraction of full scale.
    if (options.full_scale) {
      messages.problem(name + ": float samples are taken in the units given; --scale "
                              "applies to integer PCM and is not used");
    }
  } else {
    if (!options.full_scale) {
      return refuse("integer PCM samples need --scale VALUE, the value of full scale in the record's units");
    }
    factor = *options.full_scale / options.units_per_g;
  }
  if (options.rate_hz && *options.rate_hz != sf.samplerate) {
    messages.problem(name + ": the file's rate " + std::to_string(sf.samplerate) +
                     " Hz is used, not --rate " + number_text(*options.rate_hz));
  }
  auto source = std::make_unique<SoundSource>(fd, sound, sf, file, factor, normalise);
  if (!source->scan(messages, error)) return nullptr;
  return source;
}

}  // namespace

namespace {

std::unique_ptr<Source> open_any(const std::filesystem::path& file, const ReadOptions& options, Messages& messages,
                                 std::string& error) {
  if (options.raw_format != RawFormat::none) return open_raw(file, options, messages, error);
  const int fd = open_regular(file, error);
  if (fd < 0) return nullptr;
  const FileFormat format = sniff_format(fd);
  if (format != FileFormat::other) {
    ::close(fd);
    switch (format) {
      case FileFormat::hdf5: return open_hdf5(file, options, messages, error);
      case FileFormat::matlab: return open_matlab(file, options, messages, error);
      default: return open_universal(file, options, messages, error);
    }
  }
  if (options.dataset) {
    ::close(fd);
    error = quoted(file) + " is not an HDF5 or MATLAB file; --dataset names a dataset or variable of one";
    return nullptr;
  }
  SF_INFO sf{};
  SNDFILE* sound = sf_open_fd(fd, SFM_READ, &sf, SF_FALSE);
  if (sound != nullptr) return open_sound(fd, sound, sf, file, options, messages, error);
  ::close(fd);
  if (has_sound_extension(file)) {
    error = "cannot read " + quoted(file) + " as a sound file: " + sf_strerror(nullptr);
    return nullptr;
  }
  auto text = std::make_unique<TextSource>(file, options);
  if (!text->scan(messages, error)) return nullptr;
  return text;
}

}  // namespace

Expected<std::unique_ptr<Source>> open_record(const std::filesystem::path& file, const ReadOptions& options,
                                              Messages& messages) {
  std::string error;
  std::unique_ptr<Source> source = open_any(file, options, messages, error);
  if (!source) return unexpected(error);
  return source;
}

}  // namespace kolmaren::record
