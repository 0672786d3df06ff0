"""kolmaren from Python: the exact response spectra of a PSD, the analysis of an
acceleration record held in a numpy array and the comparison of a test with a
field environment or a mission, by the libraries of the kolmaren programs."""

import os
from typing import Any, Mapping, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: str

FloatArray = npt.NDArray[np.float64]
BoolArray = npt.NDArray[np.bool_]
ArrayLike = npt.ArrayLike
PathLike = Union[str, os.PathLike[str]]

class KolmarenWarning(UserWarning):
    """A problem in an input that leaves its result usable, in the programs' words."""

class ResponseSpectra:
    """The exact response spectra of a PSD at one Q and duration."""
    @property
    def fn_hz(self) -> FloatArray: ...
    @property
    def response_grms(self) -> FloatArray: ...
    @property
    def extreme_g(self) -> FloatArray:
        """Most probable largest peak R sqrt(2 ln(fn T)), G; NaN where fn T < sqrt(e)."""
    @property
    def displacement_in(self) -> FloatArray: ...
    @property
    def fatigue(self) -> dict[float, FloatArray]: ...
    @property
    def overall_grms(self) -> float: ...
    @property
    def overall_velocity_ips(self) -> float: ...
    @property
    def overall_displacement_in(self) -> float: ...
    @property
    def q(self) -> float: ...
    @property
    def duration_s(self) -> float: ...
    @property
    def exponents(self) -> list[float]: ...

class RecordChannel:
    """One channel of a record analysed as kolmaren-record analyses it."""
    @property
    def label(self) -> str: ...
    @property
    def usable(self) -> bool: ...
    @property
    def statistics(self) -> dict[str, Any]:
        """rms, mean, std_dev, skewness, kurtosis, crest_factor, max, min, samples,
        finite, segment_rms, reverse_arrangements, stationary."""
    @property
    def psd_freq_hz(self) -> FloatArray: ...
    @property
    def psd_level(self) -> FloatArray: ...
    @property
    def psd_breakpoints(self) -> tuple[FloatArray, FloatArray]: ...
    @property
    def resolution_hz(self) -> float: ...
    @property
    def averages(self) -> int: ...
    @property
    def overall_grms(self) -> float: ...
    @property
    def fn_hz(self) -> FloatArray: ...
    @property
    def response_grms(self) -> FloatArray: ...
    @property
    def extreme_g(self) -> FloatArray:
        """The largest absolute response in the record, G."""
    @property
    def extreme_low_g(self) -> FloatArray:
        """Lower bound of the 90 % interval of the most probable largest peak, G, from
        8 equal segments of the record; NaN where a segment holds fewer than 25 cycles."""
    @property
    def extreme_high_g(self) -> FloatArray:
        """Upper bound of that interval, G."""
    @property
    def displacement_in(self) -> FloatArray: ...
    @property
    def fatigue(self) -> dict[float, FloatArray]: ...
    @property
    def fatigue_low(self) -> dict[float, FloatArray]:
        """Lower bound of the 90 % interval of each fatigue value, exponent -> array;
        NaN where a segment holds fewer than 25 cycles."""
    @property
    def fatigue_high(self) -> dict[float, FloatArray]:
        """Upper bound of that interval, exponent -> array."""
    @property
    def spectral_response_grms(self) -> FloatArray: ...
    @property
    def spectral_fatigue(self) -> dict[float, FloatArray]: ...
    @property
    def non_gaussian_db(self) -> dict[float, FloatArray]: ...
    @property
    def q(self) -> float: ...
    @property
    def rate_hz(self) -> float: ...
    @property
    def duration_s(self) -> float: ...
    @property
    def exponents(self) -> list[float]: ...
    @property
    def problems(self) -> list[str]: ...

class Comparison:
    """A test judged against a field environment, as kolmaren-compare judges it."""
    @property
    def verdict(self) -> str:
        """'COVERED', 'NOT COVERED at 20.00-35.64 Hz', ..."""
    @property
    def verdict_text(self) -> str: ...
    @property
    def exit_status(self) -> int: ...
    @property
    def covered(self) -> bool: ...
    @property
    def fn_hz(self) -> FloatArray: ...
    @property
    def margins(self) -> dict[str, FloatArray]:
        """Per metric ('VRS', 'ERS', 'fatigue b=4', ...): the test's margin in dB, NaN where none."""
    @property
    def field_values(self) -> dict[str, FloatArray]: ...
    @property
    def test_values(self) -> dict[str, FloatArray]: ...
    @property
    def judged(self) -> BoolArray: ...
    @property
    def meets(self) -> BoolArray: ...
    @property
    def overtest(self) -> BoolArray: ...
    @property
    def short_of(self) -> list[tuple[float, float]]: ...
    @property
    def overtest_ranges(self) -> list[tuple[float, float]]: ...
    @property
    def smallest(self) -> dict[str, dict[str, Any]]: ...
    @property
    def not_judged(self) -> list[str]: ...
    @property
    def notes(self) -> list[str]: ...
    @property
    def summary(self) -> str: ...
    @property
    def table(self) -> str: ...
    @property
    def csv(self) -> str: ...

def response_spectra(
    freq_hz: ArrayLike,
    level: ArrayLike,
    *,
    q: float | None = None,
    damping: float | None = None,
    duration: float | None = None,
    exponents: Sequence[float] = (4, 6.4),
    fn_hz: ArrayLike | None = None,
) -> ResponseSpectra:
    """The exact response spectra of a PSD given as breakpoints joined on log-log
    axes: Q 10 when neither q nor damping is given, 1 s when no duration is,
    kolmaren's 264 natural frequencies when fn_hz is None."""

def analyse_record(
    samples: ArrayLike,
    rate_hz: float,
    *,
    q: float | None = None,
    damping: float | None = None,
    exponents: Sequence[float] = (4, 6.4),
    df_hz: float | None = None,
    threads: int = 0,
    name: str = "samples",
) -> RecordChannel | list[RecordChannel]:
    """kolmaren-record's analysis of samples in G: a RecordChannel for a 1-D array,
    a list of them for a 2-D one (samples x channels, each column a channel).
    float64 and float32 are read in place whatever their strides; the analysis
    runs without the interpreter's lock."""

def compare(
    test: PathLike | ResponseSpectra | RecordChannel,
    field: PathLike | Mapping[str, Any] | ResponseSpectra | RecordChannel,
    *,
    margin_db: float | None = None,
    life_factor: float | None = None,
    band: tuple[float, float] | None = None,
    overtest_db: float | None = None,
    exponents: Sequence[float] | None = None,
    as_printed: bool | None = None,
    q: float | None = None,
    field_duration: float | None = None,
    test_duration: float | None = None,
) -> Comparison:
    """kolmaren-compare's verdict and margins of a test over a field run, a record
    folder, a mission file or dict, or over another result of this module."""

class Tailoring:
    """A test tailored to a field environment, written as a kolmaren run."""
    @property
    def exit_status(self) -> int: ...
    @property
    def covered(self) -> bool: ...
    @property
    def reason(self) -> str: ...
    @property
    def out_dir(self) -> str: ...
    @property
    def psd_freq_hz(self) -> FloatArray: ...
    @property
    def psd_level(self) -> FloatArray: ...
    @property
    def summary(self) -> str: ...

def tailor(
    field: PathLike | Sequence[PathLike],
    *,
    out_dir: PathLike | None = None,
    duration: float | None = None,
    margin_db: float | None = None,
    life_factor: float | None = None,
    max_breakpoints: int | None = None,
    band: tuple[float, float] | None = None,
    field_duration: float | None = None,
    q: float | None = None,
    exponents: Sequence[float] | None = None,
    as_printed: bool | None = None,
    overtest_db: float | None = None,
) -> Tailoring:
    """kolmaren-tailor: a test profile covering field runs or a mission file,
    written into out_dir ('tailored' by default) as a kolmaren run."""

class MissionSpectra:
    """A mission's response spectra."""
    @property
    def total(self) -> ResponseSpectra:
        """Fatigue summed over the phases, response and extreme response enveloped."""
    @property
    def phases(self) -> dict[str, ResponseSpectra]:
        """Each phase's spectra over its whole exposure (overall values NaN)."""

def mission_spectra(mission: PathLike | Mapping[str, Any], *, fn_hz: ArrayLike | None = None) -> MissionSpectra:
    """A mission's response spectra from its TOML file or a dict of its keys, as
    kolmaren-compare --mission computes them."""
