// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// processBlock cost per oversampling choice, and our oversampling engine alone, against
// JUCE's oversampler alone with the same stages (up and down, no chain) measured in the
// same run. The ratios are what matter on a noisy machine: the figures move together.
//
//   build/bench/TavoBenchmarks [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include "PluginProcessor.h"

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Indexed by slot, the benchmark argument and the value given to the "oversampling" parameter, so
// the DenseRange (0, 4) registrations and the table loops must stay within these five entries.
const char* slotNames[] = { "OFF", "2x", "4x", "8x", "16x" };

void fillNoise (juce::AudioBuffer<float>& buffer)
{
    // The fixed seed gives each family and slot the same noise, so the ratios compare equal work
    // on equal input.
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, dist (rng));
}

// processBlock at one slot; with automateTrims, both trims move before every block, as under
// host automation, so that every block glides (the raw values are written the way the
// parameter objects write them).
void runProcessBlock (benchmark::State& state, bool automateTrims)
{
    const int slot = (int) state.range (0);
    // Everything before the loop is untimed, and is built afresh each time the library calls the
    // function to settle on an iteration count.
    TavoSchematicPluginAudioProcessor processor;
    auto* choice = processor.parameterState.getParameter ("oversampling");
    // setValueNotifyingHost takes a normalised 0...1 value, hence the conversion. The slot is set
    // before prepareToPlay so that preparation already sees it.
    choice->setValueNotifyingHost (choice->convertTo0to1 ((float) slot));
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillNoise (source);
    juce::MidiBuffer midi;

    int block = 0;
    for (auto _ : state)
    {
        if (automateTrims)
        {
            // block % 200 runs 0...199, so ride goes from 0 to 11.94: input climbs from -6 to
            // +5.94 dB while output falls from +6 to -5.94 dB. The two trims sum to 0 dB in every
            // block.
            const float ride = (float) (block++ % 200) * 0.06f; // up 12 dB, then back down in one step
            processor.inputParam->store (ride - 6.0f);
            processor.outputParam->store (6.0f - ride);
        }
        // processBlock works in place, so without a fresh copy each block would process the
        // previous block's output. The other families make the same copy inside their timed loops,
        // which keeps the comparison even.
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Counts host frames, not samples: a stereo block is 512 items, not 1024.
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.SetLabel (slotNames[slot]);
}

void processBlockBenchmark (benchmark::State& state) { runProcessBlock (state, false); }
void processBlockGlidingBenchmark (benchmark::State& state) { runProcessBlock (state, true); }

void oversamplerAloneBenchmark (benchmark::State& state)
{
    const int slot = (int) state.range (0);
    auto oversampler = TavoSchematicPluginAudioProcessor::createOversamplerForIndex (slot, 2);
    // Sizes the internal buffers for the largest block, and has to precede the first
    // processSamplesUp.
    oversampler->initProcessing (blockSize);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillNoise (source);

    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        buffer.makeCopyOf (source, true);
        // A view on buffer's memory, so processSamplesDown writes its result straight back into
        // buffer.
        juce::dsp::AudioBlock<float> block (buffer);
        // up refers to the oversampler's own storage, which processSamplesDown reads; it is used
        // here only to keep the upsampled data observable.
        auto up = oversampler->processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler->processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.SetLabel (slotNames[slot]);
}

// The engine processBlock runs, on its own: the same filters as JUCE's, up and down.
void engineAloneBenchmark (benchmark::State& state)
{
    const int slot = (int) state.range (0);
    const auto* design = TavoSchematicPluginAudioProcessor::engineDesignForIndex (slot);
    if (design == nullptr)
    {
        // The skipped run reports zero iterations, so RatioReporter drops it and the table shows
        // "-" for this slot.
        state.SkipWithError ("the engine cannot run this slot");
        return;
    }
    tube::HalfBandOversampler engine;
    // The channel count and block size given here must match those passed to processUp and
    // processDown below.
    engine.prepare (design->stages, design->fractionalDelay, design->allpassCoefficient, 2, blockSize);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillNoise (source);

    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        buffer.makeCopyOf (source, true);
        engine.processUp (buffer.getArrayOfWritePointers(), 2, blockSize);
        benchmark::DoNotOptimize (engine.getOversampled (0));
        engine.processDown (buffer.getArrayOfWritePointers(), 2, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.SetLabel (slotNames[slot]);
}

// DenseRange includes both ends, giving names from processBlockBenchmark/0 to /4. RatioReporter
// depends on these names and on the microsecond unit.
BENCHMARK (processBlockBenchmark)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockGlidingBenchmark)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (oversamplerAloneBenchmark)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineAloneBenchmark)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);

// Collects ns per host frame of the three families and prints the ratios to JUCE's
// oversampler after the run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            // Leaves out the mean, median and similar aggregates that repetitions add, and skipped
            // runs.
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            // One frame covers both channels. For example, 51.2 µs per block is 51.2 * 1000 / 512
            // = 100 ns per frame.
            const double nsPerFrame = run.GetAdjustedRealTime() * 1000.0 / blockSize; // unit is µs
            const auto name = run.benchmark_name();
            const auto slash = name.find ('/');
            if (slash == std::string::npos)
                continue;
            const auto family = name.substr (0, slash);
            // This test comes before std::stoi because other benchmarks' names may carry something
            // other than a number after the slash, which would make it throw.
            if (family != "processBlockBenchmark" && family != "processBlockGlidingBenchmark"
                && family != "oversamplerAloneBenchmark" && family != "engineAloneBenchmark")
                continue;
            const int slot = std::stoi (name.substr (slash + 1));
            // With repetitions, each one overwrites the last, so the tables show the final
            // repetition.
            results[family][slot] = nsPerFrame;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // A family that was filtered out gets an empty map here; the count() checks below then
        // keep its missing slots from being read as zero.
        auto& chain = results["processBlockBenchmark"];
        auto& gliding = results["processBlockGlidingBenchmark"];
        auto& alone = results["oversamplerAloneBenchmark"];
        auto& engine = results["engineAloneBenchmark"];
        // Formats one table cell: 150 ns against JUCE's 100 gives "150.0", or "1.50" as a ratio.
        // The strings returned live until the printf that uses their c_str() has finished.
        const auto cell = [] (std::map<int, double>& family, int slot, double juce, bool ratio) {
            if (family.count (slot) == 0)
                return std::string ("-");
            char text[32];
            std::snprintf (text, sizeof text, "%.*f", ratio ? 2 : 1, ratio ? family[slot] / juce : family[slot]);
            return std::string (text);
        };
        std::printf ("\nstereo, %.0f Hz, %d-sample blocks (ns per host frame; ratios to JUCE's oversampler alone)\n",
                     sampleRate, blockSize);
        std::printf ("%-6s %14s %12s %12s %18s %14s\n", "slot", "JUCE alone", "processBlock", "engine alone",
                     "processBlock/JUCE", "engine/JUCE");
        for (int slot = 0; slot < 5; ++slot)
        {
            // JUCE's figure is the divisor, so a slot without it gets no row, even if the other
            // families ran.
            if (alone.count (slot) == 0)
                continue;
            const double juce = alone[slot];
            std::printf ("%-6s %14.1f %12s %12s %18s %14s\n", slotNames[slot], juce, cell (chain, slot, juce, false).c_str(),
                         cell (engine, slot, juce, false).c_str(), cell (chain, slot, juce, true).c_str(),
                         cell (engine, slot, juce, true).c_str());
        }

        std::printf ("\ntrims changing every block (gliding) against steady trims\n");
        std::printf ("%-6s %14s %14s %8s\n", "slot", "gliding", "steady", "ratio");
        // Needs only the two processBlock families, so this table fills even when a filter leaves
        // JUCE's oversampler out.
        for (int slot = 0; slot < 5; ++slot)
            if (chain.count (slot) != 0 && gliding.count (slot) != 0)
                std::printf ("%-6s %14.1f %14.1f %8.2f\n", slotNames[slot], gliding[slot], chain[slot],
                             gliding[slot] / chain[slot]);
    }

private:
    // Family name, then slot, to ns per host frame.
    std::map<std::string, std::map<int, double>> results;
};
} // namespace

int main (int argc, char** argv)
{
    // Removes the flags it recognises from argv, so whatever remains is reported as unknown and
    // ends the program with 1.
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    RatioReporter reporter;
    // Calls ReportRuns as results arrive and Finalize once at the end, which is when the ratio
    // tables are printed.
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
