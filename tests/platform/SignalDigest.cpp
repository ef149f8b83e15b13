// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// tavo-signal-digest: digests of everything the signal path computes that a C library or a
// compiler could round differently: its powers of ten, exponentials, sines and cosines over
// every argument the product gives them, and renders of a test signal through the channel
// model and through the block kernel (each of its variants this processor has) at every
// oversampled rate of two host rates and at the input trim's ends. Built natively and for
// another platform (scripts/test-windows-bits.sh: MinGW-w64, run under Wine), the two outputs
// must be the same line for line.
//
//   tavo-signal-digest            one "name digest" line per part, then "all digest"

#include "dsp/ChannelModel.h"
#include "dsp/CorrectlyRounded.h"
#include "dsp/StereoChain.h"
#include "../dsp/support/DenormalFlushing.h"
#include "../dsp/support/ProductMathInputs.h"
#include "support/ByteDigest.h"

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
using namespace tavo::test;

// A test signal made without the C library: a tone gliding from 30 Hz to 18 kHz and back
// (phase summed in double, our own sine), a burst of white noise from a linear congruential
// generator, an impulse and silence, at levels from -40 to +2 dBFS.
std::vector<float> testSignal (double rate, int length)
{
    std::vector<float> x ((size_t) length);
    double phase = 0.0;
    std::uint32_t seed = 12345u;
    for (int i = 0; i < length; ++i)
    {
        const double t = (double) i / length;
        const double f = t < 0.5 ? 30.0 + 2.0 * t * 17970.0 : 18000.0 - 2.0 * (t - 0.5) * 17970.0;
        phase += 2.0 * modelPi * f / rate;
        const double level = 0.01 + 1.25 * t;
        double v = level * tube::sine (phase);
        if (i % 4096 >= 3000 && i % 4096 < 3500)
        {
            seed = seed * 1664525u + 1013904223u;
            v = level * ((double) (seed >> 8) / 8388608.0 - 1.0);
        }
        if (i % 4096 == 3700)
            v = 0.9;
        if (i % 4096 > 3800)
            v = 0.0;
        x[(size_t) i] = (float) v;
    }
    return x;
}

template <typename Function, typename Argument>
std::uint64_t digestOf (Function f, const std::vector<Argument>& args)
{
    Digest d;
    for (auto a : args)
        d.add (f (a));
    return d.h;
}
} // namespace

int main()
{
    auto hostRates = commonHostRates();
    for (double r : sweptHostRates (997))
        hostRates.push_back (r);
    const auto rates = modelRates (hostRates);
    const auto angles = angleArguments (rates);

    struct Part
    {
        const char* name;
        std::uint64_t digest;
    };
    std::vector<Part> parts;
    parts.push_back ({ "powerOfTen", digestOf ([] (float x) { return tube::powerOfTen (x); }, powerOfTenArguments()) });
    parts.push_back ({ "exponential", digestOf ([] (double x) { return tube::exponential (x); }, exponentialArguments (rates)) });
    parts.push_back ({ "sine", digestOf ([] (double x) { return tube::sine (x); }, angles) });
    parts.push_back ({ "cosine", digestOf ([] (double x) { return tube::cosine (x); }, angles) });

    // The chain runs with denormals flushed, as on the audio thread.
    tavo::test::DenormalFlushing flushing;

    Digest model, kernels;
    bool failed = false;
    for (double host : { 44100.0, 48000.0 })
        for (int factor : { 2, 4, 8, 16 })
            for (float inputDb : { -18.0f, 0.0f, 18.0f })
            {
                const double rate = host * factor;
                const int length = (int) (rate / 4); // a quarter of a second
                const auto input = testSignal (rate, length);

                tube::ChannelSettings settings;
                settings.inputDb = inputDb;

                tube::ChannelModel m;
                m.prepare (rate);
                m.configure (settings);
                m.reset();
                for (float x : input)
                    model.add (m.processSample (x));

                // Every variant must give the scalar lanes' bits; the digest holds them once.
                std::uint64_t first = 0;
                for (auto variant : { tube::KernelVariant::scalarLanes, tube::KernelVariant::native,
                                      tube::KernelVariant::avx2, tube::KernelVariant::avx512 })
                {
                    if (! tube::kernelVariantAvailable (variant))
                        continue;
                    tube::ChannelModel pair[2];
                    std::vector<float> left = input, right (input.rbegin(), input.rend());
                    for (auto& p : pair)
                    {
                        p.prepare (rate);
                        p.configure (settings);
                        p.reset();
                    }
                    tube::ChannelModel* models[] = { &pair[0], &pair[1] };
                    for (int start = 0; start < length; start += 512)
                    {
                        float* channels[] = { left.data() + start, right.data() + start };
                        tube::processChannelBlock (variant, models, channels, 2, std::min (512, length - start));
                    }
                    Digest d;
                    for (size_t i = 0; i < left.size(); ++i)
                    {
                        d.add (left[i]);
                        d.add (right[i]);
                    }
                    if (variant == tube::KernelVariant::scalarLanes)
                    {
                        first = d.h;
                        kernels.add (d.h);
                    }
                    else if (d.h != first)
                    {
                        std::printf ("kernel variant %d differs from the scalar lanes at %g Hz\n", (int) variant, rate);
                        failed = true;
                    }
                }
            }
    parts.push_back ({ "channelModel", model.h });
    parts.push_back ({ "blockKernel", kernels.h });

    Digest all;
    for (const auto& p : parts)
    {
        std::printf ("%-12s %016llx\n", p.name, (unsigned long long) p.digest);
        all.add (p.digest);
    }
    std::printf ("%-12s %016llx\n", "all", (unsigned long long) all.h);
    return failed ? 1 : 0;
}
