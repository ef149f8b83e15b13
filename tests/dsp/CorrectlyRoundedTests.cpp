// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The signal path's own powers of ten, exponentials, sines and cosines: correctly rounded over
// every argument the product gives them and over sweeps of their domains, measured against
// GNU MPFR, with how often the C library's functions (which the model used before) round
// differently. Their special values hold everywhere; the reference only where MPFR is built.

#include "dsp/CorrectlyRounded.h"
#include "support/DenormalFlushing.h"
#include "support/ProductMathInputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if TAVO_HAVE_MPFR
 #include <mpfr.h>
#endif

namespace
{
using namespace tavo::test;

template <typename T>
bool sameBits (T a, T b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

TEST (CorrectlyRounded, SpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const double dinf = std::numeric_limits<double>::infinity();

    // Exact powers of ten stay exact; the ends saturate.
    float exact = 1.0f;
    for (int k = 0; k <= 10; ++k, exact *= 10.0f)
        EXPECT_EQ (tube::powerOfTen (static_cast<float> (k)), exact) << k;
    EXPECT_EQ (tube::powerOfTen (-0.0f), 1.0f);
    EXPECT_EQ (tube::powerOfTen (39.0f), inf);
    EXPECT_EQ (tube::powerOfTen (inf), inf);
    EXPECT_EQ (tube::powerOfTen (-46.0f), 0.0f);
    EXPECT_EQ (tube::powerOfTen (-inf), 0.0f);
    EXPECT_TRUE (std::isnan (tube::powerOfTen (std::numeric_limits<float>::quiet_NaN())));

    EXPECT_EQ (tube::exponential (0.0), 1.0);
    EXPECT_EQ (tube::exponential (710.0), dinf);
    EXPECT_EQ (tube::exponential (-746.0), 0.0);
    EXPECT_EQ (tube::exponential (-dinf), 0.0);
    EXPECT_TRUE (std::isnan (tube::exponential (std::numeric_limits<double>::quiet_NaN())));

    EXPECT_TRUE (sameBits (tube::sine (-0.0), -0.0));
    EXPECT_TRUE (sameBits (tube::sine (0.0), 0.0));
    EXPECT_EQ (tube::sine (1.0e-9), 1.0e-9);
    EXPECT_EQ (tube::cosine (0.0), 1.0);
    EXPECT_EQ (tube::cosine (-1.0e-9), 1.0);
    for (double x : { dinf, -dinf, std::numeric_limits<double>::quiet_NaN(), 0x1.0p51 })
    {
        EXPECT_TRUE (std::isnan (tube::sine (x))) << x;
        EXPECT_TRUE (std::isnan (tube::cosine (x))) << x;
    }
}

TEST (CorrectlyRounded, SameBitsWithDenormalsFlushed)
{
    // The design step runs on the audio thread with flush-to-zero on: no intermediate value
    // of the product's arguments may be subnormal.
    const auto rates = modelRates (commonHostRates());
    const auto p = powerOfTenArguments();
    const auto e = exponentialArguments (rates);
    const auto a = angleArguments (rates);

    std::vector<float> p0;
    std::vector<double> e0, s0, c0;
    for (float x : p) p0.push_back (tube::powerOfTen (x));
    for (double x : e) e0.push_back (tube::exponential (x));
    for (double x : a) { s0.push_back (tube::sine (x)); c0.push_back (tube::cosine (x)); }

    DenormalFlushing flushing;
    for (size_t i = 0; i < p.size(); ++i) ASSERT_TRUE (sameBits (tube::powerOfTen (p[i]), p0[i])) << p[i];
    for (size_t i = 0; i < e.size(); ++i) ASSERT_TRUE (sameBits (tube::exponential (e[i]), e0[i])) << e[i];
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_TRUE (sameBits (tube::sine (a[i]), s0[i])) << a[i];
        ASSERT_TRUE (sameBits (tube::cosine (a[i]), c0[i])) << a[i];
    }
}

#if TAVO_HAVE_MPFR

// What one function measured over a set of arguments.
struct Accuracy
{
    long count = 0;
    long notCorrectlyRounded = 0;
    long differFromCLibrary = 0;
    double worstUlps = 0.0;
};

void report (const char* what, const Accuracy& a)
{
    std::printf ("[ figures  ] %-34s %8ld arguments, largest error %.4f ulp, %ld not correctly rounded, "
                 "%ld differ from the C library\n",
                 what, a.count, a.worstUlps, a.notCorrectlyRounded, a.differFromCLibrary);
    ::testing::Test::RecordProperty (std::string (what) + ".worst_ulps", std::to_string (a.worstUlps));
    ::testing::Test::RecordProperty (std::string (what) + ".differ_from_c_library", std::to_string (a.differFromCLibrary));
}

// The exact value at 256 bits, and the error of a result in units in the last place of the
// correctly rounded value (precision bits: 24 or 53).
class Reference
{
public:
    Reference() { mpfr_inits2 (256, exact, argument, difference, static_cast<mpfr_ptr> (nullptr)); }
    ~Reference() { mpfr_clears (exact, argument, difference, static_cast<mpfr_ptr> (nullptr)); }

    void powerOfTen (float x) { mpfr_set_flt (argument, x, MPFR_RNDN); mpfr_exp10 (exact, argument, MPFR_RNDN); }
    void exponential (double x) { mpfr_set_d (argument, x, MPFR_RNDN); mpfr_exp (exact, argument, MPFR_RNDN); }
    void sine (double x) { mpfr_set_d (argument, x, MPFR_RNDN); mpfr_sin (exact, argument, MPFR_RNDN); }
    void cosine (double x) { mpfr_set_d (argument, x, MPFR_RNDN); mpfr_cos (exact, argument, MPFR_RNDN); }

    // The nearest float: of the float next to the exact value and its two neighbours, the
    // closest (this also rounds subnormal results correctly).
    float nearestFloat()
    {
        if (mpfr_cmp_d (exact, 0x1.ffffffp127) >= 0) // halfway past the largest float and beyond
            return std::numeric_limits<float>::infinity();
        const float guess = static_cast<float> (mpfr_get_d (exact, MPFR_RNDN));
        float best = guess;
        for (float c : { std::nextafter (guess, -1.0f), std::nextafter (guess, std::numeric_limits<float>::infinity()) })
            if (distanceTo (c) < distanceTo (best))
                best = c;
        return best;
    }

    double nearestDouble() { return mpfr_get_d (exact, MPFR_RNDN); }

    double ulpsOff (double result, int precision)
    {
        mpfr_set_d (difference, result, MPFR_RNDN);
        mpfr_sub (difference, difference, exact, MPFR_RNDN);
        mpfr_abs (difference, difference, MPFR_RNDN);
        return std::ldexp (mpfr_get_d (difference, MPFR_RNDN), precision - static_cast<int> (mpfr_get_exp (exact)));
    }

private:
    double distanceTo (float c)
    {
        mpfr_set_flt (difference, c, MPFR_RNDN);
        mpfr_sub (difference, difference, exact, MPFR_RNDN);
        return std::fabs (mpfr_get_d (difference, MPFR_RNDN));
    }

    mpfr_t exact, argument, difference;
};

Accuracy measurePowerOfTen (const std::vector<float>& args)
{
    Reference ref;
    Accuracy a;
    for (float x : args)
    {
        const float ours = tube::powerOfTen (x);
        ref.powerOfTen (x);
        const float nearest = ref.nearestFloat();
        ++a.count;
        a.notCorrectlyRounded += sameBits (ours, nearest) ? 0 : 1;
        a.differFromCLibrary += sameBits (std::pow (10.0f, x), nearest) ? 0 : 1;
        if (std::fpclassify (nearest) == FP_NORMAL) // units in the last place of normal floats
            a.worstUlps = std::max (a.worstUlps, ref.ulpsOff (ours, 24));
    }
    return a;
}

enum class Function { exponential, sine, cosine };

Accuracy measure (Function f, const std::vector<double>& args)
{
    Reference ref;
    Accuracy a;
    for (double x : args)
    {
        double ours = 0.0, library = 0.0;
        switch (f)
        {
            case Function::exponential: ours = tube::exponential (x); library = std::exp (x); ref.exponential (x); break;
            case Function::sine: ours = tube::sine (x); library = std::sin (x); ref.sine (x); break;
            case Function::cosine: ours = tube::cosine (x); library = std::cos (x); ref.cosine (x); break;
        }
        const double nearest = ref.nearestDouble();
        ++a.count;
        a.notCorrectlyRounded += sameBits (ours, nearest) ? 0 : 1;
        a.differFromCLibrary += sameBits (library, nearest) ? 0 : 1;
        if (std::fpclassify (nearest) == FP_NORMAL)
            a.worstUlps = std::max (a.worstUlps, ref.ulpsOff (ours, 53));
    }
    return a;
}

#if TAVO_EMULATED_BUILD
constexpr int rateStride = 99991; // a handful of the whole rates under the emulator
#else
constexpr int rateStride = 997;
#endif

TEST (CorrectlyRounded, EveryArgumentOfTheProduct)
{
    // Every trim step, every shelf, and the design at the common host rates and at a sweep of
    // every whole rate the product takes, times every oversampling factor.
    auto hostRates = commonHostRates();
    for (double r : sweptHostRates (rateStride))
        hostRates.push_back (r);
    const auto rates = modelRates (hostRates);

    const auto p = measurePowerOfTen (powerOfTenArguments());
    const auto e = measure (Function::exponential, exponentialArguments (rates));
    const auto angles = angleArguments (rates);
    const auto s = measure (Function::sine, angles);
    const auto c = measure (Function::cosine, angles);

    report ("product.powerOfTen", p);
    report ("product.exponential", e);
    report ("product.sine", s);
    report ("product.cosine", c);

    for (const auto* a : { &p, &e, &s, &c })
    {
        EXPECT_EQ (a->notCorrectlyRounded, 0);
        EXPECT_LE (a->worstUlps, 0.5);
    }
}

TEST (CorrectlyRounded, SweepsOfTheDomains)
{
    // Evenly spaced bit patterns: every 2^k-th float from -45.5 to 38.6 (which includes the
    // subnormal and the overflowing ends), and doubles across the exponential's range and the
    // angles up to ten turns, plus small arguments.
    std::vector<float> floats;
    for (float x = -45.5f; x < 38.6f; x = std::nextafter (x, 100.0f))
    {
        floats.push_back (x);
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        bits += x < 0.0f ? -4093u : 4093u;
        if (x < 0.0f && bits < 0x80000000u + 4093u)
            bits = 0u; // across zero
        std::memcpy (&x, &bits, sizeof x);
    }

    std::vector<double> wide, angles;
    for (int i = 0; i <= 40000; ++i)
    {
        wide.push_back (-745.0 + 1454.0 * i / 40000.0 + 1.0e-7 * i);
        angles.push_back (20.0 * modelPi * i / 40000.0 + 1.0e-9 * i);
        angles.push_back (std::ldexp (1.0 + i / 40000.0, -(i % 40)));
    }

    const auto p = measurePowerOfTen (floats);
    const auto e = measure (Function::exponential, wide);
    const auto s = measure (Function::sine, angles);
    const auto c = measure (Function::cosine, angles);

    report ("sweep.powerOfTen", p);
    report ("sweep.exponential", e);
    report ("sweep.sine", s);
    report ("sweep.cosine", c);

    for (const auto* a : { &p, &e, &s, &c })
        EXPECT_EQ (a->notCorrectlyRounded, 0);
}

// Every float from -45.5 to 38.6, about 2.2 billion of them: a few minutes, so run by hand
// (--gtest_also_run_disabled_tests). The C library's double pow decides the float wherever it
// lies clearly off a halfway point; MPFR settles the rest.
TEST (CorrectlyRounded, DISABLED_PowerOfTenForEveryFloat)
{
    Reference ref;
    long count = 0, wrong = 0, escalated = 0, libraryDiffers = 0;
    for (float x = -45.5f; x <= 38.6f; x = std::nextafter (x, 100.0f))
    {
        const double v = std::pow (10.0, static_cast<double> (x));
        float nearest = static_cast<float> (v);
        const double d = v - static_cast<double> (nearest);
        const float other = std::nextafter (nearest, d > 0.0 ? std::numeric_limits<float>::infinity() : -1.0f);
        const double half = std::fabs (static_cast<double> (other) - static_cast<double> (nearest)) * 0.5;
        if (! (half - std::fabs (d) > v * 0x1.0p-48))
        {
            ref.powerOfTen (x);
            nearest = ref.nearestFloat();
            ++escalated;
        }
        ++count;
        wrong += sameBits (tube::powerOfTen (x), nearest) ? 0 : 1;
        libraryDiffers += sameBits (std::pow (10.0f, x), nearest) ? 0 : 1;
    }
    std::printf ("[ figures  ] every float: %ld arguments, %ld not correctly rounded, %ld settled by MPFR, "
                 "%ld differ from the C library\n", count, wrong, escalated, libraryDiffers);
    EXPECT_EQ (wrong, 0);
}

#endif // TAVO_HAVE_MPFR
} // namespace
