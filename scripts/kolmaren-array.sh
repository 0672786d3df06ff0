#!/usr/bin/env bash
#SBATCH --job-name=kolmaren
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time=00:05:00
#SBATCH --output=slurm-%A_%a.log
# One kolmaren run per task of a Slurm job array: task N runs the N-th PSD
# (from 1, in the C locale's name order) of PSD_DIR into RUN_DIR/NAME; the
# console text is not kept, standard error goes to the task's log. The other
# arguments are kolmaren's own (--duration, --exponent, --damping or --q).
#   n=$(find psds -maxdepth 1 -type f | wc -l)
#   sbatch --array=1-"$n" scripts/kolmaren-array.sh psds runs --duration 60 --exponent 4 --q 10
set -euo pipefail

if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=1-N kolmaren-array.sh PSD_DIR RUN_DIR KOLMAREN_OPTIONS..." >&2
  exit 2
fi
psd_dir=$1
run_dir=$2
shift 2

mapfile -d '' -t psds < <(find "$psd_dir" -maxdepth 1 -type f -print0 | LC_ALL=C sort -z)
task=$SLURM_ARRAY_TASK_ID
if [ "$task" -lt 1 ] || [ "$task" -gt "${#psds[@]}" ]; then
  echo "kolmaren-array.sh: task $task, but $psd_dir holds ${#psds[@]} PSD files" >&2
  exit 2
fi
psd=${psds[task - 1]}
exec kolmaren --psd "$psd" --out-dir "$run_dir/$(basename "$psd")" "$@" >/dev/null
