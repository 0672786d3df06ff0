"""tailor against kolmaren-tailor: the same profile for the same field, a
test that compare() then calls covered, and the same refusals."""
import numpy as np
import pytest

from conftest import make_kolmaren_run, program, run
from test_spectra import FIELD_PSD


def test_tailored_profile_equals_kolmaren_tailors(kolmaren_module, tmp_path):
    make_kolmaren_run(tmp_path / "field", *FIELD_PSD, duration=600)
    result = run([program("kolmaren-tailor"), "field", "--duration", "3600", "--margin", "1", "--out-dir", "by_program"],
                 tmp_path)
    assert result.returncode == 0, result.stderr
    tailored = kolmaren_module.tailor(tmp_path / "field", duration=3600, margin_db=1, out_dir=tmp_path / "by_module")
    assert tailored.exit_status == result.returncode and tailored.covered
    profile = np.loadtxt(tmp_path / "by_program" / "test.psd")
    assert np.array_equal(np.column_stack([tailored.psd_freq_hz, tailored.psd_level]), profile)
    assert (tmp_path / "by_module" / "test.psd").read_bytes() == (tmp_path / "by_program" / "test.psd").read_bytes()
    judged = kolmaren_module.compare(tailored.out_dir, tmp_path / "field", margin_db=1)
    assert judged.covered and judged.smallest["VRS"]["db"] >= 1


@pytest.mark.parametrize("options", [
    {"duration": -1},
    {"duration": 60, "max_breakpoints": 1},
    {"duration": 60, "out_dir": "field"},
])
def test_tailor_refuses_in_kolmaren_tailors_words(kolmaren_module, tmp_path, monkeypatch, options):
    make_kolmaren_run(tmp_path / "field", *FIELD_PSD, duration=600)
    monkeypatch.chdir(tmp_path)
    arguments = ["field"]
    for key, value in options.items():
        arguments += ["--" + key.replace("_", "-"), str(value)]
    result = run([program("kolmaren-tailor"), *arguments], tmp_path)
    assert result.returncode == 2
    with pytest.raises(ValueError) as raised:
        kolmaren_module.tailor("field", **options)
    assert "kolmaren-tailor: " + str(raised.value) == result.stderr.splitlines()[0]
