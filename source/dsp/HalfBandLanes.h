// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Float lanes for the half-band stages (HalfBandStage.h): load, store, broadcast, add,
// multiply, and the two shuffles that interleave the phases of a stage and split them
// again. Each arithmetic operation is one IEEE operation per lane, so any width computes
// what the scalar code computes.
//
//   - Lanes<4> on x86-64 is SSE2, on 64-bit ARM NEON (the compilers' generic vectors
//     become those instructions there);
//   - Lanes<8> and Lanes<16> are only ever inlined into the AVX2 and AVX-512 variants
//     of the engine, functions that carry those target attributes. These lanes carry
//     none, so nothing outside those functions is compiled with AVX instructions;
//   - ScalarLanes: plain arrays and loops, for compilers without vector extensions and
//     as the portable yardstick the tests hold the others against.
//
// Nothing may fuse a multiply and an add: the build passes -ffp-contract=off and clang
// also gets the pragma below.

#include "ForceInline.h"

#include <cstring>

#if defined(__clang__)
 #pragma clang fp contract(off)
#endif

#if defined(__GNUC__) && ! defined(TUBE_SIMD_FORCE_SCALAR)
 #define TUBE_HALFBAND_VECTORS 1
#else
 #define TUBE_HALFBAND_VECTORS 0
#endif

namespace tube::halfband
{

// Four lanes as a plain array.
struct ScalarLanes
{
    static constexpr int width = 4;
    static constexpr int unroll = 4;
    float v[4];

    static TUBE_INLINE ScalarLanes load (const float* p) noexcept { ScalarLanes r; std::memcpy (r.v, p, sizeof r.v); return r; }
    static TUBE_INLINE void store (float* p, ScalarLanes a) noexcept { std::memcpy (p, a.v, sizeof a.v); }
    static TUBE_INLINE ScalarLanes broadcast (float x) noexcept { return { { x, x, x, x } }; }

    friend TUBE_INLINE ScalarLanes operator+ (ScalarLanes a, ScalarLanes b) noexcept
    {
        for (int k = 0; k < 4; ++k)
            a.v[k] = a.v[k] + b.v[k];
        return a;
    }
    friend TUBE_INLINE ScalarLanes operator* (ScalarLanes a, ScalarLanes b) noexcept
    {
        for (int k = 0; k < 4; ++k)
            a.v[k] = a.v[k] * b.v[k];
        return a;
    }

    static TUBE_INLINE void interleave (ScalarLanes even, ScalarLanes odd, float* out) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            out[2 * k] = even.v[k];
            out[2 * k + 1] = odd.v[k];
        }
    }
    static TUBE_INLINE void deinterleave (const float* in, ScalarLanes& even, ScalarLanes& odd) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            even.v[k] = in[2 * k];
            odd.v[k] = in[2 * k + 1];
        }
    }
};

#if TUBE_HALFBAND_VECTORS
 #if ! defined(__clang__)
  #pragma GCC diagnostic push
  // GCC notes that 32- and 64-byte vectors would be passed differently without AVX; these
  // functions are only ever inlined into code compiled for it.
  #pragma GCC diagnostic ignored "-Wpsabi"
 #endif

// (GCC drops vector_size with a size that depends on a template argument, so each width
// is spelled out.)
template <int N> struct VectorTypes;
template <> struct VectorTypes<4>
{
    using Vec = float __attribute__ ((vector_size (16)));
};
template <> struct VectorTypes<8>
{
    using Vec = float __attribute__ ((vector_size (32)));
};
template <> struct VectorTypes<16>
{
    using Vec = float __attribute__ ((vector_size (64)));
};

template <int N>
struct Lanes
{
    static constexpr int width = N;
    static constexpr int unroll = 4;
    using Vec = typename VectorTypes<N>::Vec;
    Vec v;

    // Unaligned loads and stores. Spelled as copies of the bytes: clang keeps the vector's
    // own alignment on a pointer cast to an under-aligned vector type, and any alignment
    // assumption would be wrong here. Both compilers turn the copy into one unaligned
    // vector load or store.
    static TUBE_INLINE Lanes load (const float* p) noexcept
    {
        Lanes r;
        std::memcpy (&r.v, p, sizeof (Vec));
        return r;
    }
    static TUBE_INLINE void store (float* p, Lanes a) noexcept { std::memcpy (p, &a.v, sizeof (Vec)); }
    static TUBE_INLINE Lanes broadcast (float x) noexcept
    {
        Lanes r;
        for (int k = 0; k < N; ++k)
            r.v[k] = x;
        return r;
    }
    friend TUBE_INLINE Lanes operator+ (Lanes a, Lanes b) noexcept { return { a.v + b.v }; }
    friend TUBE_INLINE Lanes operator* (Lanes a, Lanes b) noexcept { return { a.v * b.v }; }

    static TUBE_INLINE void interleave (Lanes even, Lanes odd, float* out) noexcept
    {
        store (out, { zip (even.v, odd.v, Indices {}, 0) });
        store (out + N, { zip (even.v, odd.v, Indices {}, N / 2) });
    }
    static TUBE_INLINE void deinterleave (const float* in, Lanes& even, Lanes& odd) noexcept
    {
        const Vec a = load (in).v, b = load (in + N).v;
        even.v = pick (a, b, Indices {}, 0);
        odd.v = pick (a, b, Indices {}, 1);
    }

private:
    template <int... I> struct Sequence {};
    template <int K, int... I> struct Make : Make<K - 1, K - 1, I...> {};
    template <int... I> struct Make<0, I...> { using type = Sequence<I...>; };
    using Indices = typename Make<N>::type;

    // Lanes first / 2 ... of a and b, alternately.
    template <int... I>
    static TUBE_INLINE Vec zip (Vec a, Vec b, Sequence<I...>, int) noexcept;
    // Every other lane of a then b, starting at lane `first`.
    template <int... I>
    static TUBE_INLINE Vec pick (Vec a, Vec b, Sequence<I...>, int) noexcept;
};

// The shuffles need their lane numbers as constants, hence one overload per half.
template <int N>
template <int... I>
TUBE_INLINE typename Lanes<N>::Vec Lanes<N>::zip (Vec a, Vec b, Sequence<I...>, int half) noexcept
{
    return half == 0 ? __builtin_shufflevector (a, b, ((I % 2) * N + I / 2)...)
                     : __builtin_shufflevector (a, b, ((I % 2) * N + N / 2 + I / 2)...);
}

template <int N>
template <int... I>
TUBE_INLINE typename Lanes<N>::Vec Lanes<N>::pick (Vec a, Vec b, Sequence<I...>, int first) noexcept
{
    return first == 0 ? __builtin_shufflevector (a, b, (2 * I)...) : __builtin_shufflevector (a, b, (2 * I + 1)...);
}

 #if ! defined(__clang__)
  #pragma GCC diagnostic pop
 #endif
#endif

} // namespace tube::halfband
