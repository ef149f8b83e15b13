// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How one 2x half-band stage runs, up and down, for any lane type of HalfBandLanes.h.
// This is the only place that says it; the engine (HalfBandOversampler.cpp) compiles it
// once per instruction set.
//
// A half-band FIR of length 4n + 3 has every other tap zero except the centre one, which
// is 1/2, and its taps are symmetric. Up-sampling by two then splits into two phases:
//
//   even output  y[2i]     = sum_j c_j * (2x[i - (2n + 1 - j)] + 2x[i - j]),  j = 0 .. n
//   odd output   y[2i + 1] = (2x[i - n]) * centre
//
// and down-sampling pairs the even inputs the same way and adds the odd input of n + 1
// steps before, times the centre tap:
//
//   y[i] = sum_j c_j * (u[2(i - (2n + 1 - j))] + u[2(i - j)]) + u[2(i - n - 1) + 1] * centre
//
// Nothing is computed for the inserted zeros and no output is thrown away. Each output is
// accumulated exactly as the reference stage does it: starting from +0, one symmetric pair
// after the other (summed before the multiply), in the same order, without fused
// multiply-adds. The lanes hold consecutive outputs of one channel, so every lane does the
// reference's scalar arithmetic and every instruction set gives the same bits. (The
// chain after the up-sampling turns a difference in the last bit into a slow random walk,
// so "the same bits" is what keeps the output within a tolerance at all.)
//
// Histories are linear: the caller keeps the last inputs in front of each chunk's new
// ones, so a stage reads plain consecutive memory and never wraps.

#include "HalfBandLanes.h"

#include <cstddef>

#if defined(__clang__)
 #pragma clang fp contract(off)
#endif

namespace tube::halfband
{

template <typename V, int Channels>
struct StageKernel
{
    static constexpr int W = V::width;
    // Output vectors per channel in the main loop: enough independent sums in flight
    // to hide the adder's latency, few enough to stay in registers.
    static constexpr int U = V::unroll;

    // One block of U vectors (or one vector, for the tail) of the pair sums:
    // result[ch][u] = sum_j taps[j] * (history[ch][i + j] + history[ch][i + span - j]).
    template <std::size_t Vectors>
    static TUBE_INLINE void pairSums (const float* const* history, int i, const float* taps, int numTaps, int span,
                                      V (&acc)[(std::size_t) Channels][Vectors]) noexcept
    {
        for (int ch = 0; ch < Channels; ++ch)
            for (int u = 0; u < (int) Vectors; ++u)
                acc[ch][u] = V::broadcast (0.0f);

        for (int j = 0; j < numTaps; ++j)
        {
            const V c = V::broadcast (taps[j]);
            for (int ch = 0; ch < Channels; ++ch)
            {
                const float* older = history[ch] + i + j;
                const float* newer = history[ch] + i + span - j;
                for (int u = 0; u < (int) Vectors; ++u)
                    acc[ch][u] = acc[ch][u] + (V::load (older + u * W) + V::load (newer + u * W)) * c;
            }
        }
    }

    // The pair sums of outputs 0 .. count, U vectors at a time and then one at a time,
    // each block handed to emit (acc, first output).
    template <typename Emit>
    static TUBE_INLINE void sweep (const float* const* history, int count, const float* taps, int numTaps, int span,
                                   Emit& emit) noexcept
    {
        int i = 0;
        for (; i + U * W <= count; i += U * W)
        {
            V acc[(std::size_t) Channels][(std::size_t) U];
            pairSums<(std::size_t) U> (history, i, taps, numTaps, span, acc);
            emit (acc, i);
        }
        for (; i < count; i += W)
        {
            V acc[(std::size_t) Channels][1];
            pairSums<1> (history, i, taps, numTaps, span, acc);
            emit (acc, i);
        }
    }

    // history[ch][t] holds 2x[t - span], span = 2n + 1, for t < count + span (and may be
    // read up to W - 1 samples further). Writes out[ch][0 .. 2 count) (and up to 2W - 2
    // samples further), each output times outScale.
    static TUBE_INLINE void up (const float* const* history, float* const* out, int count, const float* taps, int numTaps,
                                float centre, float outScale) noexcept
    {
        const int span = 2 * numTaps - 1;
        const V c = V::broadcast (centre), scale = V::broadcast (outScale);

        const auto emit = [&] (auto& acc, int i) TUBE_INLINE_LAMBDA {
            constexpr int vectors = (int) (sizeof (acc[0]) / sizeof (V));
            for (int ch = 0; ch < Channels; ++ch)
                for (int u = 0; u < vectors; ++u)
                {
                    const V odd = V::load (history[ch] + i + u * W + numTaps) * c;
                    V::interleave (acc[ch][u] * scale, odd * scale, out[ch] + 2 * (i + u * W));
                }
        };

        sweep (history, count, taps, numTaps, span, emit);
    }

    // evenHistory[ch][t] holds u[2(t - span)], oddHistory[ch][t] holds u[2(t - n - 1) + 1],
    // for t < count + span and t < count respectively (read up to W - 1 further). Writes
    // out[ch][0 .. count) (and up to W - 1 samples further).
    static TUBE_INLINE void down (const float* const* evenHistory, const float* const* oddHistory, float* const* out,
                                  int count, const float* taps, int numTaps, float centre) noexcept
    {
        const int span = 2 * numTaps - 1;
        const V c = V::broadcast (centre);

        const auto emit = [&] (auto& acc, int i) TUBE_INLINE_LAMBDA {
            constexpr int vectors = (int) (sizeof (acc[0]) / sizeof (V));
            for (int ch = 0; ch < Channels; ++ch)
                for (int u = 0; u < vectors; ++u)
                    V::store (out[ch] + i + u * W, acc[ch][u] + V::load (oddHistory[ch] + i + u * W) * c);
        };

        sweep (evenHistory, count, taps, numTaps, span, emit);
    }

    // Splits in[0 .. 2 count) into its even and odd samples.
    static TUBE_INLINE void split (const float* in, float* even, float* odd, int count) noexcept
    {
        int i = 0;
        for (; i + W <= count; i += W)
        {
            V e, o;
            V::deinterleave (in + 2 * i, e, o);
            V::store (even + i, e);
            V::store (odd + i, o);
        }
        for (; i < count; ++i)
        {
            even[i] = in[2 * i];
            odd[i] = in[2 * i + 1];
        }
    }

    // in[0 .. count) times scale.
    static TUBE_INLINE void scaledCopy (const float* in, float* out, int count, float scale) noexcept
    {
        const V s = V::broadcast (scale);
        int i = 0;
        for (; i + W <= count; i += W)
            V::store (out + i, V::load (in + i) * s);
        for (; i < count; ++i)
            out[i] = in[i] * scale;
    }
};

} // namespace tube::halfband
