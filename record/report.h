// kolmaren-record's report (--report FILE.html): one self-contained HTML
// file (page/html_report.h) with, for each channel, its time history, the
// RMS of successive segments with the stationarity verdict, its amplitude
// distribution against the Gaussian one of the same RMS, its Welch PSD with
// the settings it was taken with, its statistics, its response spectra and
// its non-Gaussian effect.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "page/page.h"
#include "record/analysis.h"
#include "record/portrait.h"
#include "results/record_confidence.h"
#include "spectrum/units.h"

namespace kolmaren::record {

// A shock event of the channel as shocks.csv holds it, in G.
struct ShockMark {
  double time_s = 0, peak_g = 0, duration_s = 0;
};

// With --shocks: the events found on the channel, cut out of its vibration
// analysis, and the length of the record as recorded, which its time
// history then spans.
struct ChannelShockMarks {
  double recorded_seconds = 0;
  double sigmas = 0;  // the threshold, in running levels
  std::vector<ShockMark> events;
};

// What the report shows of one channel, in G and inch as analysed.
struct ChannelReport {
  std::string record;  // the file, as the console names it
  std::string label;
  double rate_hz = 0;
  double seconds = 0;
  ChannelStatistics statistics;
  double resolution_hz = 0;
  long long averages = 0;
  MeasuredSpectra spectra;
  std::pair<double, double> band_hz;  // where the PSD holds all but the ends of its mean square
  std::optional<ChannelPortrait> portrait;  // none when the record could not be read again
  std::optional<ChannelShockMarks> shocks;  // with --shocks
  std::optional<results::RecordConfidence> confidence;  // confidence.txt's intervals, when drawn
};

struct RecordReport {
  std::vector<ChannelReport> channels;
  double q = 0;
  std::vector<double> exponents;
  spectrum::UnitSystem units = spectrum::UnitSystem::g_inch;
  std::string program;       // "kolmaren-record 1.1"
  std::string command_line;  // as typed
};

// The channel's panels, in the order the report shows them: time history,
// segment RMS, amplitude distribution, PSD, response spectra, non-Gaussian
// effect.
page::Figure channel_figure(const ChannelReport& channel, const RecordReport& report);

// Each panel of the figure as SVG text; empty with `error` saying why when
// this build or its gnuplot cannot draw (record/report_drawing.cpp).
std::vector<std::string> channel_svgs(const page::Figure& figure, std::string& error);

// The report; `svgs[c]` are channel c's pictures, or none with `no_picture`
// saying why.
std::string record_html(const RecordReport& report, const std::vector<std::vector<std::string>>& svgs,
                        const std::string& no_picture);

// The time history's points: for each column its smallest and largest sample
// at the column's start time, in the order that draws the column as one
// stroke and joins it to the next.
std::vector<page::Point> min_max_points(const MinMaxColumns& columns, double rate_hz, double factor);

}  // namespace kolmaren::record
