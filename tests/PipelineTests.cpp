// The block pipeline as the host drives it: oversampler selection and latency, the power
// crossfade, level values, mono handling, oversized blocks, non-finite input and the
// real-time rules.

#include "support/AllocationCounter.h"
#include "support/ProcessorFixtures.h"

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
TEST (Power, OffRampsToTheUntouchedInputIn794Samples)
{
    auto p = makePrepared (44100.0, 1024);
    juce::AudioBuffer<float> warm (2, 1024);
    fillSine (warm, 1000.0, 44100.0, 0.25f);
    process (*p, warm);

    setPlain (*p, "power", 0.0f);
    juce::AudioBuffer<float> buffer (2, 1024);
    fillSine (buffer, 1000.0, 44100.0, 0.25f, 1024);
    const auto input = channelCopy (buffer, 0);
    process (*p, buffer);

    EXPECT_EQ (p->powerRampRemaining, 0);
    EXPECT_EQ (p->powerGain, 0.0f);
    for (int i = 793; i < 1024; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input[(size_t) i]) << i; // exact, no delay
    EXPECT_NE (buffer.getSample (0, 700), input[700]); // still mixing inside the ramp

    // Fully bypassed: the host's buffer comes back bit for bit, NaN included.
    juce::AudioBuffer<float> bypassed (2, 256);
    fillSine (bypassed, 300.0, 44100.0, 0.9f);
    bypassed.setSample (1, 10, std::numeric_limits<float>::quiet_NaN());
    juce::AudioBuffer<float> copy (bypassed);
    process (*p, bypassed);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (bypassed.getReadPointer (ch), copy.getReadPointer (ch), 256 * sizeof (float)));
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
                fillSine (buffer, 440.0, 44100.0, 0.7f, block * 256);
                ScopedAllocationCounter counter;
                p->processBlock (buffer, midi);
                const auto v = counter.violations();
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
