// The measured response spectra of one channel of an acceleration record,
// as kolmaren-record writes them into the channel's folder, and the reader
// that loads them back. The values are measured (response RMS, largest
// peak, relative displacement, rainflow fatigue values in kolmaren's
// convention); a reader takes them as they stand, never recomputed from the
// PSD, and the duration is the record's own, written in the header.
//
// record_spectra.txt:
//   # kolmaren-record measured response spectra
//   # source: <record file> channel <name>
//   # q: <Q>
//   # damping_ratio: <zeta>
//   # duration_s: <seconds>
//   # rate_hz: <sample rate>
//   # exponents: <b> [<b> ...]
//   # psd: <the PSD breakpoint file beside it>
//   # method: <how the values were found>
//   # rows: <count>
//   # columns: fn_hz response_grms peak_g relative_displacement_in fatigue_b<b>...
//   <one row per natural frequency, rising, the columns above>
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolmaren::results {

// The files of a kolmaren-record channel folder.
inline constexpr const char* RECORD_SPECTRA_FILE = "record_spectra.txt";
inline constexpr const char* RECORD_PSD_FILE = "welch.psd";
inline constexpr const char* RECORD_MAXIMAX_FILE = "maximax.psd";
inline constexpr const char* RECORD_CSV_FILE = "spectra.csv";

// kolmaren-record measures natural frequencies up to rate / this, where its
// filter keeps its accuracy; a spectra file's rows reach that far and no
// further.
inline constexpr double RECORD_REACH_DIVISOR = 10.0;

// Above its reach a record's rows are the exact Gaussian spectra of its own
// Welch PSD, as far as that PSD holds the environment: an acquisition
// system's anti-alias filter keeps its level flat to 0.4 of the rate (0.45
// for most delta-sigma converters; the lower figure covers both), and above
// it the PSD holds the filter's roll-off, not the vibration.
inline constexpr double RECORD_PSD_USABLE_SHARE = 0.4;
// A row's response needs the PSD across its resonance: up to this many
// half-power bandwidths (fn / Q each) above fn, where the transmissibility
// squared is down to a twentieth of its peak at Q 10.
inline constexpr double RECORD_PSD_BANDWIDTHS_ABOVE = 2.0;

// The highest natural frequency a record's Welch PSD gives exact rows for:
// its resonance band within the PSD's usable end (the PSD's last
// breakpoint, at most RECORD_PSD_USABLE_SHARE of the rate).
double record_psd_row_limit_hz(double rate_hz, double psd_end_hz, double q);

// Whether a file name is one a kolmaren-record channel folder holds: no
// program's output may replace such a file of its input.
bool is_record_file_name(std::string_view file_name);
inline constexpr const char* RECORD_SPECTRA_TITLE = "# kolmaren-record measured response spectra";

struct RecordSpectraRow {
  double fn_hz = 0;
  double response_grms = 0;
  double peak_g = 0;                    // the largest absolute response in the record
  double relative_displacement_in = 0;  // RMS
  std::vector<double> fatigue;          // per exponent, in kolmaren's convention
};

struct RecordSpectra {
  std::string source;
  double q = 0;
  double damping_ratio = 0;
  double duration_s = 0;
  double rate_hz = 0;
  std::vector<double> exponents;  // rising
  std::string psd_file;           // file name beside the spectra file
  std::string method;
  std::vector<RecordSpectraRow> rows;
};

// The column name of an exponent's fatigue values: fatigue_b4, fatigue_b6.4.
std::string record_fatigue_column(double exponent);

std::string format_record_spectra(const RecordSpectra& spectra);

struct LoadedRecordSpectra {
  std::optional<RecordSpectra> spectra;
  std::string error;  // "FILE line N: ..." when it could not be read whole
};

// Reads and checks a spectra file: no NUL byte, no cut last line, every
// header item there and a number where one is due, Q and the damping ratio
// one setting, the PSD file kolmaren-record's own, the columns as
// announced, as many rows as announced, every value a finite number, the
// natural frequencies kolmaren's sweep up to a tenth of the rate, and a
// duration the fatigue values' count of cycles allows. The file is read only
// when regular and within the result files' size cap.
LoadedRecordSpectra parse_record_spectra(const std::string& text, const std::string& name);
LoadedRecordSpectra read_record_spectra(const std::filesystem::path& file);

// Whether a directory holds a record's spectra file (or anything else of
// its name, which the reader then refuses).
bool is_record_directory(const std::filesystem::path& dir);

// A record's channel folder as a run directory (the branch of
// load_run_directory for it): rows, Q and duration from the spectra file, the
// PSD from the breakpoint file it names, the measured spectra in `measured`.
// A Q asked for that is not the record's refuses it; a duration given scales
// the fatigue values, not the measured peaks.
struct LoadOptions;
struct LoadedRunDirectory;
struct RunDirectory;
struct ExactRunSpectra;
struct ResponseSpectra;
LoadedRunDirectory load_record_directory(const std::filesystem::path& directory, const LoadOptions& options);

// "from the record's PSD (Gaussian) above 201.59 Hz" for spectra whose
// upper rows are a record's Gaussian ones; "" for others, and where the rows
// kept end within the measured ones.
std::string psd_rows_text(const ResponseSpectra& spectra);

// The measured spectra holding these exponents, or which one the record lacks.
ExactRunSpectra measured_run_spectra(const RunDirectory& run, const std::vector<double>& exponents);

}  // namespace kolmaren::results
