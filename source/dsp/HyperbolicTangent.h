// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The hyperbolic tangent of the saturation and triode curves, in single precision.
//
// Why not std::tanh: the chain is tuned to the last bit. Its float one-pole filters
// (coupling capacitors with time constants of tens of thousands of samples at the
// oversampled rates) turn a single differently rounded tangent into a slow random
// walk of rounding differences, which reaches 1e-3 at the output with both trims up.
// So every tangent must round exactly as the one the sound was tuned with, on every
// platform and C library, in the scalar model and in the four-lane kernel alike.
//
// The function is the classic, freely distributable single-precision algorithm that
// the GNU C library ships as tanhf (up to at least 2.36): tanh(x) = 1 - 2/(expm1(2|x|) + 2)
// from |x| = 1 upwards, -expm1(-2|x|) / (expm1(-2|x|) + 2) below, with expm1 by the
// usual reduction x = k ln2 + r and a rational approximation on r. Evaluated with
// IEEE single-precision operations in this order, it gives the same bits everywhere;
// on that C library it is identical to std::tanh for all 2^32 inputs.
//
// hyperbolicTangent (float) is the readable, branching form. hyperbolicTangentLanes
// runs every branch on a vector of lanes and picks each lane's result with masks; it
// performs the same operations on each lane as the scalar form and so returns the same
// bits (HyperbolicTangentAvx512.cpp has the same on sixteen lanes).

#include "SimdLanes.h"

#include <cstdint>
#include <cstring>

#if defined(__clang__)
 #pragma clang fp contract(off)
#endif

namespace tube
{

namespace tanhDetail
{
    // expm1 constants: ln2 split into a high part with trailing zero bits (so that
    // k * ln2Hi is exact) and the remainder, and the scaled coefficients of the
    // rational approximation on the reduced argument.
    inline constexpr float ln2Hi = 6.9313812256e-01f;  // 0x3f317180
    inline constexpr float ln2Lo = 9.0580006145e-06f;  // 0x3717f7d1
    inline constexpr float invLn2 = 1.4426950216e+00f; // 0x3fb8aa3b
    inline constexpr float q1 = -3.3333335072e-02f;    // 0xbd088889
    inline constexpr float q2 = 1.5873016091e-03f;     // 0x3ad00d01
    inline constexpr float q3 = -7.9365076090e-05f;    // 0xb8a670cd
    inline constexpr float q4 = 4.0082177293e-06f;     // 0x36867e54
    inline constexpr float q5 = -2.0109921195e-07f;    // 0xb457edbb

    // Magnitude bit patterns the algorithm branches on.
    inline constexpr std::int32_t halfLn2Bits = 0x3eb17218;      // 0.5 ln2: below it no reduction
    inline constexpr std::int32_t oneAndHalfLn2Bits = 0x3f851592; // 1.5 ln2: below it k is +-1
    inline constexpr std::int32_t expm1TinyBits = 0x33000000;    // 2^-25: expm1(x) rounds to x
    inline constexpr std::int32_t oneBits = 0x3f800000;
    inline constexpr std::int32_t tanhTinyBits = 0x24000000;     // 2^-55: tanh(x) = x (1 + x)
    inline constexpr std::int32_t tanhSaturatedBits = 0x41b00000; // 22: tanh(x) rounds to +-1
    inline constexpr std::int32_t infinityBits = 0x7f800000;

    inline std::int32_t floatBits (float f) noexcept
    {
        std::int32_t i;
        std::memcpy (&i, &f, sizeof i);
        return i;
    }

    inline float floatWithBits (std::int32_t i) noexcept
    {
        float f;
        std::memcpy (&f, &i, sizeof f);
        return f;
    }

    // Adds k to the exponent field, in wrapping arithmetic as the bit trick intends.
    inline float scaleByPowerOfTwo (float y, std::int32_t k) noexcept
    {
        const auto bits = static_cast<std::uint32_t> (floatBits (y)) + (static_cast<std::uint32_t> (k) << 23);
        return floatWithBits (static_cast<std::int32_t> (bits));
    }

    // exp(x) - 1 for the arguments tanh needs (|x| < 44 and finite).
    inline float expm1 (float x) noexcept
    {
        const std::int32_t hx = floatBits (x) & 0x7fffffff;
        const bool negative = floatBits (x) < 0;

        float c = 0.0f;
        std::int32_t k = 0;

        if (hx > halfLn2Bits)
        {
            // x = k ln2 + (hi - lo), with c the rounding error of hi - lo.
            if (hx < oneAndHalfLn2Bits)
                k = negative ? -1 : 1;
            else
                k = static_cast<std::int32_t> (invLn2 * x + (negative ? -0.5f : 0.5f));

            const float t = static_cast<float> (k);
            const float hi = x - t * ln2Hi; // exact
            const float lo = t * ln2Lo;
            x = hi - lo;
            c = (hi - x) - lo;
        }
        else if (hx < expm1TinyBits)
        {
            return x;
        }

        const float hfx = 0.5f * x;
        const float hxs = x * hfx;
        const float r1 = 1.0f + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
        const float t = 3.0f - r1 * hfx;
        float e = hxs * ((r1 - t) / (6.0f - x * t));

        if (k == 0)
            return x - (x * e - hxs);

        e = x * (e - c) - c;
        e -= hxs;

        if (k == -1)
            return 0.5f * (x - e) - 0.5f;

        if (k == 1)
            return x < -0.25f ? -2.0f * (e - (x + 0.5f)) : 1.0f + 2.0f * (x - e);

        if (k <= -2 || k > 56)
            return scaleByPowerOfTwo (1.0f - (e - x), k) - 1.0f;

        if (k < 23)
            return scaleByPowerOfTwo ((1.0f - floatWithBits ((127 - k) << 23)) - (e - x), k); // 1 - 2^-k is exact

        return scaleByPowerOfTwo ((x - (e + floatWithBits ((127 - k) << 23))) + 1.0f, k);
    }
} // namespace tanhDetail

//==============================================================================
inline float hyperbolicTangent (float x) noexcept
{
    using namespace tanhDetail;

    const std::int32_t jx = floatBits (x);
    const std::int32_t ix = jx & 0x7fffffff;

    if (ix > infinityBits)
        return x + x; // NaN stays NaN

    float z;

    if (ix >= tanhSaturatedBits)
        z = 1.0f; // includes infinity
    else if (ix < tanhTinyBits)
        return x * (1.0f + x);
    else if (ix >= oneBits)
        z = 1.0f - 2.0f / (expm1 (2.0f * floatWithBits (ix)) + 2.0f);
    else
    {
        const float t = expm1 (-2.0f * floatWithBits (ix));
        z = -t / (t + 2.0f);
    }

    return jx >= 0 ? z : -z;
}

//==============================================================================
// The same function on a vector of lanes (four or eight). Every lane runs the whole
// algorithm and masks pick the branch the scalar form would have taken, so the
// results are identical. The work is split into four phases, which
// hyperbolicTangentLanes simply chains; the stereo kernel instead runs each phase
// over a batch of vectors, which keeps the processor from stalling on the long chain
// of dependent operations inside one evaluation.
//
// Within tanh, expm1 sees either a = 2|x| >= 2 (k from 3 upwards) or a = -2|x| > -2
// (k from 0 down to -3), which lets the lane form leave out expm1's k = 1 branch, and
// two more of its tests whose outcome is already decided there (checked for every
// float by the tests): k = -1 comes out of the rounding formula anyway, and the k = 0
// formula returns a itself for the tiny arguments the scalar form returns directly.
namespace tanhLanes
{
    // Phase 1: expm1's argument a and its reduction a = k ln2 + r, with c the rounding
    // error of r. Lanes that need no reduction get k = 0, which leaves r = a, c = 0.
    template <typename Float4, typename Int4>
    struct Reduction
    {
        Float4 r, c;
        Int4 k;
    };

    template <typename Float4>
    TUBE_INLINE auto reduce (Float4 x) noexcept
    {
        using namespace tanhDetail;
        const auto f = [&] (float v) TUBE_INLINE_LAMBDA { return broadcastLike (x, v); };
        const auto i = [&] (std::int32_t v) TUBE_INLINE_LAMBDA { return broadcastIntLike (x, v); };

        const auto ix = bitAnd (bitsOf (x), i (0x7fffffff));
        const Float4 above1 = asFloatMask (greaterThan (ix, i (oneBits - 1)));
        const Float4 twoAx = f (2.0f) * floatFromBits (ix);
        const Float4 a = select (above1, twoAx, simd::negate (twoAx));

        const auto ia = bitAnd (bitsOf (a), i (0x7fffffff));
        const Float4 roundingHalf = bitOr (f (0.5f), bitAnd (a, f (-0.0f))); // +-0.5 with a's sign
        const auto k = bitAnd (greaterThan (ia, i (halfLn2Bits)), truncateToInt (f (invLn2) * a + roundingHalf));

        const Float4 t = toFloat (k);
        const Float4 hi = a - t * f (ln2Hi);
        const Float4 lo = t * f (ln2Lo);
        const Float4 r = hi - lo;
        return Reduction<Float4, decltype (k)> { r, (hi - r) - lo, k };
    }

    // Phase 2: the rational approximation on r: e and hxs = r^2 / 2.
    template <typename Float4>
    struct Approximation
    {
        Float4 e, hxs;
    };

    template <typename Float4>
    TUBE_INLINE Approximation<Float4> approximate (Float4 r) noexcept
    {
        using namespace tanhDetail;
        const auto f = [&] (float v) TUBE_INLINE_LAMBDA { return broadcastLike (r, v); };

        const Float4 hfx = f (0.5f) * r;
        const Float4 hxs = r * hfx;
        const Float4 r1 = f (1.0f) + hxs * (f (q1) + hxs * (f (q2) + hxs * (f (q3) + hxs * (f (q4) + hxs * f (q5)))));
        const Float4 t3 = f (3.0f) - r1 * hfx;
        return { hxs * ((r1 - t3) / (f (6.0f) - r * t3)), hxs };
    }

    // Phase 3: expm1 (a) from the reduction and the approximation.
    template <typename Float4, typename Int4>
    TUBE_INLINE Float4 expm1 (Float4 r, Float4 c, Int4 k, Float4 e, Float4 hxs) noexcept
    {
        const auto f = [&] (float v) TUBE_INLINE_LAMBDA { return broadcastLike (r, v); };
        const auto i = [&] (std::int32_t v) TUBE_INLINE_LAMBDA { return broadcastIntLike (r, v); };
        const Float4 one = f (1.0f);

        const Float4 resultK0 = r - (r * e - hxs);

        const Float4 e2 = (r * (e - c) - c) - hxs;
        const Float4 e2MinusR = e2 - r;
        // 0.5 (r - e2) - 0.5, written with e2 - r: negating both factors of a product
        // changes nothing, and r - e2 is exactly -(e2 - r).
        const Float4 resultKMinus1 = f (-0.5f) * e2MinusR - f (0.5f);

        // The scaled results: 1 - (e - r) when k <= -2 or k > 56, (1 - 2^-k) - (e - r)
        // for k up to 22, (r - (e + 2^-k)) + 1 above; then k added to the exponent.
        const Float4 twoToMinusK = floatFromBits (shiftLeftIntoExponent (i (127) - k));
        const Float4 outside = asFloatMask (bitOr (lessThan (k, i (-1)), greaterThan (k, i (56))));
        const Float4 large = asFloatMask (bitAnd (greaterThan (k, i (22)), lessThan (k, i (57))));
        const Float4 lead = select (outside, one, one - twoToMinusK);
        const Float4 yMid = lead - e2MinusR;
        const Float4 yLarge = (r - (e2 + twoToMinusK)) + one;
        const Float4 y = select (large, yLarge, yMid);
        const Float4 yScaled = floatFromBits (bitsOf (y) + shiftLeftIntoExponent (k));
        const Float4 resultScaled = select (outside, yScaled - one, yScaled);

        const Float4 em1 = select (asFloatMask (equal (k, i (-1))), resultKMinus1, resultScaled);
        return select (asFloatMask (equal (k, i (0))), resultK0, em1);
    }

    // Phase 4: tanh (x) from em1 = expm1 (a): 1 - 2/(em1 + 2) from |x| = 1 upwards,
    // -em1/(em1 + 2) below (one division serves both), the sign of x, and the ends:
    // +-1 from |x| = 22 (infinities included), x (1 + x) below 2^-55. A NaN comes
    // through every step as NaN.
    template <typename Float4>
    TUBE_INLINE Float4 finish (Float4 x, Float4 em1) noexcept
    {
        using namespace tanhDetail;
        const auto f = [&] (float v) TUBE_INLINE_LAMBDA { return broadcastLike (x, v); };
        const auto i = [&] (std::int32_t v) TUBE_INLINE_LAMBDA { return broadcastIntLike (x, v); };
        const Float4 one = f (1.0f);
        const Float4 two = f (2.0f);

        const auto ix = bitAnd (bitsOf (x), i (0x7fffffff));
        const Float4 above1 = asFloatMask (greaterThan (ix, i (oneBits - 1)));
        const Float4 quotient = select (above1, two, simd::negate (em1)) / (em1 + two);
        const Float4 z = select (above1, one - quotient, quotient);

        const Float4 sign = bitAnd (x, f (-0.0f));
        Float4 result = bitXor (z, sign);
        result = select (lessEqual (f (22.0f), floatFromBits (ix)), bitOr (one, sign), result);
        return select (asFloatMask (lessThan (ix, i (tanhTinyBits))), x * (one + x), result);
    }
} // namespace tanhLanes

template <typename Float4>
TUBE_INLINE Float4 hyperbolicTangentLanes (Float4 x) noexcept
{
    const auto reduction = tanhLanes::reduce (x);
    const auto approximation = tanhLanes::approximate (reduction.r);
    return tanhLanes::finish (x, tanhLanes::expm1 (reduction.r, reduction.c, reduction.k, approximation.e,
                                                   approximation.hxs));
}

} // namespace tube
