"""What the module's tests share: the built programs, run in temporary
folders as a user runs them, and their result files read back."""
import csv
import os
import pathlib
import subprocess

import numpy as np
import pytest

BUILD = pathlib.Path(os.environ.get("KOLMAREN_BUILD_DIR", pathlib.Path(__file__).resolve().parents[2] / "build"))
SOURCE = pathlib.Path(os.environ.get("KOLMAREN_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE / "examples"

# kolmaren's menus, as tests/support/kolmaren_run.cpp answers them:
# breakpoints from a file (2), the exponent 4.0 (1) or 6.4 (2), damping
# given as Q (2).
FROM_FILE = 2
EXPONENT_MENU = {4.0: 1, 6.4: 2}
DAMPING_AS_Q = 2


def program(name):
    path = BUILD / name
    if not path.exists():
        pytest.fail(f"{path} is not built")
    return str(path)


def run(args, cwd, input_text=None):
    return subprocess.run(args, cwd=cwd, input=input_text, capture_output=True, text=True, timeout=300)


def write_psd(path, freq, level):
    path.write_text("".join(f"{f!r} {l!r}\n" for f, l in zip(freq, level)))


def make_kolmaren_run(directory, freq, level, *, duration=60.0, q=10.0, exponents=(4.0, 6.4)):
    """A run directory made by kolmaren itself, once per exponent."""
    directory.mkdir(parents=True, exist_ok=True)
    write_psd(directory / "profile.psd", freq, level)
    for b in exponents:
        answers = f"{FROM_FILE}\nprofile.psd\n{duration!r}\n{EXPONENT_MENU[b]}\n{DAMPING_AS_Q}\n{q!r}\n"
        result = run([program("kolmaren")], directory, answers)
        assert result.returncode == 0, result.stderr
    return directory


def read_csv(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    return {key: np.array([float(r[key]) if r[key] else np.nan for r in rows]) for key in rows[0]}


@pytest.fixture
def kolmaren_module():
    import kolmaren
    return kolmaren
