// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The block pipeline as the host drives it: oversampler selection and latency, the power
// crossfade, level values, mono handling, oversized blocks, non-finite input and the
// real-time rules.

#include "support/AllocationCounter.h"
#include "support/ProcessorFixtures.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace tavo::test;

namespace
{
std::vector<float> channelCopy (const juce::AudioBuffer<float>& b, int ch)
{
    return { b.getReadPointer (ch), b.getReadPointer (ch) + b.getNumSamples() };
}

float rms (const juce::AudioBuffer<float>& b, int ch, int start = 0)
{
    double sum = 0.0;
    for (int i = start; i < b.getNumSamples(); ++i)
        sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return (float) std::sqrt (sum / std::max (1, b.getNumSamples() - start));
}
} // namespace

//==============================================================================
TEST (Oversampling, LatencyPerSlotAndModelRate)
{
    const double rate = 48000.0;
    int latencies[5] {};
    for (int slot = 0; slot < 5; ++slot)
    {
        TavoSchematicPluginAudioProcessor p;
        setPlain (p, "oversampling", (float) slot);
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.currentOversamplingIndex, slot);
        latencies[slot] = p.getLatencySamples();
        EXPECT_EQ ((double) latencies[slot], p.oversamplers[(size_t) slot]->getLatencyInSamples());
        const int factor = slot == 0 ? 2 : 1 << slot;
        EXPECT_EQ ((int) p.oversamplers[(size_t) slot]->getOversamplingFactor(), factor);
        EXPECT_DOUBLE_EQ (p.channelModels[0].sampleRate, rate * factor);
        EXPECT_DOUBLE_EQ (p.channelModels[1].sampleRate, rate * factor);
        std::cout << "latency slot " << slot << ": " << latencies[slot] << " samples\n";
    }
    EXPECT_EQ (latencies[0], latencies[1]); // "OFF" is the same single 2x stage as "2x"
    EXPECT_GT (latencies[1], 0);
    EXPECT_LT (latencies[1], latencies[2]);
    EXPECT_LT (latencies[2], latencies[3]);
    EXPECT_LT (latencies[3], latencies[4]);
}

TEST (Oversampling, ChoiceChangesAtBlockBoundariesAndReportsLatency)
{
    auto p = makePrepared (48000.0, 256);
    const int l4 = p->getLatencySamples();
    juce::AudioBuffer<float> buffer (2, 256);

    fillSine (buffer, 440.0, 48000.0, 0.5f);
    process (*p, buffer);
    EXPECT_NE (p->channelModels[0].triode1.bias, 0.0f);

    // Several automation points between two blocks: only the last one counts, at the next block.
    setPlain (*p, "oversampling", 4.0f);
    setPlain (*p, "oversampling", 3.0f);
    EXPECT_EQ (p->getLatencySamples(), l4);
    EXPECT_EQ (p->currentOversamplingIndex, 2);

    buffer.clear();
    process (*p, buffer);
    const int l8 = p->getLatencySamples();
    EXPECT_EQ (p->currentOversamplingIndex, 3);
    EXPECT_GT (l8, l4);
    EXPECT_DOUBLE_EQ (p->channelModels[0].sampleRate, 384000.0);

    setPlain (*p, "oversampling", 2.0f);
    fillSine (buffer, 440.0, 48000.0, 0.5f);
    process (*p, buffer);
    EXPECT_EQ (p->getLatencySamples(), l4);
    EXPECT_DOUBLE_EQ (p->channelModels[1].sampleRate, 192000.0);

    // prepareToPlay re-selects even when the slot did not change.
    p->prepareToPlay (96000.0, 256);
    EXPECT_EQ (p->currentOversamplingIndex, 2);
    EXPECT_DOUBLE_EQ (p->channelModels[0].sampleRate, 384000.0);
}

TEST (Oversampling, SixteenTimesAt48kRunsModelsAt768k)
{
    TavoSchematicPluginAudioProcessor p;
    setPlain (p, "oversampling", 4.0f);
    p.prepareToPlay (48000.0, 128);
    EXPECT_DOUBLE_EQ (p.channelModels[0].sampleRate, 768000.0);
    EXPECT_FLOAT_EQ (p.channelModels[0].triode1.sampleRate, 768000.0f);
}

//==============================================================================
TEST (Power, OffCrossfadesToTheInputDelayedByTheLatency)
{
    // The crossfade mixes two aligned signals: exactly what an always-on instance puts out
    // and the input delayed by the reported latency, weighted by the linear ramp.
    for (int slot : { 0, 2, 4 })
    {
        SCOPED_TRACE ("slot " + std::to_string (slot));
        auto p = std::make_unique<TavoSchematicPluginAudioProcessor>();
        auto alwaysOn = std::make_unique<TavoSchematicPluginAudioProcessor>();
        for (auto* q : { p.get(), alwaysOn.get() })
        {
            setPlain (*q, "oversampling", (float) slot);
            q->prepareToPlay (44100.0, 1024);
        }
        const int latency = p->getLatencySamples();

        std::vector<float> input;
        for (int b = 0; b < 3; ++b)
        {
            if (b == 1)
                setPlain (*p, "power", 0.0f);
            juce::AudioBuffer<float> buffer (2, 1024);
            fillSine (buffer, 1000.0, 44100.0, 0.25f, b * 1024);
            juce::AudioBuffer<float> wet (buffer);
            const auto in = channelCopy (buffer, 0);
            input.insert (input.end(), in.begin(), in.end());
            process (*p, buffer);
            process (*alwaysOn, wet);

            for (int i = 0; i < 1024; ++i)
            {
                const int n = b * 1024 + i;
                const float dry = n >= latency ? input[(size_t) (n - latency)] : 0.0f;
                const float gain = b == 0 ? 1.0f : b == 1 ? std::max (0.0f, 1.0f - (float) (i + 1) / 794.0f) : 0.0f;
                const float expected = dry + (wet.getSample (0, i) - dry) * gain;
                ASSERT_NEAR (buffer.getSample (0, i), expected, 2e-6f) << n;
                if (b >= 1 && (b > 1 || i >= 793))
                {
                    ASSERT_EQ (buffer.getSample (0, i), dry) << n; // exact once the ramp is done
                }
            }
        }
        EXPECT_EQ (p->powerRampRemaining, 0);
        EXPECT_EQ (p->powerGain, 0.0f);
    }
}

TEST (Power, OffAndHostBypassGiveTheInputDelayedByTheLatencyExactly)
{
    // Output sample n is input sample n - latency, bit for bit (NaN and infinity included),
    // with zeros before the first input, for every choice, mono and stereo, blocks shorter
    // and longer than announced, through the power switch and the host's bypass alike.
    struct Case
    {
        int slot, channels;
        bool hostBypass;
    };
    const Case cases[] = { { 0, 2, false }, { 1, 1, false }, { 2, 2, false }, { 3, 2, true }, { 4, 1, true },
                           { 4, 2, false }, { 2, 1, true },  { 0, 2, true } };
    const int blockSizes[] = { 256, 1, 100, 700, 256, 3 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("slot " + std::to_string (c.slot) + ", " + std::to_string (c.channels) + " channel(s)"
                      + (c.hostBypass ? ", host bypass" : ", power off"));
        TavoSchematicPluginAudioProcessor p;
        ASSERT_TRUE (setChannels (p, c.channels));
        setPlain (p, "oversampling", (float) c.slot);
        if (! c.hostBypass)
            setPlain (p, "power", 0.0f);
        p.prepareToPlay (48000.0, 256);
        const int latency = p.getLatencySamples();
        ASSERT_EQ (latency, TavoSchematicPluginAudioProcessor::latencyForIndex (c.slot));

        std::vector<std::vector<float>> input ((size_t) c.channels);
        int position = 0;
        float inputLevel = 0.0f;
        for (int block = 0; block < 12; ++block)
        {
            const int n = blockSizes[(size_t) block % std::size (blockSizes)];
            juce::AudioBuffer<float> buffer (c.channels, n);
            fillSine (buffer, 441.0, 48000.0, 0.9f, position);
            if (block == 2)
                buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
            if (block == 3)
                buffer.setSample (c.channels - 1, n / 2, std::numeric_limits<float>::infinity());
            for (int ch = 0; ch < c.channels; ++ch)
                input[(size_t) ch].insert (input[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
            float peak = 0.0f;
            for (int i = 0; i < n; ++i)
                if (std::isfinite (buffer.getSample (0, i)))
                    peak = std::max (peak, std::abs (buffer.getSample (0, i)));
            inputLevel = 0.8f * inputLevel + 0.2f * peak;

            juce::MidiBuffer midi;
            if (c.hostBypass)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const int at = position + i - latency;
                    const float expected = at >= 0 ? input[(size_t) ch][(size_t) at] : 0.0f;
                    const float got = buffer.getSample (ch, i);
                    ASSERT_EQ (0, std::memcmp (&got, &expected, sizeof got)) << "channel " << ch << ", sample " << position + i;
                }
            position += n;
        }

        // The meters read the host's input while bypassed, on both sides.
        EXPECT_EQ (p.inputLevelLeft.load(), inputLevel);
        EXPECT_EQ (p.outputLevelLeft.load(), p.inputLevelLeft.load());
        EXPECT_EQ (p.outputLevelRight.load(), p.inputLevelRight.load());
    }
}

TEST (Power, DryDelayFollowsTheChoiceAtTheSameBlockBoundaryAsTheLatency)
{
    for (bool hostBypass : { false, true })
    {
        TavoSchematicPluginAudioProcessor p;
        if (! hostBypass)
            setPlain (p, "power", 0.0f);
        p.prepareToPlay (48000.0, 128);
        juce::MidiBuffer midi;
        std::vector<float> input;
        int position = 0;
        for (int slot : { 2, 4, 4, 0, 3, 3, 1 })
        {
            setPlain (p, "oversampling", (float) slot);
            juce::AudioBuffer<float> buffer (2, 128);
            fillSine (buffer, 997.0, 48000.0, 0.5f, position);
            const auto in = channelCopy (buffer, 0);
            input.insert (input.end(), in.begin(), in.end());
            if (hostBypass)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);

            const int latency = p.getLatencySamples();
            ASSERT_EQ (latency, TavoSchematicPluginAudioProcessor::latencyForIndex (slot));
            for (int i = 0; i < 128; ++i)
            {
                const int at = position + i - latency;
                ASSERT_EQ (buffer.getSample (0, i), at >= 0 ? input[(size_t) at] : 0.0f) << "slot " << slot << ", " << i;
            }
            position += 128;
        }
    }
}

TEST (Power, TogglingInASteadySineLeavesNoDipBeyondTheAlignedCrossfade)
{
    // 1 kHz at -6 dBFS, power switched off, then on again from full bypass and, later, back
    // on in the middle of a ramp down. Every crossfade mixes aligned signals, so the level may
    // only move between the processed and the dry level (in dB, per 1 ms window), never dip
    // below both. An unaligned dry signal (half a cycle off at 1 kHz after 103 samples at
    // 48 kHz would be 0.15 cycles) or a processed side that starts empty would dip.
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    for (int slot : { 0, 2, 4 })
    {
        SCOPED_TRACE ("slot " + std::to_string (slot));
        TavoSchematicPluginAudioProcessor p;
        ASSERT_TRUE (setChannels (p, 1));
        setPlain (p, "oversampling", (float) slot);
        p.prepareToPlay (rate, block);

        // Blocks 0..19 on, 20 off, 40 on (from full bypass), 60 off, 61 on again (mid-ramp),
        // 75..79 bypassed by the host and back.
        std::vector<float> output;
        for (int b = 0; b < 100; ++b)
        {
            if (b == 20 || b == 60)
                setPlain (p, "power", 0.0f);
            if (b == 40 || b == 61)
                setPlain (p, "power", 1.0f);
            juce::AudioBuffer<float> buffer (1, block);
            fillSine (buffer, 1000.0, rate, 0.5f, b * block);
            juce::MidiBuffer midi;
            if (b >= 75 && b < 80)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }

        auto windowPeak = [&output] (int start) {
            float peak = 0.0f;
            for (int i = start; i < start + 48; ++i)
                peak = std::max (peak, std::abs (output[(size_t) i]));
            return peak;
        };
        const float wetPeak = windowPeak (18 * block), dryPeak = windowPeak (35 * block);
        const float floor = std::min (wetPeak, dryPeak);
        float lowest = 1.0f;
        for (int start = 10 * block; start + 48 <= (int) output.size(); start += 48)
            lowest = std::min (lowest, windowPeak (start));
        std::cout << "slot " << slot << ": processed " << juce::Decibels::gainToDecibels (wetPeak) << " dB, dry "
                  << juce::Decibels::gainToDecibels (dryPeak) << " dB, lowest 1 ms peak during toggles "
                  << juce::Decibels::gainToDecibels (lowest) << " dB\n";
        EXPECT_GE (lowest, floor * 0.995f); // 0.04 dB: the peak of a 48-sample window of a sampled sine
    }
}

TEST (Power, OnFromBypassResetsAndRampsLinearly)
{
    TavoSchematicPluginAudioProcessor p;
    setPlain (p, "power", 0.0f);
    p.prepareToPlay (44100.0, 2048);
    juce::AudioBuffer<float> buffer (2, 2048);
    buffer.clear();
    process (p, buffer);

    // Dirty a state so the reset on power-on is visible.
    p.channelModels[0].triode1.slewState = 0.7f;
    setPlain (p, "power", 1.0f);

    // With a constant wet/dry difference the ramp shape is visible directly: feed DC and
    // compare against the processed DC of an always-on instance.
    buffer.clear();
    process (p, buffer);
    EXPECT_EQ (p.powerGain, 1.0f);
    EXPECT_EQ (p.powerRampRemaining, 0);

    TavoSchematicPluginAudioProcessor reference;
    reference.prepareToPlay (44100.0, 2048);
    juce::AudioBuffer<float> wet (2, 2048);
    wet.clear();
    process (reference, wet);

    // Silent dry input: output = wet * ramp(i), ramp(i) = (i + 1) / 794.
    for (int i : { 0, 100, 396, 700, 792 })
        EXPECT_NEAR (buffer.getSample (0, i), wet.getSample (0, i) * (float) (i + 1) / 794.0f, 1e-6f) << i;
    for (int i = 793; i < 2048; ++i)
        ASSERT_EQ (buffer.getSample (0, i), wet.getSample (0, i)) << i;
}

TEST (Power, SwitchingBackOnDuringRampDownKeepsStates)
{
    auto p = makePrepared (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    fillSine (buffer, 200.0, 44100.0, 0.5f);
    process (*p, buffer);
    setPlain (*p, "power", 0.0f);
    fillSine (buffer, 200.0, 44100.0, 0.5f, 256);
    process (*p, buffer);
    ASSERT_GT (p->powerGain, 0.001f);
    const float bias = p->channelModels[0].triode1.bias;

    setPlain (*p, "power", 1.0f);
    buffer.clear();
    process (*p, buffer);
    EXPECT_EQ (p->powerTarget, 1.0f);
    EXPECT_EQ (p->powerRampRemaining, 794 - 256);
    EXPECT_NE (p->channelModels[0].triode1.bias, 0.0f);
    EXPECT_NE (bias, 0.0f);
}

TEST (Power, ReturnFromHostBypassFadesInFromTheDrySignal)
{
    auto p = makePrepared (48000.0, 256);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);
    for (int b = 0; b < 4; ++b)
    {
        fillSine (buffer, 500.0, 48000.0, 0.5f, b * 256);
        b < 2 ? p->processBlock (buffer, midi) : p->processBlockBypassed (buffer, midi);
    }
    fillSine (buffer, 500.0, 48000.0, 0.5f, 4 * 256);
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->powerTarget, 1.0f);
    EXPECT_EQ (p->powerRampRemaining, 864 - 256); // the 18 ms ramp at 48 kHz
    EXPECT_NEAR (p->powerGain, 256.0f / 864.0f, 1e-5f);
}

//==============================================================================
TEST (Silence, StaysSilentAfterPrepareResetPowerOnAndChoiceChanges)
{
    // The tube stages rest at standing offsets; every reset puts them there, so digital
    // silence in gives silence out from the first sample, at every choice and trim.
#if TAVO_SANITIZED_BUILD
    constexpr int seconds10 = 2; // tenths of a second
#else
    constexpr int seconds10 = 10;
#endif
    struct Trims
    {
        float input, output;
    };
    const Trims trims[] = { { 0.0f, 0.0f }, { 18.0f, 18.0f }, { -18.0f, 18.0f }, { 7.3f, -4.0f } };
    constexpr double rate = 44100.0;
    constexpr int block = 441;

    float worst = 0.0f;
    for (int slot = 0; slot < 5; ++slot)
        for (const auto& t : trims)
        {
            SCOPED_TRACE ("slot " + std::to_string (slot) + ", trims " + std::to_string (t.input) + " / "
                          + std::to_string (t.output));
            TavoSchematicPluginAudioProcessor p;
            setPlain (p, "oversampling", (float) slot);
            setPlain (p, "input", t.input);
            setPlain (p, "output", t.output);
            p.prepareToPlay (rate, block);

            float peak = 0.0f;
            auto run = [&] (int blocks) {
                for (int b = 0; b < blocks; ++b)
                {
                    juce::AudioBuffer<float> buffer (2, block);
                    buffer.clear();
                    process (p, buffer);
                    for (int ch = 0; ch < 2; ++ch)
                        peak = std::max (peak, buffer.getMagnitude (ch, 0, block));
                }
            };

            run (10 * seconds10); // the first second after prepare
            p.releaseResources();
            p.prepareToPlay (rate, block);
            run (2);
            setPlain (p, "power", 0.0f);
            run (3);
            setPlain (p, "power", 1.0f); // on from full bypass: reset and prime
            run (5);
            setPlain (p, "oversampling", (float) ((slot + 2) % 5)); // new rate, models prepared again
            setPlain (p, "input", -t.input);                        // and new settings in the same block
            run (5);
            p.releaseResources();
            run (5);

            EXPECT_LT (peak, 1.0e-6f); // -120 dBFS
            worst = std::max (worst, peak);
        }
    std::cout << "largest output for silent input after any reset: " << worst << "\n";
}

//==============================================================================
TEST (Levels, SmoothedPeaksAndBypassBranch)
{
    auto p = makePrepared (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int k = 1; k <= 5; ++k)
    {
        buffer.clear();
        buffer.setSample (0, 100, 1.0f);
        buffer.setSample (1, 100, -0.5f);
        process (*p, buffer);
        EXPECT_NEAR (p->inputLevelLeft.load(), 1.0f - std::pow (0.8f, (float) k), 1e-6f);
        EXPECT_NEAR (p->inputLevelRight.load(), 0.5f * (1.0f - std::pow (0.8f, (float) k)), 1e-6f);
    }

    // An empty block or a buffer without channels leaves them alone.
    const float before = p->inputLevelLeft.load();
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 64);
    process (*p, empty);
    process (*p, noChannels);
    EXPECT_EQ (p->inputLevelLeft.load(), before);

    // Silence lets each value fall by 0.8 per block.
    const float outBefore = p->outputLevelLeft.load();
    buffer.clear();
    // the tube offset after silence is small but not zero: check the input side exactly
    process (*p, buffer);
    EXPECT_FLOAT_EQ (p->inputLevelLeft.load(), 0.8f * before);
    EXPECT_TRUE (std::isfinite (outBefore));

    // Bypassed: the output levels follow the input peaks.
    setPlain (*p, "power", 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        buffer.clear();
        process (*p, buffer);
    }
    for (int i = 0; i < 40; ++i)
    {
        buffer.clear();
        buffer.setSample (0, 3, 0.75f);
        process (*p, buffer);
    }
    EXPECT_NEAR (p->outputLevelLeft.load(), 0.75f, 1e-4f);
    EXPECT_NEAR (p->inputLevelLeft.load(), p->outputLevelLeft.load(), 1e-4f);
}

TEST (Mono, UsesModelZeroOnlyAndMirrorsLevels)
{
    auto p = makePrepared (48000.0, 256, 1);
    EXPECT_EQ (p->numProcessingChannels, 1u);
    juce::AudioBuffer<float> buffer (1, 256);
    for (int b = 0; b < 4; ++b)
    {
        fillSine (buffer, 1000.0, 48000.0, 0.3f, b * 256);
        process (*p, buffer);
        EXPECT_EQ (p->inputLevelLeft.load(), p->inputLevelRight.load());
        EXPECT_EQ (p->outputLevelLeft.load(), p->outputLevelRight.load());
    }
    EXPECT_NE (p->channelModels[0].inputStage.bias, 0.0f);
    EXPECT_EQ (p->channelModels[1].inputStage.bias, 0.0f);
    EXPECT_EQ (p->channelModels[1].triode1.slewState, 0.0f);
    EXPECT_TRUE (allFinite (buffer));
}

TEST (Sound, StereoChannelsAreIndependentAndColoured)
{
    auto p = makePrepared (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    float inRms = 0, outRms = 0;
    for (int b = 0; b < 40; ++b)
    {
        fillSine (buffer, 1000.0, 48000.0, 0.125893f, b * 512); // -18 dBFS
        buffer.clear (1, 0, 512);
        if (b == 39)
            inRms = rms (buffer, 0);
        process (*p, buffer);
    }
    outRms = rms (buffer, 0);
    const float gainDb = juce::Decibels::gainToDecibels (outRms / inRms);
    std::cout << "1 kHz at -18 dBFS, 4x at 48 kHz: " << gainDb << " dB\n";
    EXPECT_NEAR (gainDb, 2.8f, 0.2f);
    // The right channel received silence: only the tube's own tiny offset decay remains.
    EXPECT_LT (rms (buffer, 1), 1e-3f);
}

//==============================================================================
TEST (HostQuirks, OversizedBlocksMatchAnnouncedBlocks)
{
    for (int slot : { 0, 2, 4 })
    {
        auto announcedLarge = std::make_unique<TavoSchematicPluginAudioProcessor>();
        auto announcedSmall = std::make_unique<TavoSchematicPluginAudioProcessor>();
        for (auto* p : { announcedLarge.get(), announcedSmall.get() })
            setPlain (*p, "oversampling", (float) slot);
        announcedLarge->prepareToPlay (48000.0, 3000);
        announcedSmall->prepareToPlay (48000.0, 512);

        for (int b = 0; b < 3; ++b)
        {
            juce::AudioBuffer<float> a (2, 3000);
            fillSine (a, 997.0, 48000.0, 0.8f, b * 3000);
            a.applyGain (1, 0, 3000, 0.5f);
            juce::AudioBuffer<float> s (a);
            process (*announcedLarge, a);
            process (*announcedSmall, s);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), s.getReadPointer (ch), 3000 * sizeof (float)))
                    << "slot " << slot << " block " << b << " channel " << ch;
        }
    }
}

TEST (HostQuirks, NonFiniteInputIsTreatedAsSilence)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (float value : bad)
    {
        auto p = makePrepared (48000.0, 256);
        auto clean = makePrepared (48000.0, 256);
        for (int b = 0; b < 200; ++b)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            fillSine (buffer, 440.0, 48000.0, 0.5f, b * 256);
            juce::AudioBuffer<float> reference (buffer);
            if (b == 2)
            {
                for (int i = 30; i < 60; ++i)
                {
                    buffer.setSample (0, i, value);
                    reference.setSample (0, i, 0.0f);
                }
            }
            process (*p, buffer);
            process (*clean, reference);
            ASSERT_TRUE (allFinite (buffer)) << "block " << b;
            ASSERT_TRUE (std::isfinite (p->inputLevelLeft.load()));
            ASSERT_TRUE (std::isfinite (p->outputLevelLeft.load()));
            // Same as if the bad samples had been silence, sample for sample.
            ASSERT_EQ (0, std::memcmp (buffer.getReadPointer (0), reference.getReadPointer (0), 256 * sizeof (float)))
                << "block " << b;
        }
        EXPECT_GT (p->outputLevelLeft.load(), 0.1f);
    }
}

//==============================================================================
TEST (Realtime, NoAllocationOrLockWhileProcessing)
{
    for (int channels : { 1, 2 })
    {
        auto p = makePrepared (44100.0, 256, channels);
        juce::AudioBuffer<float> buffer (channels, 256);
        juce::MidiBuffer midi;

        // Parameter changes happen outside the counted region, as the host thread would.
        struct Step
        {
            float oversampling, power;
        };
        const Step steps[] = { { 2, 1 }, { 0, 1 }, { 1, 1 }, { 3, 1 }, { 4, 1 }, { 4, 0 }, { 4, 0 }, { 2, 0 },
                               { 2, 1 }, { 3, 1 }, { 0, 0 }, { 1, 1 } };
        int block = 0;
        for (const auto& step : steps)
        {
            setPlain (*p, "oversampling", step.oversampling);
            setPlain (*p, "power", step.power);
            for (int repeat = 0; repeat < 3; ++repeat, ++block)
            {
                // Trims moving under automation: most blocks glide.
                setPlain (*p, "input", (float) (block % 9) * 3.0f - 12.0f);
                setPlain (*p, "output", (float) (block % 4) * -2.5f);
                fillSine (buffer, 440.0, 44100.0, 0.7f, block * 256);
                ScopedAllocationCounter counter;
                if (block % 7 == 3)
                    p->processBlockBypassed (buffer, midi); // the host's bypass, and the way back
                else
                    p->processBlock (buffer, midi);
                const auto v = counter.violations();
                ASSERT_NE (p->currentEngine(), nullptr) << "the oversampling engine, not JUCE's, ran the block";
                ASSERT_EQ (v.allocations, 0) << "channels " << channels << " block " << block;
                ASSERT_EQ (v.locks, 0) << "channels " << channels << " block " << block;
            }
        }
    }
}

TEST (Realtime, DenormalsAreFlushedDuringProcessing)
{
    // A decaying tail must not leave denormals in the recursive states.
    auto p = makePrepared (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    fillSine (buffer, 100.0, 44100.0, 0.9f);
    process (*p, buffer);
    for (int b = 0; b < 400; ++b)
    {
        buffer.clear();
        process (*p, buffer);
    }
    const auto& m = p->channelModels[0];
    for (float v : { m.inputStage.couplingHighPass.y1, m.triode1.couplingHighPass.y1, m.triode2.lowPass.y1,
                     m.outputStage.couplingHighPass.x1 })
        EXPECT_TRUE (v == 0.0f || std::fpclassify (v) == FP_NORMAL) << v;
}
