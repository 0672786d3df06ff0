#!/usr/bin/env python3
"""The Python module's speed, in one sitting:

1. the cost of one call: response_spectra at one natural frequency of a
   two-breakpoint PSD, and analyse_record of 2048 samples, against an empty
   call of a pybind11 function (len of a numpy array) as the floor;
2. the exact response spectra of a PSD at kolmaren's 264 natural
   frequencies, side by side with numpy computing the same integrals (the
   SDOF response of the log-log PSD by the trapezoid rule on a fine
   logarithmic grid, refined around each natural frequency), with their
   largest difference (goal: the module at least 100 times faster).

    bench/python_speed.py BUILD_DIR [--repeat N]

BUILD_DIR/python holds the module; run it with the Python it was built for
(the one CMake names, /usr/bin/python3 on Debian).
"""
import argparse
import math
import os
import sys
import time

try:
    import numpy as np
except ImportError:
    DEBIAN_PYTHON = "/usr/bin/python3"
    if os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON) and \
            os.path.exists(DEBIAN_PYTHON) and not os.environ.get("KOLMAREN_BENCH_REEXEC"):
        os.environ["KOLMAREN_BENCH_REEXEC"] = "1"
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
    sys.exit("python_speed.py: needs numpy; on Debian: scripts/install-packages.sh python3-numpy")

G_IN_PER_S2 = 386.0
Q = 10.0
# The field PSD of examples/field.psd: narrow peaks, where a coarse grid errs.
FREQ = np.array([10, 40, 55, 70, 200, 250, 320, 900, 1000, 1100, 2000], dtype=float)
LEVEL = np.array([0.002, 0.004, 0.06, 0.004, 0.008, 0.08, 0.008, 0.01, 0.05, 0.01, 0.002])
# The numpy peer's grid: this many points per decade over the whole band,
# and as many again within five half-power bandwidths of fn, where the
# integrand peaks; fine enough for five or six significant digits.
POINTS_PER_DECADE = 20000
PEAK_POINTS = 20000
PEAK_HALF_WIDTHS = 5


def best_of(repeat, call):
    best = math.inf
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def per_call(repeat, calls, call):
    return best_of(repeat, lambda: [call() for _ in range(calls)]) / calls


def numpy_spectra(freq, level, fn_hz, zeta):
    """R (GRMS) and the relative displacement (inch RMS) per natural
    frequency, each integral by the trapezoid rule."""
    decades = math.log10(freq[-1] / freq[0])
    base = np.geomspace(freq[0], freq[-1], int(POINTS_PER_DECADE * decades) + 1)
    log_f, log_level = np.log(freq), np.log(level)
    response, displacement = [], []
    for fn in fn_hz:
        half_width = PEAK_HALF_WIDTHS * zeta * fn
        low, high = max(freq[0], fn - half_width), min(freq[-1], fn + half_width)
        f = base if low >= high else np.union1d(base, np.linspace(low, high, PEAK_POINTS))
        psd = np.exp(np.interp(np.log(f), log_f, log_level))
        rho = f / fn
        denominator = (1 - rho**2) ** 2 + (2 * zeta * rho) ** 2
        response.append(math.sqrt(np.trapz((1 + (2 * zeta * rho) ** 2) / denominator * psd, f)))
        disp = psd / ((fn**2 - f**2) ** 2 + (2 * zeta * fn * f) ** 2)
        displacement.append(math.sqrt(np.trapz(disp, f)) * G_IN_PER_S2 / (2 * math.pi) ** 2)
    return np.array(response), np.array(displacement)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import kolmaren

    print(f"kolmaren {kolmaren.__version__} from {kolmaren.__file__}")
    small = np.array([20.0, 2000.0]), np.array([0.01, 0.01])
    floor = per_call(args.repeat, 20000, lambda: len(small[0]))
    one_row = per_call(args.repeat, 2000, lambda: kolmaren.response_spectra(*small, fn_hz=[100.0]))
    samples = np.random.default_rng(1).standard_normal(2048)
    record = per_call(args.repeat, 50, lambda: kolmaren.analyse_record(samples, 1000.0, q=Q, df_hz=10.0, threads=1))
    record_rows = kolmaren.analyse_record(samples, 1000.0, q=Q, df_hz=10.0, threads=1).fn_hz.size
    print("\nper call (best of %d)" % args.repeat)
    print(f"  len(array), the floor                       {floor * 1e6:10.2f} us")
    print(f"  response_spectra, 2 breakpoints, 1 row      {one_row * 1e6:10.2f} us")
    print(f"  analyse_record, 2048 samples, {record_rows} rows      {record * 1e6:10.2f} us")

    fn = kolmaren.response_spectra(FREQ, LEVEL).fn_hz
    zeta = 1 / (2 * Q)
    ours = kolmaren.response_spectra(FREQ, LEVEL, q=Q, fn_hz=fn)
    module_s = best_of(args.repeat, lambda: kolmaren.response_spectra(FREQ, LEVEL, q=Q, fn_hz=fn))
    start = time.perf_counter()
    peer_r, peer_d = numpy_spectra(FREQ, LEVEL, fn, zeta)
    peer_s = time.perf_counter() - start
    r_diff = np.max(np.abs(ours.response_grms / peer_r - 1))
    d_diff = np.max(np.abs(ours.displacement_in / peer_d - 1))
    print(f"\nexact spectra of examples/field.psd ({FREQ.size} breakpoints), Q {Q:g}, {fn.size} rows")
    print(f"  kolmaren.response_spectra                   {module_s * 1e3:10.3f} ms")
    print(f"  numpy, trapezoid rule on a fine grid         {peer_s * 1e3:10.1f} ms")
    print(f"  module faster by                             {peer_s / module_s:10.0f} x (goal 100 x)")
    print(f"  largest difference: R {r_diff:.1e}, relative displacement {d_diff:.1e}")
    return 0 if peer_s / module_s >= 100 else 1


if __name__ == "__main__":
    sys.exit(main())
