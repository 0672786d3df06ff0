// The files of a channel's shock events in its folder: shocks.csv, a row per
// event (time_s, peak_g, duration_s, srs_file, samples_file), each event's
// SRS (fn_hz, positive_g, negative_g, maximax_g at kolmaren's natural
// frequencies up to a fifth of the rate, spectrum/sampled_shock.h) and its
// samples (time_s, acceleration_g: a text record with its time column,
// which a mission's shock phase takes). In G whatever --units shows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "record/shock_finder.h"

namespace kolmaren::record {

inline constexpr const char* SHOCKS_FILE = "shocks.csv";

struct ShockFiles {
  std::vector<std::pair<std::string, std::string>> files;  // name, text
  std::vector<std::string> lines;                          // for the console
};

ShockFiles shock_files(const ChannelShocks& channel, double rate_hz, double zeta, const std::vector<double>& all_fn_hz);

}  // namespace kolmaren::record
