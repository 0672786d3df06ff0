"""response_spectra against kolmaren-compare's exact values for kolmaren's
own runs, and against a slow numpy integration of the SDOF response."""
import math

import numpy as np
import pytest

from conftest import make_kolmaren_run, program, read_csv, run

TEST_PSD = ([20.0, 80.0, 350.0, 2000.0], [0.01, 0.04, 0.04, 0.007])
FIELD_PSD = ([20.0, 150.0, 200.0, 225.0, 250.0, 1000.0, 2000.0], [0.01, 0.045, 0.045, 0.45, 0.045, 0.045, 0.012])
G_IN_PER_S2 = 386.0


def loglog_level(psd, f):
    return np.exp(np.interp(np.log(f), np.log(psd[0]), np.log(psd[1])))


def slow_response(psd, fn, zeta, points=400_001):
    """R and the relative displacement (inch RMS) by the trapezoid rule on a
    fine logarithmic grid over the PSD band: the SDOF integrals written
    from their definitions."""
    f = np.geomspace(psd[0][0], psd[0][-1], points)
    rho = f / fn
    denominator = (1 - rho**2) ** 2 + (2 * zeta * rho) ** 2
    level = loglog_level(psd, f)
    accel = (1 + (2 * zeta * rho) ** 2) / denominator * level
    disp = level / ((fn**2 - f**2) ** 2 + (2 * zeta * fn * f) ** 2)
    r = math.sqrt(np.trapz(accel, f))
    d = math.sqrt(np.trapz(disp, f)) * G_IN_PER_S2 / (2 * math.pi) ** 2
    return r, d


@pytest.mark.parametrize("q,fn", [(10.0, 30.0), (10.0, 224.0), (25.0, 140.0), (5.0, 1500.0)])
def test_exact_response_against_slow_integration(kolmaren_module, q, fn):
    s = kolmaren_module.response_spectra(*FIELD_PSD, q=q, duration=600, fn_hz=[fn])
    r, d = slow_response(FIELD_PSD, fn, 1 / (2 * q))
    assert s.response_grms[0] == pytest.approx(r, rel=1e-5)
    assert s.displacement_in[0] == pytest.approx(d, rel=1e-5)
    # The derived columns from their closed forms.
    assert s.extreme_g[0] == pytest.approx(s.response_grms[0] * math.sqrt(2 * math.log(fn * 600)), rel=1e-12)
    assert s.fatigue[4.0][0] == pytest.approx(fn * 600 * 8.0 * math.sqrt(math.pi / 2) * s.response_grms[0] ** 4,
                                              rel=1e-12)


def test_overall_values_against_closed_form(kolmaren_module):
    s = kolmaren_module.response_spectra(*FIELD_PSD)
    f, w = np.array(FIELD_PSD[0]), np.array(FIELD_PSD[1])
    slope = np.diff(np.log(w)) / np.diff(np.log(f))
    area = np.where(np.isclose(slope, -1), w[:-1] * f[:-1] * np.log(f[1:] / f[:-1]),
                    w[:-1] * f[:-1] / (slope + 1) * ((f[1:] / f[:-1]) ** (slope + 1) - 1))
    assert s.overall_grms == pytest.approx(math.sqrt(area.sum()), rel=1e-12)
    fine = np.geomspace(f[0], f[-1], 400_001)
    velocity = math.sqrt(np.trapz(loglog_level(FIELD_PSD, fine) / (2 * math.pi * fine) ** 2, fine)) * G_IN_PER_S2
    assert s.overall_velocity_ips == pytest.approx(velocity, rel=1e-4)


def test_defaults_are_kolmarens_natural_frequencies_q10_one_second(kolmaren_module):
    s = kolmaren_module.response_spectra(*TEST_PSD)
    assert s.fn_hz.size == 264 and s.fn_hz[0] == 5.0
    assert np.allclose(np.diff(np.log2(s.fn_hz)), 1 / 24, rtol=1e-9)
    assert (s.q, s.duration_s, s.exponents) == (10.0, 1.0, [4.0, 6.4])
    explicit = kolmaren_module.response_spectra(*TEST_PSD, damping=0.05, duration=1.0, exponents=[6.4, 4])
    assert np.array_equal(explicit.response_grms, s.response_grms)
    assert np.array_equal(explicit.fatigue[6.4], s.fatigue[6.4])


def test_spectra_equal_kolmaren_compare_exact_values(kolmaren_module, tmp_path):
    """kolmaren-compare judges the exact spectra of each run's a.psd: its CSV
    prints them to ten digits."""
    make_kolmaren_run(tmp_path / "field", *FIELD_PSD, duration=600)
    make_kolmaren_run(tmp_path / "test", *TEST_PSD, duration=60)
    result = run([program("kolmaren-compare"), "field", "test", "--csv", "margins.csv"], tmp_path)
    assert result.returncode in (0, 1), result.stderr
    table = read_csv(tmp_path / "margins.csv")
    # The runs' natural frequencies as their files print them (six decimals).
    assert np.allclose(kolmaren_module.response_spectra(*TEST_PSD).fn_hz, table["fn_hz"], rtol=1e-6)
    field = kolmaren_module.response_spectra(*FIELD_PSD, q=10, duration=600, fn_hz=table["fn_hz"])
    test = kolmaren_module.response_spectra(*TEST_PSD, q=10, duration=60, fn_hz=table["fn_hz"])
    for ours, theirs in [(field.response_grms, "field_vrs_grms"), (test.response_grms, "test_vrs_grms"),
                         (field.extreme_g, "field_ers_g"), (test.extreme_g, "test_ers_g")]:
        assert np.allclose(ours, table[theirs], rtol=1e-9, atol=0), theirs
    ratio = test.fatigue[4.0] / field.fatigue[4.0]
    assert np.allclose(ratio, table["damage_ratio_b4"], rtol=1e-9)


BAD_SPECTRA = [
    (dict(freq_hz=[20, 10], level=[1, 1]), "breakpoint frequencies that do not rise"),
    (dict(freq_hz=[20, 100], level=[1, -1]), "level"),
    (dict(freq_hz=[20], level=[1]), "two"),
    (dict(freq_hz=[20, 100], level=[1]), "differ in length"),
    (dict(freq_hz=[20, 100], level=[1, 1], q=500), "--q needs"),
    (dict(freq_hz=[20, 100], level=[1, 1], q=10, damping=0.05), "--q and --damping both given"),
    (dict(freq_hz=[20, 100], level=[1, 1], exponents=[4, 4]), "--exponents"),
    (dict(freq_hz=[20, 100], level=[1, 1], duration=-1), "duration"),
    (dict(freq_hz=[20, 100], level=[1, 1], fn_hz=[10, np.nan]), "fn_hz holds nan"),
    (dict(freq_hz=[20, np.nan], level=[1, 1]), "frequenc"),
]


@pytest.mark.parametrize("arguments,message", BAD_SPECTRA)
def test_damaged_psd_raises_with_its_reason(kolmaren_module, arguments, message):
    arguments = dict(arguments)
    with pytest.raises(ValueError, match=message):
        kolmaren_module.response_spectra(arguments.pop("freq_hz"), arguments.pop("level"), **arguments)


def test_breakpoints_of_any_layout_and_dtype(kolmaren_module):
    """Columns of a table (strided), float32 and integers give the spectra
    of the same numbers as lists."""
    table = np.column_stack(FIELD_PSD)
    expected = kolmaren_module.response_spectra(*FIELD_PSD, fn_hz=[30.0, 224.0])
    for freq, level in [(table[:, 0], table[:, 1]), (table.T[0], table.T[1])]:
        got = kolmaren_module.response_spectra(freq, level, fn_hz=np.array([[30.0, 224.0]])[0])
        assert np.array_equal(got.response_grms, expected.response_grms)
    single = kolmaren_module.response_spectra(np.array(FIELD_PSD[0], dtype=np.float32),
                                              np.array(FIELD_PSD[1], dtype=np.float32), fn_hz=[30.0, 224.0])
    assert np.allclose(single.response_grms, expected.response_grms, rtol=1e-6)
    integers = kolmaren_module.response_spectra([20, 2000], [1, 1], fn_hz=[100])
    assert integers.response_grms[0] == kolmaren_module.response_spectra([20.0, 2000.0], [1.0, 1.0], fn_hz=[100.0]).response_grms[0]
