// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The table of enrolled contraction probes (see FloatContractionProbe.h). It is filled
// during static initialisation, before anything reads it, so it needs no lock; a plain
// array of constant-initialised records, so no order of initialisation can matter.

#include "FloatContractionProbe.h"

namespace tube::contraction
{
namespace
{
    constexpr int capacity = 256;
    Unit units[capacity] {};
    int count = 0;
    int refused = 0;
} // namespace

bool enrol (const Unit& unit) noexcept
{
    if (count >= capacity)
    {
        ++refused;
        return false;
    }
    units[count++] = unit;
    return true;
}

int enrolledCount() noexcept { return count; }

int refusedCount() noexcept { return refused; }

const Unit& enrolled (int index) noexcept { return units[index]; }

bool probesCanFuse() noexcept
{
#if defined(__aarch64__) || defined(_M_ARM64)
    return true; // FMA is part of the base instruction set
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports ("fma") != 0;
#else
    return false;
#endif
}
} // namespace tube::contraction
