/*
 * Builds the text of a channel's shock files and its console lines from the events the finder
 * gave. shock_files first keeps, once for all events, the natural frequencies up to rate_hz /
 * SAMPLED_REACH_DIVISOR. Then, event by event, it numbers a stem, adds a row to the list and makes
 * the SRS text (srs_text) and the samples text (samples_text). The list file is put at the front
 * only after the loop, when all its rows are known.
 */
#include "record/shock_files.h"

#include <algorithm>

#include "cli/formatted.h"
#include "cli/human.h"
#include "spectrum/sampled_shock.h"

namespace kolmaren::record {
namespace {

using cli::formatted;

std::string srs_text(const spectrum::SampledShock& shock, double zeta, const std::vector<double>& fn_hz) {
  std::string text = "fn_hz,positive_g,negative_g,maximax_g\n";
  // The loop indexes fn_hz by the row's index, so the rows must come in the order of fn_hz and be
  // no more than it.
  const std::vector<spectrum::ShockRow> rows = spectrum::sampled_shock_rows(shock, fn_hz, zeta, {});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    text += formatted("%.8g,%.8g,%.8g,%.8g\n", fn_hz[i], rows[i].positive_g, rows[i].negative_g, rows[i].maximax_g());
  }
  return text;
}

// Times to 12 digits: the reader takes the rate as the mean of the steps.
std::string samples_text(const ShockEvent& event, double rate_hz) {
  std::string text = "time_s,acceleration_g\n";
  for (std::size_t i = 0; i < event.samples_g.size(); ++i) {
    // Times count from kept_first, so the file's first sample carries its time in the whole
    // record: kept_first 992 at 1000 Hz gives 0.992 s, not 0.
    const double t = static_cast<double>(event.kept_first + static_cast<long long>(i)) / rate_hz;
    text += formatted("%.12g,%.9g\n", t, event.samples_g[i]);
  }
  return text;
}

}  // namespace

ShockFiles shock_files(const ChannelShocks& channel, double rate_hz, double zeta, const std::vector<double>& all_fn_hz) {
  std::vector<double> fn_hz;
  for (const double fn : all_fn_hz) {
    if (fn <= rate_hz / spectrum::SAMPLED_REACH_DIVISOR) fn_hz.push_back(fn);
  }
  ShockFiles out;
  std::string list = "time_s,peak_g,duration_s,srs_file,samples_file\n";
  for (std::size_t k = 0; k < channel.events.size(); ++k) {
    const ShockEvent& event = channel.events[k];
    // k + 1 gives shock_01, shock_02, ...; past 99 the stem takes three digits and stays unique.
    const std::string stem = formatted("shock_%02zu", k + 1);
    const double time_s = static_cast<double>(event.first) / rate_hz;
    // The time and duration come from first and end, without the padding the samples file carries.
    const double duration_s = static_cast<double>(event.end - event.first) / rate_hz;
    list += formatted("%.9g,%.8g,%.8g,", time_s, event.peak_g, duration_s) + stem + "_srs.csv," + stem + ".csv\n";
    out.files.emplace_back(stem + "_srs.csv", srs_text({rate_hz, event.samples_g}, zeta, fn_hz));
    out.files.emplace_back(stem + ".csv", samples_text(event, rate_hz));
    out.lines.push_back("    " + stem + ": at " + cli::significant(time_s) + " s, peak " +
                        cli::significant(event.peak_g) + " G, " + cli::human_duration(duration_s));
  }
  // Inserted at the front so the list is the first file; the event files keep their order after
  // it.
  out.files.emplace(out.files.begin(), SHOCKS_FILE, list);
  return out;
}

}  // namespace kolmaren::record
