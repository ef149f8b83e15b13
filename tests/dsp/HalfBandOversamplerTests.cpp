// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The oversampling engine (HalfBandOversampler) against JUCE's oversampler with the same
// stages, which stays the reference: the filters measured from it, the latency, and the
// samples up, through a non-linear step and down again, for every slot and variant.
//
// The engine promises JUCE's arithmetic output by output, so the outputs are expected to
// agree bit for bit; the tolerance the product needs is 1e-6, and the tests say which of
// the two failed.

#include "PluginProcessor.h"
#include "support/KernelVariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using Processor = TavoSchematicPluginAudioProcessor;
using tube::KernelVariant;

const KernelVariant allVariants[] = { KernelVariant::scalarLanes, KernelVariant::native, KernelVariant::avx2,
                                      KernelVariant::avx512 };

// The step between up and down: the same operations on both sides, bent enough to put
// energy everywhere the down filters look.
void bend (float* samples, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        samples[i] = samples[i] - 0.3f * samples[i] * samples[i] * samples[i];
}

struct Difference
{
    double largest = 0.0;
    size_t differingBits = 0;

    void add (float got, float want)
    {
        largest = std::max (largest, (double) std::abs (got - want));
        if (std::memcmp (&got, &want, sizeof got) != 0)
            ++differingBits;
    }
};

// Runs a block sequence through both and returns how far apart the up-sampled and the
// final samples ever were.
struct Comparison
{
    Difference up, down;
};

Comparison compareWithJuce (int slot, int channels, KernelVariant variant, const std::vector<int>& blocks, int maxBlock,
                            int64_t totalSamples, unsigned seed)
{
    const auto* design = Processor::engineDesignForIndex (slot);
    EXPECT_NE (design, nullptr);
    Comparison result;
    if (design == nullptr)
        return result;

    auto juce = Processor::createOversamplerForIndex (slot, (size_t) channels);
    juce->initProcessing ((size_t) maxBlock);
    tube::HalfBandOversampler engine;
    engine.prepare (design->stages, design->fractionalDelay, design->allpassCoefficient, channels, maxBlock);
    engine.setVariant (variant);

    juce::ScopedNoDenormals noDenormals;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    int64_t done = 0;
    for (size_t b = 0; done < totalSamples; ++b)
    {
        const int n = blocks[b % blocks.size()];
        juce::AudioBuffer<float> reference (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                reference.setSample (ch, i, dist (rng));
        juce::AudioBuffer<float> ours (reference);

        juce::dsp::AudioBlock<float> block (reference);
        auto up = juce->processSamplesUp (block);
        engine.processUp (ours.getArrayOfWritePointers(), channels, n);
        const size_t upLength = (size_t) n * (size_t) engine.getFactor();
        EXPECT_EQ (up.getNumSamples(), upLength);

        for (int ch = 0; ch < channels; ++ch)
        {
            float* want = up.getChannelPointer ((size_t) ch);
            float* got = engine.getOversampled (ch);
            for (size_t i = 0; i < upLength; ++i)
                result.up.add (got[i], want[i]);
            bend (want, upLength);
            bend (got, upLength);
        }

        juce->processSamplesDown (block);
        engine.processDown (ours.getArrayOfWritePointers(), channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                result.down.add (ours.getSample (ch, i), reference.getSample (ch, i));
        done += n;
    }
    return result;
}
} // namespace

TEST (HalfBandOversampler, MeasuredFiltersAreJucesHalfBandStagesWithTheirLatency)
{
    for (int slot = 0; slot < Processor::numOversamplingChoices; ++slot)
    {
        SCOPED_TRACE ("slot " + std::to_string (slot));
        const auto* design = Processor::engineDesignForIndex (slot);
        ASSERT_NE (design, nullptr);

        const int factor = Processor::oversamplingFactorForIndex (slot);
        EXPECT_EQ (1 << design->stages.size(), factor);
        EXPECT_EQ (design->latency, (float) Processor::latencyForIndex (slot));

        // Stage latencies plus the allpass delay's give the reported whole number, the
        // allpass only where the stages leave a fraction (8x and 16x).
        double stagesLatency = 0.0;
        for (size_t s = 0; s < design->stages.size(); ++s)
        {
            const auto& st = design->stages[s];
            EXPECT_EQ (st.up.centre, 0.5f);
            EXPECT_EQ (st.down.centre, 0.5f);
            stagesLatency += 0.5 * (st.up.order() + st.down.order()) / (double) (2 << s);
        }
        const double fraction = design->latency - stagesLatency;
        EXPECT_EQ (design->fractionalDelay, fraction > 0.0);
        EXPECT_EQ (design->fractionalDelay, slot >= 3);
        if (design->fractionalDelay)
        {
            EXPECT_GE (fraction, 0.618);
            EXPECT_LT (fraction, 1.618);
            EXPECT_NEAR (design->allpassCoefficient, (1.0 - fraction) / (1.0 + fraction), 1e-7);
        }
    }

    // The first stage's up filter: 4n + 3 = 239 taps, the steepest of all.
    EXPECT_EQ (Processor::engineDesignForIndex (1)->stages[0].up.order(), 238);
}

TEST (HalfBandOversampler, MatchesJuceAtEverySlotChannelCountBlockSizeAndVariant)
{
    constexpr int maxBlock = 512;
    struct BlockPattern
    {
        const char* name;
        std::vector<int> blocks;
    };
    const BlockPattern patterns[] = {
        { "single samples", { 1 } },
        { "odd sizes", { 7, 333, 1, 129, 511, 3 } },
        { "announced size", { maxBlock } },
    };

    for (const auto variant : allVariants)
    {
        if (! tube::kernelVariantAvailable (variant))
            continue;
        for (int slot = 0; slot < Processor::numOversamplingChoices; ++slot)
            for (int channels : { 1, 2 })
                for (const auto& pattern : patterns)
                {
                    SCOPED_TRACE (std::string (variantName (variant)) + ", slot " + std::to_string (slot) + ", "
                                  + std::to_string (channels) + " channel(s), " + pattern.name);
                    // Long enough to pass every filter's span and every chunk boundary.
                    const int64_t length = pattern.blocks.size() == 1 && pattern.blocks[0] == 1 ? 1500 : 6000;
                    const auto c = compareWithJuce (slot, channels, variant, pattern.blocks, maxBlock, length, 5u + (unsigned) slot);
                    EXPECT_LE (c.up.largest, 1e-6);
                    EXPECT_LE (c.down.largest, 1e-6);
                    EXPECT_EQ (c.up.differingBits, 0u);
                    EXPECT_EQ (c.down.differingBits, 0u);
                }
    }
}

TEST (HalfBandOversampler, ResetReturnsToRest)
{
    const auto* design = Processor::engineDesignForIndex (4);
    ASSERT_NE (design, nullptr);
    tube::HalfBandOversampler engine;
    engine.prepare (design->stages, design->fractionalDelay, design->allpassCoefficient, 2, 64);

    juce::ScopedNoDenormals noDenormals;
    const auto run = [&] (float value) {
        std::vector<float> left (64, value), right (64, -value);
        float* channels[2] = { left.data(), right.data() };
        engine.processUp (channels, 2, 64);
        engine.processDown (channels, 2, 64);
        return left;
    };

    const auto fresh = run (0.25f);
    run (0.9f);
    engine.reset();
    EXPECT_EQ (run (0.25f), fresh);
}
