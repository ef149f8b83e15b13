// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The block kernel (processChannelBlock, every compiled variant) against the model's
// own per-sample chain, ChannelModel::processSample, which stays the reference.
//
// The comparison is for identical bits, not a tolerance: the chain's float one-pole
// filters turn any difference in the last bit into a slow random walk that reaches
// 1e-3 at the output within a second, so "close" would only ever mean "identical" or
// "wrong". Outputs and the models' end states are both compared.

#include "dsp/ChannelModel.h"
#include "dsp/StereoChain.h"
#include "support/DenormalFlushing.h"
#include "support/KernelVariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using tube::ChannelModel;
using tube::ChannelSettings;
using tube::KernelVariant;

constexpr double pi = 3.14159265358979323846;

// Model rates of the five oversampling choices at 48 kHz ("OFF" runs the 2x stage).
constexpr double hostRate = 48000.0;
constexpr double slotRates[] = { 2 * hostRate, 4 * hostRate, 8 * hostRate, 16 * hostRate };

const KernelVariant allVariants[] = { KernelVariant::scalarLanes, KernelVariant::native, KernelVariant::avx2,
                                      KernelVariant::avx512 };

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b)); }
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b)); }

// Every running state the chain touches, compared bit by bit.
::testing::AssertionResult statesEqual (const ChannelModel& a, const ChannelModel& b)
{
    std::vector<std::string> differing;
    const auto f = [&] (const char* name, float x, float y) { if (! sameBits (x, y)) differing.push_back (name); };
    const auto d = [&] (const char* name, double x, double y) { if (! sameBits (x, y)) differing.push_back (name); };

    f ("input hp x1", a.inputStage.couplingHighPass.x1, b.inputStage.couplingHighPass.x1);
    f ("input hp y1", a.inputStage.couplingHighPass.y1, b.inputStage.couplingHighPass.y1);
    f ("input lp", a.inputStage.lowPass.y1, b.inputStage.lowPass.y1);
    f ("input bias", a.inputStage.bias, b.inputStage.bias);
    f ("pad x1", a.eqNetwork.padHighPass.x1, b.eqNetwork.padHighPass.x1);
    f ("pad y1", a.eqNetwork.padHighPass.y1, b.eqNetwork.padHighPass.y1);
    f ("eq lp", a.eqNetwork.lowPass.y1, b.eqNetwork.lowPass.y1);
    for (std::size_t i = 0; i < a.eqNetwork.sections.size(); ++i)
    {
        const auto& p = a.eqNetwork.sections[i];
        const auto& q = b.eqNetwork.sections[i];
        d ("section x1", p.x1, q.x1);
        d ("section x2", p.x2, q.x2);
        d ("section y1", p.y1, q.y1);
        d ("section y2", p.y2, q.y2);
    }
    for (std::size_t i = 0; i < a.eqNetwork.slopeCascade.size(); ++i)
        f ("slope cascade", a.eqNetwork.slopeCascade[i].y1, b.eqNetwork.slopeCascade[i].y1);
    d ("top shelf x1", a.eqNetwork.topShelf.x1, b.eqNetwork.topShelf.x1);
    d ("top shelf x2", a.eqNetwork.topShelf.x2, b.eqNetwork.topShelf.x2);
    d ("top shelf y1", a.eqNetwork.topShelf.y1, b.eqNetwork.topShelf.y1);
    d ("top shelf y2", a.eqNetwork.topShelf.y2, b.eqNetwork.topShelf.y2);
    for (auto t : { &ChannelModel::triode1, &ChannelModel::triode2 })
    {
        f ("triode hp x1", (a.*t).couplingHighPass.x1, (b.*t).couplingHighPass.x1);
        f ("triode hp y1", (a.*t).couplingHighPass.y1, (b.*t).couplingHighPass.y1);
        f ("triode lp", (a.*t).lowPass.y1, (b.*t).lowPass.y1);
        f ("triode bias", (a.*t).bias, (b.*t).bias);
        f ("triode slew", (a.*t).slewState, (b.*t).slewState);
    }
    f ("output hp x1", a.outputStage.couplingHighPass.x1, b.outputStage.couplingHighPass.x1);
    f ("output hp y1", a.outputStage.couplingHighPass.y1, b.outputStage.couplingHighPass.y1);
    f ("output lp", a.outputStage.lowPass.y1, b.outputStage.lowPass.y1);
    f ("output bias", a.outputStage.bias, b.outputStage.bias);
    if (a.trims.remaining != b.trims.remaining)
        differing.push_back ("trim glide");

    if (differing.empty())
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "states differ:";
    for (const auto& name : differing)
        failure << ' ' << name << ',';
    return failure;
}

//==============================================================================
using Signal = std::array<std::vector<float>, 2>;

// Under the sanitizers the chain runs some twenty times slower, and about as slow under an
// emulator (another processor's build run by qemu); the same code paths are covered by a
// tenth of the signal there, while the native Release run keeps the full length.
#if defined(TAVO_SANITIZED_BUILD) || defined(TAVO_EMULATED_BUILD)
constexpr double signalLengthScale = 0.1;
#else
constexpr double signalLengthScale = 1.0;
#endif

// Noise and sines in both channels, different in each.
Signal noiseAndSines (double rate, double seconds, float level, std::uint32_t seed = 1)
{
    const auto n = static_cast<std::size_t> (rate * seconds * signalLengthScale);
    Signal s { std::vector<float> (n), std::vector<float> (n) };
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        s[0][i] = level * (0.5f * noise (rng) + 0.5f * static_cast<float> (std::sin (2.0 * pi * 1000.0 * t)));
        s[1][i] = level * (0.1f * noise (rng) + 0.9f * static_cast<float> (std::sin (2.0 * pi * 97.0 * t)))
                  + level * 0.3f * static_cast<float> (std::sin (2.0 * pi * 15000.0 * t));
    }
    return s;
}

// Silence, then a loud burst, then silence: the offsets after a reset, hard slewing,
// decays into tiny values.
Signal silenceAndBurst (double rate, double seconds)
{
    const auto n = static_cast<std::size_t> (rate * seconds * signalLengthScale);
    Signal s { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };
    for (std::size_t i = n / 4; i < n / 2; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        s[0][i] = 1.5f * static_cast<float> (std::sin (2.0 * pi * 220.0 * t)) > 0.0f ? 1.5f : -1.5f;
        s[1][i] = 2.0f * static_cast<float> (std::sin (2.0 * pi * 5000.0 * t));
    }
    return s;
}

// Block lengths that cross every boundary the kernel has: single samples, lengths
// around its chunk of 512 samples and the spans of its staggered stages.
const std::vector<int> mixedBlockLengths { 1, 7, 128, 129, 2, 13, 333, 1000, 4096, 3, 127, 256, 17, 64, 5, 511, 512, 513 };

// What a block configures a model with: its settings and how long a change of the trims glides.
struct Configured
{
    ChannelSettings settings;
    std::int32_t trimGlide = 0;
};

void configure (ChannelModel& model, const ChannelSettings& settings) { model.configure (settings); }
void configure (ChannelModel& model, const Configured& c) { model.configure (c.settings, c.trimGlide); }

struct ChainRun
{
    Signal output;
    std::array<ChannelModel, 2> models;
};

// Prepares two models at the rate and runs the signal through them in blocks, with
// settingsFor (block index, channel) designed before each block as the processor does
// (settings alone, or a Configured with a glide of the trims).
// variant < 0: the reference, processSample sample by sample, channel 0 then 1.
template <typename SettingsForBlock>
ChainRun run (int variant, double rate, const Signal& input, int numChannels, const std::vector<int>& blockLengths,
         SettingsForBlock&& settingsForBlock)
{
    const tavo::test::DenormalFlushing flushing;

    ChainRun r;
    r.output = input;
    for (auto& m : r.models)
        m.prepare (rate);

    const auto total = static_cast<int> (input[0].size());
    std::size_t blockIndex = 0;
    for (int start = 0; start < total; ++blockIndex)
    {
        const int length = std::min (blockLengths[blockIndex % blockLengths.size()], total - start);
        for (std::size_t ch = 0; ch < static_cast<std::size_t> (numChannels); ++ch)
            configure (r.models[ch], settingsForBlock (blockIndex, ch));

        if (variant < 0)
        {
            for (int i = start; i < start + length; ++i)
                for (int ch = 0; ch < numChannels; ++ch)
                {
                    auto& x = r.output[static_cast<std::size_t> (ch)][static_cast<std::size_t> (i)];
                    x = r.models[static_cast<std::size_t> (ch)].processSample (x);
                }
        }
        else
        {
            ChannelModel* models[2] = { &r.models[0], &r.models[1] };
            float* channels[2] = { r.output[0].data() + start, r.output[1].data() + start };
            tube::processChannelBlock (static_cast<KernelVariant> (variant), models, channels, numChannels, length);
        }

        start += length;
    }
    return r;
}

// Runs the reference and every available variant and expects the same bits.
template <typename SettingsForBlock>
void expectAllVariantsMatch (double rate, const Signal& input, int numChannels, const std::vector<int>& blockLengths,
                             SettingsForBlock&& settingsForBlock)
{
    const ChainRun reference = run (-1, rate, input, numChannels, blockLengths, settingsForBlock);

    for (auto variant : allVariants)
    {
        if (! tube::kernelVariantAvailable (variant))
            continue;
        SCOPED_TRACE (variantName (variant));

        const ChainRun fast = run (static_cast<int> (variant), rate, input, numChannels, blockLengths, settingsForBlock);

        for (std::size_t ch = 0; ch < static_cast<std::size_t> (numChannels); ++ch)
        {
            SCOPED_TRACE ("channel " + std::to_string (ch));
            double largestDifference = 0.0;
            std::size_t firstMismatch = fast.output[ch].size();
            for (std::size_t i = 0; i < fast.output[ch].size(); ++i)
                if (! sameBits (fast.output[ch][i], reference.output[ch][i]))
                {
                    firstMismatch = std::min (firstMismatch, i);
                    largestDifference = std::max (largestDifference,
                                                  std::abs (static_cast<double> (fast.output[ch][i]) - reference.output[ch][i]));
                }
            EXPECT_EQ (firstMismatch, fast.output[ch].size()) << "largest difference " << largestDifference;
            EXPECT_TRUE (statesEqual (fast.models[ch], reference.models[ch]));
        }
    }
}

template <typename SettingsForBlock>
void expectAllVariantsMatch (double rate, const Signal& input, SettingsForBlock&& settingsForBlock)
{
    expectAllVariantsMatch (rate, input, 2, mixedBlockLengths, settingsForBlock);
}

ChannelSettings trims (float inputDb, float outputDb)
{
    ChannelSettings s;
    s.inputDb = inputDb;
    s.outputDb = outputDb;
    return s;
}
} // namespace

//==============================================================================
TEST (FastChain, MatchesTheModelWithTheProductsSettingsAtEveryRate)
{
    // The settings the plug-in runs (every equaliser control at its fixed value), a few
    // seconds of noise and sines at every oversampling rate, both trims at their ends.
    struct Case
    {
        float inputDb, outputDb, level;
        double seconds;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.5f, 2.0 },
        { 18.0f, 18.0f, 1.0f, 2.0 },
        { -18.0f, 18.0f, 0.25f, 0.5 },
        { 18.0f, -18.0f, 2.0f, 0.5 },
        { 6.5f, -3.25f, 0.7f, 0.5 },
    };
    for (double rate : slotRates)
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + ", trims " + std::to_string (c.inputDb) + " / "
                          + std::to_string (c.outputDb));
            expectAllVariantsMatch (rate, noiseAndSines (rate, c.seconds, c.level),
                                    [&] (std::size_t, std::size_t) { return trims (c.inputDb, c.outputDb); });
        }
}

TEST (FastChain, MatchesTheModelAcrossTheEqualiserControls)
{
    // The eleven controls the product does not publish, driven directly.
    const auto with = [] (auto change)
    {
        ChannelSettings s;
        change (s);
        return s;
    };
    const ChannelSettings cases[] = {
        with ([] (ChannelSettings& s) { s.lowBoost = 10.0f; s.lowFreqIndex = 0; }),
        with ([] (ChannelSettings& s) { s.lowBoost = 8.0f; s.lowAtten = 9.0f; s.lowFreqIndex = 3; }), // interaction
        with ([] (ChannelSettings& s) { s.lowAtten = 14.0f; s.lowFreqIndex = 1; s.lfExtension = true; }),
        with ([] (ChannelSettings& s) { s.highBoost = 10.0f; s.bandwidth = 0.0f; s.highQ = 0.3f; s.highFreqIndex = 6; }),
        with ([] (ChannelSettings& s) { s.highBoost = 6.0f; s.bandwidth = 10.0f; s.highQ = 2.5f; s.highFreqIndex = 0; }),
        with ([] (ChannelSettings& s) { s.highAtten = 7.0f; s.highAttenFreqIndex = 0; s.highAttenSlopeIndex = 0; }),
        with ([] (ChannelSettings& s) { s.highAtten = 14.0f; s.highAttenFreqIndex = 2; s.highAttenSlopeIndex = 3; }),
        with ([] (ChannelSettings& s) { s.highAtten = 3.0f; s.highAttenFreqIndex = 1; s.highAttenSlopeIndex = 1; s.inputDb = 12.0f; }),
        with ([] (ChannelSettings& s)
              {
                  s.inputDb = 9.0f; s.outputDb = -6.0f; s.lowBoost = 5.0f; s.lowAtten = 3.0f; s.highBoost = 4.0f;
                  s.bandwidth = 3.0f; s.highQ = 1.4f; s.highAtten = 5.0f; s.highAttenSlopeIndex = 2; s.lfExtension = true;
              }),
        with ([] (ChannelSettings& s) { s.lowBoost = -4.0f; s.highBoost = -8.0f; s.highAtten = -2.0f; }), // below the clamps
        with ([] (ChannelSettings& s) { s.lowBoost = 60.0f; s.highBoost = 80.0f; s.outputDb = 12.0f; }),    // far above
        with ([] (ChannelSettings& s) { s.inputDb = -95.0f; s.outputDb = -102.0f; }),                          // both trims silent
    };

    const double rates[] = { 88200.0, 2 * hostRate, 16 * hostRate };
    for (double rate : rates)
        for (std::size_t c = 0; c < std::size (cases); ++c)
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + ", case " + std::to_string (c));
            expectAllVariantsMatch (rate, noiseAndSines (rate, 0.25, 0.6f, static_cast<std::uint32_t> (c + 7)),
                                    [&] (std::size_t, std::size_t) { return cases[c]; });
        }
}

TEST (FastChain, MatchesTheModelWhenTheSettingsChangeBetweenBlocks)
{
    // Trims and the slope cascade switching on and off from block to block: the cascade
    // keeps its states while it is off, in the kernel as in the model.
    const auto settingsForBlock = [] (std::size_t block, std::size_t)
    {
        ChannelSettings s;
        s.inputDb = static_cast<float> (static_cast<int> (block % 7) * 6 - 18);
        s.outputDb = static_cast<float> (static_cast<int> (block % 5) * 4 - 8);
        s.highAtten = block % 3 == 0 ? 0.0f : 6.0f;
        s.highAttenSlopeIndex = static_cast<std::int32_t> (block % 4);
        s.lowBoost = block % 2 == 0 ? 0.0f : 4.0f;
        return s;
    };
    for (double rate : { 2 * hostRate, 8 * hostRate })
    {
        SCOPED_TRACE (rate);
        expectAllVariantsMatch (rate, noiseAndSines (rate, 0.5, 0.8f, 3), settingsForBlock);
    }
}

TEST (FastChain, MatchesTheModelWhileTheTrimsGlide)
{
    // Trims that change at every block and glide: over exactly the block (what the processor
    // does), past its end (the next change starts from wherever the glide stands), or ending
    // inside it, and one channel gliding while the other stands still. The block lengths cross
    // the kernel's chunks, so a glide spans chunk boundaries and ends inside chunks.
    struct Case
    {
        const char* name;
        int channels;
        float glidePerBlock[2]; // glide length as a multiple of the block length, per channel
    };
    const Case cases[] = {
        { "over the block", 2, { 1.0f, 1.0f } },
        { "past the block", 2, { 2.5f, 3.0f } },
        { "inside the block", 2, { 0.4f, 0.7f } },
        { "one channel still", 2, { 1.0f, 0.0f } },
        { "mono", 1, { 1.0f, 1.0f } },
    };
    for (double rate : { 2 * hostRate, 16 * hostRate })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + ", rate " + std::to_string (rate));
            const auto configured = [&] (std::size_t block, std::size_t channel)
            {
                const int length = mixedBlockLengths[block % mixedBlockLengths.size()];
                Configured k;
                // A ramp up and down from −18 to +18 dB (the drive's bend at 0 dB included),
                // and an output ride against it, different in each channel.
                const auto step = static_cast<float> (block % 24);
                k.settings.inputDb = (step < 12.0f ? step : 24.0f - step) * 3.0f - 18.0f + 0.5f * static_cast<float> (channel);
                k.settings.outputDb = 6.0f - 0.75f * step * (channel == 0 ? 1.0f : -1.0f);
                if (c.glidePerBlock[channel] <= 0.0f)
                    k.settings.inputDb = k.settings.outputDb = 3.0f; // stands still
                k.trimGlide = static_cast<std::int32_t> (std::ceil (c.glidePerBlock[channel] * static_cast<float> (length)));
                return k;
            };
            expectAllVariantsMatch (rate, noiseAndSines (rate, 0.3, 0.8f, 21), c.channels, mixedBlockLengths, configured);
        }
}

TEST (FastChain, MatchesTheModelWhenTheChannelsHaveDifferentSettings)
{
    // The processor designs both channels alike, but the models are independent and the
    // kernel keeps every setting per lane: one channel with the slope cascade, the other
    // without, different cascade orders, trims and coupling capacitors.
    const auto settingsFor = [] (std::size_t block, std::size_t channel)
    {
        ChannelSettings s;
        s.inputDb = channel == 0 ? 12.0f : -6.0f;
        s.outputDb = channel == 0 ? -3.0f : 9.0f;
        s.lfExtension = channel == 1;
        s.highAtten = (channel == 0) == (block % 2 == 0) ? 8.0f : 0.0f;
        s.highAttenSlopeIndex = static_cast<std::int32_t> ((block + channel * 2) % 4);
        s.highAttenFreqIndex = static_cast<std::int32_t> (channel);
        s.lowBoost = channel == 0 ? 6.0f : 0.0f;
        s.highBoost = channel == 1 ? 5.0f : 0.0f;
        return s;
    };
    for (double rate : { 2 * hostRate, 16 * hostRate })
    {
        SCOPED_TRACE (rate);
        expectAllVariantsMatch (rate, noiseAndSines (rate, 0.3, 0.8f, 13), settingsFor);
    }
}

TEST (FastChain, MatchesTheModelForSilenceBurstsAndDecays)
{
    for (double rate : { 2 * hostRate, 16 * hostRate })
    {
        SCOPED_TRACE (rate);
        expectAllVariantsMatch (rate, silenceAndBurst (rate, 0.5), [] (std::size_t, std::size_t) { return trims (12.0f, 6.0f); });
    }
}

TEST (FastChain, MatchesTheModelForHugeAndNonFiniteInput)
{
    // Neither the kernel nor the model guards its input (the processor does): a value
    // that overflows, an infinity or a NaN runs into the filters as the model lets it.
    const double rate = 4 * hostRate;
    // The signal is shorter under the sanitizers, so the events sit at fractions of it.
    Signal s = noiseAndSines (rate, 0.05, 0.5f, 11);
    const std::size_t n = s[0].size();
    ASSERT_GE (n, 96u);
    s[0][n / 96] = 1.0e30f;
    s[0][7 * n / 96] = std::numeric_limits<float>::max();
    s[1][3 * n / 96] = std::numeric_limits<float>::infinity();
    s[1][50 * n / 96] = -std::numeric_limits<float>::infinity();
    s[0][60 * n / 96] = std::numeric_limits<float>::quiet_NaN();
    expectAllVariantsMatch (rate, s, [] (std::size_t, std::size_t) { return trims (18.0f, 0.0f); });
}

TEST (FastChain, BlockLengthsDoNotChangeTheResult)
{
    const double rate = 4 * hostRate;
    const Signal input = noiseAndSines (rate, 0.2, 0.9f, 5);
    const std::vector<std::vector<int>> schedules { { 1 }, { 2, 3 }, { 127, 128, 129 }, { 4096 }, { 11, 5000, 1 } };
    for (const auto& schedule : schedules)
    {
        SCOPED_TRACE (schedule.front());
        expectAllVariantsMatch (rate, input, 2, schedule, [] (std::size_t, std::size_t) { return trims (10.0f, 2.0f); });
    }
}

TEST (FastChain, MonoRunsChannelZeroAloneAndLeavesTheOtherModelAlone)
{
    const double rate = 2 * hostRate;
    const Signal input = noiseAndSines (rate, 0.3, 0.7f, 9);
    expectAllVariantsMatch (rate, input, 1, mixedBlockLengths, [] (std::size_t, std::size_t) { return trims (6.0f, 0.0f); });

    for (auto variant : allVariants)
    {
        if (! tube::kernelVariantAvailable (variant))
            continue;
        SCOPED_TRACE (variantName (variant));
        const ChainRun mono = run (static_cast<int> (variant), rate, input, 1, mixedBlockLengths,
                              [] (std::size_t, std::size_t) { return trims (6.0f, 0.0f); });
        ChannelModel untouched;
        untouched.prepare (rate);
        EXPECT_TRUE (statesEqual (mono.models[1], untouched));
        EXPECT_EQ (mono.output[1], input[1]);
    }
}

TEST (FastChain, WithoutChannelsOrSamplesNothingHappens)
{
    ChannelModel models[2];
    for (auto& m : models)
        m.prepare (96000.0);
    ChannelModel* pointers[2] = { &models[0], &models[1] };
    float left[4] = { 1.0f, 2.0f, 3.0f, 4.0f }, right[4] = { 5.0f, 6.0f, 7.0f, 8.0f };
    float* channels[2] = { left, right };

    tube::processChannelBlock (pointers, channels, 2, 0);
    tube::processChannelBlock (pointers, channels, 0, 4);
    EXPECT_EQ (left[0], 1.0f);
    EXPECT_EQ (right[3], 8.0f);

    ChannelModel fresh;
    fresh.prepare (96000.0);
    EXPECT_TRUE (statesEqual (models[0], fresh));
}
