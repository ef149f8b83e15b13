// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Flush-to-zero and denormals-are-zero for the lifetime of the object, as the audio
// thread runs (the plug-in holds juce::ScopedNoDenormals; these tests do without JUCE).

#if defined(__SSE2__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

#include <cstdint>

namespace tavo::test
{
class DenormalFlushing
{
public:
    explicit DenormalFlushing (bool enable = true)
    {
        if (! enable)
            return;
        active = true;
#if defined(__SSE2__) || defined(_M_X64)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u); // FTZ | DAZ
#elif defined(__aarch64__)
        std::uint64_t fpcr;
        __asm__ __volatile__ ("mrs %0, fpcr" : "=r"(fpcr));
        saved = fpcr;
        fpcr |= (1ull << 24); // FZ
        __asm__ __volatile__ ("msr fpcr, %0" : : "r"(fpcr));
#endif
    }

    ~DenormalFlushing()
    {
        if (! active)
            return;
#if defined(__SSE2__) || defined(_M_X64)
        _mm_setcsr (static_cast<unsigned int> (saved));
#elif defined(__aarch64__)
        __asm__ __volatile__ ("msr fpcr, %0" : : "r"(saved));
#endif
    }

    DenormalFlushing (const DenormalFlushing&) = delete;
    DenormalFlushing& operator= (const DenormalFlushing&) = delete;

private:
    bool active = false;
    std::uint64_t saved = 0;
};
} // namespace tavo::test
