/*
 * Builds every text the comparison prints from a Comparison and the two RunFiles: the summary, the
 * per-frequency table, the CSV and the page title's lines. The three summary_text overloads chain.
 * The one taking both runs writes the field's lines and the spectra line, the next writes the
 * test's lines, and the last assembles the requirement, formulas, smallest margins, verdict, and
 * the overtest and grid notes. Accelerations are scaled by spectrum::acceleration_factor only
 * where they are printed; margins and damage ratios pass through unchanged. The title wraps the
 * verdict at TITLE_LINE_CHARS and condenses range lists that would not fit.
 */
#include "compare/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/human.h"
#include "cli/messages.h"
#include "compare/shown_units.h"
#include "judge/scatter.h"
#include "results/grid_accuracy.h"
#include "results/record_spectra.h"
#include "results/run_directory.h"
#include "results/text.h"

namespace kolmaren::compare {
namespace {

// Below this many cycles the extreme response is not given: sqrt(e).
constexpr double FEWEST_CYCLES = 1.6487212707001282;

// An absent margin prints "n/a", and an infinite one prints as "+inf" or "-inf" in place of
// printf's own spelling. Any other margin always carries its sign, so 3.0103 prints "+3.01" and
// -0.294 prints "-0.29".
std::string db_text(const std::optional<double>& db) {
  if (!db) return "n/a";
  if (std::isinf(*db)) return *db > 0 ? "+inf" : "-inf";
  return results::formatted("%+.2f", *db);
}

// Joins the exponent text of each fatigue file in load order, as "b=4, b=6.4"; a run without
// fatigue files reads "none".
std::string exponents_text(const RunFiles& run) {
  if (run.files.fatigue.empty()) return "none";
  std::string text;
  for (const results::RunFatigue& f : run.files.fatigue) text += (text.empty() ? "b=" : ", b=") + f.name.exponent;
  return text;
}

// Without a known duration only its source is said; otherwise the human-readable duration comes
// first, with the source in parentheses.
std::string duration_text(const RunFiles& run) {
  if (!run.files.duration_s) return run.files.duration_source;
  return cli::human_duration(*run.files.duration_s) + " (" + run.files.duration_source + ")";
}

// Two lines per run, indented under the role, then one "left out" line for each of the loader's
// notes; the directory and notes go through cli::printable before printing.
std::string run_lines(const char* role, const RunFiles& run, UnitSystem units) {
  std::string text = results::formatted("  %-5s  %s\n", role, cli::printable(run.files.directory).c_str());
  // A vrs.out without its overall line reads as it always has in G.
  const bool none_in_g = run.files.report.overall.text.empty() && units == UnitSystem::g_inch;
  const std::string overall = none_in_g ? " GRMS" : overall_text(run, units);
  text += "         overall " + overall + ", Q " + results::q_description(run.files.q) +
          ", fatigue files " + exponents_text(run) + ", duration " + duration_text(run) + "\n";
  for (const std::string& note : run.files.notes) text += "         left out: " + cli::printable(note) + "\n";
  return text;
}

std::string requirement_text(const Requirement& r, const Comparison& c) {
  std::string text;
  // The test level's line appears only when a level is set, and names --margin when that option
  // replaced the level's margin.
  if (r.level != nullptr) {
    text += "Test level: " + judge::level_text(*r.level) +
            (r.margin_overridden ? results::formatted("; --margin %g dB takes its margin's place", r.margin_db) : "") +
            "\n";
  }
  text += results::formatted("Requirement: margin >= %.2f dB on VRS and ERS", r.margin_db);
  // Each judged exponent gets its own fatigue requirement from r.fatigue_db. The life factor is
  // mentioned only when there are fatigue columns and it differs from 1.
  for (const FatigueColumn& column : c.fatigue_columns) {
    text += results::formatted(", >= %.2f dB on fatigue b=%s", r.fatigue_db(column.exponent), column.exponent_text.c_str());
  }
  if (!c.fatigue_columns.empty() && r.life_factor != 1.0) text += results::formatted(" (life factor %g)", r.life_factor);
  text += "\n";
  // The row count and span come from the comparison, not the requirement; "(--band)" marks that
  // either bound was given.
  text += results::formatted("Judged: %d natural frequencies, %.2f-%.2f Hz", c.judged_rows, c.judged.low_hz, c.judged.high_hz);
  if (r.band_low_hz || r.band_high_hz) text += " (--band)";
  return text + "\n";
}

// Both ends are inclusive, so a range whose low and high are equal matches exactly that frequency.
bool in_ranges(const std::vector<FrequencyRange>& ranges, double fn_hz) {
  for (const FrequencyRange& r : ranges) {
    if (fn_hz >= r.low_hz && fn_hz <= r.high_hz) return true;
  }
  return false;
}

std::string smallest_line(const Smallest& s, const Comparison& c) {
  // A metric that has a margin in no row says so instead of printing a value.
  if (!s.db) return results::formatted("  %-14s not judged: no row has this margin\n", s.metric.c_str());
  // The grid remark is added when the smallest margin's frequency falls in any grid_doubt range.
  return results::formatted("  %-14s %8s dB at %.2f Hz (required %+.2f dB)%s\n", s.metric.c_str(), db_text(s.db).c_str(),
                s.fn_hz, s.required_db, in_ranges(c.grid_doubt, s.fn_hz) ? ", where the 1 Hz grid may err" : "");
}

// What a row says about itself in the last column.
std::string status_text(const Row& row, const std::vector<FatigueColumn>& columns) {
  // Unjudged rows show "-". The flags follow in a fixed order, so a short, over-tested row in
  // doubt reads "SHORT OVERTEST grid DOUBTFUL".
  std::string status = !row.judged ? "-" : (row.meets ? "ok" : "SHORT");
  if (row.overtest) status += " OVERTEST";
  if (row.grid_doubt) status += " grid";
  if (row.doubtful) status += " DOUBTFUL";
  std::string why;
  // Reasons are gathered only for metrics with no margin that carry a why_not. They are joined by
  // "; " and put in parentheses after the flags, with fatigue columns in the order of `columns`.
  const auto add = [&why](const std::string& metric, const Metric& m) {
    if (!m.db && !m.why_not.empty()) why += (why.empty() ? "" : "; ") + metric + ": " + m.why_not;
  };
  add("VRS", row.vrs);
  add("ERS", row.ers);
  for (std::size_t i = 0; i < columns.size(); ++i) add("b=" + columns[i].exponent_text, row.fatigue[i]);
  return why.empty() ? status : status + " (" + why + ")";
}

// `text` right-aligned in `width` characters of a terminal, counted as
// characters, not bytes: "m/s²" is four wide.
std::string right_aligned(const std::string& text, std::size_t width) {
  std::size_t characters = 0;
  // UTF-8 continuation bytes (10xxxxxx) are not counted, so each code point counts once. "(m/s²)"
  // is seven bytes but six characters, and in width 11 it gets five spaces.
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
  // Text already as wide as `width` or wider gets no padding and is not cut.
  return std::string(width > characters ? width - characters : 0, ' ') + text;
}

// An absent value leaves the field empty so the row keeps its column count; present values get ten
// significant digits.
std::string csv_number(double value, bool present) { return present ? results::formatted("%.10g", value) : std::string(); }

// Four decimals for margins; empty when the metric has none.
std::string csv_db(const std::optional<double>& db) { return db ? results::formatted("%.4f", *db) : std::string(); }

}  // namespace

std::string verdict_text(const Comparison& c) {
  std::string text;
  const std::string band = judge::band_judged_text(c);
  // Plain "COVERED" only when nothing asked for went unjudged and no band note applies.
  if (c.covered) {
    text = c.not_judged.empty() && band.empty() ? "Verdict: COVERED\n"
           : band.empty()                       ? "Verdict: COVERED in what was judged\n"
                                                : "Verdict: COVERED in what was judged, " + band + "\n";
  } else if (c.short_of.empty()) {
    text = "Verdict: NOT CONFIRMED: covered as printed, but the 1 Hz grid's error bound could take a margin below\n"
           "  the requirement at " +
           ranges_text(c.doubtful) + " (the exact spectra, without --as-printed, settle it)\n";
  } else {
    text = "Verdict: NOT COVERED at " + ranges_text(c.short_of) + "\n";
    // Each metric with ranges short of its requirement gets its own line.
    for (const Smallest& s : c.smallest) {
      if (!s.short_of.empty()) text += results::formatted("  %-14s short at ", s.metric.c_str()) + ranges_text(s.short_of) + "\n";
    }
  }
  // When covered, the band note is already in the verdict line; otherwise it follows on its own
  // line.
  if (!c.covered && !band.empty()) text += "  " + band + "\n";
  // Gaps are listed in every case, one per line.
  for (const std::string& gap : c.not_judged) text += "  " + gap + "\n";
  return text;
}

std::string ranges_text(const std::vector<FrequencyRange>& ranges) {
  if (ranges.empty()) return "none";
  std::string text;
  for (const FrequencyRange& r : ranges) {
    if (!text.empty()) text += ", ";
    // A range of one frequency prints once, and the unit follows only the whole list, so {20,
    // 35.64} and {400, 400} give "20.00-35.64, 400.00 Hz".
    text += r.low_hz == r.high_hz ? results::formatted("%.2f", r.low_hz) : results::formatted("%.2f-%.2f", r.low_hz, r.high_hz);
  }
  return text + " Hz";
}

std::string summary_text(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                         const Comparison& c, UnitSystem units) {
  // A kolmaren-record folder's spectra are measured: each side is said.
  const bool measured = field.spectra.source == results::SpectraSource::measured ||
                        test.spectra.source == results::SpectraSource::measured;
  // Each side's wording follows its own source; a printed source breaks out of the switch to the
  // grid-sum wording.
  auto judged = [](const RunFiles& run) -> std::string {
    switch (run.spectra.source) {
      case results::SpectraSource::measured: {
        // psd_rows_text may be empty, in which case no comma is added.
        const std::string above = results::psd_rows_text(run.spectra);
        return "measured in the record (kolmaren-record; its ERS the largest peak in it)" +
               (above.empty() ? std::string() : ", " + above);
      }
      case results::SpectraSource::exact: return "exact, from its PSD, Q and duration";
      case results::SpectraSource::printed: break;
    }
    return "as its files print them (the 1 Hz grid sum)";
  };
  // When either run is measured, the line speaks for each side; otherwise one sentence covers
  // both, chosen from the comparison's source.
  const std::string spectra_line =
      measured ? "Spectra judged: field " + judged(field) + "; test " + judged(test) + "\n"
      : c.source == results::SpectraSource::exact
          ? "Spectra judged: exact, computed from each run's a.psd, Q and duration (no 1 Hz grid)\n"
          : "Spectra judged: as the runs' files print them (--as-printed: the 1 Hz grid sum)\n";
  // The scatter text takes a pointer that is null when the run has no confidence.
  const auto confidence = [](const RunFiles& run) {
    return run.files.confidence ? &*run.files.confidence : nullptr;
  };
  // The field's lines are built here and the test's in the next overload; the scatter text follows
  // the whole summary.
  return summary_text(run_lines("field", field, units), spectra_line, test, requirement, c, units) +
         judge::scatter_text(c, confidence(field), confidence(test));
}

// The same lines summary_text writes for the field, for callers that describe the field themselves
// and pass them back as field_lines.
std::string field_lines(const RunFiles& field, UnitSystem units) { return run_lines("field", field, units); }

std::string summary_text(const std::string& field_lines, const std::string& spectra_line, const RunFiles& test,
                         const Requirement& requirement, const Comparison& c, UnitSystem units) {
  return summary_text(field_lines, run_lines("test", test, units), spectra_line, requirement, c);
}

std::string summary_text(const std::string& field_lines, const std::string& test_lines, const std::string& spectra_line,
                         const Requirement& requirement, const Comparison& c) {
  std::string text = "kolmaren-compare: does the test cover the field?\n\n";
  text += field_lines + test_lines + "\n";
  text += spectra_line;
  text += requirement_text(requirement, c);
  // ERS = R sqrt(2 ln(fn T)) falls below R once 2 ln(fn T) < 1, that is, once fn T is below about
  // 1.65. At fn = 5 Hz and T = 0.2 s, fn T = 1 and the ERS is not given.
  text += results::formatted(
      "ERS = R sqrt(2 ln(fn T)): the most probable largest of fn T Rayleigh-distributed peaks (fn T cycles);\n"
      "  not given where fn T < %.2f, where it would fall below the RMS value.\n"
      "Fatigue margin = (20 / b) log10(D_test / D_field): the damage ratio as a PSD level in dB.\n\n",
      FEWEST_CYCLES);
  text += "Smallest margins (test over field)\n";
  // One line per smallest-margin entry, in the comparison's order.
  for (const Smallest& s : c.smallest) text += smallest_line(s, c);
  // With no exponent common to both runs there is no fatigue entry, so this line takes its place.
  if (c.fatigue_columns.empty()) text += "  fatigue        not judged: no fatigue exponent in both runs\n";
  text += "\n" + verdict_text(c);
  text += results::formatted("Overtest (test ERS above field ERS by more than %.2f dB): ", requirement.overtest_db) +
          ranges_text(c.overtest) + "\n";
  // The grid notes apply only to spectra as printed; exact and measured spectra have no 1 Hz grid.
  if (c.source == results::SpectraSource::printed) {
    text += results::formatted(
                "Where the response may be off by more than %g %% (1 Hz grid, rule of thumb; 'grid' in the table): ",
                results::FLAGGED_DEVIATION_PERCENT) +
            ranges_text(c.grid_doubt) + "\n";
    text += "Where the grid's error bound could undo a margin met as printed ('DOUBTFUL' in the table): " +
            ranges_text(c.doubtful) + "\n";
  }
  return text;
}

std::string table_text(const Comparison& c, UnitSystem shown) {
  std::string head = results::formatted("%10s %11s %11s %8s %11s %11s %8s", "fn (Hz)", "field R", "test R", "VRS dB",
                            "field ERS", "test ERS", "ERS dB");
  // Unit labels for the RMS responses and the peak (ERS) values, in parentheses.
  const std::string rms = "(" + std::string(spectrum::rms_acceleration_unit(shown)) + ")";
  const std::string peak = "(" + std::string(spectrum::acceleration_unit(shown)) + ")";
  // Only the R and ERS columns are scaled by this factor; margins and damage ratios are ratios and
  // stay as they are.
  const double a = spectrum::acceleration_factor(shown);
  // The unit names are padded by their characters, not their bytes (m/s² is six).
  std::string units = results::formatted("%10s %s %s %8s %s %s %8s", "", right_aligned(rms, 11).c_str(),
                                         right_aligned(rms, 11).c_str(), "", right_aligned(peak, 11).c_str(),
                                         right_aligned(peak, 11).c_str(), "");
  for (const FatigueColumn& column : c.fatigue_columns) {
    // Each fatigue column adds a damage ratio and its margin to both header lines, in the order of
    // fatigue_columns.
    head += results::formatted(" %13s %8s", ("D ratio b=" + column.exponent_text).c_str(), "fat dB");
    units += results::formatted(" %13s %8s", "test/field", "");
  }
  // Trailing blanks are trimmed, since the units line's last columns are blank.
  units.erase(units.find_last_not_of(' ') + 1);
  std::string text = head + "  status\n" + units + "\n";
  for (const Row& row : c.rows) {
    // Without an ERS margin, both ERS values print "n/a".
    const bool ers = row.ers.db.has_value();
    text += results::formatted("%10.2f %11.5g %11.5g %8s %11s %11s %8s", row.fn_hz, row.vrs.field * a, row.vrs.test * a,
                   db_text(row.vrs.db).c_str(), ers ? results::formatted("%.5g", row.ers.field * a).c_str() : "n/a",
                   ers ? results::formatted("%.5g", row.ers.test * a).c_str() : "n/a", db_text(row.ers.db).c_str());
    for (const Metric& m : row.fatigue) {
      // The test-over-field ratio prints only where the margin exists, so a row with no fatigue
      // margin shows "n/a" in both cells.
      const std::string ratio = m.db ? results::formatted("%.5g", m.test / m.field) : "n/a";
      text += results::formatted(" %13s %8s", ratio.c_str(), db_text(m.db).c_str());
    }
    text += "  " + status_text(row, c.fatigue_columns) + "\n";
  }
  return text;
}

std::string exponent_token(double exponent) {
  // The dot of a fractional exponent becomes 'p' so the name stays one identifier: 6.4 gives
  // "b6p4" and 4 gives "b4".
  std::string text = "b" + results::exponent_text(exponent);
  std::replace(text.begin(), text.end(), '.', 'p');
  return text;
}

std::string csv_header(const Comparison& c, UnitSystem units) {
  // Column names take their unit from the shown system, so the same table in SI gets different
  // response column names.
  const std::string rms = spectrum::rms_acceleration_column(units);
  const std::string peak = peak_column(units);
  std::string text = "fn_hz,field_vrs_" + rms + ",test_vrs_" + rms + ",vrs_margin_db,field_ers_" + peak + ",test_ers_" +
                     peak + ",ers_margin_db";
  for (const FatigueColumn& column : c.fatigue_columns) {
    const std::string b = exponent_token(column.exponent);
    // Each judged exponent adds two columns, in fatigue_columns order.
    text += ",damage_ratio_" + b + ",fatigue_margin_" + b + "_db";
  }
  return text + ",judged,meets,overtest,grid_doubt";
}

std::string csv_text(const Comparison& c, UnitSystem units) {
  std::string text = csv_header(c, units) + "\n";
  const double a = spectrum::acceleration_factor(units);
  for (const Row& row : c.rows) {
    const bool ers = row.ers.db.has_value();
    // fn is written as fn_text, the frequency as the run's files print it. ERS values are blank
    // when the ERS margin is absent.
    text += row.fn_text + "," + csv_number(row.vrs.field * a, true) + "," + csv_number(row.vrs.test * a, true) + "," +
            csv_db(row.vrs.db) + "," + csv_number(row.ers.field * a, ers) + "," + csv_number(row.ers.test * a, ers) +
            "," + csv_db(row.ers.db);
    for (const Metric& m : row.fatigue) {
      text += "," + (m.db ? csv_number(m.test / m.field, true) : "") + "," + csv_db(m.db);
    }
    // meets is empty for unjudged rows, since they neither meet nor fall short; the other flags
    // are always 0 or 1.
    text += std::string(",") + (row.judged ? "1" : "0") + "," + (row.judged ? (row.meets ? "1" : "0") : "") + "," +
            (row.overtest ? "1" : "0") + "," + (row.grid_doubt ? "1" : "0") + "\n";
  }
  return text;
}

namespace {

// The characters a title line holds across the page, and the lines a list
// of ranges may take before it is summed up (the margins panel shades them
// all).
constexpr std::size_t TITLE_LINE_CHARS = 120;
constexpr std::size_t TITLE_RANGE_LINES = 2;

// Ranges of natural frequencies for the title: as a list where it fits in
// `room` characters, else their count and span.
std::string title_ranges(const std::vector<FrequencyRange>& ranges, std::size_t room) {
  const std::string listed = ranges_text(ranges);
  // The length of the listed text is compared in bytes against `room`.
  if (listed.size() <= room) return listed;
  // The span runs from the first range's low to the last range's high.
  return results::formatted("%zu ranges from %.2f to %.2f Hz (shaded below)", ranges.size(),
                            ranges.front().low_hz, ranges.back().high_hz);
}

// Breaks a title after ", " or ": " so that no line is longer than
// TITLE_LINE_CHARS.
std::vector<std::string> wrapped_title(const std::string& text) {
  // Starts with one empty line, so lines.back() is always valid.
  std::vector<std::string> lines(1);
  std::size_t from = 0;
  while (from < text.size()) {
    // find returns npos when a separator is absent, and npos is the largest size_t, so min takes
    // whichever separator comes first.
    const std::size_t comma = std::min(text.find(", ", from), text.find(": ", from));
    // A piece ends just after its separator; the text after the last separator forms one final
    // piece.
    const std::size_t end = comma == std::string::npos ? text.size() : comma + 2;
    const std::string piece = text.substr(from, end - from);
    // A piece starts a new line when it would push a non-empty line past TITLE_LINE_CHARS; a piece
    // longer than that is kept whole on its own line.
    if (!lines.back().empty() && lines.back().size() + piece.size() > TITLE_LINE_CHARS) lines.emplace_back();
    lines.back() += piece;
    from = end;
  }
  return lines;
}

}  // namespace

std::vector<std::string> page_title(const RunFiles& field, const RunFiles& test, const Comparison& c) {
  std::string verdict = "Test " + test.files.directory + " against field " + field.files.directory + ": ";
  // Take a field "flight/x_axis" and a test "qualification". The opening is 48 characters, so room
  // is 240 - 48 - 40 = 152. Eight ranges 15 Hz apart from 10-15.25 list in 109 characters; sixty
  // do not fit and are counted.
  const std::size_t room = TITLE_RANGE_LINES * TITLE_LINE_CHARS - verdict.size() - 40;
  if (c.covered) {
    const std::string band = judge::band_judged_text(c);
    verdict += band.empty() ? "COVERED" : "COVERED in what was judged, " + band;
  } else if (!c.short_of.empty()) {
    verdict += "NOT COVERED at " + title_ranges(c.short_of, room);
  } else {
    // Not covered, yet nothing short: only doubtful rows stand in the way.
    verdict += "not confirmed (1 Hz grid) at " + title_ranges(c.doubtful, room);
  }
  const auto measured = [](const RunFiles& run) { return run.spectra.source == results::SpectraSource::measured; };
  // When either side is measured, each side is named, and the other is called exact.
  if (measured(field) || measured(test)) {
    verdict += std::string(" (field ") + (measured(field) ? "measured" : "exact") + ", test " +
               (measured(test) ? "measured" : "exact") + ")";
  } else {
    verdict += c.source == results::SpectraSource::printed ? " (spectra as printed)" : " (exact spectra)";
  }
  // The smallest margins, three to a line so that the title stays on the page.
  constexpr std::size_t PER_LINE = 3;
  std::vector<std::string> lines = wrapped_title(verdict);
  // Marks where the verdict's wrapped lines end, so only the first margins line gets the "smallest
  // margins: " prefix.
  const std::size_t verdict_lines = lines.size();
  std::size_t on_line = 0;
  for (const Smallest& s : c.smallest) {
    // Metrics with no margin are left out of the title.
    if (!s.db) continue;
    char text[96];
    // snprintf cuts an entry at 95 characters.
    std::snprintf(text, sizeof text, "%s %s dB at %.2f Hz", s.metric.c_str(), db_text(s.db).c_str(), s.fn_hz);
    // Every fourth entry starts a new line: five margins make one line of three and one of two.
    if (on_line == PER_LINE) on_line = 0;
    if (on_line == 0) {
      lines.push_back((lines.size() == verdict_lines ? "smallest margins: " : "") + std::string(text));
    } else {
      lines.back() += ", " + std::string(text);
    }
    ++on_line;
  }
  return lines;
}

}  // namespace kolmaren::compare
