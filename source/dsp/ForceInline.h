// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The vector kernels are compiled once per instruction set, each time entirely inside one
// function that carries that instruction set's target attribute. Everything they use must
// therefore be inlined into that function, which some compilers' inliners do not promise on
// their own: TUBE_INLINE (and TUBE_INLINE_LAMBDA, for lambdas) insists.
#if defined(__GNUC__)
 #define TUBE_INLINE inline __attribute__ ((always_inline))
 #define TUBE_INLINE_LAMBDA __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define TUBE_INLINE __forceinline
 #define TUBE_INLINE_LAMBDA
#else
 #define TUBE_INLINE inline
 #define TUBE_INLINE_LAMBDA
#endif
