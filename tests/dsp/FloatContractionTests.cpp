// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// No unit of the signal path fuses a multiply and an add (FloatContractionProbe.h): every
// enrolled unit's probe gives the unfused bits, every unit the build names has enrolled,
// and a unit built with contraction on is seen fused, so the check is not vacuous.

#include "dsp/FloatContractionProbe.h"
#include "support/ContractedMultiplyAdd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#if ! defined(TAVO_GUARDED_UNITS)
 #error "The test target names the units it expects: tavo_expect_guarded_units (cmake/FloatContractionGuard.cmake)"
#endif

namespace
{
using namespace tube::contraction;

// (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24: the last term is exactly half a unit in the last
// place of a float, so the rounded product is 1 + 2^-11 and adding -(1 + 2^-11) gives 0;
// fused, the sum keeps 2^-24. The same with 2^-27 and 2^-54 for doubles.
const float floatA = 1.0f + std::ldexp (1.0f, -12);
const float floatC = -(1.0f + std::ldexp (1.0f, -11));
const double doubleA = 1.0 + std::ldexp (1.0, -27);
const double doubleC = -(1.0 + std::ldexp (1.0, -26));

template <typename T>
std::string bitsText (T value)
{
    static_assert (sizeof (T) <= sizeof (std::uint64_t));
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof value);
    std::ostringstream s;
    s << value << " (0x" << std::hex << bits << ")";
    return s.str();
}

// Unfused: the volatile store rounds the product before the add, whatever the flags of
// this unit.
float unfused (float a, float b, float c)
{
    volatile float product = a * b;
    return product + c;
}

double unfused (double a, double b, double c)
{
    volatile double product = a * b;
    return product + c;
}

std::string baseName (const char* path)
{
    const std::string p (path);
    const auto slash = p.find_last_of ("/\\");
    return slash == std::string::npos ? p : p.substr (slash + 1);
}
} // namespace

TEST (FloatContraction, TheProbeOperandsTellFusedFromUnfused)
{
    EXPECT_EQ (unfused (floatA, floatA, floatC), 0.0f);
    EXPECT_EQ (std::fma (floatA, floatA, floatC), std::ldexp (1.0f, -24));
    EXPECT_EQ (unfused (doubleA, doubleA, doubleC), 0.0);
    EXPECT_EQ (std::fma (doubleA, doubleA, doubleC), std::ldexp (1.0, -54));
}

TEST (FloatContraction, AUnitBuiltWithContractionIsSeenFused)
{
    if (! probesCanFuse())
        GTEST_SKIP() << "this processor has no fused multiply-add";
    EXPECT_EQ (tavo::test::contractedMultiplyAdd (floatA, floatA, floatC), std::fma (floatA, floatA, floatC));
    EXPECT_EQ (tavo::test::contractedMultiplyAdd (doubleA, doubleA, doubleC), std::fma (doubleA, doubleA, doubleC));
}

TEST (FloatContraction, NoUnitOfTheSignalPathFusesMultiplyAdd)
{
    ASSERT_EQ (refusedCount(), 0) << "the probe table is full: raise its capacity";
    ASSERT_GT (enrolledCount(), 0);

    std::set<std::string> names;
    for (int i = 0; i < enrolledCount(); ++i)
        names.insert (baseName (enrolled (i).file));

    // Every unit the build compiled with the guard and linked here has enrolled. clang names
    // the base file of a header forced in with -include "<built-in>", so there every guarded
    // unit enrols under that one name and only their number can be checked; GCC names each
    // unit, and which units get the header is the build's doing, the same for both compilers.
    std::istringstream expected (TAVO_GUARDED_UNITS);
    int expectedUnits = 0, unnamedUnits = 0;
    for (int i = 0; i < enrolledCount(); ++i)
        unnamedUnits += baseName (enrolled (i).file) == "<built-in>" ? 1 : 0;
    for (std::string name; std::getline (expected, name, ',');)
    {
        ++expectedUnits;
        if (unnamedUnits == 0)
        {
            EXPECT_EQ (names.count (name), 1u) << name << " has no contraction probe: is it built outside the guarded target?";
        }
    }
    if (unnamedUnits > 0)
    {
        EXPECT_GE (unnamedUnits, expectedUnits) << "fewer units enrolled than the build guards: one is built outside the guarded target";
    }

    if (! probesCanFuse())
        GTEST_SKIP() << "this processor has no fused multiply-add, so no unit can fuse here";

    for (int i = 0; i < enrolledCount(); ++i)
    {
        const auto& unit = enrolled (i);
        const float f = unit.multiplyAddFloat (floatA, floatA, floatC);
        const double d = unit.multiplyAddDouble (doubleA, doubleA, doubleC);
        EXPECT_EQ (bitsText (f), bitsText (unfused (floatA, floatA, floatC)))
            << unit.file << " fuses float multiply-adds: build it with -ffp-contract=off";
        EXPECT_EQ (bitsText (d), bitsText (unfused (doubleA, doubleA, doubleC)))
            << unit.file << " fuses double multiply-adds: build it with -ffp-contract=off";
    }
    RecordProperty ("units", enrolledCount());
}
