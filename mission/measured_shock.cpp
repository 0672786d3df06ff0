/*
 * Reads measured shock samples from one channel of a record: either one record file, or every
 * event listed in a shocks.csv, where each row's fifth column names a samples file beside the csv.
 * read_record opens a source, picks the channel from the first block read, and collects its
 * samples. It refuses any non-finite sample, a source failure, any note from the reader, and fewer
 * than two samples. read_measured_shocks uses the events list whenever one is named, and otherwise
 * the single record.
 */
#include "mission/measured_shock.h"

#include <cmath>
#include <sstream>

#include "record/messages.h"
#include "record/record_run.h"
#include "record/sources.h"
#include "results/text.h"

namespace kolmaren::mission {
namespace {

namespace fs = std::filesystem;

// The column of a shocks.csv row that names the event's samples file.
constexpr std::size_t SAMPLES_COLUMN = 4;

// With no name given, only a one-channel record is accepted. A name is first matched exactly
// against the channel names, then taken as a 1-based number: "2" on three channels gives index 1,
// while "0" or "2x" is refused.
Expected<std::size_t> channel_index(const record::RecordInfo& info, std::size_t channels,
                                    const std::optional<std::string>& wanted) {
  if (!wanted) {
    if (channels == 1) return std::size_t{0};
    return unexpected("the record has " + std::to_string(channels) + " channels: name one (shock.channel)");
  }
  for (std::size_t c = 0; c < info.channel_names.size(); ++c) {
    if (info.channel_names[c] == *wanted) return c;
  }
  char* end = nullptr;
  const long number = std::strtol(wanted->c_str(), &end, 10);
  if (end != wanted->c_str() && *end == '\0' && number >= 1 && static_cast<std::size_t>(number) <= channels) {
    return static_cast<std::size_t>(number - 1);
  }
  return unexpected("no channel \"" + *wanted + "\" in the record (" + std::to_string(channels) + " channels)");
}

// The channel is chosen inside the loop because the channel count is known only from block.size().
// The first note the reader raises becomes the refusal.
Expected<spectrum::SampledShock> read_record(const fs::path& file, const MeasuredShockFile& given) {
  record::ReadOptions options;
  options.rate_hz = given.rate_hz;
  options.dataset = given.dataset;
  record::Messages messages;
  Expected<std::unique_ptr<record::Source>> opened = record::open_record(file, options, messages);
  if (!opened) return unexpected(opened.reason());
  record::Source& source = **opened;
  std::vector<std::vector<double>> block;
  spectrum::SampledShock shock{source.info().rate_hz, {}};
  std::optional<std::size_t> channel;
  while (const std::size_t got = source.read(block, record::BLOCK_FRAMES)) {
    if (!channel) {
      const Expected<std::size_t> index = channel_index(source.info(), block.size(), given.channel);
      if (!index) return unexpected(file.string() + ": " + index.reason());
      channel = *index;
    }
    for (std::size_t i = 0; i < got; ++i) {
      const double x = block[*channel][i];
      if (!std::isfinite(x)) {
        return unexpected(file.string() + ": sample " + std::to_string(shock.samples_g.size() + 1) +
                          " is not a number; a shock's samples must all be");
      }
      shock.samples_g.push_back(x);
    }
  }
  // The loop also stops when reading fails, so the failure is checked after it.
  if (!source.failure().empty()) return unexpected(source.failure());
  if (!messages.notes().empty()) return unexpected(messages.notes().front());
  if (shock.samples_g.size() < 2) return unexpected(file.string() + ": fewer than two samples");
  return shock;
}

// Every event of a shocks.csv, each from its samples file beside it.
Expected<std::vector<spectrum::SampledShock>> read_events(const MeasuredShockFile& given) {
  const results::FileText text = results::read_text_file(given.events, given.events.string());
  if (!text.text) return unexpected(text.message);
  std::istringstream lines(*text.text);
  std::string line;
  // Skips the header line, so the row counter starts at 2 to name the file's own line numbers.
  std::getline(lines, line);
  std::vector<spectrum::SampledShock> shocks;
  // Each event's samples file is read with default options: no rate, dataset or channel from
  // `given`. channel_index therefore accepts only one-channel files here.
  MeasuredShockFile one;
  for (int row = 2; std::getline(lines, line); ++row) {
    if (line.empty()) continue;
    std::vector<std::string> cells;
    std::istringstream cells_text(line);
    // Splits on every comma, with no quoting.
    for (std::string cell; std::getline(cells_text, cell, ',');) cells.push_back(cell);
    if (cells.size() <= SAMPLES_COLUMN || cells[SAMPLES_COLUMN].empty()) {
      return unexpected(given.events.string() + " line " + std::to_string(row) +
                        ": no samples file (a shocks.csv of kolmaren-record --shocks names one in its fifth column)");
    }
    Expected<spectrum::SampledShock> shock = read_record(given.events.parent_path() / cells[SAMPLES_COLUMN], one);
    if (!shock) return unexpected(shock.reason());
    shocks.push_back(std::move(*shock));
  }
  // A shocks.csv with only its header, or only blank lines, is refused.
  if (shocks.empty()) return unexpected(given.events.string() + ": no shock events in it");
  return shocks;
}

}  // namespace

Expected<std::vector<spectrum::SampledShock>> read_measured_shocks(const MeasuredShockFile& file) {
  if (!file.events.empty()) return read_events(file);
  Expected<spectrum::SampledShock> shock = read_record(file.record, file);
  if (!shock) return unexpected(shock.reason());
  return std::vector<spectrum::SampledShock>{std::move(*shock)};
}

}  // namespace kolmaren::mission
