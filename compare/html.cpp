/*
 * Builds kolmaren-compare's HTML report from a judged comparison. Helpers in the unnamed namespace
 * turn each run, the requirement and the smallest margins into tables, and verdict_line turns the
 * comparison into one sentence. comparison_html fills a page::HtmlReport with the sections Inputs,
 * Summary, Pictures and Console summary, in that order, then renders it with page::html_report. A
 * mission, when given, takes the place of the field run's two tables and of the console summary
 * that summary_text would build. The pictures arrive as finished SVG text; when there are none,
 * `no_picture` says why.
 */
#include "compare/html.h"


#include "cli/formatted.h"
#include "cli/human.h"

#include "compare/report.h"
#include "compare/shown_units.h"
#include "page/html_report.h"

namespace kolmaren::compare {
namespace {

using page::HtmlSection;
using page::HtmlTable;

using cli::formatted;

// Signed, two decimals: 3.456 gives "+3.46 dB" and -0.5 gives "-0.50 dB".
std::string db_text(double db) { return formatted("%+.2f dB", db); }

// The switch returns for each of the three sources; the empty string after it is reached only by a
// value outside them.
const char* spectra_source_text(results::SpectraSource source) {
  switch (source) {
    case results::SpectraSource::exact: return "computed exactly from each run's PSD (a.psd), Q and duration";
    case results::SpectraSource::printed: return "as the runs' result files print them (1 Hz grid sums)";
    case results::SpectraSource::measured: return "measured from acceleration records";
  }
  return "";
}

// Each exponent is written with %g and joined by ", ", so 4 and 6.4 give "4, 6.4"; a run with no
// fatigue spectra gives "none".
std::string exponents_text(const results::ResponseSpectra& spectra) {
  std::string text;
  for (const results::FatigueSpectrum& f : spectra.fatigue) text += (text.empty() ? "" : ", ") + formatted("%g", f.exponent);
  return text.empty() ? "none" : text;
}

// A Q of zero or less reads "not known"; a known duration is followed by its source in
// parentheses.
HtmlTable run_table(const char* role, const RunFiles& run, UnitSystem units) {
  HtmlTable table;
  table.caption = std::string(role) + ": " + run.files.directory;
  table.header = {"what", "value"};
  table.rows = {
      {"overall acceleration (vrs.out)", overall_text(run, units)},
      {"Q", run.spectra.q > 0 ? formatted("%g", run.spectra.q) : "not known"},
      {"damping line of vrs.out", run.files.q.damping_text.empty() ? "none" : run.files.q.damping_text},
      {"duration", run.files.duration_s ? cli::human_duration(*run.files.duration_s) + " (" + run.files.duration_source + ")" : "not known"},
      {"fatigue exponents judged", exponents_text(run.spectra)},
  };
  return table;
}

// Levels in `units` (the files hold G²/Hz).
HtmlTable breakpoint_table(const char* role, const RunFiles& run, UnitSystem units) {
  // The files hold G²/Hz, so this factor scales every level in both branches below.
  const double factor = spectrum::psd_factor(units);
  // A measured run has no vrs.out input table, so its PSD breakpoints go to the shared psd_table;
  // otherwise the rows come from the report's input table.
  if (run.files.measured) {
    std::vector<std::pair<double, double>> levels;
    for (const spectrum::PsdBreakpoint& b : run.files.psd) levels.emplace_back(b.freq_hz, b.level * factor);
    return page::psd_table(std::string(role) + " PSD, measured in the record", levels, true, units);
  }
  HtmlTable table;
  table.caption = std::string(role) + " PSD breakpoints (vrs.out's input table)";
  table.header = {"frequency (Hz)", "level (" + std::string(spectrum::psd_unit(units)) + ")"};
  for (const results::InputRow& row : run.files.report.input) {
    table.rows.push_back({formatted("%g", row.freq_hz), formatted("%g", row.level * factor)});
  }
  return table;
}

// One required fatigue margin is listed per fatigue column of the comparison. band_high_hz is read
// whenever band_low_hz is set, so the two must be set together.
HtmlTable requirement_table(const Requirement& r, const Comparison& c) {
  HtmlTable table;
  table.caption = "Requirement";
  table.header = {"what", "value"};
  // The test level row appears only when the requirement has one, and notes when --margin replaced
  // its margin.
  if (r.level != nullptr) {
    table.rows.push_back({"test level", judge::level_text(*r.level) +
                                            (r.margin_overridden ? "; --margin takes its margin's place" : "")});
  }
  table.rows.insert(table.rows.end(), {{"margin every metric must reach", db_text(r.margin_db)},
                {"life factor (fatigue)", formatted("%g", r.life_factor)}});
  for (const FatigueColumn& column : c.fatigue_columns) {
    table.rows.push_back({"fatigue margin required, b = " + column.exponent_text, db_text(r.fatigue_db(column.exponent))});
  }
  table.rows.push_back({"natural frequencies judged",
                        r.band_low_hz ? formatted("%g", *r.band_low_hz) + " to " + formatted("%g Hz", *r.band_high_hz)
                                      : "all rows of both runs"});
  table.rows.push_back({"over-test threshold (ERS above the field's)", db_text(r.overtest_db)});
  return table;
}

// A metric with no margin on any row reads "none" and leaves its frequency cell empty.
HtmlTable smallest_table(const Comparison& c) {
  HtmlTable table;
  table.caption = "Smallest margins over the judged rows (test over field)";
  table.header = {"metric", "smallest margin", "at", "required", "rows with a margin", "short of the requirement"};
  for (const Smallest& s : c.smallest) {
    table.rows.push_back({s.metric, s.db ? db_text(*s.db) : "none", s.db ? formatted("%.2f Hz", s.fn_hz) : "",
                          db_text(s.required_db), std::to_string(s.rows_with_margin), ranges_text(s.short_of)});
  }
  return table;
}

// A test that covers the field yet drives its extreme response past the
// over-test threshold is not a plain pass: the box says where.
std::string overtest_words(const Comparison& c, const Requirement& requirement) {
  // Empty without an over-test, so the verdict it is appended to stays unchanged.
  if (c.overtest.empty()) return "";
  return formatted(", with an over-test: the test's extreme response exceeds the field's by more than %g dB at ",
                            requirement.overtest_db) +
         ranges_text(c.overtest);
}

// The checks run in order and the first that holds decides. A shortfall wins, so a comparison both
// short and over-testing reads NOT COVERED with no over-test words. Doubtful rows come next. A
// restricted band or any not-judged gap turns COVERED into "covered on what was judged only".
std::string verdict_line(const RunFiles& field, const RunFiles& test, const Comparison& c, const Requirement& requirement) {
  std::string line = "Test " + test.files.directory + " against field " + field.files.directory + ": ";
  const std::string band = judge::band_judged_text(c);
  if (!band.empty()) line += band + ": ";
  if (!c.short_of.empty()) return line + "NOT COVERED at " + ranges_text(c.short_of);
  if (!c.doubtful.empty()) return line + "not confirmed: the 1 Hz grid could take a margin below the requirement";
  if (!c.not_judged.empty() || !band.empty()) return line + "covered on what was judged only" + overtest_words(c, requirement);
  return line + "COVERED" + overtest_words(c, requirement);
}

}  // namespace

std::string comparison_html(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                            const Comparison& c, const std::vector<std::string>& svgs, const std::string& no_picture,
                            const std::string& program, const std::string& command_line,
                            const MissionReport* mission, UnitSystem units) {
  page::HtmlReport report;
  report.title = "kolmaren-compare: test " + test.files.directory + " against field " + field.files.directory;
  report.question = "Does the test " + test.files.directory + " cover the field environment " + field.files.directory +
                    ", natural frequency by natural frequency, in response (VRS), extreme response (ERS) and "
                    "fatigue damage, with the margins required below?";
  report.verdict = verdict_line(field, test, c, requirement);
  // Covered with an over-test: neither a green pass nor a failure.
  report.verdict_kind = !c.covers() ? page::Verdict::bad : c.overtest.empty() ? page::Verdict::good : page::Verdict::none;
  report.program = program;
  report.command_line = command_line;

  // A record's spectra are measured: each side is said.
  const bool measured = field.spectra.source == results::SpectraSource::measured ||
                        test.spectra.source == results::SpectraSource::measured;
  // Each side is described by its own source, since one run may be measured and the other
  // computed.
  const auto side = [](const RunFiles& run) {
    return run.spectra.source == results::SpectraSource::measured
               ? "measured in the record (its extreme response the largest peak in it)"
               : "computed exactly from its PSD, Q and duration";
  };
  // When neither run is measured, the comparison's single source is described instead.
  const std::string judged = measured ? std::string("field ") + side(field) + "; test " + side(test)
                                      : std::string(spectra_source_text(c.source));
  // The section opens with the sentence on the spectra judged; its tables are filled below.
  HtmlSection inputs{"Inputs", {"Spectra judged: " + judged + "."}, {}, {}, {}, {}};
  // The mission's tables stand in for the field run's run table and breakpoint table; the test's
  // tables and the requirement follow in either case.
  if (mission != nullptr) {
    inputs.tables = {mission->mission, mission->phases};
  } else {
    inputs.tables = {run_table("Field", field, units), breakpoint_table("Field", field, units)};
  }
  inputs.tables.insert(inputs.tables.end(),
                       {run_table("Test", test, units), breakpoint_table("Test", test, units),
                        requirement_table(requirement, c)});
  report.sections.push_back(inputs);

  HtmlSection summary{"Summary", {}, {smallest_table(c)}, {}, {}, {}};
  // The judged span is shown to two decimals, e.g. "from 20.00 to 2000.00 Hz".
  summary.paragraphs.push_back("Rows judged: " + std::to_string(c.judged_rows) + ", from " +
                               formatted("%.2f", c.judged.low_hz) + " to " + formatted("%.2f Hz", c.judged.high_hz) + ".");
  summary.paragraphs.push_back("Short of the requirement: " + ranges_text(c.short_of) + ".");
  summary.paragraphs.push_back("Over-test (the test's ERS above the field's by more than " +
                               db_text(requirement.overtest_db) + "): " + ranges_text(c.overtest) + ".");
  // Only printed spectra carry the 1 Hz grid's doubt into the verdict. With exact or measured
  // spectra, the doubt is reported only as it affects the runs' printed files.
  if (c.source == results::SpectraSource::printed) {
    summary.paragraphs.push_back("Where the 1 Hz grid was in doubt (the response of either run may be off by "
                                 "more than 2 %): " + ranges_text(c.grid_doubt) + ".");
    summary.paragraphs.push_back("Rows that meet the requirement as printed but that the grid's error bound could "
                                 "take below it: " + ranges_text(c.doubtful) + ".");
  } else {
    summary.paragraphs.push_back(std::string("Where the 1 Hz grid was in doubt: nowhere in this verdict, whose spectra are ") +
                                 (measured ? "exact or measured" : "exact") +
                                 "; the runs' printed files may be off by more than 2 % at " + ranges_text(c.grid_doubt) +
                                 ".");
  }
  // One paragraph per gap, in the order not_judged holds them.
  for (const std::string& gap : c.not_judged) summary.paragraphs.push_back("Not judged: " + gap);
  report.sections.push_back(summary);

  // The SVGs are placed as given; without any, the section holds only the reason.
  HtmlSection picture{"Pictures", {}, {}, svgs, {}, {}};
  if (svgs.empty()) {
    picture.paragraphs.push_back("No picture: " + no_picture + ".");
  } else {
    picture.svg_caption = "The PSDs, the VRS, ERS and fatigue spectra of both runs, and the margins of the test over "
                          "the field with the requirement and the over-test threshold.";
  }
  report.sections.push_back(picture);

  // The last section; a mission's own summary, which lists its phases, is used in place of
  // summary_text's.
  report.sections.push_back(
      {"Console summary", {}, {}, {}, {}, mission != nullptr ? mission->summary : summary_text(field, test, requirement, c, units)});
  return page::html_report(report);
}

}  // namespace kolmaren::compare
