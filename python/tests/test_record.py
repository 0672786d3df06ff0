"""analyse_record against kolmaren-record's files for the same samples
(written as raw f64, read back bit for bit), against numpy's moments and
scipy's Welch PSD, on arrays of every layout, and with the lock released."""
import threading
import time
import warnings

import numpy as np
import pytest

from conftest import program, read_csv, run

RATE_HZ = 4000.0


def record(seconds=8.0, channels=1, seed=7):
    """Broadband noise through a resonance near 300 Hz, so that the spectra
    have a shape: samples x channels."""
    rng = np.random.default_rng(seed)
    n = int(seconds * RATE_HZ)
    white = rng.standard_normal((n, channels))
    kernel = np.sin(2 * np.pi * 300 * np.arange(64) / RATE_HZ) * np.exp(-np.arange(64) / 20)
    shaped = np.stack([np.convolve(white[:, c], kernel, mode="same") for c in range(channels)], axis=1)
    return shaped + 0.3 * white


def kolmaren_record(tmp_path, samples, *extra):
    """kolmaren-record on the samples as raw f64: its spectra.csv, welch.psd
    and standard error per channel folder."""
    samples = np.asarray(samples, dtype="<f8")
    channels = 1 if samples.ndim == 1 else samples.shape[1]
    path = tmp_path / "rec.f64"
    samples.tofile(path)
    result = run([program("kolmaren-record"), str(path), "--format", "f64", "--channels", str(channels),
                  "--rate", repr(RATE_HZ), "--q", "10", "--out-dir", "out", *extra], tmp_path)
    return path, result


def test_record_equals_kolmaren_record_files(kolmaren_module, tmp_path):
    samples = record(channels=2)
    path, result = kolmaren_record(tmp_path, samples)
    assert result.returncode == 0, result.stderr
    channels = kolmaren_module.analyse_record(samples, RATE_HZ, q=10)
    assert len(channels) == 2
    for c, channel in enumerate(channels):
        folder = tmp_path / "out" / f"rec_ch{c + 1}"
        table = read_csv(folder / "spectra.csv")
        assert np.allclose(channel.fn_hz, table["fn_hz"], rtol=5e-8, atol=0)
        for ours, theirs in [(channel.response_grms, "response_grms"), (channel.extreme_g, "peak_g"),
                             (channel.displacement_in, "relative_displacement_in"),
                             (channel.fatigue[4.0], "fatigue_b4"), (channel.fatigue[6.4], "fatigue_b6.4"),
                             (channel.spectral_response_grms, "spectral_response_grms")]:
            assert np.allclose(ours, table[theirs], rtol=5e-8, atol=0), theirs
        assert np.allclose(channel.non_gaussian_db[4.0], table["non_gaussian_db_b4"], rtol=0, atol=5e-5)
        psd = np.loadtxt(folder / "welch.psd")
        assert np.allclose(np.column_stack(channel.psd_breakpoints), psd, rtol=5e-8, atol=0)


def test_statistics_and_psd_against_numpy_and_scipy(kolmaren_module):
    samples = record()[:, 0]
    channel = kolmaren_module.analyse_record(samples, RATE_HZ, q=10, df_hz=5.0)
    st = channel.statistics
    centred = samples - samples.mean()
    sigma = centred.std()
    assert st["mean"] == pytest.approx(samples.mean(), abs=1e-12)
    assert st["rms"] == pytest.approx(np.sqrt(np.mean(samples**2)), rel=1e-12)
    assert st["std_dev"] == pytest.approx(sigma, rel=1e-9)
    assert st["skewness"] == pytest.approx(np.mean(centred**3) / sigma**3, rel=1e-9, abs=1e-12)
    assert st["kurtosis"] == pytest.approx(np.mean(centred**4) / sigma**4, rel=1e-9)
    assert st["crest_factor"] == pytest.approx(np.abs(centred).max() / sigma, rel=1e-9)
    signal = pytest.importorskip("scipy.signal")
    nperseg = int(RATE_HZ / 5.0)
    f, level = signal.welch(samples, fs=RATE_HZ, window="hann", nperseg=nperseg, noverlap=nperseg // 2,
                            detrend="constant")
    assert np.allclose(channel.psd_freq_hz, f[1:], rtol=1e-12)
    assert np.allclose(channel.psd_level, level[1:], rtol=1e-9)


def test_layouts_read_in_place_give_the_same_results(kolmaren_module):
    """A column of a table, every other sample, a reversed view and a
    Fortran-ordered array: the same analysis as their contiguous copies."""
    base = record(seconds=4.0, channels=3)
    fortran = np.asfortranarray(base)
    wide = np.repeat(base, 2, axis=0)[::2]  # every other row: the original, strided
    views = [(base[:, 1], np.ascontiguousarray(base[:, 1])),
             (wide[:, 2], np.ascontiguousarray(base[:, 2])),
             (base[::-1, 0], np.ascontiguousarray(base[::-1, 0])),
             (fortran, np.ascontiguousarray(base))]
    for view, copy in views:
        assert not view.flags.c_contiguous or view is fortran
        ours = kolmaren_module.analyse_record(view, RATE_HZ, q=10, threads=1)
        theirs = kolmaren_module.analyse_record(copy, RATE_HZ, q=10, threads=1)
        for a, b in zip(np.atleast_1d(ours), np.atleast_1d(theirs)):
            assert np.array_equal(a.response_grms, b.response_grms)
            assert np.array_equal(a.fatigue[6.4], b.fatigue[6.4])
            assert np.array_equal(a.psd_level, b.psd_level)


def test_float32_record_is_read_as_its_values(kolmaren_module, tmp_path):
    samples32 = record(seconds=4.0)[:, 0].astype(np.float32)
    ours = kolmaren_module.analyse_record(samples32, RATE_HZ, q=10)
    theirs = kolmaren_module.analyse_record(samples32.astype(np.float64), RATE_HZ, q=10)
    assert np.array_equal(ours.response_grms, theirs.response_grms)
    assert np.array_equal(ours.fatigue[4.0], theirs.fatigue[4.0])
    # kolmaren-record reads the same samples as raw f32.
    path = tmp_path / "rec.f32"
    samples32.astype("<f4").tofile(path)
    result = run([program("kolmaren-record"), str(path), "--format", "f32", "--rate", repr(RATE_HZ), "--q", "10",
                  "--out-dir", "out"], tmp_path)
    assert result.returncode == 0, result.stderr
    table = read_csv(tmp_path / "out" / "rec" / "spectra.csv")
    assert np.allclose(ours.response_grms, table["response_grms"], rtol=5e-8, atol=0)
    # float16 and integers are converted, not refused.
    half = kolmaren_module.analyse_record(samples32.astype(np.float16), RATE_HZ, q=10)
    assert np.allclose(half.response_grms, ours.response_grms, rtol=2e-2)


def stderr_lines(result):
    return [line.removeprefix("kolmaren-record: ") for line in result.stderr.splitlines()]


@pytest.mark.parametrize("name,samples,df_hz", [
    ("too short", np.array([0.1]), None),
    ("flat", np.zeros(40000), None),
    ("no Welch segment", np.random.default_rng(1).standard_normal(500), 5.0),
    ("resolution too fine", np.random.default_rng(1).standard_normal(500), 1e-4),
])
def test_unusable_record_raises_kolmaren_records_message(kolmaren_module, tmp_path, name, samples, df_hz):
    path, result = kolmaren_record(tmp_path, samples, *(["--df", repr(df_hz)] if df_hz else []))
    assert result.returncode == 2, name
    with pytest.raises(ValueError) as raised:
        kolmaren_module.analyse_record(samples, RATE_HZ, q=10, df_hz=df_hz, name=str(path))
    told = stderr_lines(result)
    # The program's first reason, word for word.
    assert str(raised.value).splitlines()[0] == told[0], name


def test_damaged_samples_warn_in_kolmaren_records_words(kolmaren_module, tmp_path):
    samples = record(seconds=4.0)[:, 0].copy()
    samples[1000] = np.nan
    samples[2000:2003] = np.inf
    path, result = kolmaren_record(tmp_path, samples)
    assert result.returncode == 1
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        channel = kolmaren_module.analyse_record(samples, RATE_HZ, q=10, name=str(path))
    told = stderr_lines(result)
    assert channel.problems == told
    assert [str(w.message) for w in caught] == told
    assert all(issubclass(w.category, kolmaren_module.KolmarenWarning) for w in caught)
    assert np.all(np.isfinite(channel.response_grms))


@pytest.mark.parametrize("arguments,error,message", [
    (dict(samples=np.zeros((10, 2, 2)), rate_hz=RATE_HZ), ValueError, "one-dimensional"),
    (dict(samples=np.ones(10, dtype=complex), rate_hz=RATE_HZ), TypeError, "real numbers"),
    (dict(samples=np.ones(100000), rate_hz=0.5), ValueError, "a rate of 0.5 Hz"),
    (dict(samples=np.ones((10, 300)), rate_hz=RATE_HZ), ValueError, "at most 256 channels"),
    (dict(samples=np.ones(100000), rate_hz=RATE_HZ, damping=0.9), ValueError, "--damping needs"),
])
def test_bad_arguments_raise(kolmaren_module, arguments, error, message):
    with pytest.raises(error, match=message):
        kolmaren_module.analyse_record(arguments.pop("samples"), arguments.pop("rate_hz"), **arguments)


def test_lock_released_while_a_long_record_is_analysed(kolmaren_module):
    samples = np.random.default_rng(3).standard_normal(int(120 * RATE_HZ))
    done = threading.Event()

    def analyse():
        kolmaren_module.analyse_record(samples, RATE_HZ, q=10, threads=1)
        done.set()

    worker = threading.Thread(target=analyse)
    start = time.perf_counter()
    worker.start()
    ticks = 0
    while not done.is_set():
        ticks += 1
        time.sleep(0.001)
    worker.join()
    elapsed = time.perf_counter() - start
    # With the lock held the loop would stop for the whole analysis (a few
    # ticks at most, before the worker enters it); released, it ticks every
    # millisecond or so throughout, a busy machine's sleeps being longer.
    assert elapsed > 0.2, "the record is too short to tell"
    assert ticks >= 50, (ticks, elapsed)


def test_intervals_equal_kolmaren_record_confidence_file(kolmaren_module, tmp_path):
    """The measured values' 90 % intervals are confidence.txt's for the same
    samples: bounds on either side of their value, none (NaN) on the same
    rows."""
    samples = record(seconds=16.0)[:, 0]
    path, result = kolmaren_record(tmp_path, samples)
    assert result.returncode == 0, result.stderr
    channel = kolmaren_module.analyse_record(samples, RATE_HZ, q=10)
    table = np.loadtxt(tmp_path / "out" / "rec" / "confidence.txt", comments="#", ndmin=2)
    columns = ["fn_hz", "peak_g", "peak_low_g", "peak_high_g"]
    for b in (4, 6.4):
        columns += [f"fatigue_b{b:g}", f"fatigue_low_b{b:g}", f"fatigue_high_b{b:g}", f"fatigue_half_width_db_b{b:g}"]
    file = dict(zip(columns, table.T))
    assert np.allclose(channel.fn_hz, file["fn_hz"], rtol=5e-8, atol=0)
    pairs = [(channel.extreme_low_g, "peak_low_g"), (channel.extreme_high_g, "peak_high_g")]
    for b in (4.0, 6.4):
        pairs += [(channel.fatigue_low[b], f"fatigue_low_b{b:g}"), (channel.fatigue_high[b], f"fatigue_high_b{b:g}")]
    for ours, name in pairs:
        theirs = file[name]
        assert np.array_equal(np.isnan(ours), np.isnan(theirs)), name
        held = ~np.isnan(theirs)
        assert held.sum() > len(theirs) // 2, name
        assert np.allclose(ours[held], theirs[held], rtol=5e-8, atol=0), name
    held = ~np.isnan(channel.extreme_low_g)
    assert np.all(channel.extreme_low_g[held] <= channel.extreme_g[held])
    assert np.all(channel.extreme_g[held] <= channel.extreme_high_g[held])
    for b in (4.0, 6.4):
        assert np.all(channel.fatigue_low[b][held] < channel.fatigue[b][held])
        assert np.all(channel.fatigue[b][held] < channel.fatigue_high[b][held])
