// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A probe of how this compilation unit was compiled, put into every unit of the signal path
// by the build (cmake/FloatContractionGuard.cmake passes this header with -include), so no
// unit can be added without one.
//
// The sound is the same on every processor only while no multiply and add is fused into
// one FMA instruction: a fused result skips the product's rounding. On 64-bit ARM, GCC
// fuses by default, and so does clang wherever the target has FMA; a unit built without
// -ffp-contract=off (a new target, a user's own flags, -ffast-math) then sounds different
// there and nowhere else. Each unit enrols two tiny multiply-adds compiled with its own
// flags; the test FloatContraction.* calls every enrolled probe with operands whose fused
// and unfused results differ and wants the unfused bits. On x86-64 the probes are compiled
// for FMA (and called only where the processor has it), so contraction shows there too.
//
// The probes are enrolled by static initialisation: a pointer store per unit at load time,
// nothing on the audio thread.

#if defined(__cplusplus)

namespace tube::contraction
{
using FloatProbe = float (*) (float, float, float) noexcept;
using DoubleProbe = double (*) (double, double, double) noexcept;

struct Unit
{
    const char* file;
    FloatProbe multiplyAddFloat;
    DoubleProbe multiplyAddDouble;
};

// Records a unit; returns false when the table is full (refusedCount() then says so).
bool enrol (const Unit& unit) noexcept;
int enrolledCount() noexcept;
int refusedCount() noexcept;
const Unit& enrolled (int index) noexcept;
// True when the units' probes would fuse if contraction were on, and may be called here.
bool probesCanFuse() noexcept;
} // namespace tube::contraction

 #if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  #define TUBE_CONTRACTION_PROBE __attribute__ ((noinline, target ("fma")))
 #elif defined(__GNUC__)
  #define TUBE_CONTRACTION_PROBE __attribute__ ((noinline))
 #else
  #define TUBE_CONTRACTION_PROBE
 #endif

 #if defined(__GNUC__)
  #define TUBE_CONTRACTION_UNIT_FILE __BASE_FILE__ // the unit, not this header
 #else
  #define TUBE_CONTRACTION_UNIT_FILE __FILE__
 #endif

namespace
{
// No pragma and no attribute beyond the instruction set: whatever the unit's command line
// says about contraction applies here.
TUBE_CONTRACTION_PROBE float tubeContractionProbeFloat (float a, float b, float c) noexcept { return a * b + c; }
TUBE_CONTRACTION_PROBE double tubeContractionProbeDouble (double a, double b, double c) noexcept { return a * b + c; }

[[maybe_unused]] const bool tubeContractionProbeEnrolled =
    tube::contraction::enrol ({ TUBE_CONTRACTION_UNIT_FILE, &tubeContractionProbeFloat, &tubeContractionProbeDouble });
} // namespace

 #undef TUBE_CONTRACTION_PROBE
 #undef TUBE_CONTRACTION_UNIT_FILE

#endif
