// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// processBlock with the oversampling engine against processBlock with JUCE's oversamplers
// (useJuceOversamplers, the yardstick), over the host conditions that reach the
// oversampling: every slot, sample rate, block pattern (single samples, odd sizes, the
// announced size, blocks longer than announced), mono and stereo, and the restarts
// (choice changes, power off and on, the host's bypass). Within 1e-6, with the same
// latency; the engine is built for the same bits, so the largest difference is reported.

#include "support/ProcessorFixtures.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace tavo::test;

namespace
{
constexpr double tolerance = 1e-6;

struct Pair
{
    std::unique_ptr<TavoSchematicPluginAudioProcessor> engine, juce;

    Pair (int slot, int channels, double rate, int maxBlock)
    {
        for (auto* p : { &engine, &juce })
        {
            *p = std::make_unique<TavoSchematicPluginAudioProcessor>();
            setChannels (**p, channels);
            setPlain (**p, "oversampling", (float) slot);
        }
        juce->useJuceOversamplers = true;
        engine->prepareToPlay (rate, maxBlock);
        juce->prepareToPlay (rate, maxBlock);
    }

    void set (const char* id, float value)
    {
        setPlain (*engine, id, value);
        setPlain (*juce, id, value);
    }

    // One block through both; returns the largest difference.
    double run (juce::AudioBuffer<float>& input, bool hostBypass = false)
    {
        juce::AudioBuffer<float> other (input);
        juce::MidiBuffer midi;
        if (hostBypass)
        {
            engine->processBlockBypassed (input, midi);
            juce->processBlockBypassed (other, midi);
        }
        else
        {
            engine->processBlock (input, midi);
            juce->processBlock (other, midi);
        }
        double largest = 0.0;
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                largest = std::max (largest, (double) std::abs (input.getSample (ch, i) - other.getSample (ch, i)));
        return largest;
    }
};

void fillNoise (juce::AudioBuffer<float>& b, std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, dist (rng));
}
} // namespace

TEST (OversamplingEngine, MatchesJucesOversamplersAtEveryHostCondition)
{
    constexpr int maxBlock = 256;
#if defined(TAVO_EMULATED_BUILD)
    // Under an emulator, the lowest and the highest rate: the engine's arithmetic is the same
    // at every rate, while the chain between its directions changes with it.
    const double rates[] = { 44100.0, 192000.0 };
#else
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
#endif
    struct Pattern
    {
        const char* name;
        std::vector<int> blocks;
    };
    const Pattern patterns[] = {
        { "single samples", { 1 } },
        { "odd sizes", { 7, 255, 1, 129, 3 } },
        { "announced size", { maxBlock } },
        { "longer than announced", { 1000, maxBlock, 3 * maxBlock + 5 } },
    };

    double largestOverall = 0.0;
    for (int slot = 0; slot < TavoSchematicPluginAudioProcessor::numOversamplingChoices; ++slot)
        for (double rate : rates)
            for (int channels : { 1, 2 })
                for (const auto& pattern : patterns)
                {
                    SCOPED_TRACE ("slot " + std::to_string (slot) + ", " + std::to_string ((int) rate) + " Hz, "
                                  + std::to_string (channels) + " channel(s), " + pattern.name);
                    Pair pair (slot, channels, rate, maxBlock);
                    ASSERT_NE (pair.engine->currentEngine(), nullptr);
                    ASSERT_EQ (pair.juce->currentEngine(), nullptr);
                    EXPECT_EQ (pair.engine->getLatencySamples(), pair.juce->getLatencySamples());
                    pair.set ("input", 12.0f); // drive the chain into its non-linear range

                    std::mt19937 rng (7u + (unsigned) slot);
                    double largest = 0.0;
                    const int total = pattern.blocks[0] == 1 ? 600 : 3000;
                    for (int done = 0, b = 0; done < total; ++b)
                    {
                        juce::AudioBuffer<float> buffer (channels, pattern.blocks[(size_t) b % pattern.blocks.size()]);
                        fillNoise (buffer, rng);
                        largest = std::max (largest, pair.run (buffer));
                        done += buffer.getNumSamples();
                    }
                    EXPECT_LE (largest, tolerance);
                    largestOverall = std::max (largestOverall, largest);
                }
    RecordProperty ("largestDifference", std::to_string (largestOverall));
}

TEST (OversamplingEngine, MatchesJuceThroughChoiceChangesPowerRestartsAndHostBypass)
{
    // Each step: choice, power, host bypass, blocks of 200 samples at 48 kHz (announced 256).
    struct Step
    {
        int slot;
        bool power, hostBypass;
        int blocks;
    };
    const Step steps[] = {
        { 2, true, false, 4 },  { 4, true, false, 3 },  { 4, false, false, 8 }, // ramp down, full bypass
        { 4, true, false, 6 },                                                  // power-on: reset and prime
        { 1, true, false, 3 },  { 0, true, true, 2 },   { 0, true, false, 4 },  // host bypass and back
        { 3, false, false, 10 }, { 3, true, false, 6 }, { 3, true, false, 2 },
    };

    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (std::to_string (channels) + " channel(s)");
        Pair pair (2, channels, 48000.0, 256);
        std::mt19937 rng (99);
        int block = 0;
        for (const auto& step : steps)
        {
            pair.set ("oversampling", (float) step.slot);
            pair.set ("power", step.power ? 1.0f : 0.0f);
            for (int i = 0; i < step.blocks; ++i, ++block)
            {
                juce::AudioBuffer<float> buffer (channels, 200);
                fillNoise (buffer, rng);
                EXPECT_LE (pair.run (buffer, step.hostBypass), tolerance) << "block " << block;
                EXPECT_EQ (pair.engine->getLatencySamples(), pair.juce->getLatencySamples());
            }
        }
    }
}
