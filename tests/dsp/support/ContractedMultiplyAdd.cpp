// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The contraction guard's control: this unit alone is built with -ffp-contract=fast
// (tavo_contraction_control_unit in cmake/FloatContractionGuard.cmake), and its
// multiply-adds have the very form of the probes in FloatContractionProbe.h. The test
// wants them fused wherever the processor can fuse, which shows that the probes would see
// a unit compiled like this one.

#include "ContractedMultiplyAdd.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define TAVO_CONTROL_PROBE __attribute__ ((noinline, target ("fma")))
#elif defined(__GNUC__)
 #define TAVO_CONTROL_PROBE __attribute__ ((noinline))
#else
 #define TAVO_CONTROL_PROBE
#endif

namespace tavo::test
{
TAVO_CONTROL_PROBE float contractedMultiplyAdd (float a, float b, float c) noexcept { return a * b + c; }
TAVO_CONTROL_PROBE double contractedMultiplyAdd (double a, double b, double c) noexcept { return a * b + c; }
} // namespace tavo::test
