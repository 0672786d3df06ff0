#!/usr/bin/env python3
"""kolmaren-record's speed, in one sitting:

1. one channel of one hour at 10 kHz (36 million samples, raw f32) through
   every natural frequency up to 1 kHz: wall time and peak memory of
   kolmaren-record (goal: at most 30 s and under 64 MB);
2. the same on a 5-minute record against the numpy/scipy peer
   (bench/record_peer.py), side by side (goal: at least 30 times faster),
   with the response values of both compared.

    bench/record_speed.py BUILD_DIR [--hour-only | --peer-only] [--keep DIR]

The records are Gaussian noise shaped by a band-pass (20 Hz to 2 kHz),
written in blocks, so generating them needs little memory; they go to
TMPDIR (/dev/shm keeps a busy disk out of the figures).
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile
import time

try:
    import numpy as np
    from scipy.signal import butter, sosfilt, sosfilt_zi
except ImportError:
    # Debian's python3-numpy and python3-scipy install into Debian's own
    # Python; a python3 found first on PATH (pyenv, a venv) may lack them.
    DEBIAN_PYTHON = "/usr/bin/python3"
    if os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON) and \
            os.path.exists(DEBIAN_PYTHON) and not os.environ.get("KOLMAREN_BENCH_REEXEC"):
        os.environ["KOLMAREN_BENCH_REEXEC"] = "1"
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
    sys.exit("record_speed.py: needs numpy and scipy; on Debian: "
             "scripts/install-packages.sh python3-numpy python3-scipy")

RATE = 10000.0
Q = 10.0


def make_record(path, seconds, seed=1):
    sos = butter(4, [20, 2000], btype="bandpass", fs=RATE, output="sos")
    zi = sosfilt_zi(sos) * 0.0
    rng = np.random.default_rng(seed)
    left = int(seconds * RATE)
    with open(path, "wb") as out:
        while left > 0:
            n = min(left, 1 << 20)
            block, zi = sosfilt(sos, rng.standard_normal(n), zi=zi)
            (block * 3.0).astype("<f4").tofile(out)
            left -= n


def timed(command):
    """Wall time, peak resident memory (MB) and CPU time of one child. The
    memory comes from GNU time, which measures the program alone (a child
    forked from this Python process would count the Python's pages too)."""
    start = time.perf_counter()
    child = subprocess.run(["/usr/bin/time", "-f", "%M %U %S"] + command,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    if child.returncode not in (0, 1):
        sys.exit(f"{command[0]} failed: {child.stderr}")
    rss_kb, user, system = child.stderr.strip().splitlines()[-1].split()
    return wall, float(rss_kb) / 1024.0, float(user) + float(system)


def program(build, record, out_dir):
    return [os.path.join(build, "kolmaren-record"), record, "--format", "f32", "--rate",
            str(RATE), "--q", str(Q), "--out-dir", out_dir]


def compare_values(program_csv, peer_csv):
    with open(program_csv) as a, open(peer_csv) as b:
        ours = list(csv.DictReader(a))
        theirs = list(csv.DictReader(b))
    worst_rms = max(abs(float(o["response_grms"]) / float(t["response_grms"]) - 1)
                    for o, t in zip(ours, theirs))
    return len(ours), len(theirs), worst_rms


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--hour-only", action="store_true")
    parser.add_argument("--peer-only", action="store_true")
    parser.add_argument("--keep")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="kolmaren-record-bench-")
    os.makedirs(work, exist_ok=True)
    print(f"cores {os.cpu_count()}, records in {work}")

    if not args.peer_only:
        hour = os.path.join(work, "hour.f32")
        if not os.path.exists(hour):
            make_record(hour, 3600)
        wall, rss, cpu = timed(program(args.build, hour, os.path.join(work, "out-hour")))
        print(f"one hour at 10 kHz (36e6 samples), 184 natural frequencies to 1 kHz: "
              f"{wall:.1f} s wall, {cpu:.1f} s CPU, peak memory {rss:.1f} MB")
        sample_fn = 36e6 * 184
        print(f"  {cpu / sample_fn * 1e9:.2f} ns CPU per sample and natural frequency")

    if not args.hour_only:
        five = os.path.join(work, "five-minutes.f32")
        if not os.path.exists(five):
            make_record(five, 300, seed=2)
        peer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "record_peer.py")
        peer_csv = os.path.join(work, "peer.csv")
        ours = timed(program(args.build, five, os.path.join(work, "out-five")))
        theirs = timed([sys.executable, peer, five, str(RATE), str(Q), "--csv", peer_csv])
        print(f"five minutes at 10 kHz: kolmaren-record {ours[0]:.2f} s wall "
              f"({ours[2]:.2f} s CPU, {ours[1]:.1f} MB); numpy/scipy peer {theirs[0]:.1f} s wall "
              f"({theirs[2]:.1f} s CPU, {theirs[1]:.0f} MB); {theirs[0] / ours[0]:.0f} times faster")
        rows, peer_rows, worst = compare_values(
            os.path.join(work, "out-five", "five-minutes", "spectra.csv"), peer_csv)
        print(f"  rows {rows} and {peer_rows}; response RMS differs by at most {worst * 100:.3f} %")


if __name__ == "__main__":
    main()
