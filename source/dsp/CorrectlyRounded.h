// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The powers, exponentials, sines and cosines of the signal path, correctly rounded.
//
// Why not <cmath>: every C library rounds its transcendental functions its own way in the
// last bit (the GNU C library, MinGW-w64's, Microsoft's and Apple's all differ somewhere on
// the trims' and the filter design's arguments), and the chain turns one differently rounded
// coefficient into a different render. A correctly rounded result has only one possible
// value, so these functions give the same bits on every processor, compiler and C library.
//
// Each works in double-double arithmetic (a value carried as the unevaluated sum of two
// doubles, about 106 bits) built from plain IEEE additions and multiplications with Dekker's
// exact products, so it needs neither a fused multiply-add nor any library call; the
// contraction guard keeps the compiler from fusing it (that would change the error terms).
// The argument is reduced against constants split so that the large products are exact,
// the series is evaluated to about 2^-100 relative error, and the result is rounded once.
// That is correct rounding for every argument whose exact result does not lie within
// 2^-100 of a rounding boundary, which holds for every argument the product can give (the
// tests check those and sweeps of each domain against a correctly rounded reference; a test run
// by hand checks powerOfTen for every float).
//
// Domains: powerOfTen and exponential for every argument (the audio thread flushes subnormal
// results to zero, though); sine and cosine for |x| < 1.6e6 (about 2^20 pi/2,
// where the reduction is exact; the model's angles lie between 0 and pi), and still within
// about 2^-100 of the true value up to 2^50, beyond which they give not-a-number.

namespace tube
{

// 10^x, rounded to the nearest float.
float powerOfTen (float x) noexcept;

// e^x, rounded to the nearest double.
double exponential (double x) noexcept;

// sin x and cos x, rounded to the nearest double.
double sine (double x) noexcept;
double cosine (double x) noexcept;

} // namespace tube
