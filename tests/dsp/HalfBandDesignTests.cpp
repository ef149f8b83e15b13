// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The oversampling filters' tables against the design they were taken from: JUCE's
// equiripple half-band stages with the product's settings, read off a one-stage
// oversampler. And each slot's latency and fractional delay against JUCE's oversampler.
//
// JUCE designs with the C library's pow, cos and acos, so on a library that rounds those
// differently its taps may come out a last bit apart from the tables (which then still
// decide the sound). Here, on the C library the tables were taken with, they must agree
// exactly; elsewhere to within a few ulps, which says the design is the same one.
//
// To write the tables again after a deliberate change of the design:
//   TAVO_WRITE_HALFBAND_TABLES=source/dsp/HalfBandTables.cpp build/tests/TavoTests
//       --gtest_filter='HalfBandDesign.*'
// (one command line, from the checkout, then build again).

#include "JuceHalfBandFilters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
using Processor = TavoSchematicPluginAudioProcessor;

std::array<tube::HalfBandStageFilters, tube::numHalfBandStages> measureJuceStages()
{
    std::array<tube::HalfBandStageFilters, tube::numHalfBandStages> stages;
    for (int stage = 0; stage < tube::numHalfBandStages; ++stage)
    {
        juce::dsp::Oversampling<float> probe (1);
        probe.clearOversamplingStages();
        Processor::addOversamplingStage (probe, stage);
        probe.initProcessing (1024);
        EXPECT_TRUE (tavo::measureHalfBandStage (probe, stages[(size_t) stage])) << "stage " << stage;
    }
    return stages;
}

std::string hexFloat (float x)
{
    char text[64];
    std::snprintf (text, sizeof text, "%af", (double) x);
    return text;
}

void writeFilter (std::ofstream& out, const std::string& name, const tube::HalfBandFilter& filter)
{
    out << "    // " << filter.numTaps() << " pair taps, the outermost first; " << 4 * filter.numTaps() - 1 << " taps in all\n";
    out << "    const float " << name << "Taps[] = {";
    for (size_t i = 0; i < filter.taps.size(); ++i)
        out << (i % 4 == 0 ? "\n        " : " ") << hexFloat (filter.taps[i]) << ",";
    out << "\n    };\n";
    out << "    const float " << name << "Centre = " << hexFloat (filter.centre) << ";\n\n";
}

void writeTables (const std::string& path, const std::array<tube::HalfBandStageFilters, tube::numHalfBandStages>& stages)
{
    std::ofstream out (path);
    out << "// SPDX-FileCopyrightText: 2026 Tavo Audio\n"
           "// SPDX-License-Identifier: GPL-3.0-or-later\n"
           "// The oversampling stages' filters (HalfBandDesign.h), as JUCE's equiripple design gives\n"
           "// them on x86-64 Linux. Written by tests/dsp/HalfBandDesignTests.cpp: do not edit.\n"
           "#include \"HalfBandDesign.h\"\n\n"
           "#include <array>\n\n"
           "namespace tube\n{\n\nnamespace\n{\n";
    for (int s = 0; s < tube::numHalfBandStages; ++s)
    {
        writeFilter (out, "stage" + std::to_string (s) + "Up", stages[(size_t) s].up);
        writeFilter (out, "stage" + std::to_string (s) + "Down", stages[(size_t) s].down);
    }
    out << "    template <size_t N>\n"
           "    HalfBandFilter filter (const float (&taps)[N], float centre)\n"
           "    {\n"
           "        HalfBandFilter f;\n"
           "        f.taps.assign (taps, taps + N);\n"
           "        f.centre = centre;\n"
           "        return f;\n"
           "    }\n"
           "} // namespace\n\n"
           "const HalfBandStageFilters& halfBandStage (int stage) noexcept\n{\n"
           "    static const std::array<HalfBandStageFilters, numHalfBandStages> stages { {\n";
    for (int s = 0; s < tube::numHalfBandStages; ++s)
    {
        const auto n = "stage" + std::to_string (s);
        out << "        { filter (" << n << "UpTaps, " << n << "UpCentre), filter (" << n << "DownTaps, " << n
            << "DownCentre) },\n";
    }
    out << "    } };\n"
           "    return stages[(size_t) stage];\n"
           "}\n\n"
           "} // namespace tube\n";
}

// Distance in float steps between two values of the same sign.
int64_t ulps (float a, float b)
{
    int32_t ia, ib;
    std::memcpy (&ia, &a, sizeof a);
    std::memcpy (&ib, &b, sizeof b);
    return std::llabs ((int64_t) ia - (int64_t) ib);
}
} // namespace

TEST (HalfBandDesign, TablesAreJucesDesignOfEachStage)
{
    const auto juceStages = measureJuceStages();
    if (const char* path = std::getenv ("TAVO_WRITE_HALFBAND_TABLES"))
    {
        writeTables (path, juceStages);
        std::printf ("wrote %s\n", path);
    }

#if defined(__GLIBC__) && defined(__x86_64__)
    constexpr int64_t allowedUlps = 0; // the library the tables were taken with
#else
    constexpr int64_t allowedUlps = 4;
#endif

    int differing = 0;
    for (int s = 0; s < tube::numHalfBandStages; ++s)
    {
        const auto& table = tube::halfBandStage (s);
        const auto& juce = juceStages[(size_t) s];
        const std::pair<const tube::HalfBandFilter*, const tube::HalfBandFilter*> pairs[] = { { &table.up, &juce.up },
                                                                                            { &table.down, &juce.down } };
        for (const auto& [ours, theirs] : pairs)
        {
            SCOPED_TRACE ("stage " + std::to_string (s) + (ours == &table.up ? " up" : " down"));
            ASSERT_EQ (ours->numTaps(), theirs->numTaps()) << "the design changed: write the tables again (see above)";
            EXPECT_EQ (ulps (ours->centre, theirs->centre), 0);
            for (int j = 0; j < ours->numTaps(); ++j)
            {
                const auto d = ulps (ours->taps[(size_t) j], theirs->taps[(size_t) j]);
                EXPECT_LE (d, allowedUlps) << "tap " << j << ": " << ours->taps[(size_t) j] << " against JUCE's "
                                           << theirs->taps[(size_t) j];
                differing += d != 0 ? 1 : 0;
            }
        }
    }
    RecordProperty ("taps differing from this platform's design", differing);
}

TEST (HalfBandDesign, LatencyAndFractionalDelayAreJucesAtEverySlot)
{
    for (int slot = 0; slot < Processor::numOversamplingChoices; ++slot)
    {
        SCOPED_TRACE ("slot " + std::to_string (slot));
        auto oversampler = Processor::createOversamplerForIndex (slot, 1);
        oversampler->initProcessing (1);
        const auto& design = *Processor::engineDesignForIndex (slot);

        EXPECT_EQ (design.latency, oversampler->getLatencyInSamples());
        EXPECT_EQ (design.latency, std::floor (design.latency));

        // The allpass JUCE's Thiran delay line runs for the same fractional delay (the
        // latencies are sums of a few binary fractions: exact in float).
        if (design.fractionalDelay)
        {
            juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> delay (8);
            delay.prepare ({ 48000.0, 1, 1 });
            float stages = 0.0f, order = 1.0f;
            for (const auto& st : design.stages)
            {
                order *= 2.0f;
                stages += (float) (st.up.order() + st.down.order()) * 0.5f / order;
            }
            // The allpass's own impulse response starts with its coefficient.
            delay.setDelay (design.latency - stages);
            delay.pushSample (0, 1.0f);
            EXPECT_EQ (delay.popSample (0), design.allpassCoefficient);
        }
    }
}
