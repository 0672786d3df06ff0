#!/usr/bin/env bash
# Runs per second of the README's one-machine batch command (GNU parallel,
# one job per core) on COUNT typical PSDs, against the single-run time:
# the best a batch can do is single-run time x COUNT / cores. parallel's own
# cost per job is timed too, on the same jobs doing nothing (`true`).
#   bench/batch_runs.sh [BUILD_DIR]          # COUNT=1000 by default
#   COUNT=200 SINGLE_RUNS=50 bench/batch_runs.sh build
# In one sitting: the single runs are timed right before the batch.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
count=${COUNT:-1000}
single_runs=${SINGLE_RUNS:-100}
cores=$(nproc)
command -v parallel >/dev/null || { echo "batch_runs.sh: GNU parallel is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kolmaren-batch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/psds"
export PATH="$build:$PATH" LC_ALL=C

# Typical PSDs: a ramp from 20 Hz, a plateau and a roll-off to 2000 Hz,
# four or five breakpoints, each channel with its own levels and corners.
awk -v count="$count" -v dir="$work/psds" 'BEGIN {
  for (k = 0; k < count; k++) {
    plateau = 0.005 * (1 + k % 9); low = 50 + 10 * (k % 7); high = 500 + 50 * (k % 11)
    file = sprintf("%s/ch%04d.psd", dir, k)
    printf "20 %g\n%g %g\n%g %g\n", plateau / (1 + k % 4), low, plateau, high, plateau > file
    if (k % 3 == 0) printf "%g %g\n", (high + 2000) / 2, plateau / 2 > file
    printf "2000 %g\n", plateau / (2 + k % 5) > file
    close(file)
  }
}'

# The README's command, as written there.
batch=$(awk '/^<!-- batch: one machine -->$/ { found = 1 } found && /^```sh$/ { getline; print; exit }' \
  "$here/README.md")
[ -n "$batch" ] || { echo "batch_runs.sh: no one-machine command in README.md" >&2; exit 2; }

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
cd "$work"

# One run alone, as the batch runs it, SINGLE_RUNS times in a row.
start=$(now)
for i in $(seq "$single_runs"); do
  psd=$(printf 'psds/ch%04d.psd' $(( (i - 1) % count )))
  kolmaren --psd "$psd" --duration 60 --exponent 4 --q 10 --out-dir alone/$i > /dev/null
done
single=$(calc "($(now) - $start) / $single_runs")
rm -rf alone

# parallel alone: the same jobs doing nothing, for its own cost per job.
start=$(now)
parallel true ::: psds/*
empty=$(calc "$(now) - $start")

start=$(now)
bash -c "$batch"
elapsed=$(calc "$(now) - $start")
made=$(find runs -name vrs.out | wc -l)
[ "$made" -eq "$count" ] || { echo "batch_runs.sh: $made of $count runs made" >&2; exit 1; }

printf 'PSDs                     %d\n' "$count"
printf 'cores                    %d\n' "$cores"
printf 'single run               %.2f ms (mean of %d, one after another)\n' "$(calc "$single * 1000")" "$single_runs"
printf 'batch (README command)   %.2f s, %.0f runs/s\n' "$elapsed" "$(calc "$count / $elapsed")"
printf 'single x %d / cores    %.2f s, %.0f runs/s\n' "$count" "$(calc "$single * $count / $cores")" \
  "$(calc "$cores / $single")"
printf 'batch against ideal      %.2f\n' "$(calc "($single * $count / $cores) / $elapsed")"
printf 'parallel true, same jobs %.2f s, %.2f ms per job\n' "$empty" "$(calc "$empty * 1000 / $count")"
