// The lines of kolmaren's result files: the formats the core's writer
// (output/) prints them with, what each format keeps of a value, and a value
// read back as printed. They live here, in the lowest library that writes or
// reads the files (output/ links results/, never the other way), so that the
// writer and every reader go by one definition. Each format is the program's
// own and is written exactly: blanks, tabs and line ends included.
#pragma once

namespace kolmaren::results {

// a.psd and vrs.in: the breakpoints as entered.
inline constexpr char APSD_ROW[] = "%lf %10.5g \n";
inline constexpr char VRSIN_ROW[] = "%12.4g %12.4g \n";

// a.int, vrs.txt, tsvrs.txt: frequency and value.
inline constexpr char SPECTRUM_ROW[] = "%lf %10.5g\n";

// The fatigue spectrum file: blank, tab, blank between the columns.
inline constexpr char FATIGUE_ROW[] = "%lf \t %10.5g\n";

// rd_vrs.txt: relative displacement in inch RMS.
inline constexpr char RD_VRS_ROW[] = "%lf %12.3e\n";

// The frequency column of the rows above alone, as a reader expects a
// natural frequency to be printed.
inline constexpr char FREQUENCY_COLUMN[] = "%lf";

// What the rows keep of a value: "%lf" six decimals, half a unit of which
// a printed frequency may lie off; "%10.5g" five significant digits (a.psd's
// levels, vrs.txt, tsvrs.txt, the fatigue files); vrs.in's "%12.4g" four.
inline constexpr double FREQUENCY_HALF_UNIT = 0.5e-6;
inline constexpr int VALUE_DIGITS = 5;
inline constexpr int VRS_IN_DIGITS = 4;

// vrs.out: the damping line, its first text; "%5.3lf" keeps three decimals.
inline constexpr char DAMPING_LINE[] = "\n damping = %5.3lf \n\n";
inline constexpr double DAMPING_HALF_UNIT = 0.0005;

// vrs.out: the input table, shown on the console as well. Its frequencies
// "%6.1lf" keep one decimal, its levels "%lf" six.
inline constexpr char INPUT_RULE[] = "\n*********Input Parameters************************ \n";
inline constexpr char INPUT_NAMES[] = "     Freq        PSD        Slope       Slope  \n";
inline constexpr char INPUT_UNITS[] = "     (Hz)      (G^2/Hz)     log-log    (dB/octave) \n";
inline constexpr char INPUT_FIRST_ROW[] = "   %6.1lf    %lf \n";
inline constexpr char INPUT_ROW[] = "   %6.1lf    %lf    %lf     %lf  \n";
inline constexpr double INPUT_FREQUENCY_HALF_UNIT = 0.05;
inline constexpr double INPUT_LEVEL_HALF_UNIT = 0.5e-6;

// vrs.out: the overall-acceleration line; "%10.3lf" keeps three decimals.
inline constexpr char OVERALL_ACCEL_LINE[] = "\n Overall acceleration = %10.3lf GRMS\n";
inline constexpr double OVERALL_HALF_UNIT = 0.0005;

// vrs.out: the response heading and rows. The second heading text has no
// line end of its own: the third one starts with it. The rows keep two
// decimals of fn and three of the responses.
inline constexpr char RESPONSE_RULE[] = "\n*********Output Parameters***************\n";
inline constexpr char RESPONSE_NAMES[] = "\n     fn       Response     Response";
inline constexpr char RESPONSE_UNITS[] = "\n    (Hz)      (GRMS)       (3 sigma) \n";
inline constexpr char RESPONSE_ROW[] = "%10.2lf %10.3lf %10.3lf\n";
inline constexpr double RESPONSE_FN_HALF_UNIT = 0.005;
inline constexpr double RESPONSE_HALF_UNIT = 0.0005;

// A value as the value column of SPECTRUM_ROW (and FATIGUE_ROW) prints it,
// read back: what every reader of vrs.txt, tsvrs.txt and the fatigue files
// sees of it.
double as_printed(double value);

}  // namespace kolmaren::results
