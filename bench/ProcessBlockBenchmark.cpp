// processBlock cost per oversampling choice, against JUCE's oversampler alone with the same
// stages (up and down, no chain) measured in the same run. The ratio is what matters on a
// noisy machine: both figures move together.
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
const char* slotNames[] = { "OFF", "2x", "4x", "8x", "16x" };

void fillNoise (juce::AudioBuffer<float>& buffer)
{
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
    TavoSchematicPluginAudioProcessor processor;
    auto* choice = processor.parameterState.getParameter ("oversampling");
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
            const float ride = (float) (block++ % 200) * 0.06f; // up 12 dB, then back down in one step
            processor.inputParam->store (ride - 6.0f);
            processor.outputParam->store (6.0f - ride);
        }
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.SetLabel (slotNames[slot]);
}

void processBlockBenchmark (benchmark::State& state) { runProcessBlock (state, false); }
void processBlockGlidingBenchmark (benchmark::State& state) { runProcessBlock (state, true); }

void oversamplerAloneBenchmark (benchmark::State& state)
{
    const int slot = (int) state.range (0);
    auto oversampler = TavoSchematicPluginAudioProcessor::createOversamplerForIndex (slot, 2);
    oversampler->initProcessing (blockSize);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillNoise (source);

    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = oversampler->processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler->processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.SetLabel (slotNames[slot]);
}

BENCHMARK (processBlockBenchmark)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockGlidingBenchmark)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (oversamplerAloneBenchmark)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);

// Collects ns per host frame of both families and prints their ratio after the run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const double nsPerFrame = run.GetAdjustedRealTime() * 1000.0 / blockSize; // unit is µs
            const auto name = run.benchmark_name();
            const auto slash = name.find ('/');
            if (slash == std::string::npos)
                continue;
            const auto family = name.substr (0, slash);
            if (family != "processBlockBenchmark" && family != "processBlockGlidingBenchmark"
                && family != "oversamplerAloneBenchmark")
                continue;
            const int slot = std::stoi (name.substr (slash + 1));
            results[family][slot] = nsPerFrame;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto& chain = results["processBlockBenchmark"];
        auto& gliding = results["processBlockGlidingBenchmark"];
        auto& alone = results["oversamplerAloneBenchmark"];
        std::printf ("\nstereo, %.0f Hz, %d-sample blocks (ns per host frame)\n", sampleRate, blockSize);
        std::printf ("%-6s %14s %16s %8s\n", "slot", "processBlock", "oversampler only", "ratio");
        for (int slot = 0; slot < 5; ++slot)
            if (chain.count (slot) != 0 && alone.count (slot) != 0)
                std::printf ("%-6s %14.1f %16.1f %8.2f\n", slotNames[slot], chain[slot], alone[slot],
                             chain[slot] / alone[slot]);

        std::printf ("\ntrims changing every block (gliding) against steady trims\n");
        std::printf ("%-6s %14s %14s %8s\n", "slot", "gliding", "steady", "ratio");
        for (int slot = 0; slot < 5; ++slot)
            if (chain.count (slot) != 0 && gliding.count (slot) != 0)
                std::printf ("%-6s %14.1f %14.1f %8.2f\n", slotNames[slot], gliding[slot], chain[slot],
                             gliding[slot] / chain[slot]);
    }

private:
    std::map<std::string, std::map<int, double>> results;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
