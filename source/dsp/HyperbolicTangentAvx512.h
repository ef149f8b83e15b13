// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// hyperbolicTangent on sixteen lanes, for the stereo kernel's AVX-512 variant (see the
// .cpp). Only declared where the compiler can build it: GCC or clang on x86-64.

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) \
    && ! defined(TUBE_SIMD_FORCE_SCALAR)
 #define TUBE_HAS_AVX512_TANGENTS 1
#else
 #define TUBE_HAS_AVX512_TANGENTS 0
#endif

namespace tube
{

#if TUBE_HAS_AVX512_TANGENTS
// Replaces values[0 .. count) by their hyperbolic tangents; count must be a multiple of
// sixteen. Call only where the processor and the operating system support AVX-512 F,
// DQ, BW and VL (see processChannelBlock).
void hyperbolicTangentsAvx512 (float* values, int count) noexcept;
#endif

} // namespace tube
