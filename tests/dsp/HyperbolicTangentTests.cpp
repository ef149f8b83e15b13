// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The model's hyperbolic tangent: its accuracy and ends, its agreement with the C
// library's tanhf where that is the same classic algorithm, and the lane forms of
// every kernel variant against the scalar form, bit for bit.

#include "dsp/HyperbolicTangent.h"
#include "dsp/StereoChain.h"
#include "support/DenormalFlushing.h"
#include "support/KernelVariants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using tube::hyperbolicTangent;
using tube::KernelVariant;

std::uint32_t bitsOf (float f)
{
    std::uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

float floatWithBits (std::uint32_t u)
{
    float f;
    std::memcpy (&f, &u, sizeof f);
    return f;
}

bool sameValue (float a, float b)
{
    return bitsOf (a) == bitsOf (b) || (std::isnan (a) && std::isnan (b));
}

// Distance in units in the last place between two finite floats of the same sign.
std::int64_t ulpDistance (float a, float b)
{
    return std::abs (static_cast<std::int64_t> (bitsOf (a)) - static_cast<std::int64_t> (bitsOf (b)));
}

// Inputs that reach every branch of the algorithm: a stride through all bit patterns
// (both signs, NaNs and infinities included), plus dense runs around each boundary
// where the branch or expm1's reduction step k changes.
std::vector<float> sweep()
{
    std::vector<float> v;
    for (std::uint64_t u = 0; u <= 0xffffffffull; u += 4093)
        v.push_back (floatWithBits (static_cast<std::uint32_t> (u)));

    std::vector<float> edges { 0.0f, 1.0f, 22.0f, std::ldexp (1.0f, -55), std::ldexp (1.0f, -26),
                               0.17328679f, 0.51986039f, std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::max() };
    // |x| where expm1's k steps: 2|x| = (k + 1/2) ln 2
    for (int k = 0; k < 64; ++k)
        edges.push_back (static_cast<float> ((k + 0.5) * 0.69314718055994531 / 2.0));

    for (float e : edges)
    {
        const auto centre = static_cast<std::int64_t> (bitsOf (e));
        for (std::int64_t d = -3000; d <= 3000; ++d)
        {
            const std::int64_t b = centre + d;
            if (b < 0 || b > 0x7fffffff)
                continue;
            const float x = floatWithBits (static_cast<std::uint32_t> (b));
            v.push_back (x);
            v.push_back (-x);
        }
    }

    while (v.size() % 16 != 0)
        v.push_back (0.5f);
    return v;
}

} // namespace

//==============================================================================
TEST (HyperbolicTangent, EndsAndSpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float x, expected;
    };
    const Case cases[] = {
        { 0.0f, 0.0f },
        { -0.0f, -0.0f },             // the sign of zero survives
        { inf, 1.0f },
        { -inf, -1.0f },
        { 22.0f, 1.0f },              // from 22 on the result is exactly +-1
        { -1000.0f, -1.0f },
        { 1.0e-30f, 1.0e-30f * (1.0f + 1.0e-30f) }, // below 2^-55: x (1 + x)
        { std::numeric_limits<float>::max(), 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (bitsOf (hyperbolicTangent (c.x)), bitsOf (c.expected));
    }

    EXPECT_TRUE (std::isnan (hyperbolicTangent (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_LT (hyperbolicTangent (9.0f), 1.0f);
    EXPECT_EQ (hyperbolicTangent (0.5f), -hyperbolicTangent (-0.5f));
}

TEST (HyperbolicTangent, IsWithinTwoUnitsInTheLastPlaceOfTheTrueValue)
{
    // The classic algorithm's own error bound (it is not correctly rounded).
    std::int64_t worst = 0;
    for (float x : sweep())
    {
        if (! std::isfinite (x) || std::abs (x) < std::numeric_limits<float>::min())
            continue;
        const auto truth = static_cast<float> (std::tanh (static_cast<double> (x)));
        worst = std::max (worst, ulpDistance (hyperbolicTangent (x), truth));
    }
    EXPECT_LE (worst, 2);
}

TEST (HyperbolicTangent, IsTheCLibraryTanhfItWasTunedWith)
{
    // The sound was tuned with the GNU C library's tanhf on x86-64 (version 2.36, as in
    // Debian 12), which is this very algorithm: identical for all 2^32 inputs, checked
    // by hand, and for a sweep here. Other C libraries, later versions and other
    // processors (the same library on 64-bit ARM fuses some of its multiply-adds) round
    // differently in a few cases, which is why the model does not call std::tanh.
    // On 64-bit ARM, the same GNU C library 2.36 builds the same expm1f with fused
    // multiply-adds (fmadd, fmsub, fnmsub in its reduction and polynomial), so its tanhf
    // differs from this one in about 0.03 % of the inputs from 2^-26 to 22, by up to 3
    // units in the last place. The skip message says how many of the sweep differ here.
#if defined(__x86_64__) && defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ == 36
    for (float x : sweep())
        ASSERT_TRUE (sameValue (hyperbolicTangent (x), std::tanh (x))) << x;
#else
    const auto inputs = sweep();
    std::size_t differing = 0;
    for (float x : inputs)
        differing += sameValue (hyperbolicTangent (x), std::tanh (x)) ? 0 : 1;
    GTEST_SKIP() << "not the C library the sound was tuned with: its tanhf differs for " << differing << " of "
                 << inputs.size() << " inputs here";
#endif
}

TEST (HyperbolicTangent, EveryLaneFormGivesTheScalarBits)
{
    const std::vector<float> inputs = sweep();
    std::vector<float> expected (inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        expected[i] = hyperbolicTangent (inputs[i]);

    for (bool flushDenormals : { false, true })
    {
        const tavo::test::DenormalFlushing flushing (flushDenormals);
        if (flushDenormals)
            for (std::size_t i = 0; i < inputs.size(); ++i)
                expected[i] = hyperbolicTangent (inputs[i]);

        for (auto variant : { KernelVariant::scalarLanes, KernelVariant::native, KernelVariant::avx2, KernelVariant::avx512 })
        {
            if (! tube::kernelVariantAvailable (variant))
                continue;

            SCOPED_TRACE (std::string (variantName (variant)) + (flushDenormals ? ", denormals flushed" : ""));
            std::vector<float> values = inputs;
            tube::hyperbolicTangentsWith (variant, values.data(), static_cast<int> (values.size()));

            std::size_t mismatches = 0;
            for (std::size_t i = 0; i < values.size(); ++i)
                if (! sameValue (values[i], expected[i]) && mismatches++ < 5)
                    ADD_FAILURE() << "tanh (" << inputs[i] << "): " << values[i] << " instead of " << expected[i];
            EXPECT_EQ (mismatches, 0u);
        }
    }
}

TEST (HyperbolicTangent, LaneFormShortcutsHoldWhereTheyAreTaken)
{
    // The lane form leaves out two of expm1's tests, relying on facts about the
    // arguments tanh hands it (a = -2|x| below |x| = 1). Both are checked here for every
    // float in the range concerned, on the native lanes.
    std::vector<float> values;

    // 1. For 0.5 ln2 < |a| < 1.5 ln2 the rounding formula gives k = -1 by itself:
    //    |x| from 0.5 ln2 / 2 to 1.5 ln2 / 2 (every float; every 7th under the sanitizers
    //    or an emulator, where the whole range takes minutes).
#if defined(TAVO_SANITIZED_BUILD) || defined(TAVO_EMULATED_BUILD)
    constexpr std::uint32_t stride = 7;
#else
    constexpr std::uint32_t stride = 1;
#endif
    for (std::uint32_t b = bitsOf (0.17328679f) - 4; b <= bitsOf (0.51986039f) + 4; b += stride)
        values.push_back (floatWithBits (b));

    // 2. For |a| < 2^-25 the k = 0 formula returns a unchanged: every 61st float of
    //    |x| from 2^-55 to 2^-26 (the whole range takes too long for every run).
    for (std::uint32_t b = bitsOf (std::ldexp (1.0f, -55)); b <= bitsOf (std::ldexp (1.0f, -26)); b += 61)
        values.push_back (floatWithBits (b));

    while (values.size() % 16 != 0)
        values.push_back (0.5f);

    std::vector<float> lanes = values;
    tube::hyperbolicTangentsWith (KernelVariant::native, lanes.data(), static_cast<int> (lanes.size()));

    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (! sameValue (lanes[i], hyperbolicTangent (values[i])) && mismatches++ < 5)
            ADD_FAILURE() << values[i];
    EXPECT_EQ (mismatches, 0u);
}
