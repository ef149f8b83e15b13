// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "CorrectlyRounded.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

// Double-double arithmetic lives on the exact error terms of additions and products; a fused
// multiply-add would change them. (GCC has no pragma for this; the build turns contraction
// off for every unit.)
#if defined(__clang__)
 #pragma clang fp contract(off)
#endif

namespace tube
{

namespace
{
    // Exact comparisons are meant throughout (a tie, a zero, a NaN); std::equal_to says so and
    // keeps -Wfloat-equal quiet.
    template <typename T>
    bool same (T a, T b) noexcept { return std::equal_to<T>() (a, b); }

    template <typename T>
    bool isNotANumber (T x) noexcept { return ! same (x, x); }

    // A value carried as hi + lo with |lo| <= half an ulp of hi, so hi is that value
    // rounded to the nearest double.
    struct DoubleDouble
    {
        double hi;
        double lo;
    };

    // a + b exactly, as the rounded sum and its error (Knuth).
    inline DoubleDouble twoSum (double a, double b) noexcept
    {
        const double s = a + b;
        const double bb = s - a;
        return { s, (a - (s - bb)) + (b - bb) };
    }

    // The same for |a| >= |b| (Dekker).
    inline DoubleDouble fastTwoSum (double a, double b) noexcept
    {
        const double s = a + b;
        return { s, b - (s - a) };
    }

    // a split into two halves of 26 bits each, so their products are exact.
    inline DoubleDouble split (double a) noexcept
    {
        constexpr double splitter = 134217729.0; // 2^27 + 1
        const double t = splitter * a;
        const double hi = t - (t - a);
        return { hi, a - hi };
    }

    // a * b exactly, as the rounded product and its error (Dekker).
    inline DoubleDouble twoProduct (double a, double b) noexcept
    {
        const double p = a * b;
        const auto x = split (a);
        const auto y = split (b);
        return { p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo };
    }

    inline DoubleDouble add (DoubleDouble a, DoubleDouble b) noexcept
    {
        auto s = twoSum (a.hi, b.hi);
        const auto t = twoSum (a.lo, b.lo);
        s.lo += t.hi;
        s = fastTwoSum (s.hi, s.lo);
        s.lo += t.lo;
        return fastTwoSum (s.hi, s.lo);
    }

    inline DoubleDouble add (DoubleDouble a, double b) noexcept
    {
        auto s = twoSum (a.hi, b);
        s.lo += a.lo;
        return fastTwoSum (s.hi, s.lo);
    }

    inline DoubleDouble multiply (DoubleDouble a, DoubleDouble b) noexcept
    {
        auto p = twoProduct (a.hi, b.hi);
        p.lo += a.hi * b.lo + a.lo * b.hi;
        return fastTwoSum (p.hi, p.lo);
    }

    inline DoubleDouble negate (DoubleDouble a) noexcept { return { -a.hi, -a.lo }; }

    // The nearest integer to v (ties to even), for |v| < 2^51.
    inline double nearestInteger (double v) noexcept
    {
        constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52
        return (v + shifter) - shifter;
    }

    // 2^k for -1022 <= k <= 1023.
    inline double powerOfTwo (int k) noexcept
    {
        const auto bits = static_cast<std::uint64_t> (k + 1023) << 52;
        double d;
        std::memcpy (&d, &bits, sizeof d);
        return d;
    }

    // 1/n! as double-doubles.
    constexpr DoubleDouble inverseFactorial[] = {
        { 1.0, 0.0 },
        { 1.0, 0.0 },
        { 0x1.0p-1, 0.0 },
        { 0x1.5555555555555p-3, 0x1.5555555555555p-57 },
        { 0x1.5555555555555p-5, 0x1.5555555555555p-59 },
        { 0x1.1111111111111p-7, 0x1.1111111111111p-63 },
        { 0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65 },
        { 0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73 },
        { 0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76 },
        { 0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73 },
        { 0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76 },
        { 0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80 },
        { 0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83 },
        { 0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87 },
        { 0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92 },
        { 0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97 },
        { 0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101 },
        { 0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103 },
        { 0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107 },
        { 0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112 },
        { 0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120 },
        { 0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120 },
        { 0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124 },
        { 0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130 },
        { 0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135 },
        { 0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139 },
        { 0x1.88e85fc6a4e5ap-89, -0x1.71c37ebd16540p-143 },
        { 0x1.d1ab1c2dccea3p-94, 0x1.054d0c78aea14p-149 },
        { 0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153 },
    };

    //==========================================================================
    // Exponentials: x = k ln2 + r with |r| <= ln2 / 2, e^x = 2^k e^r.

    // ln2 in three parts; the first two have 32 bits or fewer, so k times them is exact
    // for |k| < 2^21, and x - k ln2Part1 is exact as well (the two are within a factor 2).
    constexpr double ln2Part1 = 0x1.62e42ff000000p-1;
    constexpr double ln2Part2 = -0x1.718432a200000p-35;
    constexpr double ln2Part3 = 0x1.3c7673007e5edp-69;
    constexpr double inverseLn2 = 0x1.71547652b82fep+0;

    // ln10 in three parts of which the first two have 29 bits, so a float times them is exact.
    constexpr double ln10Part1 = 0x1.26bb1bc000000p+1;
    constexpr double ln10Part2 = -0x1.2aaba9f000000p-29;
    constexpr double ln10Part3 = -0x1.22b5253a8fa5ap-59;

    // r - k ln2, for the k nearest to r / ln2.
    inline DoubleDouble reduceByLn2 (DoubleDouble r, double k) noexcept
    {
        r = add (r, -k * ln2Part1);
        r = add (r, -k * ln2Part2);
        return add (r, -k * ln2Part3);
    }

    // e^r for |r| <= 0.35 (a little beyond ln2 / 2): the series of e^s - 1 at s = r / 16 to its
    // term in s^13 (the rest is below 2^-108), then four doublings
    // e^2s - 1 = (e^s - 1)(e^s - 1 + 2), which keep the relative precision of the small value.
    // The terms from s^8 on are below 2^-52 of the first, so plain doubles carry them.
    DoubleDouble exponentialReduced (DoubleDouble r) noexcept
    {
        constexpr double scale = 0x1.0p-4;
        const DoubleDouble s { r.hi * scale, r.lo * scale };

        double tail = inverseFactorial[13].hi;
        for (int n = 12; n >= 8; --n)
            tail = tail * s.hi + inverseFactorial[n].hi;

        DoubleDouble p { tail, 0.0 };
        for (int n = 7; n >= 1; --n)
            p = add (multiply (p, s), inverseFactorial[n]);

        DoubleDouble e = multiply (p, s);
        for (int i = 0; i < 4; ++i)
            e = multiply (e, add (e, 2.0));

        return add (e, 1.0);
    }

    // e^r for |r| <= 0.35 in plain doubles: the Taylor series to its term in r^14 (the rest is
    // below 2^-63), by Estrin's scheme (pairs of terms, then pairs of pairs, with r^2, r^4 and
    // r^8), whose chain of dependent operations is a third of Horner's; within 2^-50 of e^r,
    // rounding of r included (about six roundings near 1 and smaller ones: the first-order
    // pair 1 + r is at least 0.65). Only whether it is certain of the float depends on it, not
    // which float: that is the correctly rounded one either way.
    inline double plainExponentialReduced (double r) noexcept
    {
        const auto c = [] (int n) { return inverseFactorial[n].hi; };
        const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const double q0 = c (0) + c (1) * r, q1 = c (2) + c (3) * r, q2 = c (4) + c (5) * r, q3 = c (6) + c (7) * r;
        const double q4 = c (8) + c (9) * r, q5 = c (10) + c (11) * r, q6 = c (12) + c (13) * r;
        const double s0 = q0 + q1 * r2, s1 = q2 + q3 * r2, s2 = q4 + q5 * r2, s3 = q6 + c (14) * r2;
        return (s0 + s1 * r4) + (s2 + s3 * r4) * r8;
    }

    //==========================================================================
    // Sines and cosines: x = n pi/2 + r with |r| <= pi/4.

    // pi/2 in four parts; the first three have 33 bits, so n times them is exact for
    // n < 2^20.
    constexpr double halfPiPart1 = 0x1.921fb54400000p+0;
    constexpr double halfPiPart2 = 0x1.0b4611a600000p-34;
    constexpr double halfPiPart3 = 0x1.3198a2e000000p-69;
    constexpr double halfPiPart4 = 0x1.b839a252049c1p-104;
    constexpr double twoOverPi = 0x1.45f306dc9c883p-1;

    // Below this the three exact parts hold (n < 2^20).
    constexpr double reductionLimit = 1.6e6;

    // Beyond this n no longer fits the integer rounding (2^51 pi/2 > 2^51.6).
    constexpr double angleLimit = 0x1.0p50;

    // x = n pi/2 + r: r as a double-double and n modulo 4.
    struct Reduced
    {
        DoubleDouble r;
        int quadrant;
    };

    Reduced reduceByHalfPi (double x) noexcept
    {
        const double n = nearestInteger (x * twoOverPi);

        DoubleDouble r;
        if (x < reductionLimit && x > -reductionLimit)
        {
            r = { x - n * halfPiPart1, 0.0 }; // exact
            r = add (r, -n * halfPiPart2);
            r = add (r, -n * halfPiPart3);
            r = add (r, -n * halfPiPart4);
        }
        else
        {
            // Far out the products are no longer exact as doubles: carry their errors too.
            r = add (twoProduct (-n, halfPiPart1), x);
            r = add (r, twoProduct (-n, halfPiPart2));
            r = add (r, twoProduct (-n, halfPiPart3));
            r = add (r, twoProduct (-n, halfPiPart4));
        }

        return { r, static_cast<int> (static_cast<std::int64_t> (n) & 3) };
    }

    // (-1)^k / m! with m = 2k or 2k + 1: the coefficients of the sine and cosine series in r^2.
    inline DoubleDouble alternating (int k, int m) noexcept
    {
        const auto c = inverseFactorial[m];
        return k % 2 == 0 ? c : negate (c);
    }

    // The series in z = r^2 with coefficients (-1)^k / (2k + first)!, k = 0 .. last, for
    // |r| <= pi/4. Terms below 2^-52 of the first (from k = firstPlain on) are summed in plain
    // doubles.
    DoubleDouble alternatingSeries (DoubleDouble z, int first, int firstPlain, int last) noexcept
    {
        double tail = alternating (last, 2 * last + first).hi;
        for (int k = last - 1; k >= firstPlain; --k)
            tail = tail * z.hi + alternating (k, 2 * k + first).hi;

        DoubleDouble p { tail, 0.0 };
        for (int k = firstPlain - 1; k >= 0; --k)
            p = add (multiply (p, z), alternating (k, 2 * k + first));
        return p;
    }

    // sin r = r (1 - r^2/3! + ...) to the term in r^27, cos r = 1 - r^2/2! + ... to r^28: the
    // rest is below 2^-110 for |r| <= pi/4.
    DoubleDouble sineReduced (DoubleDouble r) noexcept
    {
        return multiply (alternatingSeries (multiply (r, r), 1, 8, 13), r);
    }

    DoubleDouble cosineReduced (DoubleDouble r) noexcept
    {
        return alternatingSeries (multiply (r, r), 0, 9, 14);
    }

    //==========================================================================
    inline std::uint32_t floatBits (float f) noexcept
    {
        std::uint32_t i;
        std::memcpy (&i, &f, sizeof i);
        return i;
    }

    inline float floatWithBits (std::uint32_t i) noexcept
    {
        float f;
        std::memcpy (&f, &i, sizeof f);
        return f;
    }

    // v (positive, within 2^-50 of a value) rounded to float, when that is certainly the value
    // rounded to float: v lies farther than 2^-45 v from the point halfway to the next float.
    // Not a number otherwise.
    inline float roundedFloatIfCertain (double v) noexcept
    {
        const float f = static_cast<float> (v);
        const double back = f;
        if (! (back <= static_cast<double> (std::numeric_limits<float>::max())))
            return std::numeric_limits<float>::quiet_NaN();

        const double d = v - back; // exact: the two are within an ulp of each other
        if (same (d, 0.0))
            return f;

        const float g = floatWithBits (d > 0.0 ? floatBits (f) + 1u : floatBits (f) - 1u);
        if (! (static_cast<double> (g) <= static_cast<double> (std::numeric_limits<float>::max())))
            return std::numeric_limits<float>::quiet_NaN(); // next to overflow: leave it to the careful path
        const double half = 0.5 * (static_cast<double> (g) - back);
        const double toHalfway = half > 0.0 ? half - d : d - half;
        return toHalfway > v * 0x1.0p-45 ? f : std::numeric_limits<float>::quiet_NaN();
    }

    // hi + lo (a positive double-double) rounded once to float. Rounding hi to float rounds
    // twice, which differs from rounding the value once only when hi lies exactly halfway
    // between two floats; then lo tells which side the value is on.
    float roundToFloat (double hi, double lo) noexcept
    {
        const float f = static_cast<float> (hi);
        const double back = f;
        if (same (lo, 0.0) || same (hi, back) || back > static_cast<double> (std::numeric_limits<float>::max()))
            return f;

        // The float on hi's other side.
        const float g = floatWithBits (hi > back ? floatBits (f) + 1u : floatBits (f) - 1u);
        if (! same (hi - back, static_cast<double> (g) - hi))
            return f; // not halfway

        // Halfway: take the neighbour that lo points at.
        const bool upwards = lo > 0.0;
        return (static_cast<double> (g) > back) == upwards ? g : f;
    }
} // namespace

//==============================================================================
namespace
{
#if defined(__GNUC__)
 #define TUBE_RARELY_CALLED __attribute__ ((noinline, cold))
#else
 #define TUBE_RARELY_CALLED
#endif

    // powerOfTen for every argument it does not settle at once (below), in a function of its
    // own so that its constants and double-double steps stay out of the quick path.
    TUBE_RARELY_CALLED float powerOfTenCarefully (float x) noexcept
    {
        const double xd = x;

        // x ln10 as a double-double: the first two products are exact.
        DoubleDouble y = twoSum (xd * ln10Part1, xd * ln10Part2);
        y = add (y, xd * ln10Part3);

        const double k = nearestInteger (y.hi * inverseLn2);
        const DoubleDouble r = reduceByLn2 (y, k);

        // |k| <= 152: a normal power of two, so the scalings are exact.
        const double scale = powerOfTwo (static_cast<int> (k));

        // First in plain doubles, to within 2^-50 of the value: that decides the float unless
        // the value lies within 2^-45 of a point halfway between two floats (about one argument
        // in two million), which the double-double evaluation then settles.
        if (const float quick = roundedFloatIfCertain (plainExponentialReduced (r.hi) * scale); ! isNotANumber (quick))
            return quick;

        const DoubleDouble m = exponentialReduced (r);
        return roundToFloat (m.hi * scale, m.lo * scale);
    }
} // namespace

float powerOfTen (float x) noexcept
{
    if (isNotANumber (x))
        return x + x;
    if (x > 38.6f) // 10^38.6 > the largest float
        return std::numeric_limits<float>::infinity();
    if (x < -45.5f) // below half the smallest subnormal
        return 0.0f;

    // The trims' arguments (and more): |x| < 4, where a plain-double reduction is exact enough
    // and its chain of dependent operations is a third as long. x ln10Part1 is exact; for
    // k != 0 it is at least 0.34 and both it and k ln2Part1 are multiples of 2^-53, so their
    // difference, below 0.35, is exact too; what is added to it is below 2^-26, so r is within
    // 2^-54 of x ln10 - k ln2, and the plain evaluation within 2^-50 of the value as below.
    //
    // The value, between 10^-4 and 10^4, is a normal float, so its rounding to float is certain
    // when the 29 bits of the double below the float's last are farther than 256 units of the
    // double from the halfway pattern: more than 2^-45 of the value, as roundedFloatIfCertain
    // asks, and far more than the evaluation's error.
    if (x > -4.0f && x < 4.0f)
    {
        const double xd = x;
        const double p1 = xd * ln10Part1;
        const double k = nearestInteger (p1 * inverseLn2);
        const double r = (p1 - k * ln2Part1) + ((xd * ln10Part2 - k * ln2Part2) + (xd * ln10Part3 - k * ln2Part3));
        const double v = plainExponentialReduced (r) * powerOfTwo (static_cast<int> (k));

        std::uint64_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        constexpr std::uint32_t halfway = 1u << 28;
        const auto below = static_cast<std::uint32_t> (bits & ((1u << 29) - 1u));
        if ((below > halfway ? below - halfway : halfway - below) > 256u)
            return static_cast<float> (v);
    }

    return powerOfTenCarefully (x);
}

double exponential (double x) noexcept
{
    if (isNotANumber (x))
        return x + x;
    if (x > 709.8) // e^709.8 > the largest double
        return std::numeric_limits<double>::infinity();
    if (x < -745.2) // below half the smallest subnormal
        return 0.0;

    const double k = nearestInteger (x * inverseLn2);
    const DoubleDouble m = exponentialReduced (reduceByLn2 ({ x, 0.0 }, k));

    const int ki = static_cast<int> (k);
    if (ki > 1023)
        return m.hi * powerOfTwo (ki - 1) * 2.0; // exact: the product is a normal double
    if (ki >= -1021)
        return m.hi * powerOfTwo (ki);

    // A subnormal result: round in units of the smallest subnormal, 2^-1074, where the value is
    // below 2^53 and a normal double.
    const double unit = powerOfTwo (ki + 1074 > 0 ? ki + 1074 : 0) * (ki + 1074 < 0 ? 0.5 : 1.0);
    const double h = m.hi * unit;
    const double l = m.lo * unit;
    double n = nearestInteger (h);
    const double d = (h - n) + l;
    if (d > 0.5)
        n += 1.0;
    else if (d < -0.5)
        n -= 1.0;
    return (n * 0x1.0p-1000) * 0x1.0p-74; // exact: n 2^-1074 is a double

}

double sine (double x) noexcept
{
    const double magnitude = x < 0.0 ? -x : x;
    if (magnitude < 0x1.0p-26) // sin x rounds to x (and keeps the sign of a zero)
        return x;
    if (! (magnitude < angleLimit)) // infinite, not a number, or far beyond any angle here
        return x - x + std::numeric_limits<double>::quiet_NaN();

    const auto [r, quadrant] = reduceByHalfPi (x);
    switch (quadrant)
    {
        case 0: return sineReduced (r).hi;
        case 1: return cosineReduced (r).hi;
        case 2: return -sineReduced (r).hi;
        default: return -cosineReduced (r).hi;
    }
}

double cosine (double x) noexcept
{
    const double magnitude = x < 0.0 ? -x : x;
    if (magnitude < 0x1.0p-27) // cos x rounds to 1
        return 1.0;
    if (! (magnitude < angleLimit))
        return x - x + std::numeric_limits<double>::quiet_NaN();

    const auto [r, quadrant] = reduceByHalfPi (x);
    switch (quadrant)
    {
        case 0: return cosineReduced (r).hi;
        case 1: return -sineReduced (r).hi;
        case 2: return -cosineReduced (r).hi;
        default: return sineReduced (r).hi;
    }
}

} // namespace tube
