"""compare against kolmaren-compare's own verdict, exit status, CSV and
messages for the same folders and missions, and against margins worked out
with numpy from the spectra of this module."""
import math
import shutil
import warnings

import numpy as np
import pytest

from conftest import EXAMPLES, make_kolmaren_run, program, read_csv, run
from test_spectra import FIELD_PSD, TEST_PSD

METRIC_COLUMNS = {"VRS": "vrs_margin_db", "ERS": "ers_margin_db", "fatigue b=4": "fatigue_margin_b4_db",
                  "fatigue b=6.4": "fatigue_margin_b6p4_db"}


def kolmaren_compare(tmp_path, *arguments):
    result = run([program("kolmaren-compare"), *map(str, arguments), "--csv", "margins.csv"], tmp_path)
    assert result.returncode in (0, 1), result.stderr
    verdict = next(line for line in result.stdout.splitlines() if line.startswith("Verdict: "))
    return result, verdict.removeprefix("Verdict: "), read_csv(tmp_path / "margins.csv")


def assert_same_as_program(comparison, result, verdict, table):
    assert comparison.exit_status == result.returncode
    assert comparison.verdict == verdict
    assert np.allclose(comparison.fn_hz, table["fn_hz"], rtol=1e-6)
    for metric, column in METRIC_COLUMNS.items():
        if column in table:
            assert np.allclose(comparison.margins[metric], table[column], rtol=0, atol=5e-5, equal_nan=True), metric
    assert np.array_equal(comparison.judged, table["judged"] == 1)
    judged = comparison.judged
    assert np.array_equal(comparison.meets[judged], table["meets"][judged] == 1)


# Requirements that change the verdict: covered below the resonance, short
# with a margin, a band that leaves out the short rows.
REQUIREMENTS = [
    ({}, []),
    ({"margin_db": 3.0, "life_factor": 2.0}, ["--margin", "3", "--life-factor", "2"]),
    ({"band": (20.0, 120.0), "overtest_db": 3.0}, ["--band", "20:120", "--overtest", "3"]),
]


@pytest.mark.parametrize("options,arguments", REQUIREMENTS)
def test_folders_judged_as_kolmaren_compare_judges_them(kolmaren_module, tmp_path, options, arguments):
    make_kolmaren_run(tmp_path / "field", *FIELD_PSD, duration=600)
    make_kolmaren_run(tmp_path / "test", *TEST_PSD, duration=3600)
    result, verdict, table = kolmaren_compare(tmp_path, "field", "test", *arguments)
    comparison = kolmaren_module.compare(tmp_path / "test", tmp_path / "field", **options)
    assert_same_as_program(comparison, result, verdict, table)


def test_mission_file_and_dict_judged_as_kolmaren_compare_judges_them(kolmaren_module, tmp_path, monkeypatch):
    for name in ("mission.toml", "takeoff.psd", "cruise.psd", "landing.psd"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    make_kolmaren_run(tmp_path / "test", *TEST_PSD, duration=3600)
    result, verdict, table = kolmaren_compare(tmp_path, "--mission", "mission.toml", "test")
    from_file = kolmaren_module.compare(tmp_path / "test", tmp_path / "mission.toml")
    assert_same_as_program(from_file, result, verdict, table)
    assert "fatigue b=8" in from_file.margins
    monkeypatch.chdir(tmp_path)
    mission = {"q": 10, "exponents": [4, 6.4, 8], "phase": [
        {"name": "take-off", "psd": "takeoff.psd", "duration": 600, "occurrences": 1},
        {"name": "cruise", "psd": "cruise.psd", "duration": 7200},
        {"name": "landing", "psd": "landing.psd", "duration": 300}]}
    from_dict = kolmaren_module.compare("test", mission)
    assert from_dict.verdict == from_file.verdict
    for metric, margins in from_file.margins.items():
        assert np.array_equal(from_dict.margins[metric], margins, equal_nan=True), metric


def test_record_folder_as_the_test(kolmaren_module, tmp_path):
    rng = np.random.default_rng(5)
    samples = rng.standard_normal(int(30 * 8000.0)) * 2.0
    path = tmp_path / "rec.f64"
    samples.astype("<f8").tofile(path)
    made = run([program("kolmaren-record"), str(path), "--format", "f64", "--rate", "8000", "--q", "10",
                "--out-dir", "out"], tmp_path)
    assert made.returncode == 0, made.stderr
    make_kolmaren_run(tmp_path / "field", *TEST_PSD, duration=30)
    result, verdict, table = kolmaren_compare(tmp_path, "field", "out/rec")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kolmaren_module.KolmarenWarning)
        comparison = kolmaren_module.compare(str(tmp_path / "out" / "rec"), str(tmp_path / "field"))
    assert_same_as_program(comparison, result, verdict, table)


def test_results_of_the_module_compared_by_their_margins(kolmaren_module):
    field = kolmaren_module.response_spectra(*FIELD_PSD, q=10, duration=600)
    test = kolmaren_module.response_spectra(*TEST_PSD, q=10, duration=3600)
    comparison = kolmaren_module.compare(test, field, margin_db=1.5)
    assert np.allclose(comparison.margins["VRS"], 20 * np.log10(test.response_grms / field.response_grms), atol=1e-12)
    assert np.allclose(comparison.margins["fatigue b=6.4"],
                       20 / 6.4 * np.log10(test.fatigue[6.4] / field.fatigue[6.4]), atol=1e-12)
    short = comparison.margins["VRS"] < 1.5
    assert comparison.covered == (not short.any() and not
                                  any((comparison.margins[m] < comparison.smallest[m]["required_db"]).any()
                                      for m in comparison.margins))
    assert comparison.exit_status == (0 if comparison.covered else 1)
    assert comparison.verdict.startswith("COVERED" if comparison.covered else "NOT COVERED")
    # A test over itself at a margin of 0 dB meets it everywhere.
    itself = kolmaren_module.compare(test, test)
    assert itself.verdict == "COVERED" and itself.exit_status == 0
    assert np.all(itself.margins["ERS"] == 0)


def test_what_kolmaren_compare_refuses_raises_its_message(kolmaren_module, tmp_path):
    make_kolmaren_run(tmp_path / "test", *TEST_PSD, duration=60)
    (tmp_path / "empty").mkdir()
    for field, arguments in [("empty", ["empty", "test"]), ("missing.toml", ["--mission", "missing.toml", "test"])]:
        result = run([program("kolmaren-compare"), *arguments], tmp_path)
        assert result.returncode == 2
        with pytest.raises(ValueError) as raised:
            kolmaren_module.compare(str(tmp_path / "test"), str(tmp_path / field))
        told = result.stderr.splitlines()[0].removeprefix("kolmaren-compare: ")
        assert str(raised.value).replace(str(tmp_path) + "/", "") == told
    with pytest.raises(ValueError, match="--margin needs"):
        kolmaren_module.compare(str(tmp_path / "test"), str(tmp_path / "test"), margin_db=500)
    with pytest.raises(TypeError, match="unexpected keyword argument 'margin'"):
        kolmaren_module.compare(str(tmp_path / "test"), str(tmp_path / "test"), margin=1)
    spectra = kolmaren_module.response_spectra(*TEST_PSD)
    with pytest.raises(TypeError):
        kolmaren_module.compare(spectra, str(tmp_path / "test"))
    with pytest.raises(ValueError, match="natural frequencies differ"):
        kolmaren_module.compare(spectra, kolmaren_module.response_spectra(*TEST_PSD, fn_hz=[10, 20]))


def example_mission(tmp_path):
    for name in ("mission.toml", "takeoff.psd", "cruise.psd", "landing.psd"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    return tmp_path / "mission.toml"


def test_mission_spectra_are_its_phases_summed_and_enveloped(kolmaren_module, tmp_path):
    mission = kolmaren_module.mission_spectra(example_mission(tmp_path))
    exposures = {"take-off": ("takeoff.psd", 600), "cruise": ("cruise.psd", 7200), "landing": ("landing.psd", 300)}
    assert list(mission.phases) == list(exposures)
    alone = {name: kolmaren_module.response_spectra(*np.loadtxt(tmp_path / psd, unpack=True), q=10, duration=seconds,
                                                    exponents=[4, 6.4, 8])
             for name, (psd, seconds) in exposures.items()}
    total = mission.total
    assert total.exponents == [4.0, 6.4, 8.0]
    assert np.allclose(total.fatigue[8.0], sum(s.fatigue[8.0] for s in alone.values()), rtol=1e-12)
    assert np.array_equal(total.response_grms, np.max([s.response_grms for s in alone.values()], axis=0))
    assert np.array_equal(total.extreme_g, np.max([s.extreme_g for s in alone.values()], axis=0))
    for name, spectra in alone.items():
        assert np.array_equal(mission.phases[name].fatigue[4.0], spectra.fatigue[4.0]), name
    assert math.isnan(total.overall_grms)


@pytest.mark.parametrize("change,message", [
    ({"q": 500}, "q"),
    ({"phase": [{"name": "cruise", "psd": "nowhere.psd", "duration": 60}]}, "nowhere.psd"),
    ({"phase": [{"name": "cruise", "psd": "cruise.psd", "duration": -5}]}, "duration"),
])
def test_damaged_mission_dict_raises_as_the_file_would(kolmaren_module, tmp_path, monkeypatch, change, message):
    example_mission(tmp_path)
    monkeypatch.chdir(tmp_path)
    mission = {"q": 10, "phase": [{"name": "cruise", "psd": "cruise.psd", "duration": 7200}]}
    mission.update(change)
    with pytest.raises(ValueError, match=message):
        kolmaren_module.mission_spectra(mission)
