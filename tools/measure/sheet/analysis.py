# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Signal analysis for the measurement sheet: spectra, harmonics, THD, THD+N, aliases,
multitone transfer functions and the power crossfade.

Every measurement signal is built so that all its tones sit exactly on FFT bins (the frame
is a whole number of periods of every tone), and it is analysed with a 4-term
Blackman-Harris window. A tone on a bin then occupies exactly the window's seven central
bins, with nothing leaking further out, and a component's power is the sum over those bins
divided by the window's equivalent noise bandwidth, which holds for any frequency inside
them (no scalloping error). The same per-bin scaling gives the noise power of a band.
"""

import math

import numpy as np

# 4-term Blackman-Harris (-92 dB side lobes); a periodic window of a K-term cosine sum
# spreads an on-bin tone over exactly 2K-1 bins.
_BH4 = (0.35875, 0.48829, 0.14128, 0.01168)
LOBE_BINS = 3  # bins on either side of a component's centre that belong to it
TINY = 1e-30
# Lines further below the fundamental than this are arithmetic noise of the analysis itself
# (the test signals' own float64 rounding sits near -240 dB); float32 audio cannot carry them.
ABSOLUTE_FLOOR_DBC = -200.0


def db_power(p):
    return 10.0 * np.log10(np.maximum(p, TINY))


def db_amplitude(a):
    return 20.0 * np.log10(np.maximum(np.abs(a), TINY))


def blackman_harris(n):
    k = np.arange(n) * (2.0 * math.pi / n)  # periodic form
    return _BH4[0] - _BH4[1] * np.cos(k) + _BH4[2] * np.cos(2 * k) - _BH4[3] * np.cos(3 * k)


class Spectrum:
    """One-sided power spectrum of a frame: `power[k]` is the mean-square value in bin k,
    scaled so that an on-bin sine of amplitude A gives A^2/2 summed over its lobe divided
    by `enbw` (use `component_power`); `bin_hz` is the bin spacing."""

    def __init__(self, x, fs):
        x = np.asarray(x, dtype=np.float64)
        n = len(x)
        w = blackman_harris(n)
        spectrum = np.fft.rfft(x * w)
        scale = np.sum(w) ** 2
        self.power = (np.abs(spectrum) ** 2) / scale
        self.power[1:] *= 2.0  # one-sided: the negative frequencies' half
        if n % 2 == 0:
            self.power[-1] /= 2.0
        self.enbw = n * np.sum(w * w) / np.sum(w) ** 2  # in bins
        self.fs = float(fs)
        self.n = n
        self.bin_hz = self.fs / n
        self.freqs = np.arange(len(self.power)) * self.bin_hz

    def bin_of(self, f):
        return int(round(f / self.bin_hz))

    def component_power(self, f):
        """Mean-square value of the component at f (A^2/2 for a sine of amplitude A)."""
        k = self.bin_of(f)
        lo, hi = max(k - LOBE_BINS, 0), min(k + LOBE_BINS + 1, len(self.power))
        return float(np.sum(self.power[lo:hi]) / self.enbw)

    def band_power(self, lo_hz, hi_hz, exclude=()):
        """Mean-square value of everything between lo_hz and hi_hz, leaving out the lobes of
        the components at the frequencies in `exclude`."""
        mask = self.band_mask(lo_hz, hi_hz, exclude)
        return float(np.sum(self.power[mask]) / self.enbw)

    def band_mask(self, lo_hz, hi_hz, exclude=()):
        mask = (self.freqs >= lo_hz) & (self.freqs <= hi_hz)
        for f in exclude:
            k = self.bin_of(f)
            mask[max(k - LOBE_BINS, 0):k + LOBE_BINS + 1] = False
        return mask

    def density_db(self):
        """Per-bin level for plotting, dB re a full-scale sine's mean square (0.5)."""
        return db_power(self.power / self.enbw / 0.5)


def harmonic_frequencies(f0, fs, count=None, limit=None):
    """Harmonics n*f0 (n >= 1) below `limit` (default: just under the Nyquist frequency)."""
    limit = fs / 2.0 if limit is None else limit
    result = []
    n = 1
    while n * f0 < limit and (count is None or n <= count):
        result.append(n * f0)
        n += 1
    return result


def alias_frequency(n, f0, fs):
    """Where harmonic n of f0 lands in 0..fs/2 after folding at fs (or any multiple of fs,
    such as an oversampled rate)."""
    r = math.fmod(n * f0, fs)
    return fs - r if r > fs / 2.0 else r


def alias_order(f, f0, fs, max_order=400, tolerance_hz=None):
    """Smallest harmonic number n whose fold lands on f, or None."""
    tolerance_hz = 0.5 if tolerance_hz is None else tolerance_hz
    for n in range(2, max_order + 1):
        if abs(alias_frequency(n, f0, fs) - f) <= tolerance_hz:
            return n
    return None


def harmonics(spectrum, f0, count=10):
    """Levels of harmonics 1..count in dB re the fundamental; None above the Nyquist limit."""
    fundamental = spectrum.component_power(f0)
    levels = []
    for n in range(1, count + 1):
        f = n * f0
        if spectrum.bin_of(f) + LOBE_BINS >= len(spectrum.power):
            levels.append(None)
        else:
            levels.append(float(db_power(spectrum.component_power(f) / fundamental)))
    return levels


def noise_floor_dbc(spectrum, f0, lo_hz=20.0, hi_hz=20000.0):
    """The level that noise alone reads as a harmonic, in dB re the fundamental: the mean
    power of a bin between lo_hz and hi_hz away from the harmonics of f0 (estimated from the
    median, which lines cannot pull up: the power of a noise bin is exponentially
    distributed, its median is ln 2 times its mean), times the bins a component spans."""
    hi_hz = min(hi_hz, spectrum.fs / 2.0)
    mask = spectrum.band_mask(lo_hz, hi_hz, harmonic_frequencies(f0, spectrum.fs))
    mean_bin = np.median(spectrum.power[mask]) / math.log(2.0)
    floor = mean_bin * (2 * LOBE_BINS + 1) / spectrum.enbw
    return max(float(db_power(floor / spectrum.component_power(f0))), ABSOLUTE_FLOOR_DBC)


def thd(spectrum, f0, count=10):
    """Total harmonic distortion from harmonics 2..count below Nyquist, as a ratio of rms values."""
    fundamental = spectrum.component_power(f0)
    total = sum(spectrum.component_power(f) for f in harmonic_frequencies(f0, spectrum.fs, count)[1:]
                if spectrum.bin_of(f) + LOBE_BINS < len(spectrum.power))
    return math.sqrt(total / fundamental)


def thd_n(spectrum, f0, lo_hz=20.0, hi_hz=20000.0):
    """THD+N: everything between lo_hz and hi_hz except the fundamental, as a ratio of rms
    values to the fundamental."""
    hi_hz = min(hi_hz, spectrum.fs / 2.0)
    rest = spectrum.band_power(lo_hz, hi_hz, exclude=[f0])
    return math.sqrt(rest / spectrum.component_power(f0))


def _line_threshold(spectrum, f0, lo_hz, hi_hz, above_floor_db):
    p = spectrum.power
    floor = np.median(p[(spectrum.freqs >= lo_hz) & (spectrum.freqs <= hi_hz)])
    fundamental_bin = spectrum.component_power(f0) * spectrum.enbw  # the same tone in bin units
    floor = max(floor, fundamental_bin * 10.0 ** (ABSOLUTE_FLOOR_DBC / 10.0))
    return floor * 10.0 ** (above_floor_db / 10.0)


def find_non_harmonics(spectrum, f0, lo_hz=20.0, hi_hz=None, above_floor_db=20.0):
    """Spectral lines that are not harmonics of f0: local maxima at least `above_floor_db`
    above the median bin of the band, outside the lobes of every harmonic. Each is returned
    as (frequency, level in dB re the fundamental, harmonic number whose fold lands there or
    None), loudest first."""
    hi_hz = spectrum.fs / 2.0 if hi_hz is None else min(hi_hz, spectrum.fs / 2.0)
    mask = spectrum.band_mask(lo_hz, hi_hz, harmonic_frequencies(f0, spectrum.fs))
    p = spectrum.power
    threshold = _line_threshold(spectrum, f0, lo_hz, hi_hz, above_floor_db)
    fundamental = spectrum.component_power(f0)
    candidates = np.nonzero(mask & (p > threshold))[0]
    found = []
    for k in candidates:
        lo, hi = max(k - LOBE_BINS, 0), min(k + LOBE_BINS + 1, len(p))
        if p[k] < np.max(p[lo:hi]) or (found and k - found[-1] <= LOBE_BINS):
            continue  # not the lobe's peak, or the same line again
        found.append(int(k))
    result = []
    for k in found:
        f = k * spectrum.bin_hz
        level = float(db_power(spectrum.component_power(f) / fundamental))
        result.append((f, level, alias_order(f, f0, spectrum.fs, tolerance_hz=spectrum.bin_hz / 2)))
    result.sort(key=lambda item: -item[1])
    return result


def detection_limit_dbc(spectrum, f0, lo_hz=20.0, hi_hz=None, above_floor_db=20.0):
    """The peak-bin level (dB re the fundamental) a line needs for find_non_harmonics."""
    hi_hz = spectrum.fs / 2.0 if hi_hz is None else min(hi_hz, spectrum.fs / 2.0)
    threshold = _line_threshold(spectrum, f0, lo_hz, hi_hz, above_floor_db)
    return float(db_power(threshold / (spectrum.component_power(f0) * spectrum.enbw)))


# ---------------------------------------------------------------------------------------
# Signals

def sine(freq, amplitude, length, fs, phase=0.0):
    t = np.arange(length) / fs
    return amplitude * np.sin(2.0 * math.pi * freq * t + phase)


def multitone_bins(fs, n, lo_hz, hi_hz, per_octave):
    """FFT bins of a frame of n samples, spaced `per_octave` to the octave from lo_hz to hi_hz
    (rounded to bins, duplicates removed)."""
    octaves = math.log2(hi_hz / lo_hz)
    freqs = lo_hz * 2.0 ** (np.arange(int(octaves * per_octave) + 1) / per_octave)
    return np.unique(np.round(freqs * n / fs).astype(int))


def multitone(bins, n, peak):
    """One period (n samples) of equal-amplitude tones on `bins` with Schroeder phases, which
    keep the crest factor low, scaled to the given peak."""
    k = len(bins)
    phases = -math.pi * np.arange(k) * (np.arange(k) + 1) / k
    spectrum = np.zeros(n // 2 + 1, dtype=complex)
    spectrum[bins] = np.exp(1j * phases)
    x = np.fft.irfft(spectrum, n)
    return x * (peak / np.max(np.abs(x)))


def transfer(x_period, y_period, bins):
    """Complex gain y/x on the given bins of one steady-state period (no window is needed:
    every tone completes whole cycles in the frame)."""
    return np.fft.rfft(y_period)[bins] / np.fft.rfft(x_period)[bins]


# ---------------------------------------------------------------------------------------
# Power crossfade

def crossfade_span(out, wet, dry, tolerance=1e-6):
    """First sample where `out` leaves `wet`, and the first sample from which it equals `dry`
    for good (within tolerance), for a switch from wet to dry."""
    leaves = np.nonzero(np.abs(out - wet) > tolerance)[0]
    differs = np.nonzero(np.abs(out - dry) > tolerance)[0]
    start = int(leaves[0]) if len(leaves) else len(out)
    end = int(differs[-1]) + 1 if len(differs) else 0
    return start, end


def mix_share(out, wet, dry, min_difference=1e-3):
    """The wet share (out - dry) / (wet - dry) where wet and dry differ enough to tell; NaN
    elsewhere."""
    difference = wet - dry
    share = np.full(len(out), np.nan)
    ok = np.abs(difference) > min_difference
    share[ok] = (out[ok] - dry[ok]) / difference[ok]
    return share
