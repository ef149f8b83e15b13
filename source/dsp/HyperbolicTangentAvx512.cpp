// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The lane form of hyperbolicTangent (HyperbolicTangent.h) on sixteen lanes, for the
// stereo kernel's (StereoChain.h) variant for processors with AVX-512. It
// performs, lane by lane, exactly the operations of tanhLanes::reduce, approximate,
// expm1 and finish, in the same order, so it returns the same bits; the tests hold it
// against the scalar form.
//
// It is written with AVX-512 intrinsics because the compilers' generic vector code does
// not come out as sixteen-lane instructions. This file includes nothing but the
// intrinsics header and declares nothing inline, so no code compiled for AVX-512 can be
// shared with (or picked by the linker for) the rest of the program. The build passes
// -ffp-contract=off, which keeps the compiler from fusing the multiplies and adds
// below into FMA instructions (clang also gets the pragma).

#include "HyperbolicTangentAvx512.h"

#if TUBE_HAS_AVX512_TANGENTS

 #if defined(__GNUC__) && ! defined(__clang__)
  // GCC 12 reports its own AVX-512 headers' "undefined" placeholder registers as
  // possibly uninitialised; nothing here reads one.
  #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
 #endif

 #include <cstdint>
 #include <immintrin.h>

 #if defined(__clang__)
  #pragma clang fp contract(off)
 #endif

 #define TUBE_AVX512 __attribute__ ((target ("avx512f,avx512dq,avx512bw,avx512vl")))

namespace tube
{

namespace
{
    using Int = __m512i;
    using Float = __m512;

    // The constants of HyperbolicTangent.h's tanhDetail, by value.
    constexpr float ln2Hi = 6.9313812256e-01f;
    constexpr float ln2Lo = 9.0580006145e-06f;
    constexpr float invLn2 = 1.4426950216e+00f;
    constexpr float q1 = -3.3333335072e-02f;
    constexpr float q2 = 1.5873016091e-03f;
    constexpr float q3 = -7.9365076090e-05f;
    constexpr float q4 = 4.0082177293e-06f;
    constexpr float q5 = -2.0109921195e-07f;
    constexpr int halfLn2Bits = 0x3eb17218;
    constexpr int oneBits = 0x3f800000;
    constexpr int tanhTinyBits = 0x24000000;

    TUBE_AVX512 Float splat (float v) noexcept { return _mm512_set1_ps (v); }
    TUBE_AVX512 Int splatInt (int v) noexcept { return _mm512_set1_epi32 (v); }
    TUBE_AVX512 Int bits (Float x) noexcept { return _mm512_castps_si512 (x); }
    TUBE_AVX512 Float fromBits (Int x) noexcept { return _mm512_castsi512_ps (x); }
    TUBE_AVX512 Float negate (Float x) noexcept { return fromBits (_mm512_xor_si512 (bits (x), splatInt (INT32_MIN))); }

    // mask ? a : b
    TUBE_AVX512 Float choose (__mmask16 mask, Float a, Float b) noexcept { return _mm512_mask_blend_ps (mask, b, a); }

    // Phase 1, tanhLanes::reduce.
    TUBE_AVX512 void reduce (Float x, Float& r, Float& c, Int& k) noexcept
    {
        const Int ix = _mm512_and_si512 (bits (x), splatInt (0x7fffffff));
        const __mmask16 above1 = _mm512_cmpgt_epi32_mask (ix, splatInt (oneBits - 1));
        const Float twoAx = _mm512_mul_ps (splat (2.0f), fromBits (ix));
        const Float a = choose (above1, twoAx, negate (twoAx));

        const Int ia = _mm512_and_si512 (bits (a), splatInt (0x7fffffff));
        const Float roundingHalf = fromBits (_mm512_or_si512 (bits (splat (0.5f)), _mm512_and_si512 (bits (a), splatInt (INT32_MIN))));
        const Int rounded = _mm512_cvttps_epi32 (_mm512_add_ps (_mm512_mul_ps (splat (invLn2), a), roundingHalf));
        k = _mm512_maskz_mov_epi32 (_mm512_cmpgt_epi32_mask (ia, splatInt (halfLn2Bits)), rounded);

        const Float t = _mm512_cvtepi32_ps (k);
        const Float hi = _mm512_sub_ps (a, _mm512_mul_ps (t, splat (ln2Hi)));
        const Float lo = _mm512_mul_ps (t, splat (ln2Lo));
        r = _mm512_sub_ps (hi, lo);
        c = _mm512_sub_ps (_mm512_sub_ps (hi, r), lo);
    }

    // Phase 2, tanhLanes::approximate.
    TUBE_AVX512 void approximate (Float r, Float& e, Float& hxs) noexcept
    {
        const Float hfx = _mm512_mul_ps (splat (0.5f), r);
        hxs = _mm512_mul_ps (r, hfx);
        Float p = _mm512_mul_ps (hxs, splat (q5));
        p = _mm512_mul_ps (hxs, _mm512_add_ps (splat (q4), p));
        p = _mm512_mul_ps (hxs, _mm512_add_ps (splat (q3), p));
        p = _mm512_mul_ps (hxs, _mm512_add_ps (splat (q2), p));
        p = _mm512_mul_ps (hxs, _mm512_add_ps (splat (q1), p));
        const Float r1 = _mm512_add_ps (splat (1.0f), p);
        const Float t3 = _mm512_sub_ps (splat (3.0f), _mm512_mul_ps (r1, hfx));
        e = _mm512_mul_ps (hxs, _mm512_div_ps (_mm512_sub_ps (r1, t3), _mm512_sub_ps (splat (6.0f), _mm512_mul_ps (r, t3))));
    }

    // Phase 3, tanhLanes::expm1.
    TUBE_AVX512 Float expm1 (Float r, Float c, Int k, Float e, Float hxs) noexcept
    {
        const Float one = splat (1.0f);
        const Float resultK0 = _mm512_sub_ps (r, _mm512_sub_ps (_mm512_mul_ps (r, e), hxs));

        const Float e2 = _mm512_sub_ps (_mm512_sub_ps (_mm512_mul_ps (r, _mm512_sub_ps (e, c)), c), hxs);
        const Float e2MinusR = _mm512_sub_ps (e2, r);
        const Float resultKMinus1 = _mm512_sub_ps (_mm512_mul_ps (splat (-0.5f), e2MinusR), splat (0.5f));

        const Float twoToMinusK = fromBits (_mm512_slli_epi32 (_mm512_sub_epi32 (splatInt (127), k), 23));
        const __mmask16 outside = _mm512_cmplt_epi32_mask (k, splatInt (-1)) | _mm512_cmpgt_epi32_mask (k, splatInt (56));
        const __mmask16 large = _mm512_cmpgt_epi32_mask (k, splatInt (22)) & _mm512_cmplt_epi32_mask (k, splatInt (57));
        const Float lead = choose (outside, one, _mm512_sub_ps (one, twoToMinusK));
        const Float yMid = _mm512_sub_ps (lead, e2MinusR);
        const Float yLarge = _mm512_add_ps (_mm512_sub_ps (r, _mm512_add_ps (e2, twoToMinusK)), one);
        const Float y = choose (large, yLarge, yMid);
        const Float yScaled = fromBits (_mm512_add_epi32 (bits (y), _mm512_slli_epi32 (k, 23)));
        const Float resultScaled = choose (outside, _mm512_sub_ps (yScaled, one), yScaled);

        const Float em1 = choose (_mm512_cmpeq_epi32_mask (k, splatInt (-1)), resultKMinus1, resultScaled);
        return choose (_mm512_cmpeq_epi32_mask (k, splatInt (0)), resultK0, em1);
    }

    // Phase 4, tanhLanes::finish.
    TUBE_AVX512 Float finish (Float x, Float em1) noexcept
    {
        const Float one = splat (1.0f);
        const Float two = splat (2.0f);

        const Int ix = _mm512_and_si512 (bits (x), splatInt (0x7fffffff));
        const __mmask16 above1 = _mm512_cmpgt_epi32_mask (ix, splatInt (oneBits - 1));
        const Float quotient = _mm512_div_ps (choose (above1, two, negate (em1)), _mm512_add_ps (em1, two));
        const Float z = choose (above1, _mm512_sub_ps (one, quotient), quotient);

        const Int sign = _mm512_and_si512 (bits (x), splatInt (INT32_MIN));
        Float result = fromBits (_mm512_xor_si512 (bits (z), sign));
        const __mmask16 saturated = _mm512_cmp_ps_mask (splat (22.0f), fromBits (ix), _CMP_LE_OQ);
        result = choose (saturated, fromBits (_mm512_or_si512 (bits (one), sign)), result);
        const __mmask16 tiny = _mm512_cmplt_epi32_mask (ix, splatInt (tanhTinyBits));
        return choose (tiny, _mm512_mul_ps (x, _mm512_add_ps (one, x)), result);
    }
} // namespace

TUBE_AVX512 void hyperbolicTangentsAvx512 (float* values, int count) noexcept
{
    // Phase by phase over batches of vectors, as the kernel's generic pass does.
    constexpr int width = 16;
    constexpr int batch = 8; // vectors
    alignas (64) float r[batch * width], c[batch * width], k[batch * width], e[batch * width], hxs[batch * width];

    for (int start = 0; start < count; start += batch * width)
    {
        float* const x = values + start;
        const int end = count - start < batch * width ? count - start : batch * width;

        for (int i = 0; i < end; i += width)
        {
            Float rv, cv;
            Int kv;
            reduce (_mm512_loadu_ps (x + i), rv, cv, kv);
            _mm512_store_ps (r + i, rv);
            _mm512_store_ps (c + i, cv);
            _mm512_store_si512 (k + i, kv);
        }

        for (int i = 0; i < end; i += width)
        {
            Float ev, hv;
            approximate (_mm512_load_ps (r + i), ev, hv);
            _mm512_store_ps (e + i, ev);
            _mm512_store_ps (hxs + i, hv);
        }

        for (int i = 0; i < end; i += width)
        {
            const Float em1 = expm1 (_mm512_load_ps (r + i), _mm512_load_ps (c + i), _mm512_load_si512 (k + i),
                                     _mm512_load_ps (e + i), _mm512_load_ps (hxs + i));
            _mm512_storeu_ps (x + i, finish (_mm512_loadu_ps (x + i), em1));
        }
    }
}

} // namespace tube

#endif
