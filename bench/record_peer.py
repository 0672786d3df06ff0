#!/usr/bin/env python3
"""The numpy/scipy peer of kolmaren-record's response engine, for the speed
comparison (bench/record_speed.py runs both on the same record).

For one channel of raw little-endian f32 samples and each of kolmaren's
natural frequencies up to a tenth of the rate: the same digital filter as
kolmaren-record (exact poles; five acceleration taps exact at 0 Hz and fn
and fitted between, three displacement taps matched at 0 Hz and fn) by
scipy.signal.lfilter, once for the absolute acceleration and once for the
relative displacement; response RMS, largest absolute value and displacement
RMS by numpy; the turning points as numpy's sign changes of the difference;
ASTM E1049 rainflow (residue as half cycles) as a Python loop summing
(range / 2)^b per exponent.

    record_peer.py RECORD.f32 RATE Q [--csv FILE]
"""
import argparse
import math
import sys

import numpy as np
from scipy.signal import lfilter

EXPONENTS = (4.0, 6.4)


def natural_frequencies(rate):
    fn, out = 5.0, []
    step = 2.0 ** (1.0 / 24.0)
    while fn <= 10000.0:
        if fn <= rate / 10:
            out.append(fn)
        fn *= step
    return out


def matched_numerator(a1, a2, w, dc_gain, at_fn):
    """n0 + n1 q + n2 q^2 equal to dc_gain D(1) at q = 1 and at_fn D(q) at fn."""
    q = complex(math.cos(w), -math.sin(w))
    d1 = 1 + a1 + a2
    dq = 1 + a1 * q + a2 * q * q
    total = dc_gain * d1
    target = at_fn * dq
    c1 = -2 * math.sin(w / 2) ** 2
    c2 = -2 * math.sin(w) ** 2
    s1, s2 = math.sin(w), math.sin(2 * w)
    re, im = target.real - total, -target.imag
    det = c1 * s2 - c2 * s1
    n1 = (re * s2 - c2 * im) / det
    n2 = (c1 * im - s1 * re) / det
    return [total - n1 - n2, n1, n2]


DELAY = 1.5            # samples the acceleration comes out late
EVEN_POINTS = 256      # fitting frequencies, evenly to the Nyquist frequency
RESONANCE_POINTS = 65  # and around the resonance, +-4 half-power bandwidths


def acceleration(x, w, zeta):
    s = 1j * x
    return (2 * zeta * w * s + w * w) / (s * s + 2 * zeta * w * s + w * w)


def acceleration_taps(a, w, zeta):
    """Five taps: three matched at 0 Hz and fn (with the delay's phase),
    plus c1 V(q) + c2 q V(q), V(q) = (1 - q)(1 - 2 cos(w) q + q^2), the two
    fitted by least squares to the relative error of the delayed continuous
    response."""
    base = matched_numerator(a[1], a[2], w, 1.0,
                             acceleration(w, w, zeta) * np.exp(-1j * w * DELAY))
    x = np.concatenate([np.pi * np.arange(1, EVEN_POINTS + 1) / EVEN_POINTS,
                        w * (1 + zeta * 4 * np.linspace(-1, 1, RESONANCE_POINTS))])
    x = x[(x > 0) & (x <= np.pi)]
    q = np.exp(-1j * x)
    h = acceleration(x, w, zeta)
    d = 1 + a[1] * q + a[2] * q * q
    weight = 1 / (d * h)
    v = (1 - q) * (1 - 2 * math.cos(w) * q + q * q) * weight
    miss = (h * d * np.exp(-1j * x * DELAY) - (base[0] + base[1] * q + base[2] * q * q)) * weight
    design = np.stack([v, q * v], axis=1)
    c, *_ = np.linalg.lstsq(np.concatenate([design.real, design.imag]),
                            np.concatenate([miss.real, miss.imag]), rcond=None)
    k = 1 + 2 * math.cos(w)
    taps = np.array(base + [0.0, 0.0])
    for j, cj in enumerate(c):
        taps[j:j + 4] += cj * np.array([1, -k, k, -1])
    return list(taps)


def coefficients(fn, zeta, rate):
    wn = 2 * math.pi * fn
    t = 1 / rate
    wd = wn * math.sqrt(1 - zeta * zeta)
    e = math.exp(-zeta * wn * t)
    a = [1.0, -2 * e * math.cos(wd * t), e * e]
    w = wn * t
    b = acceleration_taps(a, w, zeta)
    c = matched_numerator(a[1], a[2], w, 1 / wn ** 2, complex(0, -1 / (2 * zeta * wn ** 2)))
    return b, c, a


def rainflow_sums(reversals, exponents):
    """ASTM E1049-85 5.4.4, the residue counted as half cycles."""
    sums = [0.0] * len(exponents)
    stack = []
    for value in reversals:
        stack.append(value)
        while len(stack) >= 3:
            x = abs(stack[-1] - stack[-2])
            y = abs(stack[-2] - stack[-3])
            if x < y:
                break
            amplitude = y / 2
            if len(stack) == 3:
                for k, b in enumerate(exponents):
                    sums[k] += 0.5 * amplitude ** b
                stack.pop(0)
            else:
                for k, b in enumerate(exponents):
                    sums[k] += amplitude ** b
                last = stack.pop()
                stack.pop()
                stack.pop()
                stack.append(last)
    for i in range(1, len(stack)):
        amplitude = abs(stack[i] - stack[i - 1]) / 2
        for k, b in enumerate(exponents):
            sums[k] += 0.5 * amplitude ** b
    return sums


def respond(x, fn, zeta, rate):
    b, c, a = coefficients(fn, zeta, rate)
    y = lfilter(b, a, x)
    d = lfilter(c, a, x)
    slope = np.sign(np.diff(y))
    turning = np.nonzero(slope[1:] * slope[:-1] < 0)[0] + 1
    reversals = np.concatenate(([y[0]], y[turning], [y[-1]]))
    sums = rainflow_sums(reversals.tolist(), EXPONENTS)
    return (math.sqrt(np.mean(y * y)), float(np.max(np.abs(y))),
            math.sqrt(np.mean(d * d)) * 386.0, sums)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("record")
    parser.add_argument("rate", type=float)
    parser.add_argument("q", type=float)
    parser.add_argument("--csv")
    args = parser.parse_args()
    x = np.fromfile(args.record, dtype="<f4").astype(np.float64)
    x -= x.mean()
    zeta = 1 / (2 * args.q)
    rows = [(fn,) + respond(x, fn, zeta, args.rate) for fn in natural_frequencies(args.rate)]
    if args.csv:
        with open(args.csv, "w") as out:
            out.write("fn_hz,response_grms,peak_g,relative_displacement_in,sum_b4,sum_b6.4\n")
            for fn, r, p, d, s in rows:
                out.write(f"{fn:.8g},{r:.8g},{p:.8g},{d:.8g},{s[0]:.8g},{s[1]:.8g}\n")
    print(f"{len(rows)} natural frequencies", file=sys.stderr)


if __name__ == "__main__":
    main()
