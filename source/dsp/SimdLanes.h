// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small lane types for the signal path: four floats, four 32-bit integers, two and
// four doubles, with the handful of operations the channel chain needs.
//
// Every operation is a single IEEE-754 operation per lane (add, subtract, multiply,
// divide, compare, convert, bit logic), so a lane computes exactly what the same
// scalar expression computes. That is what lets the stereo kernel (StereoChain.h)
// promise the same bits as the one-sample-at-a-time model, on every architecture:
//
//   - sse2:   x86-64 (SSE2 is part of the base instruction set there);
//   - wide8:  eight floats and four doubles for the kernel's AVX2 variant on x86-64;
//   - neon:   64-bit ARM;
//   - scalar: plain arrays and loops, for anything else and as the yardstick the
//             tests hold the others against.
//
// Each backend's Lanes struct gathers its types for the kernel template.
//
// Nothing here may fuse a multiply and an add: the build passes -ffp-contract=off and
// clang also gets the pragma below, so neither the intrinsics nor the scalar loops
// are contracted into FMA.
//
// min/max are deliberately spelled as compare-and-select with the operand order of
// std::min/std::max, because the native min/max instructions disagree with the
// standard library (and with each other) about which operand a NaN returns.

#include "ForceInline.h"

#include <cstdint>
#include <cstring>

#if ! defined(TUBE_SIMD_FORCE_SCALAR)
 #if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
  #define TUBE_SIMD_SSE2 1
  #include <emmintrin.h>
 #elif defined(__aarch64__) || defined(_M_ARM64)
  #define TUBE_SIMD_NEON 1
  #include <arm_neon.h>
 #endif
#endif

#if defined(__clang__)
 #pragma clang fp contract(off)
#endif


// The lane comparisons are exact IEEE comparisons by design: equal() is the compare
// instruction, and `d == d` on d = x - x is the finiteness test (false for infinities and
// NaN). -Wfloat-equal, which JUCE 8's recommended warning flags turn on, is meant for
// computed values compared as if exact, so it is silenced around exactly these lines.
#if defined(__GNUC__)
 #define TUBE_EXACT_COMPARE_BEGIN _Pragma ("GCC diagnostic push") _Pragma ("GCC diagnostic ignored \"-Wfloat-equal\"")
 #define TUBE_EXACT_COMPARE_END _Pragma ("GCC diagnostic pop")
#else
 #define TUBE_EXACT_COMPARE_BEGIN
 #define TUBE_EXACT_COMPARE_END
#endif

namespace tube::simd
{

//==============================================================================
// Four double lanes as two of the two-lane type, for every backend without a native
// four-lane double type. Each operation is the two halves' operations.
template <typename Double2>
struct DoublePair
{
    Double2 low, high;
};

template <typename Double2>
TUBE_INLINE DoublePair<Double2> operator+ (DoublePair<Double2> a, DoublePair<Double2> b) noexcept { return { a.low + b.low, a.high + b.high }; }
template <typename Double2>
TUBE_INLINE DoublePair<Double2> operator- (DoublePair<Double2> a, DoublePair<Double2> b) noexcept { return { a.low - b.low, a.high - b.high }; }
template <typename Double2>
TUBE_INLINE DoublePair<Double2> operator* (DoublePair<Double2> a, DoublePair<Double2> b) noexcept { return { a.low * b.low, a.high * b.high }; }
template <typename Double2>
TUBE_INLINE DoublePair<Double2> finiteOrZero (DoublePair<Double2> a) noexcept { return { finiteOrZero (a.low), finiteOrZero (a.high) }; }

// The Lanes members for four double lanes made of two pairs (see the backends).
template <typename Float4, typename Double2>
struct DoublePairLanes
{
    using Double4 = DoublePair<Double2>;
    static TUBE_INLINE Double4 joinDouble (Double2 low, Double2 high) noexcept { return { low, high }; }
    static TUBE_INLINE Double2 lowDouble (Double4 a) noexcept { return a.low; }
    static TUBE_INLINE Double2 highDouble (Double4 a) noexcept { return a.high; }
    // the four floats, widened
    static TUBE_INLINE Double4 widenFour (Float4 a) noexcept { return { widenLowPair (a), widenLowPair (highPairToLow (a)) }; }
    // rounded to float, in lane order
    static TUBE_INLINE Float4 narrowFour (Double4 a) noexcept { return joinLowPairs (narrowToLowPair (a.low), narrowToLowPair (a.high)); }

    // Lane types may bring a routine of their own for the tangents of a whole buffer.
    static constexpr bool hasBatchTangents = false;
    static TUBE_INLINE void batchTangents (float*, int) noexcept {}
};

//==============================================================================
namespace scalar
{
    struct Float4 { float v[4]; };
    struct Int4 { std::int32_t v[4]; };
    struct Double2 { double v[2]; };

    namespace detail
    {
        TUBE_INLINE std::uint32_t bits (float f) noexcept { std::uint32_t u; std::memcpy (&u, &f, 4); return u; }
        TUBE_INLINE float fromBits (std::uint32_t u) noexcept { float f; std::memcpy (&f, &u, 4); return f; }
        TUBE_INLINE std::uint64_t bits (double d) noexcept { std::uint64_t u; std::memcpy (&u, &d, 8); return u; }
        TUBE_INLINE double fromBits (std::uint64_t u) noexcept { double d; std::memcpy (&d, &u, 8); return d; }
        TUBE_INLINE std::uint32_t mask (bool b) noexcept { return b ? 0xffffffffu : 0u; }

        template <typename Op>
        TUBE_INLINE Float4 map (Float4 a, Float4 b, Op op) noexcept
        {
            Float4 r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = op (a.v[i], b.v[i]);
            return r;
        }

        template <typename Op>
        TUBE_INLINE Float4 mapBits (Float4 a, Float4 b, Op op) noexcept
        {
            Float4 r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = fromBits (op (bits (a.v[i]), bits (b.v[i])));
            return r;
        }

        template <typename Op>
        TUBE_INLINE Int4 mapInt (Int4 a, Int4 b, Op op) noexcept
        {
            Int4 r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = op (a.v[i], b.v[i]);
            return r;
        }

        template <typename Op>
        TUBE_INLINE Double2 mapDouble (Double2 a, Double2 b, Op op) noexcept
        {
            return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]) } };
        }
    } // namespace detail

    TUBE_INLINE Float4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    TUBE_INLINE Float4 broadcastLike (Float4, float x) noexcept { return broadcast (x); }
    TUBE_INLINE Int4 broadcastIntLike (Float4, std::int32_t x) noexcept { return { { x, x, x, x } }; }
    TUBE_INLINE Float4 lanes (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    TUBE_INLINE Float4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    TUBE_INLINE void store (float* p, Float4 x) noexcept { for (int i = 0; i < 4; ++i) p[i] = x.v[i]; }
    TUBE_INLINE Float4 loadPair (const float* p) noexcept { return { { p[0], p[1], 0.0f, 0.0f } }; }
    TUBE_INLINE void storePair (float* p, Float4 x) noexcept { p[0] = x.v[0]; p[1] = x.v[1]; }
    TUBE_INLINE float lane0 (Float4 x) noexcept { return x.v[0]; }
    TUBE_INLINE float lane1 (Float4 x) noexcept { return x.v[1]; }

    TUBE_INLINE Float4 operator+ (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return x + y; }); }
    TUBE_INLINE Float4 operator- (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return x - y; }); }
    TUBE_INLINE Float4 operator* (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return x * y; }); }
    TUBE_INLINE Float4 operator/ (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return x / y; }); }

    TUBE_INLINE Float4 bitAnd (Float4 a, Float4 b) noexcept { return detail::mapBits (a, b, [] (std::uint32_t x, std::uint32_t y) { return x & y; }); }
    TUBE_INLINE Float4 bitOr (Float4 a, Float4 b) noexcept { return detail::mapBits (a, b, [] (std::uint32_t x, std::uint32_t y) { return x | y; }); }
    TUBE_INLINE Float4 bitXor (Float4 a, Float4 b) noexcept { return detail::mapBits (a, b, [] (std::uint32_t x, std::uint32_t y) { return x ^ y; }); }
    // b with the bits of mask a cleared
    TUBE_INLINE Float4 bitAndNot (Float4 a, Float4 b) noexcept { return detail::mapBits (a, b, [] (std::uint32_t x, std::uint32_t y) { return ~x & y; }); }

    // All-ones lanes where the comparison holds (false for NaN operands, as in C++).
    TUBE_INLINE Float4 lessThan (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return detail::fromBits (detail::mask (x < y)); }); }
    TUBE_INLINE Float4 lessEqual (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return detail::fromBits (detail::mask (x <= y)); }); }
    TUBE_EXACT_COMPARE_BEGIN
    TUBE_INLINE Float4 equal (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return detail::fromBits (detail::mask (x == y)); }); }
    TUBE_EXACT_COMPARE_END

    // mask ? a : b, lane by lane
    TUBE_INLINE Float4 select (Float4 mask, Float4 a, Float4 b) noexcept { return bitOr (bitAnd (mask, a), bitAndNot (mask, b)); }

    // [a2, a3, a2, a3] and [a0, a1, a0, a1]
    TUBE_INLINE Float4 highPairToLow (Float4 a) noexcept { return { { a.v[2], a.v[3], a.v[2], a.v[3] } }; }
    TUBE_INLINE Float4 duplicateLowPair (Float4 a) noexcept { return { { a.v[0], a.v[1], a.v[0], a.v[1] } }; }
    // [a0, a1, b0, b1]
    TUBE_INLINE Float4 joinLowPairs (Float4 a, Float4 b) noexcept { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }

    TUBE_INLINE Int4 broadcastInt (std::int32_t x) noexcept { return { { x, x, x, x } }; }
    TUBE_INLINE Int4 bitsOf (Float4 a) noexcept { Int4 r; std::memcpy (r.v, a.v, 16); return r; }
    TUBE_INLINE Float4 floatFromBits (Int4 a) noexcept { Float4 r; std::memcpy (r.v, a.v, 16); return r; }
    // float to int32 rounding towards zero, as a C++ conversion does for values in range
    // (Out-of-range lanes get INT32_MIN, like SSE2; callers never use those lanes.)
    TUBE_INLINE Int4 truncateToInt (Float4 a) noexcept
    {
        Int4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = (a.v[i] > -2147483648.0f && a.v[i] < 2147483648.0f) ? static_cast<std::int32_t> (a.v[i]) : INT32_MIN;
        return r;
    }
    TUBE_INLINE Float4 toFloat (Int4 a) noexcept { Float4 r; for (int i = 0; i < 4; ++i) r.v[i] = static_cast<float> (a.v[i]); return r; }
    // Wrapping integer arithmetic, done on unsigned values so that it is defined in C++.
    TUBE_INLINE Int4 operator+ (Int4 a, Int4 b) noexcept { return detail::mapInt (a, b, [] (std::int32_t x, std::int32_t y) { return static_cast<std::int32_t> (static_cast<std::uint32_t> (x) + static_cast<std::uint32_t> (y)); }); }
    TUBE_INLINE Int4 operator- (Int4 a, Int4 b) noexcept { return detail::mapInt (a, b, [] (std::int32_t x, std::int32_t y) { return static_cast<std::int32_t> (static_cast<std::uint32_t> (x) - static_cast<std::uint32_t> (y)); }); }
    TUBE_INLINE Int4 shiftLeftIntoExponent (Int4 a) noexcept { Int4 r; for (int i = 0; i < 4; ++i) r.v[i] = static_cast<std::int32_t> (static_cast<std::uint32_t> (a.v[i]) << 23); return r; }
    TUBE_INLINE Int4 greaterThan (Int4 a, Int4 b) noexcept { return detail::mapInt (a, b, [] (std::int32_t x, std::int32_t y) { return static_cast<std::int32_t> (detail::mask (x > y)); }); }
    TUBE_INLINE Int4 lessThan (Int4 a, Int4 b) noexcept { return greaterThan (b, a); }
    TUBE_INLINE Int4 equal (Int4 a, Int4 b) noexcept { return detail::mapInt (a, b, [] (std::int32_t x, std::int32_t y) { return static_cast<std::int32_t> (detail::mask (x == y)); }); }
    TUBE_INLINE Int4 bitAnd (Int4 a, Int4 b) noexcept { return detail::mapInt (a, b, [] (std::int32_t x, std::int32_t y) { return x & y; }); }
    TUBE_INLINE Int4 bitOr (Int4 a, Int4 b) noexcept { return detail::mapInt (a, b, [] (std::int32_t x, std::int32_t y) { return x | y; }); }
    TUBE_INLINE Int4 select (Int4 mask, Int4 a, Int4 b) noexcept
    {
        Int4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = (mask.v[i] & a.v[i]) | (~mask.v[i] & b.v[i]);
        return r;
    }
    TUBE_INLINE Float4 asFloatMask (Int4 a) noexcept { return floatFromBits (a); }

    TUBE_INLINE Double2 broadcastDouble (double x) noexcept { return { { x, x } }; }
    TUBE_INLINE Double2 doubleLanes (double a, double b) noexcept { return { { a, b } }; }
    TUBE_INLINE double doubleLane0 (Double2 x) noexcept { return x.v[0]; }
    TUBE_INLINE double doubleLane1 (Double2 x) noexcept { return x.v[1]; }
    TUBE_INLINE Double2 operator+ (Double2 a, Double2 b) noexcept { return detail::mapDouble (a, b, [] (double x, double y) { return x + y; }); }
    TUBE_INLINE Double2 operator- (Double2 a, Double2 b) noexcept { return detail::mapDouble (a, b, [] (double x, double y) { return x - y; }); }
    TUBE_INLINE Double2 operator* (Double2 a, Double2 b) noexcept { return detail::mapDouble (a, b, [] (double x, double y) { return x * y; }); }
    // lanes 0 and 1 of a, widened
    TUBE_INLINE Double2 widenLowPair (Float4 a) noexcept { return { { static_cast<double> (a.v[0]), static_cast<double> (a.v[1]) } }; }
    // rounded to float into lanes 0 and 1, lanes 2 and 3 zero
    TUBE_INLINE Float4 narrowToLowPair (Double2 a) noexcept { return { { static_cast<float> (a.v[0]), static_cast<float> (a.v[1]), 0.0f, 0.0f } }; }
    // x where it is finite, +0 where it is infinite or NaN
    TUBE_EXACT_COMPARE_BEGIN
    TUBE_INLINE Double2 finiteOrZero (Double2 a) noexcept
    {
        Double2 r;
        for (int i = 0; i < 2; ++i)
        {
            const double d = a.v[i] - a.v[i];
            r.v[i] = detail::fromBits (detail::bits (a.v[i]) & (d == d ? ~std::uint64_t {} : std::uint64_t {}));
        }
        return r;
    }
    TUBE_EXACT_COMPARE_END

    // The lane types, and the functions that create values (which argument-dependent
    // lookup cannot find from a float or a pointer), for code written once for all.
    struct Lanes : DoublePairLanes<scalar::Float4, scalar::Double2>
    {
        using Float4 = scalar::Float4;
        using Int4 = scalar::Int4;
        using Double2 = scalar::Double2;

        static TUBE_INLINE Float4 broadcast (float x) noexcept { return scalar::broadcast (x); }
        static TUBE_INLINE Float4 lanes (float a, float b, float c, float d) noexcept { return scalar::lanes (a, b, c, d); }
        static TUBE_INLINE Float4 load (const float* p) noexcept { return scalar::load (p); }
        static TUBE_INLINE Float4 loadPair (const float* p) noexcept { return scalar::loadPair (p); }
        static TUBE_INLINE Double2 doubleLanes (double a, double b) noexcept { return scalar::doubleLanes (a, b); }

        // The lane type the stateless tangent passes use, and its loader.
        using Wide = Float4;
        static TUBE_INLINE Wide loadWide (const float* p) noexcept { return scalar::load (p); }
    };
} // namespace scalar

//==============================================================================
#if TUBE_SIMD_SSE2
namespace sse2
{
    struct Float4 { __m128 v; };
    struct Int4 { __m128i v; };
    struct Double2 { __m128d v; };

    TUBE_INLINE Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    TUBE_INLINE Float4 broadcastLike (Float4, float x) noexcept { return broadcast (x); }
    TUBE_INLINE Int4 broadcastIntLike (Float4, std::int32_t x) noexcept { return { _mm_set1_epi32 (x) }; }
    TUBE_INLINE Float4 lanes (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    TUBE_INLINE Float4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    TUBE_INLINE void store (float* p, Float4 x) noexcept { _mm_storeu_ps (p, x.v); }
    // Two floats at a time through the 64-bit type, which the compilers let alias floats.
    TUBE_INLINE Float4 loadPair (const float* p) noexcept { return { _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p)) }; }
    TUBE_INLINE void storePair (float* p, Float4 x) noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (p), x.v); }
    TUBE_INLINE float lane0 (Float4 x) noexcept { return _mm_cvtss_f32 (x.v); }
    TUBE_INLINE float lane1 (Float4 x) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (1, 1, 1, 1))); }

    TUBE_INLINE Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    TUBE_INLINE Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    TUBE_INLINE Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    TUBE_INLINE Float4 operator/ (Float4 a, Float4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    TUBE_INLINE Float4 bitAnd (Float4 a, Float4 b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
    TUBE_INLINE Float4 bitOr (Float4 a, Float4 b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
    TUBE_INLINE Float4 bitXor (Float4 a, Float4 b) noexcept { return { _mm_xor_ps (a.v, b.v) }; }
    TUBE_INLINE Float4 bitAndNot (Float4 a, Float4 b) noexcept { return { _mm_andnot_ps (a.v, b.v) }; }

   #if defined(__GNUC__)
    // Comparisons in the compiler's vector notation (the same compare instructions), so
    // that it knows the results are whole-lane masks and can blend with them.
    using FloatVector = float __attribute__ ((vector_size (16)));
    TUBE_INLINE Float4 lessThan (Float4 a, Float4 b) noexcept { return { (__m128) ((FloatVector) a.v < (FloatVector) b.v) }; }
    TUBE_INLINE Float4 lessEqual (Float4 a, Float4 b) noexcept { return { (__m128) ((FloatVector) a.v <= (FloatVector) b.v) }; }
    TUBE_EXACT_COMPARE_BEGIN
    TUBE_INLINE Float4 equal (Float4 a, Float4 b) noexcept { return { (__m128) ((FloatVector) a.v == (FloatVector) b.v) }; }
    TUBE_EXACT_COMPARE_END
   #else
    TUBE_INLINE Float4 lessThan (Float4 a, Float4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
    TUBE_INLINE Float4 lessEqual (Float4 a, Float4 b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
    TUBE_INLINE Float4 equal (Float4 a, Float4 b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }
   #endif
    TUBE_INLINE Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
   #if defined(__GNUC__)
        // The same bit operations in the compiler's vector notation, which it may turn
        // into one blend instruction where the target has one (as the AVX2 variant does).
        using Bits = std::int32_t __attribute__ ((vector_size (16)));
        const Bits m = (Bits) mask.v;
        return { (__m128) ((m & (Bits) a.v) | (~m & (Bits) b.v)) };
   #else
        return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
   #endif
    }

    TUBE_INLINE Float4 highPairToLow (Float4 a) noexcept { return { _mm_movehl_ps (a.v, a.v) }; }
    TUBE_INLINE Float4 duplicateLowPair (Float4 a) noexcept { return { _mm_movelh_ps (a.v, a.v) }; }
    TUBE_INLINE Float4 joinLowPairs (Float4 a, Float4 b) noexcept { return { _mm_movelh_ps (a.v, b.v) }; }

    TUBE_INLINE Int4 broadcastInt (std::int32_t x) noexcept { return { _mm_set1_epi32 (x) }; }
    TUBE_INLINE Int4 bitsOf (Float4 a) noexcept { return { _mm_castps_si128 (a.v) }; }
    TUBE_INLINE Float4 floatFromBits (Int4 a) noexcept { return { _mm_castsi128_ps (a.v) }; }
    TUBE_INLINE Int4 truncateToInt (Float4 a) noexcept { return { _mm_cvttps_epi32 (a.v) }; }
    TUBE_INLINE Float4 toFloat (Int4 a) noexcept { return { _mm_cvtepi32_ps (a.v) }; }
    TUBE_INLINE Int4 operator+ (Int4 a, Int4 b) noexcept { return { _mm_add_epi32 (a.v, b.v) }; }
    TUBE_INLINE Int4 operator- (Int4 a, Int4 b) noexcept { return { _mm_sub_epi32 (a.v, b.v) }; }
    TUBE_INLINE Int4 shiftLeftIntoExponent (Int4 a) noexcept { return { _mm_slli_epi32 (a.v, 23) }; }
    TUBE_INLINE Int4 greaterThan (Int4 a, Int4 b) noexcept { return { _mm_cmpgt_epi32 (a.v, b.v) }; }
    TUBE_INLINE Int4 lessThan (Int4 a, Int4 b) noexcept { return { _mm_cmplt_epi32 (a.v, b.v) }; }
    TUBE_INLINE Int4 equal (Int4 a, Int4 b) noexcept { return { _mm_cmpeq_epi32 (a.v, b.v) }; }
    TUBE_INLINE Int4 bitAnd (Int4 a, Int4 b) noexcept { return { _mm_and_si128 (a.v, b.v) }; }
    TUBE_INLINE Int4 bitOr (Int4 a, Int4 b) noexcept { return { _mm_or_si128 (a.v, b.v) }; }
    TUBE_INLINE Int4 select (Int4 mask, Int4 a, Int4 b) noexcept { return { _mm_or_si128 (_mm_and_si128 (mask.v, a.v), _mm_andnot_si128 (mask.v, b.v)) }; }
    TUBE_INLINE Float4 asFloatMask (Int4 a) noexcept { return { _mm_castsi128_ps (a.v) }; }

    TUBE_INLINE Double2 broadcastDouble (double x) noexcept { return { _mm_set1_pd (x) }; }
    TUBE_INLINE Double2 doubleLanes (double a, double b) noexcept { return { _mm_setr_pd (a, b) }; }
    TUBE_INLINE double doubleLane0 (Double2 x) noexcept { return _mm_cvtsd_f64 (x.v); }
    TUBE_INLINE double doubleLane1 (Double2 x) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (x.v, x.v)); }
    TUBE_INLINE Double2 operator+ (Double2 a, Double2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    TUBE_INLINE Double2 operator- (Double2 a, Double2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    TUBE_INLINE Double2 operator* (Double2 a, Double2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    TUBE_INLINE Double2 widenLowPair (Float4 a) noexcept { return { _mm_cvtps_pd (a.v) }; }
    TUBE_INLINE Float4 narrowToLowPair (Double2 a) noexcept { return { _mm_cvtpd_ps (a.v) }; }
    TUBE_INLINE Double2 finiteOrZero (Double2 a) noexcept
    {
        // x - x is 0 for every finite x and NaN for infinities and NaNs, and only a NaN
        // compares unequal to itself.
        const __m128d d = _mm_sub_pd (a.v, a.v);
        return { _mm_and_pd (a.v, _mm_cmpeq_pd (d, d)) };
    }

    // The lane types, and the functions that create values (which argument-dependent
    // lookup cannot find from a float or a pointer), for code written once for all.
    struct Lanes : DoublePairLanes<sse2::Float4, sse2::Double2>
    {
        using Float4 = sse2::Float4;
        using Int4 = sse2::Int4;
        using Double2 = sse2::Double2;

        static TUBE_INLINE Float4 broadcast (float x) noexcept { return sse2::broadcast (x); }
        static TUBE_INLINE Float4 lanes (float a, float b, float c, float d) noexcept { return sse2::lanes (a, b, c, d); }
        static TUBE_INLINE Float4 load (const float* p) noexcept { return sse2::load (p); }
        static TUBE_INLINE Float4 loadPair (const float* p) noexcept { return sse2::loadPair (p); }
        static TUBE_INLINE Double2 doubleLanes (double a, double b) noexcept { return sse2::doubleLanes (a, b); }

        // The lane type the stateless tangent passes use, and its loader.
        using Wide = Float4;
        static TUBE_INLINE Wide loadWide (const float* p) noexcept { return sse2::load (p); }
    };
} // namespace sse2

namespace native = sse2;

//==============================================================================
// Eight float lanes for the tangent passes of the AVX2 variant of the kernel (see
// StereoChain.cpp). Written with the compilers' generic vector extensions rather than
// AVX intrinsics: these functions carry no target attribute, so they can be inlined
// into the one function that is compiled for AVX2 and become AVX2 code there, while
// nothing outside that function is ever compiled with AVX instructions.
 #if defined(__GNUC__)
  #define TUBE_SIMD_WIDE8 1
  #if ! defined(__clang__)
   #pragma GCC diagnostic push
   // GCC notes that 32-byte vectors would be passed differently without AVX; these
   // functions are only ever inlined into AVX2 code.
   #pragma GCC diagnostic ignored "-Wpsabi"
  #endif
namespace wide8
{
    using VecF = float __attribute__ ((vector_size (32)));
    using VecI = std::int32_t __attribute__ ((vector_size (32)));
    using VecU = std::uint32_t __attribute__ ((vector_size (32))); // wrapping integer arithmetic
    using VecFUnaligned = float __attribute__ ((vector_size (32), aligned (4)));
    using VecD = double __attribute__ ((vector_size (32)));
    using VecL = std::int64_t __attribute__ ((vector_size (32)));
    using VecF4 = float __attribute__ ((vector_size (16)));
    using VecD2 = double __attribute__ ((vector_size (16)));

    struct Float8 { VecF v; };
    struct Int8 { VecI v; };

    // (Not 0 + x: that would turn -0 into +0.)
    TUBE_INLINE Float8 broadcastLike (Float8, float x) noexcept { return { VecF { x, x, x, x, x, x, x, x } }; }
    TUBE_INLINE Int8 broadcastIntLike (Float8, std::int32_t x) noexcept { return { VecI { x, x, x, x, x, x, x, x } }; }
    TUBE_INLINE Float8 load (const float* p) noexcept { return { *reinterpret_cast<const VecFUnaligned*> (p) }; }
    TUBE_INLINE void store (float* p, Float8 x) noexcept { *reinterpret_cast<VecFUnaligned*> (p) = x.v; }

    TUBE_INLINE Float8 operator+ (Float8 a, Float8 b) noexcept { return { a.v + b.v }; }
    TUBE_INLINE Float8 operator- (Float8 a, Float8 b) noexcept { return { a.v - b.v }; }
    TUBE_INLINE Float8 operator* (Float8 a, Float8 b) noexcept { return { a.v * b.v }; }
    TUBE_INLINE Float8 operator/ (Float8 a, Float8 b) noexcept { return { a.v / b.v }; }

    TUBE_INLINE Float8 bitAnd (Float8 a, Float8 b) noexcept { return { (VecF) ((VecI) a.v & (VecI) b.v) }; }
    TUBE_INLINE Float8 bitOr (Float8 a, Float8 b) noexcept { return { (VecF) ((VecI) a.v | (VecI) b.v) }; }
    TUBE_INLINE Float8 bitXor (Float8 a, Float8 b) noexcept { return { (VecF) ((VecI) a.v ^ (VecI) b.v) }; }
    TUBE_INLINE Float8 bitAndNot (Float8 a, Float8 b) noexcept { return { (VecF) (~(VecI) a.v & (VecI) b.v) }; }

    TUBE_INLINE Float8 lessThan (Float8 a, Float8 b) noexcept { return { (VecF) (a.v < b.v) }; }
    TUBE_INLINE Float8 lessEqual (Float8 a, Float8 b) noexcept { return { (VecF) (a.v <= b.v) }; }
    TUBE_EXACT_COMPARE_BEGIN
    TUBE_INLINE Float8 equal (Float8 a, Float8 b) noexcept { return { (VecF) (a.v == b.v) }; }
    TUBE_EXACT_COMPARE_END
    TUBE_INLINE Float8 select (Float8 mask, Float8 a, Float8 b) noexcept { return bitOr (bitAnd (mask, a), bitAndNot (mask, b)); }

    TUBE_INLINE Int8 bitsOf (Float8 a) noexcept { return { (VecI) a.v }; }
    TUBE_INLINE Float8 floatFromBits (Int8 a) noexcept { return { (VecF) a.v }; }
    TUBE_INLINE Int8 truncateToInt (Float8 a) noexcept { return { __builtin_convertvector (a.v, VecI) }; }
    TUBE_INLINE Float8 toFloat (Int8 a) noexcept { return { __builtin_convertvector (a.v, VecF) }; }
    TUBE_INLINE Int8 operator+ (Int8 a, Int8 b) noexcept { return { (VecI) ((VecU) a.v + (VecU) b.v) }; }
    TUBE_INLINE Int8 operator- (Int8 a, Int8 b) noexcept { return { (VecI) ((VecU) a.v - (VecU) b.v) }; }
    TUBE_INLINE Int8 shiftLeftIntoExponent (Int8 a) noexcept { return { (VecI) ((VecU) a.v << 23) }; }
    TUBE_INLINE Int8 greaterThan (Int8 a, Int8 b) noexcept { return { a.v > b.v }; }
    TUBE_INLINE Int8 lessThan (Int8 a, Int8 b) noexcept { return { a.v < b.v }; }
    TUBE_INLINE Int8 equal (Int8 a, Int8 b) noexcept { return { a.v == b.v }; }
    TUBE_INLINE Int8 bitAnd (Int8 a, Int8 b) noexcept { return { a.v & b.v }; }
    TUBE_INLINE Int8 bitOr (Int8 a, Int8 b) noexcept { return { a.v | b.v }; }
    TUBE_INLINE Int8 select (Int8 mask, Int8 a, Int8 b) noexcept { return { (mask.v & a.v) | (~mask.v & b.v) }; }
    TUBE_INLINE Float8 asFloatMask (Int8 a) noexcept { return { (VecF) a.v }; }

    struct Double4 { VecD v; };

    TUBE_INLINE Double4 operator+ (Double4 a, Double4 b) noexcept { return { a.v + b.v }; }
    TUBE_INLINE Double4 operator- (Double4 a, Double4 b) noexcept { return { a.v - b.v }; }
    TUBE_INLINE Double4 operator* (Double4 a, Double4 b) noexcept { return { a.v * b.v }; }
    TUBE_EXACT_COMPARE_BEGIN
    TUBE_INLINE Double4 finiteOrZero (Double4 a) noexcept
    {
        const VecD d = a.v - a.v;
        return { (VecD) ((VecL) a.v & (VecL) (d == d)) };
    }
    TUBE_EXACT_COMPARE_END
} // namespace wide8
// The SSE2 lanes with eight-wide tangents, for code compiled for AVX2.
struct Avx2Lanes : sse2::Lanes
{
    using Wide = wide8::Float8;
    static TUBE_INLINE Wide loadWide (const float* p) noexcept { return wide8::load (p); }

    using Double4 = wide8::Double4;
    static TUBE_INLINE Double4 joinDouble (Double2 low, Double2 high) noexcept
    {
        const auto l = (wide8::VecD2) low.v, h = (wide8::VecD2) high.v;
        return { wide8::VecD { l[0], l[1], h[0], h[1] } };
    }
    static TUBE_INLINE Double2 lowDouble (Double4 a) noexcept { return { (__m128d) wide8::VecD2 { a.v[0], a.v[1] } }; }
    static TUBE_INLINE Double2 highDouble (Double4 a) noexcept { return { (__m128d) wide8::VecD2 { a.v[2], a.v[3] } }; }
    static TUBE_INLINE Double4 widenFour (Float4 a) noexcept
    {
        // Element by element, which GCC turns into one conversion (its vector form takes two).
        const auto f = (wide8::VecF4) a.v;
        return { wide8::VecD { static_cast<double> (f[0]), static_cast<double> (f[1]), static_cast<double> (f[2]),
                               static_cast<double> (f[3]) } };
    }
    static TUBE_INLINE Float4 narrowFour (Double4 a) noexcept { return { (__m128) __builtin_convertvector (a.v, wide8::VecF4) }; }
};
  #if ! defined(__clang__)
   #pragma GCC diagnostic pop
  #endif
 #endif

//==============================================================================
#elif TUBE_SIMD_NEON
namespace neon
{
    struct Float4 { float32x4_t v; };
    struct Int4 { int32x4_t v; };
    struct Double2 { float64x2_t v; };

    TUBE_INLINE Float4 broadcast (float x) noexcept { return { vdupq_n_f32 (x) }; }
    TUBE_INLINE Float4 broadcastLike (Float4, float x) noexcept { return broadcast (x); }
    TUBE_INLINE Int4 broadcastIntLike (Float4, std::int32_t x) noexcept { return { vdupq_n_s32 (x) }; }
    TUBE_INLINE Float4 lanes (float a, float b, float c, float d) noexcept
    {
        const float values[4] = { a, b, c, d };
        return { vld1q_f32 (values) };
    }
    TUBE_INLINE Float4 load (const float* p) noexcept { return { vld1q_f32 (p) }; }
    TUBE_INLINE void store (float* p, Float4 x) noexcept { vst1q_f32 (p, x.v); }
    TUBE_INLINE Float4 loadPair (const float* p) noexcept { return { vcombine_f32 (vld1_f32 (p), vdup_n_f32 (0.0f)) }; }
    TUBE_INLINE void storePair (float* p, Float4 x) noexcept { vst1_f32 (p, vget_low_f32 (x.v)); }
    TUBE_INLINE float lane0 (Float4 x) noexcept { return vgetq_lane_f32 (x.v, 0); }
    TUBE_INLINE float lane1 (Float4 x) noexcept { return vgetq_lane_f32 (x.v, 1); }

    TUBE_INLINE Float4 operator+ (Float4 a, Float4 b) noexcept { return { vaddq_f32 (a.v, b.v) }; }
    TUBE_INLINE Float4 operator- (Float4 a, Float4 b) noexcept { return { vsubq_f32 (a.v, b.v) }; }
    TUBE_INLINE Float4 operator* (Float4 a, Float4 b) noexcept { return { vmulq_f32 (a.v, b.v) }; }
    TUBE_INLINE Float4 operator/ (Float4 a, Float4 b) noexcept { return { vdivq_f32 (a.v, b.v) }; }

    TUBE_INLINE Float4 bitAnd (Float4 a, Float4 b) noexcept { return { vreinterpretq_f32_u32 (vandq_u32 (vreinterpretq_u32_f32 (a.v), vreinterpretq_u32_f32 (b.v))) }; }
    TUBE_INLINE Float4 bitOr (Float4 a, Float4 b) noexcept { return { vreinterpretq_f32_u32 (vorrq_u32 (vreinterpretq_u32_f32 (a.v), vreinterpretq_u32_f32 (b.v))) }; }
    TUBE_INLINE Float4 bitXor (Float4 a, Float4 b) noexcept { return { vreinterpretq_f32_u32 (veorq_u32 (vreinterpretq_u32_f32 (a.v), vreinterpretq_u32_f32 (b.v))) }; }
    TUBE_INLINE Float4 bitAndNot (Float4 a, Float4 b) noexcept { return { vreinterpretq_f32_u32 (vbicq_u32 (vreinterpretq_u32_f32 (b.v), vreinterpretq_u32_f32 (a.v))) }; }

    TUBE_INLINE Float4 lessThan (Float4 a, Float4 b) noexcept { return { vreinterpretq_f32_u32 (vcltq_f32 (a.v, b.v)) }; }
    TUBE_INLINE Float4 lessEqual (Float4 a, Float4 b) noexcept { return { vreinterpretq_f32_u32 (vcleq_f32 (a.v, b.v)) }; }
    TUBE_INLINE Float4 equal (Float4 a, Float4 b) noexcept { return { vreinterpretq_f32_u32 (vceqq_f32 (a.v, b.v)) }; }
    TUBE_INLINE Float4 select (Float4 mask, Float4 a, Float4 b) noexcept { return { vbslq_f32 (vreinterpretq_u32_f32 (mask.v), a.v, b.v) }; }

    TUBE_INLINE Float4 highPairToLow (Float4 a) noexcept { return { vcombine_f32 (vget_high_f32 (a.v), vget_high_f32 (a.v)) }; }
    TUBE_INLINE Float4 duplicateLowPair (Float4 a) noexcept { return { vcombine_f32 (vget_low_f32 (a.v), vget_low_f32 (a.v)) }; }
    TUBE_INLINE Float4 joinLowPairs (Float4 a, Float4 b) noexcept { return { vcombine_f32 (vget_low_f32 (a.v), vget_low_f32 (b.v)) }; }

    TUBE_INLINE Int4 broadcastInt (std::int32_t x) noexcept { return { vdupq_n_s32 (x) }; }
    TUBE_INLINE Int4 bitsOf (Float4 a) noexcept { return { vreinterpretq_s32_f32 (a.v) }; }
    TUBE_INLINE Float4 floatFromBits (Int4 a) noexcept { return { vreinterpretq_f32_s32 (a.v) }; }
    TUBE_INLINE Int4 truncateToInt (Float4 a) noexcept { return { vcvtq_s32_f32 (a.v) }; }
    TUBE_INLINE Float4 toFloat (Int4 a) noexcept { return { vcvtq_f32_s32 (a.v) }; }
    TUBE_INLINE Int4 operator+ (Int4 a, Int4 b) noexcept { return { vaddq_s32 (a.v, b.v) }; }
    TUBE_INLINE Int4 operator- (Int4 a, Int4 b) noexcept { return { vsubq_s32 (a.v, b.v) }; }
    TUBE_INLINE Int4 shiftLeftIntoExponent (Int4 a) noexcept { return { vshlq_n_s32 (a.v, 23) }; }
    TUBE_INLINE Int4 greaterThan (Int4 a, Int4 b) noexcept { return { vreinterpretq_s32_u32 (vcgtq_s32 (a.v, b.v)) }; }
    TUBE_INLINE Int4 lessThan (Int4 a, Int4 b) noexcept { return { vreinterpretq_s32_u32 (vcltq_s32 (a.v, b.v)) }; }
    TUBE_INLINE Int4 equal (Int4 a, Int4 b) noexcept { return { vreinterpretq_s32_u32 (vceqq_s32 (a.v, b.v)) }; }
    TUBE_INLINE Int4 bitAnd (Int4 a, Int4 b) noexcept { return { vandq_s32 (a.v, b.v) }; }
    TUBE_INLINE Int4 bitOr (Int4 a, Int4 b) noexcept { return { vorrq_s32 (a.v, b.v) }; }
    TUBE_INLINE Int4 select (Int4 mask, Int4 a, Int4 b) noexcept { return { vbslq_s32 (vreinterpretq_u32_s32 (mask.v), a.v, b.v) }; }
    TUBE_INLINE Float4 asFloatMask (Int4 a) noexcept { return { vreinterpretq_f32_s32 (a.v) }; }

    TUBE_INLINE Double2 broadcastDouble (double x) noexcept { return { vdupq_n_f64 (x) }; }
    TUBE_INLINE Double2 doubleLanes (double a, double b) noexcept
    {
        const double values[2] = { a, b };
        return { vld1q_f64 (values) };
    }
    TUBE_INLINE double doubleLane0 (Double2 x) noexcept { return vgetq_lane_f64 (x.v, 0); }
    TUBE_INLINE double doubleLane1 (Double2 x) noexcept { return vgetq_lane_f64 (x.v, 1); }
    TUBE_INLINE Double2 operator+ (Double2 a, Double2 b) noexcept { return { vaddq_f64 (a.v, b.v) }; }
    TUBE_INLINE Double2 operator- (Double2 a, Double2 b) noexcept { return { vsubq_f64 (a.v, b.v) }; }
    TUBE_INLINE Double2 operator* (Double2 a, Double2 b) noexcept { return { vmulq_f64 (a.v, b.v) }; }
    TUBE_INLINE Double2 widenLowPair (Float4 a) noexcept { return { vcvt_f64_f32 (vget_low_f32 (a.v)) }; }
    TUBE_INLINE Float4 narrowToLowPair (Double2 a) noexcept { return { vcombine_f32 (vcvt_f32_f64 (a.v), vdup_n_f32 (0.0f)) }; }
    TUBE_INLINE Double2 finiteOrZero (Double2 a) noexcept
    {
        const float64x2_t d = vsubq_f64 (a.v, a.v);
        return { vreinterpretq_f64_u64 (vandq_u64 (vreinterpretq_u64_f64 (a.v), vceqq_f64 (d, d))) };
    }

    // The lane types, and the functions that create values (which argument-dependent
    // lookup cannot find from a float or a pointer), for code written once for all.
    struct Lanes : DoublePairLanes<neon::Float4, neon::Double2>
    {
        using Float4 = neon::Float4;
        using Int4 = neon::Int4;
        using Double2 = neon::Double2;

        static TUBE_INLINE Float4 broadcast (float x) noexcept { return neon::broadcast (x); }
        static TUBE_INLINE Float4 lanes (float a, float b, float c, float d) noexcept { return neon::lanes (a, b, c, d); }
        static TUBE_INLINE Float4 load (const float* p) noexcept { return neon::load (p); }
        static TUBE_INLINE Float4 loadPair (const float* p) noexcept { return neon::loadPair (p); }
        static TUBE_INLINE Double2 doubleLanes (double a, double b) noexcept { return neon::doubleLanes (a, b); }

        // The lane type the stateless tangent passes use, and its loader.
        using Wide = Float4;
        static TUBE_INLINE Wide loadWide (const float* p) noexcept { return neon::load (p); }
    };
} // namespace neon

namespace native = neon;

//==============================================================================
#else
namespace native = scalar;
#endif

//==============================================================================
// Operations built from the ones above, the same for every lane type. (broadcastLike
// takes a lane value only to find the right lane type.)

// std::min (a, b) and std::max (a, b) lane by lane, NaN handling included.
template <typename Float4>
TUBE_INLINE Float4 minimum (Float4 a, Float4 b) noexcept { return select (lessThan (b, a), b, a); }

template <typename Float4>
TUBE_INLINE Float4 maximum (Float4 a, Float4 b) noexcept { return select (lessThan (a, b), b, a); }

// Flips the sign bit, which is what unary minus does (0 - x would turn -0 into +0).
template <typename Float4>
TUBE_INLINE Float4 negate (Float4 a) noexcept { return bitXor (a, broadcastLike (a, -0.0f)); }

// x where it is finite, +0 where it is infinite or NaN.
// (x - x is NaN exactly when x is infinite or NaN, and only a NaN differs from itself.)
template <typename Float4>
TUBE_INLINE Float4 finiteFloatOrZero (Float4 a) noexcept
{
    const Float4 d = a - a;
    return bitAnd (a, equal (d, d));
}

} // namespace tube::simd
