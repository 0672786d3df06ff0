#include "record/record_run.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "cli/formatted.h"
#include "cli/human.h"
#include "cli/messages.h"
#include "cli/output_file.h"
#include "record/analysis.h"
#include "record/confidence.h"
#include "record/portrait.h"
#include "record/report.h"
#include "record/shock_files.h"
#include "record/shock_finder.h"
#include "record/sources.h"
#include "record/welch.h"
#include "results/record_confidence.h"
#include "results/record_spectra.h"
#include "spectrum/analysis.h"
#include "spectrum/exact_response.h"
#include "spectrum/decibels.h"
#include "spectrum/sampled_shock.h"
#include "spectrum/units.h"

namespace kolmaren::record {

namespace {

namespace fs = std::filesystem;

constexpr const char* PSD_FILE = results::RECORD_PSD_FILE;
constexpr const char* MAXIMAX_FILE = results::RECORD_MAXIMAX_FILE;
constexpr const char* CSV_FILE = results::RECORD_CSV_FILE;
constexpr const char* CONFIDENCE_FILE = results::RECORD_CONFIDENCE_FILE;
constexpr const char* METHOD =
    "mean removed; absolute-acceleration response of the single-degree-of-freedom system by "
    "its exact poles with zeros matched at 0 Hz and fn; reversals refined by a parabola through "
    "three samples; peak = largest absolute reversal; ASTM E1049 rainflow with the residue as "
    "half cycles, amplitude = range / 2; fatigue = sum of amplitude^b times "
    "sqrt(pi/2) C_b / (2^(b/2) Gamma(1 + b/2))";

using cli::formatted;

// A number for the console: four significant digits, no exponent for the
// sizes a record's values take (cli/human.h).
std::string g(double value) { return cli::significant(value); }

// A channel's folder name: letters, digits, '.', '-' and '_' kept, anything
// else '_'; no leading dot; unique within the run whatever the case.
std::string safe_name(const std::string& wanted, std::set<std::string>& taken) {
  std::string name;
  for (unsigned char ch : wanted) {
    name += (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.') ? static_cast<char>(ch) : '_';
  }
  while (!name.empty() && name.front() == '.') name.front() = '_';
  if (name.empty()) name = "channel";
  if (name.size() > 100) name.resize(100);
  auto lower = [](std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
  };
  std::string unique = name;
  for (int k = 2; taken.count(lower(unique)) > 0; ++k) unique = name + "_" + std::to_string(k);
  taken.insert(lower(unique));
  return unique;
}

std::string psd_text(const std::vector<std::pair<double, double>>& points) {
  std::string text;
  for (const auto& [f, level] : points) text += formatted("%.8g", f) + " " + formatted("%.8g", level) + "\n";
  return text;
}

// Everything one channel's folder holds, written beside it and renamed into
// place when complete.
struct ChannelOutput {
  results::RecordSpectra spectra;
  std::string psd, maximax, csv, confidence;
  std::vector<std::pair<std::string, std::string>> shock_files;  // with --shocks: name, text
};

// The folder is written whole beside its place; the caller puts it in place
// (commit) once every channel of the run is written, so that a run that
// stops leaves the earlier folders as they were.
std::unique_ptr<cli::OutputDirectory> write_folder(const fs::path& dir, const ChannelOutput& output,
                                                   std::string& error) {
  auto folder = std::make_unique<cli::OutputDirectory>(dir);
  if (!folder->error().empty()) {
    error = folder->error();
    return nullptr;
  }
  auto write = [&](const char* name, const std::string& text) {
    error = cli::write_file_atomically(folder->path() / name, text);
    return error.empty();
  };
  if (!write(results::RECORD_SPECTRA_FILE, results::format_record_spectra(output.spectra)) ||
      !write(PSD_FILE, output.psd) || (!output.maximax.empty() && !write(MAXIMAX_FILE, output.maximax)) ||
      !write(CSV_FILE, output.csv) || !write(CONFIDENCE_FILE, output.confidence)) {
    return nullptr;
  }
  for (const auto& [name, text] : output.shock_files) {
    if (!write(name.c_str(), text)) return nullptr;
  }
  return folder;
}

// The channel folders an earlier run left in `out_dir`: folders holding a
// spectra file, not counting temporary ones.
std::vector<std::string> channel_folders(const fs::path& out_dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator entry(out_dir, ec), end; !ec && entry != end; entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    std::error_code kind;
    if (name.front() != '.' && entry->is_directory(kind) &&
        fs::exists(entry->path() / results::RECORD_SPECTRA_FILE, kind)) {
      names.push_back(name);
    }
  }
  return names;
}

// The natural frequencies' range of the non-Gaussian effect, where it is a
// number: its equivalent level in dB and the damage ratio it reads.
struct DecibelRange {
  double lowest = 0, highest = 0, highest_fn = 0;
  double lowest_ratio = 0, highest_ratio = 0;
  bool any = false;
  void add(double db, double ratio, double fn_hz) {
    if (!std::isfinite(db)) return;
    if (!any || db > highest) {
      highest = db;
      highest_ratio = ratio;
      highest_fn = fn_hz;
    }
    if (!any || db < lowest) {
      lowest = db;
      lowest_ratio = ratio;
    }
    any = true;
  }
  bool empty() const { return !any; }
};

// A damage ratio as the summary prints it: three significant digits.
std::string ratio_text(double ratio) { return formatted("%.3g", ratio); }

// The share of a PSD's mean square its band holds: half a percent is left
// out at each end.
constexpr double BAND_SHARE = 0.99;

// The frequencies between which a PSD holds `share` of its mean square.
std::pair<double, double> power_band(const Spectrum& psd, double share) {
  double total = 0;
  for (double level : psd.level) total += level;
  const double tail = (1 - share) / 2 * total;
  double sum = 0;
  double lo = psd.freq_hz.empty() ? 0 : psd.freq_hz.front();
  double hi = psd.freq_hz.empty() ? 0 : psd.freq_hz.back();
  bool lo_found = false;
  for (std::size_t i = 0; i < psd.level.size(); ++i) {
    sum += psd.level[i];
    if (!lo_found && sum > tail) {
      lo = psd.freq_hz[i];
      lo_found = true;
    }
    if (sum < total - tail) hi = psd.freq_hz[std::min(i + 1, psd.level.size() - 1)];
  }
  return {lo, hi};
}

// A record read through another's reader: the reader stays with its owner,
// which reads it again afterwards (the whole record for the report, when the
// analysis took it with its shock events left out).
class BorrowedSource : public Source {
 public:
  explicit BorrowedSource(Source& inner) : inner_(inner) { info_ = inner.info(); }
  void rewind() override { inner_.rewind(); }
  std::size_t read(std::vector<std::vector<double>>& out, std::size_t max_frames) override {
    const std::size_t got = inner_.read(out, max_frames);
    failure_ = inner_.failure();
    return got;
  }

 private:
  Source& inner_;
};

// The channel's events as the report marks them, in shocks.csv's figures.
ChannelShockMarks shock_marks(const FoundShocks& found, std::size_t channel, const RecordInfo& info,
                              long long recorded_frames) {
  ChannelShockMarks marks{static_cast<double>(recorded_frames) / info.rate_hz, found.sigmas, {}};
  if (channel >= found.channels.size()) return marks;
  for (const ShockEvent& event : found.channels[channel].events) {
    marks.events.push_back({static_cast<double>(event.first) / info.rate_hz, event.peak_g,
                            static_cast<double>(event.end - event.first) / info.rate_hz});
  }
  return marks;
}

class RecordRun {
 public:
  RecordRun(const Options& options, Messages& messages, std::FILE* out)
      : o_(options), messages_(messages), out_(out), all_fn_(spectrum::natural_frequencies()) {}

  Expected<int> run() {
    // The output directory is checked before anything is read: it may be
    // written in, it is not and does not hold a record; it is made when
    // it is not there.
    std::error_code ec;
    const bool existed = fs::is_directory(o_.out_dir, ec);
    std::string problem = existed ? existing_folder_problem()
                                  : cli::check_output_path(o_.out_dir, cli::OutputKind::directory, o_.records);
    if (problem.empty()) problem = report_problem();
    if (problem.empty() && !existed && !fs::create_directory(o_.out_dir, ec)) {
      problem = "cannot make " + o_.out_dir.string() + ": " + ec.message();
    }
    if (!problem.empty()) return unexpected(problem);
    for (const fs::path& file : o_.records) {
      if (stop_.empty()) record(file);
    }
    if (stop_.empty() && written_ > 0) stop_ = put_in_place();
    if (stop_.empty() && written_ > 0 && !o_.report_file.empty()) stop_ = write_report();
    if (written_ == 0 || !stop_.empty()) {
      // "Nothing written" leaves nothing behind: a folder made for this run
      // goes again (fs::remove takes it only while it is empty).
      pending_.clear();
      if (!existed) fs::remove(o_.out_dir, ec);
    }
    if (!stop_.empty()) return unexpected(stop_);
    if (written_ == 0) {
      const std::string records = o_.records.size() == 1 ? shown(o_.records[0].string()) : "the records";
      // The cause is told before; this says what came of it.
      return unexpected((surveyed_ ? "no usable channel in " + records : records + " could not be used") +
                        "; nothing written");
    }
    return messages_.any_problem() ? EXIT_PROBLEMS : EXIT_CLEAN;
  }

 private:
  // Why an output folder that is there cannot take the channels: they are
  // written in it, so it must admit writing (its parent need not), and it
  // may not hold a record of the run.
  std::string existing_folder_problem() const {
    if (::access(o_.out_dir.c_str(), W_OK | X_OK) != 0) {
      return "cannot write " + o_.out_dir.string() + ": no permission to write in it";
    }
    // Checked as the folder's own entry ("DIR/."), so that the folder
    // checked for writing is DIR itself; named as DIR.
    const fs::path inside = o_.out_dir / ".";
    std::string problem = cli::check_output_path(inside, cli::OutputKind::directory, o_.records);
    const std::string named = "cannot write " + inside.string();
    if (problem.rfind(named, 0) == 0) problem.replace(0, named.size(), "cannot write " + o_.out_dir.string());
    return problem.empty() ? earlier_channels_problem() : problem;
  }

  // A folder holds channels of one Q and one set of exponents, so that
  // whatever reads several of them (a mission's phases, a comparison)
  // reads one system's figures. Channels an earlier run left there at
  // another Q or exponents, or whose spectra file cannot be read, stop the
  // run before anything is read; channels of the same Q and exponents stay
  // beside this run's (a folder filled record by record), and a channel of
  // this run replaces the one of its name.
  std::string earlier_channels_problem() const {
    std::vector<std::string> other;
    std::string made_at;
    for (const std::string& name : channel_folders(o_.out_dir)) {
      const fs::path spectra = o_.out_dir / name / results::RECORD_SPECTRA_FILE;
      const results::LoadedRecordSpectra earlier = results::read_record_spectra(spectra);
      if (!earlier.spectra) {
        return "cannot write " + o_.out_dir.string() + ": it holds " + (o_.out_dir / name).string() +
               ", a channel folder whose Q cannot be told (" + earlier.error + "); remove it or give another --out-dir";
      }
      const results::RecordSpectra& s = *earlier.spectra;
      // The header prints Q to ten digits.
      constexpr double PRINTED = 1e-9;
      if (std::fabs(s.q - o_.q) > PRINTED * o_.q || s.exponents != exponents_as_printed()) {
        if (other.empty()) {
          made_at = "Q " + formatted("%.10g", s.q) + " with exponents " + exponent_list(s.exponents);
        }
        other.push_back((o_.out_dir / name).string());
      }
    }
    if (other.empty()) return {};
    std::string list;
    for (std::size_t i = 0; i < other.size() && i < 3; ++i) list += (i ? ", " : "") + other[i];
    if (other.size() > 3) list += ", ... (" + std::to_string(other.size()) + " in all)";
    return "cannot write " + o_.out_dir.string() + ": it holds channels of an earlier run at " + made_at + " (" +
           list + "); this run is at Q " + formatted("%.10g", o_.q) + " with exponents " +
           exponent_list(exponents_as_printed()) +
           ", and a folder holds channels of one Q and exponents: give another --out-dir, or remove them";
  }

  // The exponents as the spectra file holds them (ten digits).
  std::vector<double> exponents_as_printed() const {
    std::vector<double> printed;
    for (double b : o_.exponents) printed.push_back(std::strtod(formatted("%.10g", b).c_str(), nullptr));
    return printed;
  }

  static std::string exponent_list(const std::vector<double>& exponents) {
    std::string text;
    for (double b : exponents) text += (text.empty() ? "" : ",") + formatted("%g", b);
    return text;
  }

  // Why the report cannot be written where asked; empty when it can or
  // none is asked for.
  std::string report_problem() const {
    if (o_.report_file.empty()) return {};
    if (cli::same_place(o_.report_file, o_.out_dir)) {
      return "cannot write " + o_.report_file.string() + ": it is the --out-dir folder";
    }
    return cli::check_output_path(o_.report_file, cli::OutputKind::file, o_.records);
  }

  // The report of every channel written, its pictures drawn here; the
  // reason it could not be written, or empty.
  std::string write_report() {
    report_.q = o_.q;
    report_.exponents = o_.exponents;
    report_.units = o_.shown;
    report_.program = o_.program;
    report_.command_line = o_.command_line;
    std::vector<std::vector<std::string>> svgs;
    std::string no_picture;
    for (const ChannelReport& channel : report_.channels) {
      svgs.push_back(channel_svgs(channel_figure(channel, report_), no_picture));
      if (!no_picture.empty()) {
        svgs.clear();
        messages_.problem("the report holds no picture: " + no_picture);
        break;
      }
    }
    const std::string error = cli::write_file_atomically(o_.report_file, record_html(report_, svgs, no_picture));
    if (error.empty()) say("report written: " + o_.report_file.string());
    return error;
  }

  void say(const std::string& text) { std::fprintf(out_, "%s\n", shown(text).c_str()); }

  // Every channel folder of the run into its place, once all are written;
  // the reason the first one could not be, or empty.
  std::string put_in_place() {
    for (const auto& folder : pending_) {
      const std::string error = folder->commit([](const std::string&) { return false; });
      if (!error.empty()) return error;
    }
    pending_.clear();
    return {};
  }

  void record(const fs::path& file) {
    Expected<std::unique_ptr<Source>> opened = open_record(file, o_.read, messages_);
    if (!opened) {
      messages_.problem(opened.reason());
      return;
    }
    std::unique_ptr<Source> whole;  // the record as recorded, when the analysis reads it cut
    std::unique_ptr<Source> source = std::move(*opened);
    const RecordInfo& info = source->info();
    recorded_frames_ = info.frames;
    const double rate = info.rate_hz;
    say(file.string() + ": " + info.kind + ", " + std::to_string(info.channel_names.size()) +
        " channel" + (info.channel_names.size() == 1 ? "" : "s") + ", " + cli::human_frequency(rate) + ", " +
        std::to_string(info.frames) + " samples (" + cli::human_duration(static_cast<double>(info.frames) / rate) +
        ")");
    for (const std::string& note : info.notes) say("  " + note);
    shocks_.reset();
    if (o_.shocks) {
      Expected<FoundShocks> found = find_shocks(*source);
      if (!found) {
        messages_.problem(file.string() + ": " + found.reason());
        return;
      }
      shocks_ = std::move(*found);
      if (!o_.report_file.empty()) {
        // The report draws the whole record with its events in place.
        whole = std::move(source);
        source = std::make_unique<BorrowedSource>(*whole);
      }
      source = cut_out_shocks(std::move(source));
    }
    const AnalysisSettings settings = analysis_settings();
    Expected<RecordAnalysis> analysis = survey_record(*source, settings, messages_);
    if (!analysis) {
      messages_.problem(analysis.reason());
      return;
    }
    surveyed_ = true;
    if (!analysis->any_usable()) {
      messages_.problem(file.string() + ": no usable channel");
      return;
    }
    if (const std::string problem = reach_problem(*analysis, source->info()); !problem.empty()) messages_.problem(problem);
    if (const Expected<void> measured = measure_responses(*source, settings, *analysis); !measured) {
      messages_.problem(measured.reason());
      return;
    }
    portraits_.clear();
    if (!o_.report_file.empty()) {
      Expected<std::vector<std::optional<ChannelPortrait>>> portraits = portray_record(*source, *analysis);
      if (portraits) {
        portraits_ = std::move(*portraits);
      } else {
        messages_.problem(portraits.reason());
      }
      if (portraits && whole && analysis->frames < whole->info().frames) {
        if (const Expected<void> drawn = portray_whole_time(*whole, *analysis, portraits_); !drawn) {
          portraits_.clear();
          messages_.problem(drawn.reason());
        }
      }
    }
    for (const ChannelAnalysis& ch : analysis->channels) {
      if (ch.usable) finish_channel(source->info(), *analysis, ch, settings, safe_name(ch.label, taken_));
    }
  }

  // The record with its shock events left out, said on the console.
  std::unique_ptr<Source> cut_out_shocks(std::unique_ptr<Source> source) {
    const double rate = source->info().rate_hz;
    std::size_t events = 0;
    for (const ChannelShocks& channel : shocks_->channels) events += channel.events.size();
    std::vector<std::pair<long long, long long>> spans = cut_spans(*shocks_);
    long long cut = 0;
    for (const auto& [first, end] : spans) cut += end - first;
    say("  shocks: " + std::to_string(events) + " event" + (events == 1 ? "" : "s") + " beyond " +
        formatted("%.2f", shocks_->sigmas) + " running levels" +
        (spans.empty() ? std::string()
                       : "; " + cli::human_duration(static_cast<double>(cut) / rate) +
                             " cut out of every channel, the rest analysed as vibration"));
    if (spans.empty()) return source;
    return without_spans(std::move(source), std::move(spans));
  }

  AnalysisSettings analysis_settings() const {
    AnalysisSettings settings;
    settings.zeta = o_.zeta;
    settings.exponents = o_.exponents;
    settings.df_hz = o_.df_hz;
    settings.maximax = o_.maximax;
    settings.threads = o_.threads;
    return settings;
  }

  void finish_channel(const RecordInfo& info, const RecordAnalysis& analysis, const ChannelAnalysis& ch,
                      const AnalysisSettings& settings, const std::string& folder_name) {
    const double rate = info.rate_hz;
    const double seconds = analysis.seconds();
    const std::vector<double>& fn = analysis.fn_hz;
    const ChannelStatistics& st = ch.statistics;
    const Spectrum& psd = ch.psd;
    const MeasuredSpectra m = measured_spectra(ch, settings, seconds);
    const ChannelProblems problems = channel_problems(info, ch, m);

    say("channel " + ch.label + " -> " + (o_.out_dir / folder_name).string());
    say("  duration " + cli::human_duration(seconds) + " at " + cli::human_frequency(rate) + " (" +
        std::to_string(st.samples) + " samples)");
    const std::string unit = std::string(" ") + spectrum::acceleration_unit(o_.shown);
    say("  mean " + acceleration(st.mean) + unit + ", RMS " + acceleration(st.rms) + unit + ", standard deviation " +
        acceleration(st.std_dev) + unit + ", skewness " + formatted("%.3f", st.skewness) + ", kurtosis " +
        formatted("%.3f", st.kurtosis) + ", crest factor " + formatted("%.2f", st.crest_factor));
    if (!st.segment_rms.empty()) {
      const auto [lo, hi] = std::minmax_element(st.segment_rms.begin(), st.segment_rms.end());
      std::string verdict =
          st.reverse_arrangements < 0
              ? "too short for a verdict"
              : std::string(st.stationary ? "stationary" : "NOT stationary (a trend)") +
                    " by reverse arrangements, " + std::to_string(st.reverse_arrangements) +
                    " within " + formatted("%.0f", std::ceil(st.arrangements_low)) + " to " +
                    formatted("%.0f", std::floor(st.arrangements_high)) + " at 5 %";
      if (st.reverse_arrangements >= 0 && !st.stationary) verdict += " falls outside";
      say("  RMS of " + std::to_string(st.segment_rms.size()) + " successive segments " + acceleration(*lo) +
          " to " + acceleration(*hi) + unit + ": " + verdict);
    }

    ChannelOutput output;
    const auto& psd_points = m.psd_points;
    const std::size_t pairs = psd_points.size();
    output.psd = psd_text(psd_points);
    double psd_ms = 0;
    for (double level : psd.level) psd_ms += level * ch.resolution_hz;
    say("  Welch PSD: df " + cli::human_frequency(ch.resolution_hz) + " (" + std::to_string(ch.averages) +
        " averages, Hann, 50 % overlap), " + acceleration(std::sqrt(psd_ms)) + " " +
        spectrum::rms_acceleration_unit(o_.shown) + "; " +
        std::to_string(pairs) + " breakpoints in " + PSD_FILE);
    if (!problems.averages.empty()) messages_.problem(problems.averages);
    if (!problems.dropped.empty()) messages_.problem(problems.dropped);
    if (o_.maximax) {
      const Spectrum& mm = ch.maximax;
      std::size_t mm_dropped = 0;
      const auto mm_points = breakpoints(mm, MAX_BREAKPOINTS, mm_dropped);
      const std::size_t mm_pairs = mm_points.size();
      output.maximax = psd_text(mm_points);
      if (mm_pairs == 0) {
        messages_.problem(info.file.string() + " channel " + ch.label +
                          ": too short for a maximax PSD (needs " + std::to_string(MAXIMAX_GROUP) +
                          " segments)");
      } else {
        say("  maximax PSD over groups of " + std::to_string(MAXIMAX_GROUP) + " segments: " +
            std::to_string(mm_pairs) + " breakpoints in " + MAXIMAX_FILE);
      }
    }

    // The spectra and their spectral counterparts from the record's PSD.
    results::RecordSpectra& sp = output.spectra;
    // Read back and shown by other programs: no byte that steers a terminal.
    sp.source = shown(info.file.string() + " channel " + ch.label);
    sp.q = o_.q;
    sp.damping_ratio = o_.zeta;
    sp.duration_s = seconds;
    sp.rate_hz = rate;
    sp.exponents = o_.exponents;
    sp.psd_file = PSD_FILE;
    sp.method = METHOD;
    if (!problems.spectral.empty()) messages_.problem(problems.spectral);
    const spectrum::UnitSystem u = o_.shown;
    const bool si = u == spectrum::UnitSystem::si;
    const std::string rms_column = spectrum::rms_acceleration_column(u);
    std::string csv = "fn_hz,response_" + rms_column + ",peak_" + (si ? "m_per_s2" : "g") + ",relative_displacement_" +
                      spectrum::displacement_column(u) + ",spectral_response_" + rms_column;
    for (double b : o_.exponents) {
      const std::string tag = formatted("%g", b);
      csv += ",fatigue_b" + tag + ",spectral_fatigue_b" + tag + ",non_gaussian_db_b" + tag + ",damage_ratio_b" + tag +
             ",non_gaussian_level_db_b" + tag;
    }
    csv += "\n";
    // The spectral value is a narrow-band formula: it holds where the
    // response is narrow-band, at natural frequencies within the record's
    // band. Below it the response follows the input's higher frequencies and
    // the formula counts too few cycles; that difference is no sign of
    // bursts, so the summary gives the band's range and the rest apart.
    const auto [band_lo, band_hi] = power_band(psd, BAND_SHARE);
    std::vector<DecibelRange> in_band(o_.exponents.size()), below_band(o_.exponents.size());
    double top_r = 0, top_r_fn = 0, top_peak = 0, top_peak_fn = 0;
    for (std::size_t j = 0; j < m.fn_hz.size(); ++j) {
      const double f = m.fn_hz[j];
      results::RecordSpectraRow row;
      row.fn_hz = f;
      row.response_grms = m.response_grms[j];
      row.peak_g = m.peak_g[j];
      row.relative_displacement_in = m.relative_displacement_in[j];
      const double a = spectrum::acceleration_factor(u);
      csv += formatted("%.8g", f) + "," + formatted("%.8g", row.response_grms * a) + "," +
             formatted("%.8g", row.peak_g * a) + "," +
             formatted("%.8g", row.relative_displacement_in * spectrum::displacement_factor(u)) + "," +
             formatted("%.8g", m.spectral_response_grms[j] * a);
      for (std::size_t k = 0; k < o_.exponents.size(); ++k) {
        const double b = o_.exponents[k];
        const double measured = m.fatigue[k][j];
        const double spectral = m.spectral_fatigue[k][j];
        // The effect is the PSD level that gives the record's damage, the
        // same dB as a fatigue margin; non_gaussian_db_b keeps what it held
        // before, the ratio read as a power, for the spreadsheets that use it.
        const double ratio = measured / spectral;
        const double power_db = m.non_gaussian_db[k][j];
        const double db = spectrum::fatigue_db_scale(b) * std::log10(ratio);
        row.fatigue.push_back(measured);
        const double x = spectrum::fatigue_factor(u, b);
        csv += "," + formatted("%.8g", measured * x) + "," + formatted("%.8g", spectral * x) + "," + formatted("%.4f", power_db) +
               "," + formatted("%.8g", ratio) + "," + formatted("%.4f", db);
        if (f >= band_lo && f <= band_hi) {
          in_band[k].add(db, ratio, f);
        } else if (f < band_lo) {
          below_band[k].add(db, ratio, f);
        }
      }
      csv += "\n";
      if (row.response_grms > top_r) {
        top_r = row.response_grms;
        top_r_fn = f;
      }
      if (row.peak_g > top_peak) {
        top_peak = row.peak_g;
        top_peak_fn = f;
      }
      sp.rows.push_back(row);
    }
    output.csv = csv;
    results::RecordConfidence confidence = channel_confidence(ch.responses, o_.exponents, seconds);
    output.confidence = results::format_record_confidence(confidence);
    if (shocks_ && ch.index < shocks_->channels.size()) {
      ShockFiles files = shock_files(shocks_->channels[ch.index], rate, o_.zeta, all_fn_);
      say("  " + std::to_string(shocks_->channels[ch.index].events.size()) + " shock events in " + SHOCKS_FILE +
          ", each with its SRS up to " + cli::human_frequency(rate / spectrum::SAMPLED_REACH_DIVISOR) +
          " (exact for the samples joined by straight lines; a shock's own content at fn is kept as "
          "sinc^2(fn / rate), 87.5 % at a fifth of the rate) and its samples:");
      for (const std::string& line : files.lines) say(line);
      output.shock_files = std::move(files.files);
    }

    const std::size_t beyond = all_fn_.size() - fn.size();
    if (!fn.empty()) {
      say("  response at Q " + g(o_.q) + ": " + std::to_string(fn.size()) +
          " natural frequencies from " + g(fn.front()) + " to " + g(fn.back()) + " Hz" +
          (beyond > 0 ? "; " + std::to_string(beyond) + " above " + cli::human_frequency(rate / REACH_DIVISOR) +
                            " (a tenth of the rate) out of reach"
                      : ""));
      say("  largest response " + acceleration(top_r) + " " + spectrum::rms_acceleration_unit(o_.shown) + " at " +
          cli::human_frequency(top_r_fn) + "; largest peak " + acceleration(top_peak) + unit + " at " +
          cli::human_frequency(top_peak_fn));
      say("  non-Gaussian effect (rainflow against the PSD's spectral value, as the PSD level that gives the same "
          "damage: (20 / b) log10 of the damage ratio) within the record's band, " +
          g(band_lo) + " to " + g(band_hi) + " Hz (" + formatted("%.0f", 100 * BAND_SHARE) +
          " % of its mean square):");
      for (std::size_t k = 0; k < o_.exponents.size(); ++k) {
        const DecibelRange& r = in_band[k];
        say("    b = " + g(o_.exponents[k]) + ": " +
            (r.empty() ? std::string("no natural frequency within reach there")
                       : formatted("%+.2f", r.lowest) + " to " + formatted("%+.2f", r.highest) +
                             " dB (damage ratio " + ratio_text(r.lowest_ratio) + " to " +
                             ratio_text(r.highest_ratio) + "; largest at " + cli::human_frequency(r.highest_fn) + ")"));
      }
      if (!below_band.empty() && !below_band.front().empty()) {
        std::string values;
        for (std::size_t k = 0; k < o_.exponents.size(); ++k) {
          values += (k > 0 ? ", " : "") + formatted("%+.2f", below_band[k].highest) + " dB (damage ratio " +
                    ratio_text(below_band[k].highest_ratio) + ", b = " + g(o_.exponents[k]) + ")";
        }
        say("  below " + g(band_lo) + " Hz the response is not narrow-band and the spectral value " +
            "counts too few cycles there, whatever the record: up to " + values +
            " (spectra.csv has every row)");
      }
    }
    std::string error;
    if (fn.empty()) {
      say("  no response spectra (no natural frequency within reach)");
      return;
    }
    std::unique_ptr<cli::OutputDirectory> folder = write_folder(o_.out_dir / folder_name, output, error);
    if (!folder) {
      stop_ = error;
      return;
    }
    pending_.push_back(std::move(folder));
    say("  written: " + std::string(results::RECORD_SPECTRA_FILE) + ", " + PSD_FILE +
        (output.maximax.empty() ? "" : std::string(", ") + MAXIMAX_FILE) + ", " + CSV_FILE + ", " + CONFIDENCE_FILE +
        (output.shock_files.empty() ? "" : std::string(", ") + SHOCKS_FILE + " and its events' files"));
    ++written_;
    if (!o_.report_file.empty()) {
      std::optional<ChannelPortrait> portrait =
          ch.index < portraits_.size() ? std::move(portraits_[ch.index]) : std::nullopt;
      std::optional<ChannelShockMarks> marks;
      if (shocks_) marks = shock_marks(*shocks_, ch.index, info, recorded_frames_);
      report_.channels.push_back({shown(info.file.string()), ch.label, rate, seconds, st, ch.resolution_hz,
                                  ch.averages, m, {band_lo, band_hi}, std::move(portrait), std::move(marks),
                                  std::move(confidence)});
    }
  }

  // An acceleration of the record, in G, as the console shows it.
  std::string acceleration(double g_value) const { return g(g_value * spectrum::acceleration_factor(o_.shown)); }

  const Options& o_;
  Messages& messages_;
  std::FILE* out_;
  std::vector<double> all_fn_;
  std::set<std::string> taken_;
  std::optional<FoundShocks> shocks_;  // the record's, with --shocks
  long long recorded_frames_ = 0;      // the record's as recorded, before any shock is cut out
  int written_ = 0;
  bool surveyed_ = false;  // a record was read through and its channels judged
  std::string stop_;  // why the run stopped: the one line told last, status 2
  std::vector<std::unique_ptr<cli::OutputDirectory>> pending_;  // written, not yet in place
  std::vector<std::optional<ChannelPortrait>> portraits_;  // the record's in hand, for the report
  RecordReport report_;  // the channels written, for --report
};

}  // namespace

Expected<int> run_record(const Options& options, Messages& messages, std::FILE* out) {
  return RecordRun(options, messages, out).run();
}

}  // namespace kolmaren::record
