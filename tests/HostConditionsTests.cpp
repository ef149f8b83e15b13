// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Extreme host conditions: every sample rate a host may run at, awkward block sizes,
// repeated preparation, degenerate buffers and hostile input. The output must stay finite,
// recover once the input is sane again, and the audio thread must never allocate.

#include "support/AllocationCounter.h"
#include "support/ProcessorFixtures.h"

#include <limits>
#include <random>

using namespace tavo::test;

namespace
{
constexpr double sampleRates[] = { 8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000 };

// NaN samples leave no trace here: std::max (m, x) keeps m when the comparison with x is false.
// That is why the tests assert allFinite before they rely on a peak. With no channels or no
// samples after start, the result is 0.
float peak (const juce::AudioBuffer<float>& b, int start = 0)
{
    float m = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < b.getNumSamples(); ++i)
            m = std::max (m, std::abs (b.getSample (ch, i)));
    return m;
}

// Runs one block with the allocation counter armed when the block fits what was announced.
void processCounted (TavoSchematicPluginAudioProcessor& p, juce::AudioBuffer<float>& buffer, int announced,
                     const std::string& what)
{
    juce::MidiBuffer midi;
    // A block longer than announced still runs, but without the counter, so only the caller's own
    // checks apply to it. With 64 announced, a block of 1000 takes this path, while one of 17 is
    // counted.
    if (buffer.getNumSamples() > announced)
    {
        p.processBlock (buffer, midi);
        return;
    }
    // The empty MIDI buffer is built before the counter, so that its construction stays out of the
    // count.
    ScopedAllocationCounter counter;
    p.processBlock (buffer, midi);
    // The counts are copied right after the block, before the expectations, because building a
    // failure message may itself allocate.
    const auto v = counter.violations();
    EXPECT_EQ (v.allocations, 0) << what;
    EXPECT_EQ (v.locks, 0) << what;
}

// Every float state of a model is either 0 or a normal number: no denormals linger.
bool statesAreNormalOrZero (const tube::ChannelModel& m)
{
    // The list is kept by hand, so a state added to a model is checked only once it is listed
    // here.
    const float states[] = { m.inputStage.couplingHighPass.x1, m.inputStage.couplingHighPass.y1,
                             m.inputStage.lowPass.y1,          m.inputStage.bias,
                             m.eqNetwork.padHighPass.x1,       m.eqNetwork.padHighPass.y1,
                             m.eqNetwork.lowPass.y1,           m.triode1.couplingHighPass.y1,
                             m.triode1.lowPass.y1,             m.triode1.bias,
                             m.triode1.slewState,              m.triode2.couplingHighPass.y1,
                             m.triode2.lowPass.y1,             m.triode2.slewState,
                             m.outputStage.couplingHighPass.y1, m.outputStage.lowPass.y1,
                             m.outputStage.bias };
    // Anything but FP_NORMAL fails, so NaN and infinity are caught along with denormals. Negative
    // zero compares equal to 0 and passes.
    for (float s : states)
        if (s != 0.0f && std::fpclassify (s) != FP_NORMAL)
            return false;
    return true;
}
} // namespace

TEST (HostConditions, EverySampleRateAtEveryChoice)
{
    for (double rate : sampleRates)
    {
        for (int slot = 0; slot < 5; ++slot)
        {
            const std::string what = std::to_string ((int) rate) + " Hz, slot " + std::to_string (slot);
            TavoSchematicPluginAudioProcessor p;
            // The choice is set before prepareToPlay, which selects the oversampler, so the
            // latency can be checked before any block has run.
            setPlain (p, "oversampling", (float) slot);
            p.prepareToPlay (rate, 512);

            const double latency = p.oversamplers[(size_t) slot]->getLatencyInSamples();
            // The latency has to be a whole number of samples, or the cast in the next check would
            // drop a fraction the host never hears about.
            EXPECT_EQ (latency, std::floor (latency)) << what;
            EXPECT_EQ (p.getLatencySamples(), (int) latency) << what;

            // A loud sine, then silence.
            juce::AudioBuffer<float> buffer (2, 512);
            // About 0.15 s for each phase, and at least two blocks: 48000 * 0.15 / 512 gives 14
            // blocks, 8000 Hz gives 2.
            const int blocks = std::max (2, (int) (rate * 0.15 / 512));
            float loudPeak = 0;
            for (int b = 0; b < blocks; ++b)
            {
                // The cap of rate / 5 keeps the sine well below half the sample rate. At 8000 Hz
                // it is 1600, so all the listed rates get 1000 Hz; it would take over below 5000
                // Hz. The start position b * 512 keeps the phase continuous from block to block.
                fillSine (buffer, std::min (1000.0, rate / 5), rate, 0.5f, b * 512);
                processCounted (p, buffer, 512, what);
                ASSERT_TRUE (allFinite (buffer)) << what;
                loudPeak = std::max (loudPeak, peak (buffer));
            }
            // A chain that put out only zeros would pass the finite check, so the loud phase must
            // also show a real level.
            EXPECT_GT (loudPeak, 0.1f) << what << ": the signal path went silent";
            // The silence lasts as long as the sine and lets the recursive states decay towards
            // zero, the range where denormals would appear.
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                processCounted (p, buffer, 512, what);
                ASSERT_TRUE (allFinite (buffer)) << what;
            }
            EXPECT_TRUE (statesAreNormalOrZero (p.channelModels[0])) << what;
        }
    }
}

TEST (HostConditions, BlockSizesIncludingLargerThanAnnounced)
{
    struct Case
    {
        int announced, delivered;
    };
    // Six pairs deliver exactly what was announced, { 64, 17 } delivers less, and the last three
    // deliver more.
    const Case cases[] = { { 1, 1 },     { 2, 2 },     { 17, 17 },   { 64, 64 }, { 512, 512 },
                           { 4096, 4096 }, { 64, 17 }, { 64, 1000 }, { 1, 333 }, { 512, 4096 } };

    for (int slot : { 0, 2, 4 })
    {
        for (const auto& c : cases)
        {
            const std::string what = "slot " + std::to_string (slot) + ", announced " + std::to_string (c.announced)
                                     + ", delivered " + std::to_string (c.delivered);
            TavoSchematicPluginAudioProcessor p;
            setPlain (p, "oversampling", (float) slot);
            p.prepareToPlay (48000.0, c.announced);

            juce::AudioBuffer<float> buffer (2, c.delivered);
            float outPeak = 0;
            // Roughly 9600 samples, 0.2 s at 48 kHz, but never fewer than four blocks: single
            // samples take 9600 rounds, while 9600 / 4096 gives 2 and is raised to 4.
            for (int b = 0; b < std::max (4, 9600 / c.delivered); ++b)
            {
                fillSine (buffer, 440.0, 48000.0, 0.5f, b * c.delivered);
                processCounted (p, buffer, c.announced, what);
                ASSERT_TRUE (allFinite (buffer)) << what;
                outPeak = std::max (outPeak, peak (buffer));
            }
            EXPECT_GT (outPeak, 0.1f) << what;
        }
    }
}

TEST (HostConditions, PrepareAgainWithoutReleaseAtOtherRatesAndSizes)
{
    TavoSchematicPluginAudioProcessor p;
    struct Prep
    {
        double rate;
        int block;
    };
    // One instance goes through the whole list, so block size and rate both rise and fall between
    // calls, and the last entry returns to the first setup after all the others.
    for (const auto& prep : { Prep { 44100, 512 }, Prep { 96000, 64 }, Prep { 48000, 2048 }, Prep { 8000, 1 },
                              Prep { 192000, 300 }, Prep { 44100, 512 } })
    {
        p.prepareToPlay (prep.rate, prep.block);
        EXPECT_EQ (p.maxBlockSize, prep.block);
        // The oversampling choice is left at its default here, and the expected factor is 4: a
        // host rate of 44100 must put the model at 176400.
        EXPECT_DOUBLE_EQ (p.channelModels[0].sampleRate, prep.rate * 4);
        juce::AudioBuffer<float> buffer (2, prep.block);
        for (int b = 0; b < 8; ++b)
        {
            fillSine (buffer, 220.0, prep.rate, 0.5f, b * prep.block);
            processCounted (p, buffer, prep.block, "after re-prepare at " + std::to_string (prep.rate));
            ASSERT_TRUE (allFinite (buffer));
        }
    }
}

TEST (HostConditions, DegenerateBuffers)
{
    auto p = makePrepared (48000.0, 256);
    // Neither empty buffer exceeds the announced 256, so both early exits are held to the
    // no-allocation rule too.
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 256), oneChannel (1, 256);
    processCounted (*p, noSamples, 256, "zero samples");
    processCounted (*p, noChannels, 256, "zero channels");
    fillSine (oneChannel, 100.0, 48000.0, 0.5f);
    process (*p, oneChannel); // a stereo-prepared instance handed one channel
    EXPECT_TRUE (allFinite (oneChannel));
    EXPECT_EQ (p->inputLevelLeft.load(), p->inputLevelRight.load());
}

TEST (HostConditions, HostileInputStaysFiniteAndRecovers)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        // The argument is a running sample index, not the position in the block, so patterns carry
        // on across block edges: the NaN at every seventh sample falls on position 3 of the second
        // block (259 = 7 * 37).
        std::function<float (int)> sample;
    };
    const Case cases[] = {
        { "+1e30", [] (int) { return 1e30f; } },
        { "-1e30", [] (int) { return -1e30f; } },
        { "alternating +-1", [] (int i) { return (i & 1) ? 1.0f : -1.0f; } },
        { "DC at full scale", [] (int) { return 1.0f; } },
        { "NaN burst", [nan] (int i) { return (i % 7) == 0 ? nan : 0.3f; } },
        { "+Inf burst", [inf] (int i) { return (i % 5) == 0 ? inf : -0.3f; } },
        { "-Inf burst", [inf] (int) { return -inf; } },
        { "max float", [] (int i) { return (i & 1) ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max(); } },
    };

    for (const auto& c : cases)
    {
        for (int slot : { 0, 4 })
        {
            const std::string what = std::string (c.what) + ", slot " + std::to_string (slot);
            TavoSchematicPluginAudioProcessor p;
            setPlain (p, "oversampling", (float) slot);
            setPlain (p, "input", 18.0f);
            setPlain (p, "output", 18.0f);
            p.prepareToPlay (48000.0, 256);

            juce::AudioBuffer<float> buffer (2, 256);
            for (int b = 0; b < 40; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, c.sample (b * 256 + i));
                processCounted (p, buffer, 256, what);
                ASSERT_TRUE (allFinite (buffer)) << what << ", block " << b;
                // The levels are smoothed, each value keeping 0.8 of the one before, so a single
                // non-finite value would stay in them for good.
                ASSERT_TRUE (std::isfinite (p.inputLevelLeft.load()) && std::isfinite (p.outputLevelRight.load()))
                    << what;
            }

            // Sane input again: once the filters have flushed, the output is what an instance
            // that never saw the hostile input gives.
            TavoSchematicPluginAudioProcessor clean;
            // The settings must match those of p exactly, so that the input history is the only
            // difference between the two instances.
            setPlain (clean, "oversampling", (float) slot);
            setPlain (clean, "input", 18.0f);
            setPlain (clean, "output", 18.0f);
            clean.prepareToPlay (48000.0, 256);
            juce::AudioBuffer<float> reference (2, 256);
            float tailPeak = 0, referencePeak = 0;
            for (int b = 0; b < 200; ++b)
            {
                fillSine (buffer, 440.0, 48000.0, 0.1f, b * 256);
                // The copy has to come before processing, which overwrites the buffer in place.
                reference.makeCopyOf (buffer);
                processCounted (p, buffer, 256, what);
                process (clean, reference);
                ASSERT_TRUE (allFinite (buffer)) << what;
                // The first 180 blocks, 46080 samples or 0.96 s, are left for settling; only the
                // last 20 are compared.
                if (b >= 180)
                {
                    tailPeak = std::max (tailPeak, peak (buffer));
                    referencePeak = std::max (referencePeak, peak (reference));
                }
            }
            // The absolute floor is needed beside the comparison, since two silent instances would
            // agree perfectly.
            EXPECT_GT (tailPeak, 0.05f) << what << ": did not come back";
            // Peaks are compared, not single samples, within 2 % of the reference: a reference
            // peak of 0.5 allows a difference of 0.01.
            EXPECT_NEAR (tailPeak, referencePeak, 0.02f * referencePeak) << what;
        }
    }
}
