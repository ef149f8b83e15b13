// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StereoChain.h"
#include "HyperbolicTangentAvx512.h"

#include <algorithm>
#include <cstdint>

#if TUBE_SIMD_WIDE8 && TUBE_SIMD_SSE2
 #include <cpuid.h>
 #define TUBE_X86_VARIANTS 1
#else
 #define TUBE_X86_VARIANTS 0
#endif

// (GCC has no contraction pragma; the build passes -ffp-contract=off to every unit.)
#if defined(__clang__)
 #pragma clang fp contract(off)
#endif

namespace tube
{

namespace
{
    // Every variant inlines the whole kernel into one function; flatten makes sure of
    // it, which matters most for the AVX2 variant: only code inside that function is
    // compiled for AVX2, so nothing compiled with AVX instructions is ever shared with
    // (or picked by the linker for) the rest of the program.
#if defined(__GNUC__)
 #define TUBE_FLATTEN __attribute__ ((flatten))
#else
 #define TUBE_FLATTEN
#endif

#if defined(__GNUC__)
 #define TUBE_NOINLINE __attribute__ ((noinline))
#else
 #define TUBE_NOINLINE
#endif

    // The tangent passes, each compiled once. The kernel runs four of them per block; as
    // calls to one copy rather than four inlined ones, the code a short block runs through
    // takes a quarter less room in the instruction cache.
    TUBE_NOINLINE TUBE_FLATTEN void tangentsNative (float* values, int count) noexcept
    {
        ChannelPairKernel<simd::native::Lanes>::tangents (values, count);
    }

    TUBE_NOINLINE TUBE_FLATTEN void tangentsScalarLanes (float* values, int count) noexcept
    {
        ChannelPairKernel<simd::scalar::Lanes>::tangents (values, count);
    }

    // A kernel's lanes with the tangent passes handed to one of the functions above.
    template <typename Lanes, void (*tangentsOf) (float*, int) noexcept>
    struct CallingTangents : Lanes
    {
        static constexpr bool hasBatchTangents = true;
        static void batchTangents (float* values, int count) noexcept { tangentsOf (values, count); }
    };

    TUBE_FLATTEN void processNative (ChannelModel* const* models, float* const* channels, int numChannels, int numSamples) noexcept
    {
        ChannelPairKernel<CallingTangents<simd::native::Lanes, tangentsNative>>::process (models, channels, numChannels,
                                                                                          numSamples);
    }

    TUBE_FLATTEN void processScalarLanes (ChannelModel* const* models, float* const* channels, int numChannels, int numSamples) noexcept
    {
        ChannelPairKernel<CallingTangents<simd::scalar::Lanes, tangentsScalarLanes>>::process (models, channels,
                                                                                               numChannels, numSamples);
    }

#if TUBE_X86_VARIANTS
    __attribute__ ((target ("avx2"))) TUBE_NOINLINE TUBE_FLATTEN
    void tangentsAvx2 (float* values, int count) noexcept
    {
        ChannelPairKernel<simd::Avx2Lanes>::tangents (values, count);
    }

    __attribute__ ((target ("avx2"))) TUBE_FLATTEN
    void processAvx2 (ChannelModel* const* models, float* const* channels, int numChannels, int numSamples) noexcept
    {
        ChannelPairKernel<CallingTangents<simd::Avx2Lanes, tangentsAvx2>>::process (models, channels, numChannels,
                                                                                    numSamples);
    }

    // The AVX2 kernel with the tangents handed to the sixteen-lane routine.
    struct Avx512Lanes : simd::Avx2Lanes
    {
        static constexpr bool hasBatchTangents = true;
        static void batchTangents (float* values, int count) noexcept
        {
            hyperbolicTangentsAvx512 (values, (count + 15) & ~15); // the kernel's buffers have the room
        }
    };

    __attribute__ ((target ("avx2"))) TUBE_FLATTEN
    void processAvx512 (ChannelModel* const* models, float* const* channels, int numChannels, int numSamples) noexcept
    {
        ChannelPairKernel<Avx512Lanes>::process (models, channels, numChannels, numSamples);
    }

    // The XCR0 register: which register states the operating system saves on a
    // context switch. (Only called once CPUID has reported OSXSAVE.)
    std::uint64_t savedRegisterStates() noexcept
    {
        unsigned int low = 0, high = 0;
        __asm__ ("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        return (static_cast<std::uint64_t> (high) << 32) | low;
    }

    struct X86Features
    {
        bool avx2 = false, avx512 = false;
    };

    // AVX2 needs the processor to have it and the operating system to save the 256-bit
    // registers (OSXSAVE and the XCR0 SSE and AVX bits); AVX-512 also the mask and
    // 512-bit register states. The sixteen-lane tangents use the F, DQ, BW and VL parts.
    X86Features detectX86Features() noexcept
    {
        X86Features f;
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (__get_cpuid (1, &eax, &ebx, &ecx, &edx) == 0)
            return f;

        const bool avx = (ecx & (1u << 27)) != 0 && (ecx & (1u << 28)) != 0;
        if (! avx)
            return f;

        const std::uint64_t xcr0 = savedRegisterStates();
        if ((xcr0 & 0x6u) != 0x6u || __get_cpuid_count (7, 0, &eax, &ebx, &ecx, &edx) == 0)
            return f;

        f.avx2 = (ebx & (1u << 5)) != 0;
        const unsigned int avx512Parts = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31); // F, DQ, BW, VL
        f.avx512 = f.avx2 && (ebx & avx512Parts) == avx512Parts && (xcr0 & 0xe6u) == 0xe6u;
        return f;
    }

    // Worked out once while the program loads, so the audio thread only reads it.
    const X86Features x86Features = detectX86Features();
    const bool avx2Available = x86Features.avx2;
    const bool avx512Available = x86Features.avx512;
#else
    constexpr bool avx2Available = false;
    constexpr bool avx512Available = false;
#endif
} // namespace

bool kernelVariantAvailable (KernelVariant variant) noexcept
{
    switch (variant)
    {
        case KernelVariant::scalarLanes:
        case KernelVariant::native:
            return true;
        case KernelVariant::avx2:
            return avx2Available;
        case KernelVariant::avx512:
            return avx512Available;
    }
    return false;
}

void processChannelBlock (KernelVariant variant, ChannelModel* const* models, float* const* channels, int numChannels,
                          int numSamples) noexcept
{
    numChannels = std::min (numChannels, 2);

    switch (variant)
    {
        case KernelVariant::scalarLanes:
            processScalarLanes (models, channels, numChannels, numSamples);
            return;

        case KernelVariant::avx512:
#if TUBE_X86_VARIANTS
            if (avx512Available)
            {
                processAvx512 (models, channels, numChannels, numSamples);
                return;
            }
#endif
            break;

        case KernelVariant::avx2:
#if TUBE_X86_VARIANTS
            if (avx2Available)
            {
                processAvx2 (models, channels, numChannels, numSamples);
                return;
            }
#endif
            break;

        case KernelVariant::native:
            break;
    }

    processNative (models, channels, numChannels, numSamples);
}

void hyperbolicTangentsWith (KernelVariant variant, float* values, int count) noexcept
{
    switch (variant)
    {
        case KernelVariant::scalarLanes:
            tangentsScalarLanes (values, count);
            return;

        case KernelVariant::avx512:
#if TUBE_X86_VARIANTS
            if (avx512Available)
            {
                hyperbolicTangentsAvx512 (values, count);
                return;
            }
#endif
            break;

        case KernelVariant::avx2:
#if TUBE_X86_VARIANTS
            if (avx2Available)
            {
                tangentsAvx2 (values, count);
                return;
            }
#endif
            break;

        case KernelVariant::native:
            break;
    }

    tangentsNative (values, count);
}

void processChannelBlock (ChannelModel* const* models, float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto best = avx512Available ? KernelVariant::avx512 : avx2Available ? KernelVariant::avx2 : KernelVariant::native;
    processChannelBlock (best, models, channels, numChannels, numSamples);
}

} // namespace tube
