// The numerical core of kolmaren: the shared types, the constants and the
// stages that turn a base-input acceleration PSD into overall values and
// response spectra. Every stage takes its data as arguments and hands its
// results back through its return value or the table it is given to fill;
// nothing in spectrum/ holds state, touches the console or opens a file, so
// every stage can be tested, and called by another program, on its own.
//
// Another program analyses its own PSD in one call:
//
//   static kolmaren::Analysis result;            // about 400 kB: not on the stack
//   kolmaren::BreakpointTable psd{};             // frequencies, levels, n
//   kolmaren::AnalysisParameters params{};
//   params.duration = 60.0;
//   kolmaren::set_fatigue_choice(params, kolmaren::FATIGUE_CHOICE_EXPONENT_4);
//   kolmaren::set_damping(params, kolmaren::DAMPING_RATIO_FORMAT, 0.05);
//   kolmaren::analyse_psd(psd, params, result);
//   // result.sweep.fn[r], .response[r], .three_sigma[r], .fatigue[r] and
//   // .relative_disp[r] for r < result.sweep.rows; result.overall.*
//
// The values are those kolmaren writes to its result files, bit for bit.
#pragma once

#include <numbers>
#include <vector>

namespace kolmaren {

// Capacity of every table. Breakpoint files are cut at this many pairs and
// the uniform grid uses at most MAX_POINTS - 1 points, so an analysis never
// needs more and every table can be fixed storage set up once.
inline constexpr int MAX_POINTS = 5000;

inline constexpr double GRID_STEP_HZ = 1.0;      // width of one uniform grid band, Hz
inline constexpr double G_IN_PER_S2 = 386.0;     // one G in inch/sec^2
inline constexpr double FREQ_FLOOR_HZ = 0.0001;  // keeps log10(f) finite for f = 0

// The double nearest to pi: the same bits as atan2(0.0, -1.0).
inline constexpr double PI = std::numbers::pi;
inline constexpr double TWO_PI = 2.0 * PI;

// The fatigue exponents kolmaren offers and the constants it pairs with
// them in the fatigue value x = C sqrt(pi / 2) fn T R^b.
inline constexpr double FATIGUE_EXPONENT_LOW = 4.0;
inline constexpr double FATIGUE_CONSTANT_LOW = 8.0;
inline constexpr double FATIGUE_EXPONENT_HIGH = 6.4;
inline constexpr double FATIGUE_CONSTANT_HIGH = 65.93;

// Response sweep: natural frequencies 5 Hz * 2^(k/24) while <= 10 kHz.
inline constexpr double SWEEP_START_HZ = 5.0;
inline constexpr double SWEEP_STEP_OCTAVES = 1.0 / 24.0;
inline constexpr double SWEEP_MAX_HZ = 10000.0;
// Room for the rows; the bound on fn ends every sweep at 264 of them.
inline constexpr int SWEEP_MAX_ROWS = 1000;

// Input PSD: breakpoints joined by straight lines on log-log axes, kept in
// input order (nothing sorts them).
struct BreakpointTable {
  double freq[MAX_POINTS];   // Hz
  double level[MAX_POINTS];  // G^2/Hz
  int n;                     // breakpoints in use
};

// Log-log slope s[i] of segment i (breakpoint i to i + 1) of one level
// table; entries from n - 1 on are 0.0.
struct SlopeTable {
  double s[MAX_POINTS];
};

// The input PSD resampled every GRID_STEP_HZ from the first breakpoint.
struct UniformGrid {
  double df;                 // grid step, Hz
  double freq[MAX_POINTS];   // Hz
  double level[MAX_POINTS];  // G^2/Hz
  int count;                 // points in use, at most MAX_POINTS - 1
};

// Velocity and displacement PSDs at the breakpoint frequencies, parallel to
// the BreakpointTable they were derived from.
struct MotionTables {
  double velocity[MAX_POINTS];      // (inch/sec)^2/Hz
  double displacement[MAX_POINTS];  // inch^2/Hz
};

struct AnalysisParameters {
  double duration;           // T, s
  int fatigue_choice;        // the menu answer: FATIGUE_CHOICE_EXPONENT_4 or another
  double fatigue_exponent;   // b: 4.0 or 6.4
  double fatigue_constant;   // C: 8.0 or 65.93, as spectrum::fatigue_constant(b) gives it
  double damping_ratio;      // zeta, fraction of critical damping
  double q;                  // amplification factor 1 / (2 zeta)
};

struct OverallValues {
  double acceleration;  // GRMS
  double velocity;      // inch RMS per second
  double displacement;  // inch RMS
};

// One row per natural frequency of the sweep.
struct SweepResults {
  int rows;
  double fn[SWEEP_MAX_ROWS];             // natural frequency, Hz
  double response[SWEEP_MAX_ROWS];       // R, GRMS
  double three_sigma[SWEEP_MAX_ROWS];    // 3 R, GRMS
  double fatigue[SWEEP_MAX_ROWS];        // fatigue value
  double relative_disp[SWEEP_MAX_ROWS];  // inch RMS
};

// Everything the numerical stages make of one PSD.
struct Analysis {
  BreakpointTable breakpoints;  // as analysed: the frequency floor applied
  SlopeTable slopes;            // of the acceleration levels
  UniformGrid grid;
  MotionTables motion;
  OverallValues overall;
  SweepResults sweep;
};

// The stages in their order, each on the results of the ones before:
//
//   overall_rms (acceleration levels, breakpoints as entered) -> slopes, GRMS
//   apply_frequency_floor                  -> breakpoints as analysed
//   resample_uniform (breakpoints, slopes) -> grid
//   derive_velocity_displacement (breakpoints) -> motion tables, overall values
//   sweep_response (grid, parameters)      -> sweep rows
//
// `entered` holds the breakpoints as typed or read (it may be
// out.breakpoints itself).
void analyse_psd(const BreakpointTable& entered, const AnalysisParameters& params,
                 Analysis& out);

// Overall RMS of the PSD that `level` (parallel to bp.freq, bp.n entries)
// gives at the breakpoint frequencies: sqrt of the closed-form area under
// the log-log straight lines. Fills `slopes` with the segments' slopes.
//
// Frequencies below FREQ_FLOOR_HZ are read as raised to it, all but the last
// one; a segment's slope takes its right end as given, since the table is
// raised one breakpoint at a time after each slope (see overall_rms in
// analysis.cpp). On a table with the floor applied both readings agree.
double overall_rms(const BreakpointTable& bp, const double* level, SlopeTable& slopes);
// The same value when the slopes are not wanted.
double overall_rms(const BreakpointTable& bp, const double* level);
// The same value for breakpoints of any count (a measured PSD or a mission
// phase's breakpoint file may hold more than the table's MAX_POINTS).
double overall_rms(const std::vector<double>& freq, const std::vector<double>& level);

// Raises frequencies 0 .. n-2 below FREQ_FLOOR_HZ (or not a number) to it;
// the last breakpoint frequency is never raised.
void apply_frequency_floor(BreakpointTable& bp);

// A log-log slope in dB per octave.
double slope_db_per_octave(double loglog_slope);

// The PSD of `bp` with the `slopes` of its levels, sampled every
// GRID_STEP_HZ from bp.freq[0] while at or below the last breakpoint
// frequency, less the last point in range.
void resample_uniform(const BreakpointTable& bp, const SlopeTable& slopes, UniformGrid& grid);

// Velocity and displacement tables of the acceleration PSD `bp` and their
// overall values (overall.velocity and overall.displacement; the
// acceleration is left as it is).
void derive_velocity_displacement(const BreakpointTable& bp, MotionTables& motion,
                                  OverallValues& overall);

// The damping-format answer that gives a damping ratio; every other means Q.
inline constexpr long DAMPING_RATIO_FORMAT = 1;

// Damping ratio and Q from the answers of the damping question.
void set_damping(AnalysisParameters& params, long damping_format, double answer);

// The fatigue-menu answer that picks exponent 4.0; every other picks 6.4.
inline constexpr int FATIGUE_CHOICE_EXPONENT_4 = 1;

// Exponent and constant from the fatigue exponent menu answer.
void set_fatigue_choice(AnalysisParameters& params, int choice);

// Natural frequencies, R, 3 R, fatigue value and relative displacement of
// every sweep row for the PSD on `grid` (defined in sweep.cpp).
void sweep_response(const UniformGrid& grid, const AnalysisParameters& params,
                    SweepResults& out);

}  // namespace kolmaren
