// A mission's measured shocks: the samples of a record (any format
// kolmaren-record reads), or the events kolmaren-record --shocks found in
// one (its shocks.csv, each row's samples file), in G, as
// spectrum/sampled_shock.h takes them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "spectrum/sampled_shock.h"

namespace kolmaren::mission {

struct MeasuredShockFile {
  std::filesystem::path record;          // a record, its samples one shock
  std::filesystem::path events;          // or a shocks.csv, each event one shock
  std::optional<double> rate_hz;         // a text record without its time column, raw samples
  std::optional<std::string> dataset;    // an HDF5 dataset, a MATLAB variable
  std::optional<std::string> channel;    // a channel's name, or its number from 1; needed with more than one
};

// The shocks the file holds; the reason names the file.
Expected<std::vector<spectrum::SampledShock>> read_measured_shocks(const MeasuredShockFile& file);

}  // namespace kolmaren::mission
