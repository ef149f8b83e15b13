// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The trims under host automation: a change glides across the block instead of stepping at
// its start, which would modulate the signal at the block rate (zipper noise). Measured the
// way an engineer would hear it, as sidebands of a steady tone, and checked for the events
// where there is nothing to glide from.

#include "support/ProcessorFixtures.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tavo::test;

namespace
{
constexpr double rate = 48000.0;
constexpr double toneHz = 1000.0;
const float toneLevel = std::pow (10.0f, -18.0f / 20.0f); // −18 dBFS

// Levels of a Blackman-windowed FFT of 32768 samples, in dB against the tone (its strongest
// bin within ±30 Hz of toneHz).
struct Spectrum
{
    static constexpr int order = 15;
    static constexpr int size = 1 << order;
    static constexpr double binHz = rate / size;
    std::vector<double> db;

    explicit Spectrum (const float* x)
    {
        std::vector<float> data (2 * size, 0.0f);
        for (int i = 0; i < size; ++i)
        {
            const double phase = 2.0 * juce::MathConstants<double>::pi * i / (size - 1);
            const double window = 0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase);
            data[(size_t) i] = (float) (window * x[i]);
        }
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());

        float tone = 0.0f;
        for (int k = 0; k <= size / 2; ++k)
            if (std::abs (k * binHz - toneHz) <= 30.0)
                tone = std::max (tone, data[(size_t) k]);
        for (int k = 0; k <= size / 2; ++k)
            db.push_back (20.0 * std::log10 (std::max (1.0e-30, (double) data[(size_t) k] / tone)));
    }

    // The strongest component that is neither the tone nor one of its harmonics (DC counts as
    // the 0th), with ±30 Hz around every harmonic left out.
    double worstOffHarmonics() const
    {
        double worst = -400.0;
        for (int k = 0; k <= size / 2; ++k)
        {
            const double f = k * binHz;
            if (std::abs (f - std::round (f / toneHz) * toneHz) > 30.0)
                worst = std::max (worst, db[(size_t) k]);
        }
        return worst;
    }

    // The strongest of the sidebands that a change at every block puts at the block rate and
    // its multiples around the tone and its next two harmonics (±2 bins around each).
    double worstBlockRateSideband (int blockSize) const
    {
        const double blockRate = rate / blockSize;
        double worst = -400.0;
        for (int harmonic = 1; harmonic <= 3; ++harmonic)
            for (int k = -4; k <= 4; ++k)
            {
                const double f = harmonic * toneHz + k * blockRate;
                if (k == 0 || f <= 30.0 || std::abs (f - std::round (f / toneHz) * toneHz) <= 30.0)
                    continue; // on a harmonic: not a sideband
                const int bin = (int) std::round (f / binHz);
                for (int b = std::max (0, bin - 2); b <= std::min (size / 2, bin + 2); ++b)
                    worst = std::max (worst, db[(size_t) b]);
            }
        return worst;
    }
};

// The tone through the default settings while one trim moves linearly from `from` to `to` dB
// over a second, set before each host block; the output of that second, left channel.
std::vector<float> rideOverASecond (const char* trim, float from, float to, int blockSize)
{
    auto p = makePrepared (rate, blockSize);
    setPlain (*p, trim, from);

    // Half a second at the start value first, so that the couplings have settled.
    int64_t position = 0;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (; position < (int64_t) (0.5 * rate); position += blockSize)
    {
        fillSine (buffer, toneHz, rate, toneLevel, position);
        process (*p, buffer);
    }

    const int blocks = juce::roundToInt (rate / blockSize);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b, position += blockSize)
    {
        setPlain (*p, trim, from + (to - from) * (float) (b + 1) / (float) blocks);
        fillSine (buffer, toneHz, rate, toneLevel, position);
        process (*p, buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}

bool sameBits (const tube::TrimDependents& a, const tube::TrimDependents& b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

//==============================================================================
TEST (TrimAutomation, RidesLeaveNoZipperSidebands)
{
    // Stepped once per 512-sample block, the input ride put a sideband at 906 Hz (the tone less
    // the block rate) only 49 dB down. Gliding, every block-rate sideband stays 90 dB down.
    //
    // Everything else off the harmonics is bounded by two things no glide can remove, so it is
    // held to 75 dB: where the input trim crosses 0 dB the drive starts to rise, a bend in
    // the level of the tone that a ride through it carries as a skirt around the tone (−78.6 dB
    // at 30 Hz even for a ride set at every fourth model sample), and the parameters' 0.01 dB
    // step, which turns a straight ride into an uneven staircase (about −85 dB at 44 Hz).
    // Held still, the same analysis finds −97 dB.
    struct Case
    {
        const char* trim;
        float from, to;
    };
    const Case cases[] = {
        { "input", -6.0f, 6.0f },
        { "output", -6.0f, 6.0f },
        { "input", 0.5f, 12.5f }, // beyond the bend
        { "input", 0.0f, 0.0f },  // held still: what the analysis itself finds
    };
    for (const auto& c : cases)
        for (int blockSize : { 512, 64 })
        {
            SCOPED_TRACE (std::string (c.trim) + " " + std::to_string (c.from) + " -> " + std::to_string (c.to) + " dB, "
                          + std::to_string (blockSize) + "-sample blocks");
            const auto out = rideOverASecond (c.trim, c.from, c.to, blockSize);
            ASSERT_GE (out.size(), size_t (Spectrum::size));
            const Spectrum spectrum (out.data() + (out.size() - Spectrum::size) / 2);
            const double zipper = spectrum.worstBlockRateSideband (blockSize);
            const double offHarmonics = spectrum.worstOffHarmonics();
            EXPECT_LT (zipper, -90.0);
            EXPECT_LT (offHarmonics, -75.0);
            std::printf ("[ measured ] %s ride %+.1f -> %+.1f dB, %d-sample blocks: block-rate sidebands %.1f dB, "
                         "anything off the harmonics %.1f dB\n",
                         c.trim, (double) c.from, (double) c.to, blockSize, zipper, offHarmonics);
        }
}

TEST (TrimAutomation, AChangeGlidesAcrossTheBlockAtTheOversampledRate)
{
    auto p = makePrepared (rate, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int b = 0; b < 3; ++b)
    {
        fillSine (buffer, toneHz, rate, toneLevel, b * 256);
        process (*p, buffer);
    }

    const auto before = p->channelModels[0].trims.to;
    setPlain (*p, "input", 7.5f);
    setPlain (*p, "output", -4.0f);
    juce::AudioBuffer<float> odd (2, 301); // any length: the glide is the block's
    fillSine (odd, toneHz, rate, toneLevel, 768);
    process (*p, odd);

    for (const auto& model : p->channelModels)
    {
        EXPECT_TRUE (sameBits (model.trims.from, before));
        EXPECT_TRUE (sameBits (model.trims.to, tube::TrimDependents::forTrims (7.5f, -4.0f)));
        EXPECT_EQ (model.trims.length, 301 * 4); // default choice: 4x
        EXPECT_EQ (model.trims.remaining, 0);    // landed at the block's end
    }
}

TEST (TrimAutomation, LoadsPreparationAndRestartsApplyAtOnce)
{
    // Each event is followed by a block whose trims differ from those the models last ran
    // with; after it the models must stand on the new values without having glided.
    using Processor = TavoSchematicPluginAudioProcessor;
    juce::MidiBuffer midi;
    juce::MemoryBlock loudState;
    {
        Processor source;
        setPlain (source, "input", 12.0f);
        setPlain (source, "output", -6.0f);
        source.getStateInformation (loudState);
    }

    struct Case
    {
        const char* name;
        std::function<void (Processor&)> event;
        bool glides;
    };
    const Case cases[] = {
        { "automation (glides)", [] (Processor& p) { setPlain (p, "input", 12.0f); }, true },
        { "state load", [&] (Processor& p) { p.setStateInformation (loudState.getData(), (int) loudState.getSize()); }, false },
        { "program change", [] (Processor& p) { setPlain (p, "input", 12.0f); juce::AudioBuffer<float> b (2, 64); process (p, b);
                                                p.setCurrentProgram (0); }, false },
        { "prepare", [] (Processor& p) { p.prepareToPlay (rate, 128); setPlain (p, "input", 12.0f); }, false },
        { "release", [] (Processor& p) { p.releaseResources(); setPlain (p, "input", 12.0f); }, false },
        { "power on from bypass", [] (Processor& p)
          {
              setPlain (p, "power", 0.0f);
              juce::AudioBuffer<float> b (2, 2048);
              process (p, b); // the fade out ends: bypassed
              setPlain (p, "power", 1.0f);
              setPlain (p, "input", 12.0f);
          }, false },
        { "host bypass and back", [&] (Processor& p)
          {
              juce::AudioBuffer<float> b (2, 128);
              p.processBlockBypassed (b, midi);
              setPlain (p, "input", 12.0f);
          }, false },
        { "new oversampling choice", [] (Processor& p) { setPlain (p, "oversampling", 3.0f); setPlain (p, "input", 12.0f); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makePrepared (rate, 128);
        setPlain (*p, "input", 3.0f);
        juce::AudioBuffer<float> buffer (2, 128);
        for (int b = 0; b < 4; ++b)
        {
            fillSine (buffer, toneHz, rate, toneLevel, b * 128);
            process (*p, buffer);
        }
        const auto ranWith = p->channelModels[0].trims.to;

        c.event (*p);
        fillSine (buffer, toneHz, rate, toneLevel, 512);
        process (*p, buffer);

        const auto& trims = p->channelModels[0].trims;
        EXPECT_FALSE (sameBits (trims.to, ranWith));
        EXPECT_EQ (sameBits (trims.from, ranWith), c.glides);
        EXPECT_EQ (sameBits (trims.from, trims.to), ! c.glides);
    }
}
