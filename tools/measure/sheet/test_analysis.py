# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""The sheet's analysis on signals whose answers are known: a wrong bin, window factor or
band limit shows up here before it shows up as a wrong figure."""

import math
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import analysis as an  # noqa: E402

FS = 48000.0
N = 48000


def db(ratio):
    return 20.0 * math.log10(ratio)


class Harmonics(unittest.TestCase):
    def test_pure_sine_shows_no_harmonics_or_other_lines_above_the_floor(self):
        for f0, precision in ((1000.0, np.float64), (997.0, np.float32), (4999.0, np.float32)):
            with self.subTest(f0=f0, precision=precision.__name__):
                x = an.sine(f0, 0.125, N, FS).astype(precision)
                s = an.Spectrum(x, FS)
                self.assertAlmostEqual(10 * math.log10(s.component_power(f0) / 0.125 ** 2 * 2), 0.0, places=6)
                floor = an.noise_floor_dbc(s, f0)
                for level in an.harmonics(s, f0)[1:]:
                    if level is not None:
                        self.assertLess(level, floor + 10.0)
                self.assertEqual(an.find_non_harmonics(s, f0), [])
                self.assertLess(db(an.thd(s, f0)), -130.0)

    def test_known_harmonics_read_their_levels(self):
        # On a bin and between bins (the lobe sum has no scalloping loss), with the signal's
        # own level anywhere.
        cases = [
            # f0, amplitude, {harmonic: dB re fundamental}
            (1000.0, 0.5, {2: -40.0}),
            (1000.0, 0.01, {2: -40.0, 3: -60.0, 7: -95.0}),
            (1000.37, 0.5, {2: -40.0, 5: -70.0}),
            (100.0, 1.0, {3: -20.0, 10: -80.0}),
        ]
        for f0, amplitude, wanted in cases:
            with self.subTest(f0=f0, wanted=wanted):
                x = an.sine(f0, amplitude, N, FS)
                for n, level in wanted.items():
                    x = x + an.sine(n * f0, amplitude * 10 ** (level / 20), N, FS, phase=0.3 * n)
                levels = an.harmonics(an.Spectrum(x, FS), f0)
                self.assertAlmostEqual(levels[0], 0.0, places=9)
                for n, level in wanted.items():
                    self.assertAlmostEqual(levels[n - 1], level, delta=0.01)
                expected_thd = math.sqrt(sum(10 ** (level / 10) for level in wanted.values()))
                self.assertAlmostEqual(db(an.thd(an.Spectrum(x, FS), f0)), db(expected_thd), delta=0.01)

    def test_harmonics_above_nyquist_are_not_read(self):
        levels = an.harmonics(an.Spectrum(an.sine(5000.0, 0.5, N, FS), FS), 5000.0)
        self.assertEqual([level is None for level in levels], [False] * 4 + [True] * 6)


class ThdPlusNoise(unittest.TestCase):
    def test_white_noise_is_counted_over_the_band_only(self):
        rng = np.random.default_rng(7)
        sigma = 1e-3
        amplitude = 0.5
        x = an.sine(1000.0, amplitude, N, FS) + rng.normal(0.0, sigma, N)
        s = an.Spectrum(x, FS)
        # White noise spreads its power evenly from 0 to fs/2; the band keeps 20 Hz..20 kHz.
        expected = math.sqrt(sigma ** 2 * (20000.0 - 20.0) / (FS / 2)) / (amplitude / math.sqrt(2))
        self.assertAlmostEqual(db(an.thd_n(s, 1000.0)), db(expected), delta=0.2)
        self.assertAlmostEqual(db(an.thd_n(s, 1000.0, 20.0, 10000.0)), db(expected) + db(math.sqrt(9980 / 19980)),
                               delta=0.2)

    def test_a_harmonic_counts_in_thd_plus_n(self):
        x = an.sine(1000.0, 0.5, N, FS) + an.sine(3000.0, 0.5e-2, N, FS)
        self.assertAlmostEqual(db(an.thd_n(an.Spectrum(x, FS), 1000.0)), -40.0, delta=0.01)


class Aliases(unittest.TestCase):
    def test_fold_frequencies(self):
        cases = [
            # n, f0, fs, where harmonic n lands
            (5, 7000.0, 48000.0, 13000.0),   # 35 kHz folds at 48 kHz
            (4, 7000.0, 48000.0, 20000.0),   # 28 kHz
            (7, 7000.0, 48000.0, 1000.0),    # 49 kHz
            (2, 15000.0, 48000.0, 18000.0),  # 30 kHz
            (3, 15000.0, 48000.0, 3000.0),   # 45 kHz
            (3, 15000.0, 96000.0, 45000.0),  # below Nyquist at 96 kHz: stays
            (1, 7000.0, 48000.0, 7000.0),
        ]
        for n, f0, fs, wanted in cases:
            with self.subTest(n=n, f0=f0, fs=fs):
                self.assertAlmostEqual(an.alias_frequency(n, f0, fs), wanted)

    def test_a_folded_harmonic_is_found_where_it_was_computed_to_land(self):
        # 7001 Hz: a frame of 48000 samples holds the tone's whole period, so float32 rounding
        # spreads as noise and does not pile up into lines of its own.
        f0 = 7001.0
        landing = an.alias_frequency(5, f0, FS)
        self.assertEqual(landing, 12995.0)
        x = (an.sine(f0, 0.5, N, FS) + an.sine(2 * f0, 0.5e-3, N, FS)
             + an.sine(landing, 0.5 * 10 ** (-110 / 20), N, FS)).astype(np.float32)
        found = an.find_non_harmonics(an.Spectrum(x, FS), f0)
        self.assertEqual(len(found), 1)
        frequency, level, order = found[0]
        self.assertEqual(frequency, landing)
        self.assertAlmostEqual(level, -110.0, delta=0.05)
        self.assertEqual(order, 5)

    def test_lines_are_sorted_loudest_first_and_harmonics_are_never_counted(self):
        f0 = 15000.0
        x = an.sine(f0, 0.5, N, FS)
        for freq, level in ((3000.0, -90.0), (18000.0, -70.0), (21000.0, -100.0)):
            x = x + an.sine(freq, 0.5 * 10 ** (level / 20), N, FS)
        found = an.find_non_harmonics(an.Spectrum(x, FS), f0)
        self.assertEqual([(f, round(level, 1), order) for f, level, order in found],
                         [(18000.0, -70.0, 2), (3000.0, -90.0, 3), (21000.0, -100.0, 5)])


class Multitone(unittest.TestCase):
    def test_a_known_filter_reads_its_gain_on_every_tone(self):
        n = 4800
        bins = an.multitone_bins(FS, n, 20.0, 20000.0, 6)
        x = an.multitone(bins, n, 0.25)
        self.assertAlmostEqual(np.max(np.abs(x)), 0.25)
        self.assertEqual(len(set(bins)), len(bins))
        # A circular one-pole low-pass applied over many periods reaches its steady state.
        a = 0.9
        y = np.zeros(n)
        state = 0.0
        for _ in range(20):
            for i in range(n):
                state = (1 - a) * x[i] + a * state
                y[i] = state
        h = an.transfer(x, y, bins)
        w = 2 * math.pi * bins / n
        expected = (1 - a) / np.abs(1 - a * np.exp(-1j * w))
        np.testing.assert_allclose(np.abs(h), expected, rtol=1e-9)


class Crossfade(unittest.TestCase):
    def test_a_linear_ramp_is_found_where_it_runs(self):
        length, start, ramp = 2000, 700, 864
        wet = an.sine(440.0, 0.5, length, FS)
        dry = an.sine(440.0, 0.3, length, FS, phase=1.0)
        share = np.clip(1.0 - (np.arange(length) - start + 1) / ramp, 0.0, 1.0)
        out = dry + (wet - dry) * share
        self.assertEqual(an.crossfade_span(out, wet, dry), (start, start + ramp - 1))
        measured = an.mix_share(out, wet, dry)
        np.testing.assert_allclose(measured[~np.isnan(measured)], share[~np.isnan(measured)], atol=1e-9)


if __name__ == "__main__":
    unittest.main()
