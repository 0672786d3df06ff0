// The Python module kolmaren: the exact response spectra of a PSD, the
// analysis of a record held in a numpy array and the comparison of a test
// with a field or a mission, each through the libraries the programs use.
// Every input is checked by the programs' own checks and refused with their
// words as a ValueError; problems that leave a result usable are given as
// KolmarenWarning and kept with the result. The long stages run without the
// interpreter's lock.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/formatted.h"
#include "cli/shared_options.h"
#include "common/expected.h"
#include "compare/judging.h"
#include "compare/margins.h"
#include "compare/mission_field.h"
#include "compare/report.h"
#include "compare/run.h"
#include "judge/requirement.h"
#include "judge/verdict.h"
#include "mission/environments.h"
#include "mission/mission_file.h"
#include "record/analysis.h"
#include "record/confidence.h"
#include "record/memory_source.h"
#include "results/response_spectra.h"
#include "results/run_directory.h"
#include "cli/output_file.h"
#include "spectrum/analysis.h"
#include "spectrum/exact_response.h"
#include "tailor/options.h"
#include "tailor/tailor_run.h"
#include "tailor/test_run.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace {

using namespace kolmaren;
using cli::formatted;

// Q where neither q nor damping is given: the amplification most
// test standards assume for an unknown item.
constexpr double DEFAULT_Q = 10.0;
// The duration where none is given: fatigue values per second of exposure.
constexpr double DEFAULT_DURATION_S = 1.0;

using Doubles = std::vector<double>;
using Array = py::array_t<double>;

// pybind11 raises value_error as Python's ValueError. Marking the function noreturn lets callers
// end a path that must return a value with it.
[[noreturn]] void refuse(const std::string& reason) { throw py::value_error(reason); }

template <class T>
T checked(Expected<T> value) {
  // Unwraps a result or raises its reason as a ValueError; the value is moved out.
  if (!value) refuse(value.reason());
  return std::move(*value);
}

// A one-dimensional float64 array holding the values in order.
Array to_array(const Doubles& values) { return Array(static_cast<py::ssize_t>(values.size()), values.data()); }

// A number as the command line would carry it: the shared parsers refuse it
// in the programs' words.
std::string option_text(double value) { return formatted("%.17g", value); }

// Q and the damping ratio from q or damping (one of them, or neither for
// DEFAULT_Q), in the range the exact response is verified for.
std::pair<double, double> q_and_zeta(std::optional<double> q, std::optional<double> damping) {
  // Giving both is refused before either is parsed. From damping, Q = 1/(2ζ), so 0.05 gives 10;
  // from q, ζ = 1/(2Q), so the default Q of 10 gives 0.05.
  if (q && damping) refuse("--q and --damping both given; give one");
  if (damping) {
    const double zeta = checked(cli::parse_damping(option_text(*damping)));
    return {1 / (2 * zeta), zeta};
  }
  const double value = q ? checked(cli::parse_q(option_text(*q))) : DEFAULT_Q;
  return {value, 1 / (2 * value)};
}

// The exponents ascending, refused as --exponents refuses them.
Doubles exponent_list(const Doubles& given) {
  std::string text;
  // The numbers are joined with commas, the way --exponents takes them, so {4, 6.4} becomes
  // "4,6.4000000000000004". The sort below returns them ascending whatever order the caller used.
  for (double b : given) text += (text.empty() ? "" : ",") + option_text(b);
  Doubles exponents = checked(cli::parse_exponents(text));
  std::sort(exponents.begin(), exponents.end());
  return exponents;
}

Doubles one_dimensional(const py::handle& values, const char* what) {
  // forcecast turns any numeric sequence into a contiguous float64 array. Input that cannot be
  // converted gives a null array and a TypeError. A scalar becomes a 0-dimensional array and is
  // refused as not one-dimensional.
  const auto array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
  if (!array) throw py::type_error(std::string(what) + " must be a sequence of numbers");
  if (array.ndim() != 1) refuse(std::string(what) + " must be one-dimensional");
  return Doubles(array.data(), array.data() + array.size());
}

// A dict exponent -> array, keys as the caller gave them (4.0, 6.4).
py::dict per_exponent(const Doubles& exponents, const std::vector<Doubles>& values) {
  py::dict out;
  // Keys are Python floats. values[k] belongs to exponents[k], so values must hold at least as
  // many entries as exponents.
  for (std::size_t k = 0; k < exponents.size(); ++k) out[py::float_(exponents[k])] = to_array(values[k]);
  return out;
}

void warn(const std::vector<std::string>& lines) {
  // Held for the interpreter's life, never released at exit.
  static const py::handle warning = py::object(py::module_::import("kolmaren").attr("KolmarenWarning")).release();
  for (const std::string& line : lines) PyErr_WarnEx(warning.ptr(), line.c_str(), 1);
}

// ---------------------------------------------------------------- spectra

struct Spectra {
  // The spectra plus the PSD's overall values; without_psd sets the overall values to NaN for
  // mission results.
  results::ResponseSpectra spectra;
  double overall_grms = 0, overall_velocity_ips = 0, overall_displacement_in = 0;
};

// The overall velocity and displacement as kolmaren prints them (vrs.out),
// from breakpoints as many as its table holds; NaN beyond.
std::pair<double, double> overall_motion(const std::vector<spectrum::PsdBreakpoint>& psd) {
  // A PSD with more breakpoints than MAX_POINTS does not fit the table, so both values come back
  // as NaN. The frequency floor is applied to the table before velocity and displacement are
  // derived from it.
  if (psd.size() > static_cast<std::size_t>(MAX_POINTS)) return {std::nan(""), std::nan("")};
  auto table = std::make_unique<BreakpointTable>();
  table->n = static_cast<int>(psd.size());
  for (std::size_t i = 0; i < psd.size(); ++i) table->freq[i] = psd[i].freq_hz, table->level[i] = psd[i].level;
  apply_frequency_floor(*table);
  auto motion = std::make_unique<MotionTables>();
  OverallValues overall{};
  derive_velocity_displacement(*table, *motion, overall);
  return {overall.velocity, overall.displacement};
}

// Inputs are checked in this order: arrays, equal lengths, the PSD itself, Q or damping, duration,
// exponents, then natural frequencies. Any failure raises a ValueError before the computation
// starts.
Spectra response_spectra(const py::handle& freq_hz, const py::handle& level, std::optional<double> q,
                         std::optional<double> damping, std::optional<double> duration, const Doubles& exponents_given,
                         const std::optional<py::handle>& fn_given) {
  const Doubles freq = one_dimensional(freq_hz, "freq_hz");
  const Doubles levels = one_dimensional(level, "level");
  // Lengths are compared before the arrays are paired, so no frequency is left without a level.
  if (freq.size() != levels.size()) {
    refuse("freq_hz and level differ in length (" + std::to_string(freq.size()) + " and " +
           std::to_string(levels.size()) + ")");
  }
  std::vector<spectrum::PsdBreakpoint> psd;
  for (std::size_t i = 0; i < freq.size(); ++i) psd.push_back({freq[i], levels[i]});
  // psd_problem returns an empty C string when the breakpoints are fine, and the reason otherwise.
  if (const char* problem = spectrum::psd_problem(psd); *problem != '\0') refuse(problem);
  const auto [q_value, zeta] = q_and_zeta(q, damping);
  const double seconds =
      duration ? checked(cli::parse_field_duration(option_text(*duration))) : DEFAULT_DURATION_S;
  (void)zeta;
  const Doubles exponents = exponent_list(exponents_given);
  // None, or no argument at all, gives the standard natural frequencies.
  Doubles fn = fn_given && !fn_given->is_none() ? one_dimensional(*fn_given, "fn_hz") : spectrum::natural_frequencies();
  for (double f : fn) {
    // Negating the whole test also refuses NaN, which fails every comparison.
    if (!(std::isfinite(f) && f > 0)) refuse("fn_hz holds " + formatted("%g", f) + ", not a positive frequency");
  }
  Spectra out;
  {
    // The lock is released only around C++ work that touches no Python object, and is taken back
    // when unlocked leaves the block.
    py::gil_scoped_release unlocked;
    const spectrum::LogLogPsd loglog(psd);
    out.spectra = results::exact_spectra(loglog, q_value, seconds, exponents, fn, "a PSD from Python");
    // The breakpoints are attached after the computation. overall_rms works on the raw frequency
    // and level arrays.
    out.spectra.psd = psd;
    out.overall_grms = overall_rms(freq, levels);
    std::tie(out.overall_velocity_ips, out.overall_displacement_in) = overall_motion(psd);
  }
  // Checked after the lock is back, so the refusal can raise a Python exception. A non-empty text
  // names the value that is beyond the largest number.
  if (const std::string beyond = results::beyond_the_largest_number(out.spectra); !beyond.empty()) refuse(beyond);
  return out;
}

Array extremes(const results::ResponseSpectra& s) {
  Doubles values;
  // A row without an extreme response becomes NaN, keeping one entry per natural frequency.
  for (const auto& e : s.extreme_response_grms) values.push_back(e ? *e : std::nan(""));
  return to_array(values);
}

py::dict fatigue_of(const results::ResponseSpectra& s) {
  py::dict out;
  for (const auto& f : s.fatigue) out[py::float_(f.exponent)] = to_array(f.values);
  return out;
}

// ---------------------------------------------------------------- records

struct RecordChannel {
  // One analysed channel with everything the Python properties read. settings holds the exponents
  // that the fatigue vectors are indexed by.
  record::ChannelAnalysis analysis;
  record::MeasuredSpectra measured;
  record::AnalysisSettings settings;
  double q = 0, rate_hz = 0, duration_s = 0;
  std::vector<std::string> problems;
  results::RecordConfidence confidence;  // as kolmaren-record writes confidence.txt

  // The largest peak's interval: low or high bound per natural frequency.
  Doubles peak_bounds(bool high) const {
    // One bound per confidence row, in row order.
    Doubles out;
    for (const results::RecordConfidenceRow& row : confidence.rows) out.push_back(high ? row.peak_high_g : row.peak_low_g);
    return out;
  }
  // The fatigue values' intervals: low or high bound, per exponent.
  std::vector<Doubles> fatigue_bounds(bool high) const {
    // One vector per exponent. A row with fewer fatigue entries than there are exponents adds
    // nothing to the later vectors.
    std::vector<Doubles> out(confidence.exponents.size());
    for (const results::RecordConfidenceRow& row : confidence.rows) {
      for (std::size_t k = 0; k < row.fatigue.size() && k < out.size(); ++k) {
        out[k].push_back(high ? row.fatigue[k].high : row.fatigue[k].low);
      }
    }
    return out;
  }

  // The measured spectra as kolmaren-compare reads a record folder: the
  // largest peak as the extreme response.
  results::ResponseSpectra spectra() const {
    // The result is marked as measured and named by the channel's label. Fatigue pairs
    // settings.exponents[k] with measured.fatigue[k] by position.
    results::ResponseSpectra s;
    s.fn_hz = measured.fn_hz;
    s.q = q;
    s.duration_s = duration_s;
    s.response_grms = measured.response_grms;
    s.relative_displacement_in = measured.relative_displacement_in;
    for (double peak : measured.peak_g) s.extreme_response_grms.push_back(peak);
    for (std::size_t k = 0; k < settings.exponents.size(); ++k) {
      s.fatigue.push_back({settings.exponents[k], measured.fatigue[k]});
    }
    s.source = results::SpectraSource::measured;
    s.origin = analysis.label;
    for (const auto& [f, level] : measured.psd_points) s.psd.push_back({f, level});
    return s;
  }
};

// segment_rms becomes an array; every other value becomes a Python scalar.
py::dict statistics_of(const record::ChannelStatistics& st) {
  py::dict d;
  d["samples"] = st.samples;
  d["finite"] = st.finite;
  d["mean"] = st.mean;
  d["rms"] = st.rms;
  d["std_dev"] = st.std_dev;
  d["skewness"] = st.skewness;
  d["kurtosis"] = st.kurtosis;
  d["max"] = st.max;
  d["min"] = st.min;
  d["crest_factor"] = st.crest_factor;
  d["segment_rms"] = to_array(st.segment_rms);
  d["reverse_arrangements"] = st.reverse_arrangements;
  d["stationary"] = st.stationary;
  return d;
}

// The samples' layout in memory, without a copy for float64 and float32
// arrays of any strides; other dtypes are converted to float64 first (kept
// alive in `converted`).
record::SampleLayout sample_layout(const py::array& given, py::array& converted) {
  // Two dimensions mean samples in rows and channels in columns.
  if (given.ndim() != 1 && given.ndim() != 2) {
    refuse("samples must be one-dimensional (one channel) or two-dimensional (samples x channels), not " +
           std::to_string(given.ndim()) + "-dimensional");
  }
  const py::dtype type = given.dtype();
  // numpy dtype kinds for complex, boolean, object, unicode text and bytes are refused as
  // TypeError. Integers and other float types go on to conversion.
  if (type.kind() == 'c' || type.kind() == 'b' || type.kind() == 'O' || type.kind() == 'U' || type.kind() == 'S') {
    throw py::type_error("samples must be real numbers, not of dtype " + py::str(static_cast<py::handle>(type)).cast<std::string>());
  }
  record::SampleLayout layout;
  // float64 and float32 arrays are read in place with their own strides. Any other dtype is copied
  // into a new float64 array, which converted holds, so layout.data stays valid for as long as the
  // caller keeps it.
  if (type.equal(py::dtype::of<double>())) {
    converted = given;
    layout.type = record::SampleType::f64;
  } else if (type.equal(py::dtype::of<float>())) {
    converted = given;
    layout.type = record::SampleType::f32;
  } else {
    converted = py::array_t<double, py::array::forcecast>::ensure(given);
    layout.type = record::SampleType::f64;
  }
  layout.data = converted.data();
  layout.frames = static_cast<long long>(converted.shape(0));
  layout.frame_stride = converted.strides(0);
  // A 1-D array is one channel with a channel stride of 0. Strides are numpy's, in bytes.
  layout.channels = converted.ndim() == 2 ? static_cast<std::size_t>(converted.shape(1)) : 1;
  layout.channel_stride = converted.ndim() == 2 ? converted.strides(1) : 0;
  // An array with zero columns is refused. So is one with more columns than MAX_CHANNELS, with a
  // hint to transpose an array that holds its channels in rows.
  if (layout.channels == 0) refuse("samples hold no channel");
  if (layout.channels > static_cast<std::size_t>(record::MAX_CHANNELS)) {
    refuse("samples: " + std::to_string(layout.channels) + " channels; kolmaren-record takes at most " +
           std::to_string(record::MAX_CHANNELS) + " channels in a record (a record of channels in rows: pass "
           "samples.T)");
  }
  return layout;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline splits on '\n'. A last line without a newline is kept, and a final newline adds no
  // empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines, each ended by a line break.
std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Settings and the sample layout are built with the lock held. The survey, reach check, response
// measurement and per-channel results then run with the lock released. A failure is kept as text
// and raised only once the lock is back. held keeps any converted array alive for the whole call,
// since the layout points into it.
py::object analyse_record(const py::array& samples, double rate_hz, std::optional<double> q,
                          std::optional<double> damping, const Doubles& exponents_given, std::optional<double> df_hz,
                          unsigned threads, const std::string& name) {
  const auto [q_value, zeta] = q_and_zeta(q, damping);
  record::AnalysisSettings settings;
  settings.zeta = zeta;
  settings.exponents = exponent_list(exponents_given);
  settings.df_hz = df_hz;
  settings.threads = threads;
  py::array held;
  const record::SampleLayout layout = sample_layout(samples, held);
  record::Messages messages;
  std::string failure;
  std::vector<RecordChannel> channels;
  {
    py::gil_scoped_release unlocked;
    record::MemorySource source(layout, rate_hz, name);
    // The stages run in order, and the first to fail sets failure. They are: the survey itself,
    // having no usable channel (with its notes before the message), natural frequencies out of
    // reach, and the response measurement.
    Expected<record::RecordAnalysis> analysis = record::survey_record(source, settings, messages);
    if (!analysis) {
      failure = analysis.reason();
    } else if (!analysis->any_usable()) {
      failure = joined_lines(messages.notes()) + name + ": no usable channel";
    } else if (std::string reach = record::reach_problem(*analysis, source.info()); !reach.empty()) {
      failure = reach;
    } else if (Expected<void> measured = record::measure_responses(source, settings, *analysis); !measured) {
      failure = measured.reason();
    } else {
      for (record::ChannelAnalysis& ch : analysis->channels) {
        // The measured spectra, confidence and problems are derived first. ch is moved into
        // out.analysis last, because those lines still read it.
        RecordChannel& out = channels.emplace_back();
        out.measured = record::measured_spectra(ch, settings, analysis->seconds());
        out.settings = settings;
        out.q = q_value;
        out.rate_hz = rate_hz;
        out.duration_s = analysis->seconds();
        out.confidence = record::channel_confidence(ch.responses, settings.exponents, analysis->seconds());
        const record::ChannelProblems problems = record::channel_problems(source.info(), ch, out.measured);
        // Only non-empty problems are kept, in the order averages, dropped, spectral.
        for (const std::string* problem : {&problems.averages, &problems.dropped, &problems.spectral}) {
          if (!problem->empty()) out.problems.push_back(*problem);
        }
        out.analysis = std::move(ch);
      }
    }
  }
  if (!failure.empty()) refuse(failure);
  const std::vector<std::string>& told = messages.notes();
  py::list out;
  for (RecordChannel& ch : channels) {
    // The damage of the channel itself, told by the first pass.
    std::vector<std::string> own;
    // Survey notes that begin with the record's name, " channel ", the label and a colon belong to
    // this channel. They go before the channel's own problems, and the combined list is both
    // warned and kept in problems.
    const std::string where = name + " channel " + ch.analysis.label + ":";
    for (const std::string& line : told) {
      if (line.rfind(where, 0) == 0) own.push_back(line);
    }
    own.insert(own.end(), ch.problems.begin(), ch.problems.end());
    ch.problems = own;
    warn(ch.problems);
    out.append(py::cast(std::move(ch)));
  }
  // A 1-D input returns the single channel rather than a one-element list.
  if (samples.ndim() == 1) return out[0];
  return out;
}

// ---------------------------------------------------------------- compare

struct ComparisonResult {
  // notes and summary stay empty when two results are compared directly.
  judge::Comparison comparison;
  std::vector<std::string> notes;
  std::string summary;
};

// Options left unset are nullopt or keep the Requirement's own defaults.
struct CompareOptions {
  judge::Requirement requirement;
  compare::SpectraChoice spectra;
  std::optional<double> q, field_duration, test_duration;
};

CompareOptions compare_options(const py::kwargs& given) {
  CompareOptions o;
  // Each keyword is formatted as the command line would carry it and passed through that option's
  // parser, so the ranges and messages match; None counts as not given. An unknown keyword raises
  // TypeError, as Python does for an unexpected keyword.
  for (const auto& [key, value] : given) {
    const std::string name = key.cast<std::string>();
    if (value.is_none()) continue;
    if (name == "margin_db") {
      o.requirement.margin_db = checked(cli::parse_margin(option_text(value.cast<double>())));
    } else if (name == "life_factor") {
      o.requirement.life_factor = checked(cli::parse_life_factor(option_text(value.cast<double>())));
    } else if (name == "overtest_db") {
      o.requirement.overtest_db = checked(cli::parse_overtest(option_text(value.cast<double>())));
    } else if (name == "band") {
      // band is a (low, high) pair, handed to the band parser as "low:high".
      const auto [low, high] = value.cast<std::pair<double, double>>();
      const cli::Band band = checked(cli::parse_band(option_text(low) + ":" + option_text(high)));
      o.requirement.band_low_hz = band.low_hz;
      o.requirement.band_high_hz = band.high_hz;
    } else if (name == "exponents") {
      o.spectra.exponents = exponent_list(value.cast<Doubles>());
    } else if (name == "as_printed") {
      o.spectra.as_printed = value.cast<bool>();
    } else if (name == "q") {
      o.q = checked(cli::parse_q(option_text(value.cast<double>())));
    } else if (name == "field_duration") {
      o.field_duration = checked(cli::parse_field_duration(option_text(value.cast<double>())));
    } else if (name == "test_duration") {
      // test_duration goes through the same parser as field_duration.
      o.test_duration = checked(cli::parse_field_duration(option_text(value.cast<double>())));
    } else {
      throw py::type_error("compare() got an unexpected keyword argument '" + name + "'");
    }
  }
  return o;
}

compare::JudgingOptions judging_options(const CompareOptions& o) {
  // Fields follow JudgingOptions' order; the last one is always left unset here.
  return {o.requirement, o.spectra, o.q, o.field_duration, o.test_duration, std::nullopt};
}

ComparisonResult judged_result(compare::Judged&& judged, std::vector<std::string>&& notes) {
  ComparisonResult out;
  out.notes = std::move(notes);
  out.summary = std::move(judged.summary);
  out.comparison = std::move(judged.comparison);
  return out;
}

// A run folder or a record's channel folder against another, as
// kolmaren-compare FIELD_DIR TEST_DIR judges them.
Expected<ComparisonResult> compare_folders(const std::string& field_dir, const std::string& test_dir,
                                           const CompareOptions& o) {
  std::vector<std::string> notes;
  // The judge appends its notes to notes, and they are kept with the result.
  Expected<compare::Judged> judged = compare::judge_runs(field_dir, test_dir, judging_options(o), notes);
  if (!judged) return unexpected(judged.reason());
  return judged_result(std::move(*judged), std::move(notes));
}

// A test run or record folder against a mission, as kolmaren-compare
// --mission judges it.
Expected<ComparisonResult> compare_mission(const mission::MissionRead& read, const std::string& test_dir,
                                           const CompareOptions& o) {
  // A mission that could not be read is refused with the reader's error. Its warnings come first
  // in notes, each prefixed "warning: ".
  if (!read.mission) return unexpected(read.error);
  std::vector<std::string> notes;
  for (const std::string& warning : read.warnings) notes.push_back("warning: " + warning);
  Expected<compare::Judged> judged =
      compare::judge_against_mission(*read.mission, read.mission->file.string(), test_dir, judging_options(o), notes);
  if (!judged) return unexpected(judged.reason());
  return judged_result(std::move(*judged), std::move(notes));
}

// Two results of this module side by side: the same natural frequencies at
// the same Q, judged by the one judge.
Expected<ComparisonResult> compare_spectra(const results::ResponseSpectra& field, const results::ResponseSpectra& test,
                                           const CompareOptions& o) {
  // The frequencies are compared element by element. The message gives both row counts, which can
  // be equal when only the values differ.
  if (field.fn_hz != test.fn_hz) {
    return unexpected("the field's and the test's natural frequencies differ (" + std::to_string(field.fn_hz.size()) +
                      " and " + std::to_string(test.fn_hz.size()) + " rows): give both the same fn_hz");
  }
  // Q must match exactly as doubles.
  if (field.q != test.q) {
    return unexpected("the field is at Q " + formatted("%g", field.q) + ", the test at Q " + formatted("%g", test.q) +
                      "; both must be at one Q");
  }
  // This path produces neither notes nor a summary.
  Expected<judge::Comparison> outcome = judge::judge(field, test, o.requirement);
  if (!outcome) return unexpected(outcome.reason());
  ComparisonResult out;
  out.comparison = std::move(*outcome);
  return out;
}

// A folder name from a str or a path-like object; nullopt for anything else.
std::optional<std::string> path_of(const py::handle& value) {
  // A str, or a path-like object such as pathlib.Path, goes through os.fspath. Anything else,
  // including a result object, gives nullopt.
  if (py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__")) {
    return py::str(py::module_::import("os").attr("fspath")(value)).cast<std::string>();
  }
  return std::nullopt;
}

std::optional<results::ResponseSpectra> spectra_of(const py::handle& value) {
  // A ResponseSpectra gives its spectra directly; a RecordChannel is converted by its spectra().
  if (py::isinstance<Spectra>(value)) return value.cast<const Spectra&>().spectra;
  if (py::isinstance<RecordChannel>(value)) return value.cast<const RecordChannel&>().spectra();
  return std::nullopt;
}

// A TOML value of a mission dict: a number, a text, a list of them.
std::string toml_value(const py::handle& value) {
  // bool is tested before int because a Python bool is an int, and True would otherwise be written
  // as 1.
  if (py::isinstance<py::bool_>(value)) return value.cast<bool>() ? "true" : "false";
  if (py::isinstance<py::int_>(value)) return std::to_string(value.cast<long long>());
  // Floats get 17 significant digits, so the mission parser reads back the same double.
  if (py::isinstance<py::float_>(value)) return option_text(value.cast<double>());
  if (auto path = path_of(value)) {
    std::string text = "\"";
    for (char ch : *path) text += (ch == '"' || ch == '\\') ? std::string("\\") + ch : std::string(1, ch);
    return text + "\"";
  }
  if (py::isinstance<py::sequence>(value) || py::isinstance<py::array>(value)) {
    std::string text = "[";
    // Items after the first are preceded by ", ". Each item is converted recursively, so nested
    // lists work too.
    for (const py::handle item : py::iter(value)) text += (text.size() > 1 ? ", " : "") + toml_value(item);
    return text + "]";
  }
  // A numpy scalar is neither a Python float nor an int; item() turns it into one that the tests
  // above handle.
  if (py::hasattr(value, "item")) return toml_value(value.attr("item")());  // a numpy scalar
  throw py::type_error("a mission dict holds numbers, texts and lists of them, not " +
                       py::str(py::type::of(value)).cast<std::string>());
}

// A mission given as a dict, written as its TOML file would be: q or
// damping, exponents, and "phase" (or "phases"), a list of dicts with the
// keys of a [[phase]] table. Relative paths are taken from `folder`.
std::string mission_text(const py::dict& mission) {
  // Top-level keys are written before any [[phase]] table, because in TOML a key after a table
  // header belongs to that table. Each phase dict's keys become the lines of its own table, in
  // dict order.
  std::string text, phases;
  for (const auto& [key, value] : mission) {
    const std::string name = key.cast<std::string>();
    if (name == "phase" || name == "phases") {
      // A phase entry that is not a dict raises from the cast.
      for (const py::handle phase : value) {
        phases += "\n[[phase]]\n";
        for (const auto& [phase_key, phase_value] : phase.cast<py::dict>()) {
          phases += phase_key.cast<std::string>() + " = " + toml_value(phase_value) + "\n";
        }
      }
    } else {
      text += name + " = " + toml_value(value) + "\n";
    }
  }
  return text + phases;
}

// Declared here because compare_any calls it before its definition among the mission functions.
mission::MissionRead read_mission(const py::handle& given);

// The kinds of the inputs pick the path, tried in order: two results; then two paths with the
// field an existing folder; then a test path with a field file or dict, taken as a mission.
// Anything else raises TypeError. The judging runs without the lock, and its failure is raised
// after the lock is back.
ComparisonResult compare_any(const py::handle& test, const py::handle& field, const py::kwargs& options) {
  const CompareOptions o = compare_options(options);
  const std::optional<std::string> test_dir = path_of(test);
  const std::optional<std::string> field_path = path_of(field);
  const std::optional<results::ResponseSpectra> test_spectra = spectra_of(test);
  const std::optional<results::ResponseSpectra> field_spectra = spectra_of(field);
  // A placeholder that every branch below either overwrites or leaves by throwing.
  Expected<ComparisonResult> result = unexpected("");
  if (test_spectra && field_spectra) {
    py::gil_scoped_release unlocked;
    result = compare_spectra(*field_spectra, *test_spectra, o);
  } else if (std::error_code error; test_dir && field_path && fs::is_directory(*field_path, error)) {
    py::gil_scoped_release unlocked;
    result = compare_folders(*field_path, *test_dir, o);
  } else if (test_dir && (field_path || py::isinstance<py::dict>(field))) {
    // The mission is read, and a dict converted, while the lock is still held, since that touches
    // Python objects.
    const mission::MissionRead read = read_mission(field);
    py::gil_scoped_release unlocked;
    result = compare_mission(read, *test_dir, o);
  } else {
    throw py::type_error(
        "compare(test, field) takes a test folder (a kolmaren run or a kolmaren-record channel folder) with a "
        "field folder, a mission file or a mission dict; or two results of response_spectra or analyse_record");
  }
  if (!result) refuse(result.reason());
  // The notes are warned and also kept in the result.
  warn(result->notes);
  return std::move(*result);
}

// field_side takes precedence over test_side. With neither set, each column holds the margin in
// dB, NaN where a row has none. The keys are "VRS", "ERS" and "fatigue b=" followed by each
// fatigue column's exponent text.
py::dict margins_of(const judge::Comparison& c, bool field_side, bool test_side) {
  py::dict out;
  const auto column = [&](const std::string& metric, auto metric_of) {
    Doubles values;
    for (const judge::Row& row : c.rows) {
      // metric_of picks one Metric of the row; the fatigue lambdas capture their column index k.
      const judge::Metric& m = metric_of(row);
      if (field_side) {
        values.push_back(m.field);
      } else if (test_side) {
        values.push_back(m.test);
      } else {
        values.push_back(m.db ? *m.db : std::nan(""));
      }
    }
    out[py::str(metric)] = to_array(values);
  };
  column("VRS", [](const judge::Row& row) -> const judge::Metric& { return row.vrs; });
  column("ERS", [](const judge::Row& row) -> const judge::Metric& { return row.ers; });
  for (std::size_t k = 0; k < c.fatigue_columns.size(); ++k) {
    column("fatigue b=" + c.fatigue_columns[k].exponent_text,
           [k](const judge::Row& row) -> const judge::Metric& { return row.fatigue[k]; });
  }
  return out;
}

// The member pointer picks which flag of each row goes into the array.
py::array_t<bool> row_flags(const judge::Comparison& c, bool judge::Row::*flag) {
  py::array_t<bool> out(static_cast<py::ssize_t>(c.rows.size()));
  for (std::size_t i = 0; i < c.rows.size(); ++i) out.mutable_at(static_cast<py::ssize_t>(i)) = c.rows[i].*flag;
  return out;
}

py::list ranges_of(const std::vector<judge::FrequencyRange>& ranges) {
  py::list out;
  for (const auto& r : ranges) out.append(py::make_tuple(r.low_hz, r.high_hz));
  return out;
}

// Keeps the verdict text's first line and drops a leading "Verdict: ", so "Verdict: COVERED"
// becomes "COVERED".
std::string verdict_line(const judge::Comparison& c) {
  std::string text = compare::verdict_text(c);
  text = text.substr(0, text.find('\n'));
  const std::string lead = "Verdict: ";
  return text.rfind(lead, 0) == 0 ? text.substr(lead.size()) : text;
}

// ---------------------------------------------------------------- tailor

struct Tailoring {
  // Starting at EXIT_CANNOT means that a failed output check leaves it there, and tailor_test then
  // refuses.
  int exit_status = tailor::EXIT_CANNOT;
  std::string summary, notes, reason, out_dir;
  Doubles freq_hz, level;
};

// Every path the tailoring reads, as kolmaren-tailor gathers them: the
// field runs' folders and files, or the mission's.
std::vector<fs::path> tailoring_inputs(const tailor::Options& options) {
  // Each field folder is listed along with the files it contributes, then the mission file's
  // inputs when one is given; the output check compares against all of them.
  std::vector<fs::path> inputs;
  for (const std::string& field : options.fields) {
    inputs.emplace_back(field);
    const std::vector<fs::path> files = results::run_input_files(field);
    inputs.insert(inputs.end(), files.begin(), files.end());
  }
  if (!options.mission_file.empty()) {
    const std::vector<fs::path> mission = mission::mission_inputs(options.mission_file);
    inputs.insert(inputs.end(), mission.begin(), mission.end());
  }
  return inputs;
}

// The options as kolmaren-tailor's command line, so that its parser checks
// them and refuses them in its words.
std::vector<std::string> tailor_arguments(const py::handle& field, const py::kwargs& given) {
  std::vector<std::string> args;
  const auto add = [&args](const std::string& option, const std::string& value) {
    args.push_back(option);
    args.push_back(value);
  };
  std::optional<std::string> path = path_of(field);
  // The field becomes --mission when it names an existing regular file, and a positional folder
  // when it is any other path. Otherwise it is iterated as a list of folder paths.
  if (path && fs::is_regular_file(*path)) {
    add("--mission", *path);
  } else if (path) {
    args.push_back(*path);
  } else {
    for (const py::handle one : field) {
      std::optional<std::string> folder = path_of(one);
      if (!folder) throw py::type_error("tailor(field): a field folder, a list of them or a mission file");
      args.push_back(*folder);
    }
  }
  for (const auto& [key, value] : given) {
    const std::string name = key.cast<std::string>();
    if (value.is_none()) continue;
    // Keyword names become option names with underscores turned to dashes, so field_duration
    // becomes --field-duration. margin_db and overtest_db become --margin and --overtest.
    const std::string option = "--" + [&name] {
      std::string spelled = name;
      std::replace(spelled.begin(), spelled.end(), '_', '-');
      if (spelled == "margin-db") return std::string("margin");
      if (spelled == "overtest-db") return std::string("overtest");
      return spelled;
    }();
    // as_printed is a bare flag, added only when true. Numbers are written in 17-digit form so the
    // parser sees the exact double.
    if (name == "as_printed") {
      if (value.cast<bool>()) args.push_back(option);
    } else if (name == "band") {
      const auto [low, high] = value.cast<std::pair<double, double>>();
      add(option, option_text(low) + ":" + option_text(high));
    } else if (name == "exponents") {
      std::string list;
      for (double b : value.cast<Doubles>()) list += (list.empty() ? "" : ",") + option_text(b);
      add(option, list);
    } else if (name == "out_dir") {
      add(option, *path_of(value));
    } else if (name == "max_breakpoints") {
      add(option, std::to_string(value.cast<long long>()));
    } else if (name == "duration" || name == "margin_db" || name == "life_factor" || name == "field_duration" ||
               name == "q" || name == "overtest_db") {
      add(option, option_text(value.cast<double>()));
    } else {
      throw py::type_error("tailor() got an unexpected keyword argument '" + name + "'");
    }
  }
  return args;
}

Tailoring tailor_test(const py::handle& field, const py::kwargs& given) {
  // The arguments go through the program's own parser, so every refusal is in its words. With the
  // lock released, the output folder is checked against every input path, and the tailoring runs
  // only when that check passes.
  const tailor::ParsedOptions parsed = tailor::parse_options(tailor_arguments(field, given));
  if (!parsed.options) refuse(parsed.error);
  const tailor::Options& options = *parsed.options;
  Tailoring out;
  {
    py::gil_scoped_release unlocked;
    const std::vector<cli::Output> outputs{{options.output, cli::OutputKind::directory, "--out-dir"}};
    out.reason = cli::check_outputs(outputs, tailoring_inputs(options));
    if (out.reason.empty()) {
      const tailor::TailorOutcome outcome = tailor::run_tailor(options);
      out.exit_status = outcome.status;
      out.summary = outcome.summary;
      out.notes = outcome.notes;
      out.reason = outcome.error;
    }
  }
  // EXIT_CANNOT, whether from the output check or from the run, raises ValueError with the reason.
  // Otherwise each line of the notes is warned.
  if (out.exit_status == tailor::EXIT_CANNOT) refuse(out.reason);
  warn(lines_of(out.notes));
  out.out_dir = options.output;
  // The profile's breakpoints are read back from the file the run wrote, as pairs of numbers until
  // a read fails. A missing file leaves both arrays empty.
  std::ifstream profile(fs::path(options.output) / tailor::BREAKPOINT_FILE);
  for (double f = 0, level = 0; profile >> f >> level;) out.freq_hz.push_back(f), out.level.push_back(level);
  return out;
}

// ---------------------------------------------------------------- missions

struct MissionResult {
  Spectra total;
  std::vector<std::pair<std::string, Spectra>> phases;
};

Spectra without_psd(results::ResponseSpectra spectra) {
  Spectra out;
  out.spectra = std::move(spectra);
  // A mission combines several PSDs, so no single overall value applies.
  out.overall_grms = out.overall_velocity_ips = out.overall_displacement_in = std::nan("");
  return out;
}

mission::MissionRead read_mission(const py::handle& given) {
  // A dict is turned into TOML text and parsed as if it were a file in the working folder.
  if (py::isinstance<py::dict>(given)) {
    const std::string text = mission_text(given.cast<py::dict>());
    return mission::parse_mission(text, fs::current_path() / "mission (a dict)");
  }
  const std::optional<std::string> path = path_of(given);
  if (!path) throw py::type_error("a mission is a mission file's name or a dict of its keys");
  return mission::read_mission_file(*path);
}

// The mission is read and the natural frequencies taken while the lock is held. Loading, row
// selection and the spectra run without it, and any failure text is raised after the lock is back.
MissionResult mission_spectra(const py::handle& given, const std::optional<py::handle>& fn_given) {
  const mission::MissionRead read = read_mission(given);
  if (!read.mission) refuse(read.error);
  std::vector<std::string> notes;
  for (const std::string& warning : read.warnings) notes.push_back("warning: " + warning);
  const Doubles fn = fn_given && !fn_given->is_none() ? one_dimensional(*fn_given, "fn_hz") : spectrum::natural_frequencies();
  const mission::Mission& mission = *read.mission;
  std::string failure;
  MissionResult out;
  {
    py::gil_scoped_release unlocked;
    mission::LoadedEnvironments loaded = mission::load_environments(mission);
    notes.insert(notes.end(), loaded.notes.begin(), loaded.notes.end());
    // rows_held runs only when loading succeeded. Otherwise an empty HeldRows stands in, and the
    // load error is the one reported.
    const mission::HeldRows held = loaded.error.empty() ? mission::rows_held(loaded.phases, fn, mission.exponents)
                                                        : mission::HeldRows{};
    if (!loaded.error.empty()) {
      failure = loaded.error;
    } else if (!held.error.empty()) {
      failure = held.error;
    } else {
      // Only the first held.rows natural frequencies are used.
      const Doubles rows(fn.begin(), fn.begin() + static_cast<std::ptrdiff_t>(held.rows));
      mission::MissionSpectra spectra =
          mission::mission_spectra(loaded.phases, mission.q, mission.exponents, rows, mission.file.string());
      // An empty text means the spectra can be used. The results are stored either way, and the
      // refusal below discards them when they cannot.
      failure = mission::unusable_spectra(spectra, loaded.phases, mission.file.string());
      out.total = without_psd(std::move(spectra.total));
      for (mission::PhaseSpectra& phase : spectra.phases) {
        out.phases.emplace_back(phase.name, without_psd(std::move(phase.exposure)));
      }
    }
  }
  if (!failure.empty()) refuse(failure);
  // The load notes follow the mission's warnings, and each is warned separately.
  warn(notes);
  return out;
}

}  // namespace

PYBIND11_MODULE(kolmaren, m) {
  m.doc() =
      "kolmaren from Python: the exact response spectra of a PSD, the analysis of an acceleration record held in "
      "a numpy array and the comparison of a test with a field environment or a mission, by the libraries of the "
      "kolmaren programs.";
  // KOLMAREN_VERSION comes from the build.
  m.attr("__version__") = KOLMAREN_VERSION;
  // type(name, (UserWarning,), dict) creates the class when the module is imported. It is stored
  // on the module, where warn() looks it up.
  m.attr("KolmarenWarning") = py::module_::import("builtins").attr("type")(
      "KolmarenWarning", py::make_tuple(py::module_::import("builtins").attr("UserWarning")),
      py::dict(py::arg("__doc__") = "A problem in an input that leaves its result usable, in the programs' words.",
               py::arg("__module__") = "kolmaren"));

  // Each array property builds a new numpy array on every access.
  py::class_<Spectra>(m, "ResponseSpectra",
                      "The exact response spectra of a PSD at one Q and duration (see response_spectra).")
      .def_property_readonly("fn_hz", [](const Spectra& s) { return to_array(s.spectra.fn_hz); },
                             "Natural frequencies, Hz.")
      .def_property_readonly("response_grms", [](const Spectra& s) { return to_array(s.spectra.response_grms); },
                             "RMS acceleration response R, GRMS.")
      .def_property_readonly("extreme_g", [](const Spectra& s) { return extremes(s.spectra); },
                             "Most probable largest peak R sqrt(2 ln(fn T)), G; NaN where fn T < sqrt(e).")
      .def_property_readonly("displacement_in",
                             [](const Spectra& s) { return to_array(s.spectra.relative_displacement_in); },
                             "Relative displacement, inch RMS.")
      .def_property_readonly("fatigue", [](const Spectra& s) { return fatigue_of(s.spectra); },
                             "Fatigue values fn T C_b sqrt(pi/2) R^b, a dict exponent -> array.")
      .def_readonly("overall_grms", &Spectra::overall_grms, "Overall RMS acceleration of the PSD, GRMS.")
      .def_readonly("overall_velocity_ips", &Spectra::overall_velocity_ips,
                    "Overall RMS velocity, inch/s, as kolmaren prints it.")
      .def_readonly("overall_displacement_in", &Spectra::overall_displacement_in,
                    "Overall RMS displacement, inch, as kolmaren prints it.")
      .def_property_readonly("q", [](const Spectra& s) { return s.spectra.q; })
      .def_property_readonly("duration_s", [](const Spectra& s) { return s.spectra.duration_s; })
      .def_property_readonly("exponents", [](const Spectra& s) {
        // In the order of the fatigue entries, which is ascending because exponent_list sorts
        // them.
        Doubles e;
        for (const auto& f : s.spectra.fatigue) e.push_back(f.exponent);
        return e;
      })
      .def("__repr__", [](const Spectra& s) {
        return "<kolmaren.ResponseSpectra " + std::to_string(s.spectra.fn_hz.size()) + " rows, Q " +
               formatted("%g", s.spectra.q) + ", " + formatted("%g", s.spectra.duration_s) + " s, " +
               formatted("%.4g", s.overall_grms) + " GRMS>";
      });

  // Arguments after freq_hz and level are keyword-only.
  m.def("response_spectra", &response_spectra, py::arg("freq_hz"), py::arg("level"), py::kw_only(),
        py::arg("q") = py::none(), py::arg("damping") = py::none(), py::arg("duration") = py::none(),
        py::arg("exponents") = Doubles{4.0, 6.4}, py::arg("fn_hz") = py::none(),
        R"(The exact response spectra of a PSD given as breakpoints joined on log-log axes.

freq_hz, level: the breakpoints (Hz, G^2/Hz), frequencies rising, levels positive.
q or damping: Q (1 to 200) or the damping ratio; Q 10 when neither is given.
duration: seconds of exposure (1 s when not given: fatigue per second).
exponents: fatigue exponents b (ascending in the result).
fn_hz: natural frequencies; kolmaren's 264 (5 Hz upward, 1/24 octave) by default.
Returns a ResponseSpectra; refuses a damaged PSD with ValueError.)");

  py::class_<RecordChannel>(m, "RecordChannel", "One channel of a record analysed (see analyse_record).")
      .def_property_readonly("label", [](const RecordChannel& c) { return c.analysis.label; })
      .def_property_readonly("statistics", [](const RecordChannel& c) { return statistics_of(c.analysis.statistics); },
                             "rms, mean, std_dev, skewness, kurtosis, crest_factor, max, min, samples, finite, "
                             "segment_rms, reverse_arrangements, stationary.")
      .def_property_readonly("usable", [](const RecordChannel& c) { return c.analysis.usable; },
                             "False for a flat-lined channel, which has no spectra.")
      .def_property_readonly("psd_freq_hz", [](const RecordChannel& c) { return to_array(c.analysis.psd.freq_hz); },
                             "Welch PSD frequencies (every bin but DC), Hz.")
      .def_property_readonly("psd_level", [](const RecordChannel& c) { return to_array(c.analysis.psd.level); },
                             "Welch PSD levels, G^2/Hz (Hann window, 50 % overlap, scipy.signal.welch's scaling).")
      .def_property_readonly("psd_breakpoints",
                             [](const RecordChannel& c) {
                               Doubles f, l;
                               for (const auto& [x, y] : c.measured.psd_points) f.push_back(x), l.push_back(y);
                               return py::make_tuple(to_array(f), to_array(l));
                             },
                             "(freq_hz, level) as kolmaren-record writes welch.psd.")
      .def_property_readonly("resolution_hz", [](const RecordChannel& c) { return c.analysis.resolution_hz; })
      .def_property_readonly("averages", [](const RecordChannel& c) { return c.analysis.averages; })
      .def_property_readonly("overall_grms",
                             [](const RecordChannel& c) {
                               // A rectangle sum over the bins, level times bin width. Two bins of
                               // 0.01 G²/Hz at 1 Hz resolution give sqrt(0.02) ≈ 0.141 GRMS.
                               double ms = 0;
                               for (double level : c.analysis.psd.level) ms += level * c.analysis.resolution_hz;
                               return std::sqrt(ms);
                             },
                             "The Welch PSD's overall RMS, GRMS.")
      .def_property_readonly("fn_hz", [](const RecordChannel& c) { return to_array(c.measured.fn_hz); },
                             "Natural frequencies within reach (up to a tenth of the rate), Hz.")
      .def_property_readonly("response_grms", [](const RecordChannel& c) { return to_array(c.measured.response_grms); },
                             "Measured RMS acceleration response, GRMS.")
      .def_property_readonly("extreme_g", [](const RecordChannel& c) { return to_array(c.measured.peak_g); },
                             "Largest absolute response in the record, G.")
      .def_property_readonly("displacement_in",
                             [](const RecordChannel& c) { return to_array(c.measured.relative_displacement_in); },
                             "Measured relative displacement, inch RMS.")
      .def_property_readonly("fatigue",
                             [](const RecordChannel& c) { return per_exponent(c.settings.exponents, c.measured.fatigue); },
                             "Rainflow fatigue values in kolmaren's convention, a dict exponent -> array.")
      .def_property_readonly("spectral_response_grms",
                             [](const RecordChannel& c) { return to_array(c.measured.spectral_response_grms); },
                             "The exact response of the channel's PSD breakpoints, GRMS.")
      .def_property_readonly(
          "spectral_fatigue",
          [](const RecordChannel& c) { return per_exponent(c.settings.exponents, c.measured.spectral_fatigue); })
      .def_property_readonly(
          "non_gaussian_db",
          [](const RecordChannel& c) { return per_exponent(c.settings.exponents, c.measured.non_gaussian_db); },
          "10 log10(rainflow / spectral fatigue value): the non-Gaussian effect, dB.")
      .def_property_readonly("extreme_low_g", [](const RecordChannel& c) { return to_array(c.peak_bounds(false)); },
                             "Lower bound of the 90 % interval of the most probable largest peak, G, from the "
                             "scatter of the record's 8 equal segments (confidence.txt's peak_low_g); NaN where a "
                             "segment holds fewer than 25 cycles.")
      .def_property_readonly("extreme_high_g", [](const RecordChannel& c) { return to_array(c.peak_bounds(true)); },
                             "Upper bound of that interval, G (confidence.txt's peak_high_g).")
      .def_property_readonly(
          "fatigue_low", [](const RecordChannel& c) { return per_exponent(c.settings.exponents, c.fatigue_bounds(false)); },
          "Lower bound of the 90 % interval of each rainflow fatigue value, a dict exponent -> array: Student's t "
          "on the log of the 8 segments' mean damage (confidence.txt's fatigue_low_b); NaN where a segment holds "
          "fewer than 25 cycles.")
      .def_property_readonly(
          "fatigue_high", [](const RecordChannel& c) { return per_exponent(c.settings.exponents, c.fatigue_bounds(true)); },
          "Upper bound of that interval, a dict exponent -> array (confidence.txt's fatigue_high_b).")
      .def_readonly("q", &RecordChannel::q)
      .def_readonly("rate_hz", &RecordChannel::rate_hz)
      .def_readonly("duration_s", &RecordChannel::duration_s)
      .def_property_readonly("exponents", [](const RecordChannel& c) { return c.settings.exponents; })
      .def_readonly("problems", &RecordChannel::problems,
                    "What kolmaren-record would tell about this channel (also given as KolmarenWarning).")
      .def("__repr__", [](const RecordChannel& c) {
        return "<kolmaren.RecordChannel " + c.analysis.label + ": " + formatted("%g", c.duration_s) + " s at " +
               formatted("%g", c.rate_hz) + " Hz, RMS " + formatted("%.4g", c.analysis.statistics.rms) + " G>";
      });

  // threads defaults to 0 and is passed to the settings unchanged.
  m.def("analyse_record", &analyse_record, py::arg("samples"), py::arg("rate_hz"), py::kw_only(),
        py::arg("q") = py::none(), py::arg("damping") = py::none(), py::arg("exponents") = Doubles{4.0, 6.4},
        py::arg("df_hz") = py::none(), py::arg("threads") = 0u, py::arg("name") = "samples",
        R"(The analysis kolmaren-record makes of a record, from a numpy array in G.

samples: 1-D (one channel) or 2-D (samples x channels, each column a channel), any
  float dtype; float64 and float32 are read in place whatever their strides.
rate_hz: sample rate.  q or damping: Q 10 when neither is given.
df_hz: Welch resolution (kolmaren-record's default when None).
threads: for the responses (0: one per core).  name: names the record in messages.
Returns a RecordChannel for a 1-D array, a list of them for a 2-D one; each holds
its measured values with their 90 % intervals from 8 equal segments of the record
(extreme_low_g, extreme_high_g, fatigue_low, fatigue_high: kolmaren-record's
confidence.txt, NaN where a segment holds fewer than 25 cycles). Runs without
the interpreter's lock. A record that cannot be used raises ValueError with
kolmaren-record's message; damage that leaves it usable (samples that are not
finite numbers, clipped stretches) is warned of (KolmarenWarning) and kept in
each channel's problems.)");

  py::class_<ComparisonResult>(m, "Comparison", "A test judged against a field environment (see compare).")
      .def_property_readonly("verdict", [](const ComparisonResult& r) { return verdict_line(r.comparison); },
                             "'COVERED', 'NOT COVERED at 20.00-35.64 Hz', ... as kolmaren-compare says it.")
      .def_property_readonly("verdict_text", [](const ComparisonResult& r) { return compare::verdict_text(r.comparison); })
      .def_property_readonly("exit_status", [](const ComparisonResult& r) { return r.comparison.exit_status(); },
                             "kolmaren-compare's exit status for this verdict: 0 covered, 1 not.")
      .def_property_readonly("covered", [](const ComparisonResult& r) { return r.comparison.covers(); })
      .def_property_readonly("fn_hz",
                             [](const ComparisonResult& r) {
                               // One natural frequency per row of the comparison, in row order.
                               Doubles fn;
                               for (const judge::Row& row : r.comparison.rows) fn.push_back(row.fn_hz);
                               return to_array(fn);
                             })
      .def_property_readonly("margins", [](const ComparisonResult& r) { return margins_of(r.comparison, false, false); },
                             "Margin of the test over the field per metric ('VRS', 'ERS', 'fatigue b=4', ...), dB; "
                             "NaN where a row has none.")
      .def_property_readonly("field_values", [](const ComparisonResult& r) { return margins_of(r.comparison, true, false); })
      .def_property_readonly("test_values", [](const ComparisonResult& r) { return margins_of(r.comparison, false, true); })
      .def_property_readonly("judged", [](const ComparisonResult& r) { return row_flags(r.comparison, &judge::Row::judged); })
      .def_property_readonly("meets", [](const ComparisonResult& r) { return row_flags(r.comparison, &judge::Row::meets); })
      .def_property_readonly("overtest", [](const ComparisonResult& r) { return row_flags(r.comparison, &judge::Row::overtest); })
      .def_property_readonly("short_of", [](const ComparisonResult& r) { return ranges_of(r.comparison.short_of); },
                             "(low_hz, high_hz) ranges of rows short of the requirement.")
      .def_property_readonly("overtest_ranges", [](const ComparisonResult& r) { return ranges_of(r.comparison.overtest); })
      .def_property_readonly("smallest",
                             [](const ComparisonResult& r) {
                               py::dict out;
                               for (const judge::Smallest& s : r.comparison.smallest) {
                                 py::dict d;
                                 // db is None for a metric that has no margin.
                                 d["db"] = s.db ? py::cast(*s.db) : py::none();
                                 d["fn_hz"] = s.fn_hz;
                                 d["required_db"] = s.required_db;
                                 d["short_of"] = ranges_of(s.short_of);
                                 out[py::str(s.metric)] = d;
                               }
                               return out;
                             },
                             "Per metric: the smallest margin, where, what was required and the ranges short.")
      .def_property_readonly("not_judged", [](const ComparisonResult& r) { return r.comparison.not_judged; })
      .def_readonly("notes", &ComparisonResult::notes, "What kolmaren-compare tells on stderr (also warned).")
      .def_readonly("summary", &ComparisonResult::summary, "kolmaren-compare's summary (folders and missions).")
      .def_property_readonly("table", [](const ComparisonResult& r) { return compare::table_text(r.comparison); })
      .def_property_readonly("csv", [](const ComparisonResult& r) { return compare::csv_text(r.comparison); },
                             "The table as kolmaren-compare --csv writes it.")
      .def("__repr__", [](const ComparisonResult& r) { return "<kolmaren.Comparison " + verdict_line(r.comparison) + ">"; });

  // Options reach compare_any only through keyword arguments, since the binding names just test
  // and field.
  m.def("compare", &compare_any, py::arg("test"), py::arg("field"),
        R"(Does a test cover a field environment? kolmaren-compare's verdict and margins.

test: a kolmaren run folder or a kolmaren-record channel folder; or a ResponseSpectra /
  RecordChannel (then field must be one too, at the same fn_hz and Q).
field: a run or channel folder, a mission file (TOML), a mission dict (the mission
  file's keys: q or damping, exponents, phase = [{name, psd | run | runs, duration,
  occurrences, statistic}], paths relative to the working folder); or a result.
options: margin_db, life_factor, band=(low_hz, high_hz), overtest_db, exponents,
  as_printed, q, field_duration, test_duration: kolmaren-compare's options.
Returns a Comparison; raises ValueError with kolmaren-compare's message where it
cannot judge (its exit status 2).)");

  py::class_<Tailoring>(m, "Tailoring", "A test tailored to a field environment (see tailor).")
      .def_readonly("exit_status", &Tailoring::exit_status,
                    "kolmaren-tailor's exit status: 0 the test covers what it was tailored for, 1 only in part.")
      .def_property_readonly("covered", [](const Tailoring& t) { return t.exit_status == tailor::EXIT_MET; })
      .def_readonly("reason", &Tailoring::reason, "Why the test covers only in part; '' when it covers.")
      .def_readonly("out_dir", &Tailoring::out_dir, "The test's run folder, a kolmaren run compare() reads.")
      .def_property_readonly("psd_freq_hz", [](const Tailoring& t) { return to_array(t.freq_hz); },
                             "The test profile's breakpoints, Hz (test.psd).")
      .def_property_readonly("psd_level", [](const Tailoring& t) { return to_array(t.level); },
                             "The test profile's levels, G^2/Hz.")
      .def_readonly("summary", &Tailoring::summary, "kolmaren-tailor's summary.")
      .def("__repr__", [](const Tailoring& t) {
        return "<kolmaren.Tailoring " + t.out_dir + ": " + std::to_string(t.freq_hz.size()) + " breakpoints, " +
               (t.exit_status == tailor::EXIT_MET ? "covers" : "covers in part") + ">";
      });

  m.def("tailor", &tailor_test, py::arg("field"),
        R"(kolmaren-tailor: a test profile that covers a field environment, written as a kolmaren run.

field: a field run folder, a list of them, or a mission file (TOML).
options: out_dir (default 'tailored'), duration (the test's, s), margin_db, life_factor,
  max_breakpoints, band=(low_hz, high_hz), field_duration, q, exponents, as_printed,
  overtest_db: kolmaren-tailor's options, checked and refused in its words (ValueError).
Returns a Tailoring with the profile's breakpoints and the test's run folder.)");

  py::class_<MissionResult>(m, "MissionSpectra", "A mission's response spectra (see mission_spectra).")
      .def_property_readonly("total", [](const MissionResult& r) { return r.total; },
                             "Fatigue summed over the phases, response and extreme response enveloped.")
      .def_property_readonly("phases",
                             [](const MissionResult& r) {
                               // The dict keeps insertion order, so the phases follow r.phases.
                               py::dict out;
                               for (const auto& [name, spectra] : r.phases) out[py::str(name)] = spectra;
                               return out;
                             },
                             "Each phase's spectra over its whole exposure, by name, in the mission's order.");

  m.def("mission_spectra", &mission_spectra, py::arg("mission"), py::kw_only(), py::arg("fn_hz") = py::none(),
        R"(A mission's response spectra, as kolmaren-compare --mission and kolmaren-tailor --mission compute them.

mission: a mission file (TOML) or a dict of its keys (q or damping, exponents,
  phase = [{name, psd | run | runs, duration, occurrences, statistic}]; paths
  relative to the working folder).
fn_hz: natural frequencies; kolmaren's 264 by default.
Returns a MissionSpectra: total and phases (ResponseSpectra whose overall values
are NaN: a mission has no single PSD). Refuses a mission the programs refuse.)");
}
