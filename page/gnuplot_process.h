// gnuplot as a child process that reads its commands on standard input.
#pragma once

#include <string>
#include <vector>

namespace kolmaren::page {

// The gnuplot this build found; the KOLMAREN_GNUPLOT environment variable
// names another one.
std::string gnuplot_program();

// How long gnuplot may take to draw one page before it is stopped: a page
// of the largest runs draws in a few seconds, so this only ends a gnuplot
// that hangs (one waiting on a terminal, a broken installation) rather than
// one that is slow. The environment variable KOLMAREN_GNUPLOT_TIMEOUT_S (a
// whole number of seconds, 1 to 86400) sets another limit.
inline constexpr int GNUPLOT_TIME_LIMIT_S = 120;
int gnuplot_time_limit_s();

// The name by which gnuplot's script opens the n-th of run_gnuplot's
// `outputs` ("/dev/fd/3" for the first): the files travel as open
// descriptors, so no file name of the user's is ever script text.
std::string gnuplot_output_name(std::size_t n);

// Runs `program` with `script` on its standard input and waits for it, at
// most gnuplot_time_limit_s(); then it is killed with everything it started.
// `outputs` are descriptors open for writing that the child gets as the
// files gnuplot_output_name() names. Returns an empty string when gnuplot
// finished cleanly, else what went wrong. gnuplot's own messages are
// dropped: they speak of its script, not of the user's files.
std::string run_gnuplot(const std::string& program, const std::string& script, const std::vector<int>& outputs = {});

}  // namespace kolmaren::page
