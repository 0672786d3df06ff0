#!/usr/bin/env bash
# Whole runs of the kolmaren binary with the answers piped in: wall time per
# run, peak memory and heap allocations at the narrow (grid 180) and the
# widest (grid 4999) input, and with --profile where the time goes.
#
#   bench/whole_run.sh [--profile] [path/to/kolmaren]
#
# Default binary: build-bench/kolmaren next to this folder. RUNS (default 30)
# sets the timed runs per input. Uses hyperfine when installed, else a loop
# timed with date +%s%N; peak memory needs GNU time (/usr/bin/time, Debian
# package "time"); allocation counts need valgrind, the profile perf (or
# valgrind's callgrind where perf may not sample).
# The runs write their result files into a temporary folder (TMPDIR, else
# /tmp); TMPDIR=/dev/shm keeps a busy disk out of the figures.
#
# In the same sitting it times an empty C++ program and, when kolmaren_bench
# is next to the binary, the sweep kernel at grid 4999, and shows the widest
# run against their sum. BASELINE=path/to/an/older/kolmaren times that
# binary beside this one, and callgrind's instruction counts of both.
set -euo pipefail

profile=0
if [[ "${1:-}" == "--profile" ]]; then
  profile=1
  shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build-bench/kolmaren}")
runs=${RUNS:-30}
[[ -x "$bin" ]] || { echo "no kolmaren binary at $bin (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Keyboard answers: method, breakpoint count, pairs, duration 60 s,
# exponent 4.0, damping given as a ratio, 0.05.
printf '1\n2\n20 0.04\n200 0.04\n60\n1\n1\n0.05\n' > grid180.ans
printf '1\n2\n10 0.04\n6000 0.04\n60\n1\n1\n0.05\n' > grid4999.ans
# The most breakpoints a run keeps, 10 to 6000 Hz, read from a file: every
# grid point then searches thousands of segments and thousands of rows are
# printed besides the sweep.
awk 'BEGIN { for (i = 0; i < 5000; i++)
               printf "%.6f %s\n", 10 + 5990 * i / 4999, (i % 2 ? "0.02" : "0.04") }' \
  > breakpoints5000.txt
printf '2\nbreakpoints5000.txt\n60\n1\n1\n0.05\n' > bp5000.ans
inputs=(grid180 grid4999 bp5000)

echo "binary: $bin"
for input in "${inputs[@]}"; do
  "$bin" < "$input.ans" > /dev/null
  echo "$input: $(wc -l < a.int) grid points, $(wc -l < vrs.txt) sweep rows"
done

# The least of the runs is the figure least disturbed by other work on the
# machine; the mean is shown beside it. kolmaren_run_timer (built with the
# benchmarks) starts each run without a shell and lets the programs take
# turns. Without it the runs go through hyperfine and its shell correction,
# or a loop timed with date.
timer="$(dirname "$bin")/kolmaren_run_timer"
time_runs() {  # name input program
  if command -v hyperfine > /dev/null; then
    hyperfine --style basic --warmup 5 --runs "$runs" -n "$1" "'$3' < $2 > /dev/null" 2>&1 |
      awk -v name="$1" '/Time \(mean/ { match($0, /[0-9.]+ (ms|µs|s)/); mean = substr($0, RSTART, RLENGTH) }
                        /Range/ { match($0, /[0-9.]+ (ms|µs|s)/)
                                  printf "%-22s min %s, mean %s\n", name, substr($0, RSTART, RLENGTH), mean }'
  else
    for ((i = 0; i < runs; i++)); do
      start=$(date +%s%N)
      "$3" < "$2" > /dev/null
      echo $(($(date +%s%N) - start))
    done | awk -v name="$1" '{ s += $1; if (NR == 1 || $1 < m) m = $1 }
      END { printf "%-22s min %.3f ms, mean %.3f ms over %d runs\n", name, m / 1e6, s / NR / 1e6, NR }'
  fi
}
# Milliseconds of the "min x ms" (or us, s) in a line.
min_ms() {
  awk '{ match($0, /min [0-9.]+ (ms|us|µs|s)/); split(substr($0, RSTART, RLENGTH), f, " ")
         v = f[2]; if (f[3] ~ /^(us|µs)$/) v /= 1000; if (f[3] == "s") v *= 1000; print v }'
}

echo
echo "== wall time per run, with an empty C++ program and the sweep kernel (one sitting)"
printf 'int main() { return 0; }\n' > empty.cpp
c++ -O2 empty.cpp -o empty_program
names=("empty C++ program") pairs=(grid4999.ans ./empty_program)
for input in "${inputs[@]}"; do
  names+=("$input") pairs+=("$input.ans" "$bin")
  if [[ -n "${BASELINE:-}" ]]; then
    names+=("$input (baseline)") pairs+=("$input.ans" "$(realpath "$BASELINE")")
  fi
done
if [[ -x "$timer" ]]; then
  mapfile -t lines < <("$timer" "$runs" "${pairs[@]}")  # the runs take turns
else
  lines=()
  for ((i = 0; i < ${#names[@]}; i++)); do
    lines+=("$(time_runs "${names[i]}" "${pairs[2 * i]}" "${pairs[2 * i + 1]}" | cut -c24-)")
  done
fi
for ((i = 0; i < ${#names[@]}; i++)); do
  printf '%-22s %s\n' "${names[i]}" "${lines[i]}"
done
empty_line=${lines[0]}
widest_line=${lines[$([[ -n "${BASELINE:-}" ]] && echo 3 || echo 2)]}
kernel_bench="$(dirname "$bin")/kolmaren_bench"
if [[ -x "$kernel_bench" ]]; then
  kernel_us=$("$kernel_bench" --benchmark_filter='BM_sweep_sums/kernel/low_hz:10/high_hz:6000$' \
                --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
                --benchmark_format=csv 2> /dev/null |
              awk -F, '/_median/ { scale = $5 ~ /ns/ ? 0.001 : ($5 ~ /ms/ ? 1000 : 1)
                                   print $3 * scale }')  # real time in us
  empty_ms=$(min_ms <<< "$empty_line")
  widest_ms=$(min_ms <<< "$widest_line")
  awk -v k="$kernel_us" -v e="$empty_ms" -v w="$widest_ms" 'BEGIN {
    printf "sweep kernel at grid 4999 (median of 5): %.3f ms\n", k / 1000
    printf "widest run / (kernel + empty program) = %.2f / (%.3f + %.2f) = %.2f\n",
           w, k / 1000, e, w / (k / 1000 + e) }'
else
  echo "(no kolmaren_bench next to the binary: the kernel is not timed)"
fi

if [[ -n "${BASELINE:-}" ]] && command -v valgrind > /dev/null; then
  echo
  echo "== instructions per run (callgrind), this binary against the baseline"
  for input in "${inputs[@]}"; do
    for side in "$bin" "$(realpath "$BASELINE")"; do
      valgrind --tool=callgrind --callgrind-out-file=count.out "$side" < "$input.ans" \
        > /dev/null 2>&1
      printf '%s' "$(callgrind_annotate count.out 2> /dev/null | awk '/PROGRAM TOTALS/ { print $1 }') "
    done | awk -v name="$input" '{ printf "%-10s %s against %s\n", name, $1, $2 }'
  done
fi

echo
echo "== peak memory (maximum resident set size)"
if [[ -x /usr/bin/time ]]; then
  for input in "${inputs[@]}"; do
    /usr/bin/time -v "$bin" < "$input.ans" > /dev/null 2> time.txt
    echo "$input: $(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt) kB"
  done
else
  echo "GNU time missing: apt-get install time"
fi

# The analysis works in fixed tables: the count of heap blocks a run takes
# (streams, buffers) must not grow with the grid.
echo
echo "== heap allocations"
if ! ldd "$bin" > /dev/null 2>&1; then
  echo "(a static binary: valgrind sees none of its heap blocks; configure with"
  echo " -DKOLMAREN_STATIC=OFF to count them)"
elif command -v valgrind > /dev/null; then
  for input in "${inputs[@]}"; do
    valgrind --tool=memcheck "$bin" < "$input.ans" > /dev/null 2> memcheck.txt
    echo "$input: $(grep -o 'total heap usage: .*' memcheck.txt)"
  done
else
  echo "valgrind missing: apt-get install valgrind"
fi

if ((profile)); then
  echo
  echo "== where the time goes (share of the kolmaren process)"
  for input in grid4999 bp5000; do
    echo "-- $input"
    if perf record -q -e cpu-clock -F 20000 -o perf.data -- \
         sh -c "for i in \$(seq 20); do '$bin' < $input.ans > /dev/null; done" \
         2> /dev/null; then
      perf report -i perf.data --comm kolmaren --percentage relative --no-children \
        --sort dso,symbol --stdio 2> /dev/null |
        awk '/^ +[0-9]/ && ++n <= 12 { printf "  %7s  %-22s %s\n", $1, $2, $4 }'
    else
      echo "  (callgrind counts instructions, not time: a division counts as one)"
      valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$bin" \
        < "$input.ans" > /dev/null 2>&1
      callgrind_annotate callgrind.out 2> /dev/null |
        awk '/file:function/ { n = 1 } n && n++ <= 13'
    fi
  done
fi
