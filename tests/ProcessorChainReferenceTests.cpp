// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// processBlock against a reference pipeline assembled from the documented steps: the
// oversampler of the selected slot, ChannelModel::processSample for every oversampled
// sample (channel 0, then channel 1) and the way back down. The processor runs both
// channels in the block kernel; the two must agree bit for bit.

#include "support/ProcessorFixtures.h"

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace tavo::test;

namespace
{
struct ReferencePipeline
{
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::array<tube::ChannelModel, 2> models;
    int channels = 2;
    bool atRest = false;

    ReferencePipeline (int slot, int numChannels, double hostRate, int maxBlock) : channels (numChannels)
    {
        oversampler = TavoSchematicPluginAudioProcessor::createOversamplerForIndex (slot, (size_t) numChannels);
        oversampler->initProcessing ((size_t) maxBlock);
        const double rate = hostRate * TavoSchematicPluginAudioProcessor::oversamplingFactorForIndex (slot);
        for (auto& m : models)
            m.prepare (rate);
    }

    // trimGlide: how many model-rate samples a change of the trims takes (0: at once).
    void process (juce::AudioBuffer<float>& buffer, const tube::ChannelSettings& settings, int trimGlide = 0)
    {
        juce::ScopedNoDenormals noDenormals;
        for (int ch = 0; ch < channels; ++ch)
        {
            models[(size_t) ch].configure (settings, atRest ? trimGlide : 0);
            if (! atRest)
                models[(size_t) ch].reset(); // start where silence leaves the chain, for these settings
        }
        atRest = true;

        juce::dsp::AudioBlock<float> block (buffer);
        auto up = oversampler->processSamplesUp (block);
        for (size_t i = 0; i < up.getNumSamples(); ++i)
            for (int ch = 0; ch < channels; ++ch)
            {
                float* data = up.getChannelPointer ((size_t) ch);
                data[i] = models[(size_t) ch].processSample (data[i]);
            }
        oversampler->processSamplesDown (block);
    }
};

void fillNoiseAndSine (juce::AudioBuffer<float>& buffer, std::mt19937& rng, int64_t start, double rate)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = (double) (start + i) / rate;
            const double f = ch == 0 ? 440.0 : 3100.0;
            buffer.setSample (ch, i, 0.3f * noise (rng) + 0.45f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * t));
        }
}
} // namespace

TEST (ProcessorChain, ProcessBlockMatchesTheReferencePipelineAtEverySlot)
{
    constexpr double rate = 48000.0;
    constexpr int maxBlock = 512;
    const int blockSizes[] = { 512, 100, 1, 333, 512, 7, 480 };

    struct Case
    {
        int slot, channels;
        float inputDb, outputDb;
        bool automated = false; // trims moved before every block: they glide across each block
    };
    const Case cases[] = {
        { 0, 2, 0.0f, 0.0f }, { 1, 2, 18.0f, 18.0f }, { 2, 2, 0.0f, 0.0f }, { 2, 1, 9.0f, -4.0f },
        { 3, 2, -12.0f, 6.0f }, { 4, 2, 18.0f, 18.0f }, { 4, 1, 0.0f, 0.0f },
        { 2, 2, -6.0f, 3.0f, true }, { 0, 1, 4.0f, -2.0f, true }, { 4, 2, 10.0f, 0.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("slot " + std::to_string (c.slot) + ", " + std::to_string (c.channels) + " channel(s), trims "
                      + std::to_string (c.inputDb) + " / " + std::to_string (c.outputDb)
                      + (c.automated ? ", automated" : ""));

        TavoSchematicPluginAudioProcessor p;
        ASSERT_TRUE (setChannels (p, c.channels));
        setPlain (p, "oversampling", (float) c.slot);
        setPlain (p, "input", c.inputDb);
        setPlain (p, "output", c.outputDb);
        p.prepareToPlay (rate, maxBlock);
        ASSERT_EQ (p.currentOversamplingIndex, c.slot);

        ReferencePipeline reference (c.slot, c.channels, rate, maxBlock);

        std::mt19937 rng (17);
        int64_t position = 0;
        size_t mismatches = 0;
        for (int block = 0; position < (int64_t) (0.5 * rate); ++block)
        {
            const int n = blockSizes[(size_t) block % std::size (blockSizes)];
            juce::AudioBuffer<float> buffer (c.channels, n);
            fillNoiseAndSine (buffer, rng, position, rate);
            juce::AudioBuffer<float> expected (buffer);

            if (c.automated)
            {
                // A ride up and down across 0 dB, where the drive bends.
                const float ride = (float) (block % 10 < 5 ? block % 10 : 10 - block % 10);
                setPlain (p, "input", c.inputDb + 2.5f * ride - 6.0f);
                setPlain (p, "output", c.outputDb - 1.5f * ride);
            }

            process (p, buffer);
            // The processor's own design step gives the settings the reference runs with.
            const int factor = TavoSchematicPluginAudioProcessor::oversamplingFactorForIndex (c.slot);
            reference.process (expected, p.channelModels[0].settings, c.automated ? n * factor : 0);

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float got = buffer.getSample (ch, i), want = expected.getSample (ch, i);
                    if (std::memcmp (&got, &want, sizeof got) != 0 && mismatches++ < 3)
                        ADD_FAILURE() << "sample " << position + i << ", channel " << ch << ": " << got << " instead of " << want;
                }
            position += n;
        }
        EXPECT_EQ (mismatches, 0u);
    }
}
