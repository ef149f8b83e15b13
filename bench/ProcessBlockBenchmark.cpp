// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// processBlock cost per oversampling choice, and our oversampling engine alone, against
// JUCE's oversampler alone with the same stages (up and down, no chain) measured in the
// same run. The ratios are what matter on a noisy machine: the figures move together.
// Then the block-size table: processBlock per host frame at 16- to 512-sample blocks, still
// and with the trims moving at every block, and each stage of the pipeline on its own at the
// same sizes (scripts/check-block-sizes.sh holds the 32/512 ratio).
//
//   build/bench/TavoBenchmarks [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include "PluginProcessor.h"

#include <array>
#include <cstdio>
#include <cstring>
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

//==============================================================================
// Small host blocks. Each iteration renders the same 512 host frames, cut into blocks of
// range (1) samples (a host's own buffers referring to one long one, as plug-in wrappers
// make them), so ns per frame compare directly across block sizes.
constexpr int framesPerIteration = 512;
const int blockSizes[] = { 16, 32, 64, 128, 512 };

struct BlockRun
{
    explicit BlockRun (int frames) : source (2, frames), work (2, frames) { fillNoise (source); }

    // The work buffer refilled from the source, then cut into blocks for `each`.
    template <typename Each>
    void run (int size, Each&& each)
    {
        const int frames = work.getNumSamples();
        for (int ch = 0; ch < 2; ++ch)
            std::memcpy (work.getWritePointer (ch), source.getReadPointer (ch), sizeof (float) * (size_t) frames);
        float* const* data = work.getArrayOfWritePointers();
        for (int start = 0; start < frames; start += size)
        {
            float* block[2] = { data[0] + start, data[1] + start };
            each (block, std::min (size, frames - start));
        }
    }

    juce::AudioBuffer<float> source, work;
};

// processBlock at slot range (0) in blocks of range (1); with range (2) = 1 both trims move
// before every block, as in processBlockGlidingBenchmark.
void blockSizeBenchmark (benchmark::State& state)
{
    const int slot = (int) state.range (0), size = (int) state.range (1);
    const bool automateTrims = state.range (2) != 0;
    TavoSchematicPluginAudioProcessor processor;
    auto* choice = processor.parameterState.getParameter ("oversampling");
    choice->setValueNotifyingHost (choice->convertTo0to1 ((float) slot));
    processor.prepareToPlay (sampleRate, size);

    BlockRun frames (framesPerIteration);
    juce::MidiBuffer midi;
    int block = 0;
    for (auto _ : state)
    {
        frames.run (size, [&] (float* const* channels, int length) {
            if (automateTrims)
            {
                const float ride = (float) (block++ % 200) * 0.06f;
                processor.inputParam->store (ride - 6.0f);
                processor.outputParam->store (6.0f - ride);
            }
            juce::AudioBuffer<float> buffer (channels, 2, length);
            processor.processBlock (buffer, midi);
        });
        benchmark::DoNotOptimize (frames.work.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * framesPerIteration);
    state.SetLabel (slotNames[slot]);
}

// The pipeline's stages on their own, in the same blocks: range (2) picks the stage.
enum Stage
{
    designStage, // both models' design step for the block's (unchanged) settings
    upStage,     // the oversampling engine, up
    chainStage,  // both channels' chain at the oversampled rate
    downStage,   // the oversampling engine, down
    dryStage,    // the latency-aligned dry signal
    numStages
};
const char* stageNames[] = { "design step", "oversampler up", "chain", "oversampler down", "dry delay" };

void stageBenchmark (benchmark::State& state)
{
    const int slot = (int) state.range (0), size = (int) state.range (1);
    const auto stage = (Stage) state.range (2);
    const auto* design = TavoSchematicPluginAudioProcessor::engineDesignForIndex (slot);
    const int factor = TavoSchematicPluginAudioProcessor::oversamplingFactorForIndex (slot);

    tube::HalfBandOversampler engine;
    engine.prepare (design->stages, design->fractionalDelay, design->allpassCoefficient, 2, size);
    std::array<tube::ChannelModel, 2> models;
    tube::ChannelModel* modelPointers[2] = { &models[0], &models[1] };
    const tube::ChannelSettings settings;
    for (auto& model : models)
    {
        model.prepare (sampleRate * factor);
        model.configure (settings);
        model.reset();
    }
    tavo::DryDelay dry;
    const int latency = TavoSchematicPluginAudioProcessor::latencyForIndex (slot);
    dry.prepare (2, latency, 2 * latency);
    juce::AudioBuffer<float> dryOut (2, framesPerIteration);

    BlockRun frames (framesPerIteration);
    // The chain's input: noise at the oversampled rate, as the engine leaves it.
    juce::AudioBuffer<float> oversampledNoise (2, size * factor);
    fillNoise (oversampledNoise);

    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        frames.run (size, [&] (float* const* channels, int length) {
            switch (stage)
            {
                case designStage:
                    for (auto& model : models)
                        model.configure (settings, length * factor);
                    break;
                case upStage:
                    engine.processUp (channels, 2, length);
                    break;
                case chainStage:
                {
                    float* oversampled[2] = { engine.getOversampled (0), engine.getOversampled (1) };
                    for (int ch = 0; ch < 2; ++ch)
                        std::memcpy (oversampled[ch], oversampledNoise.getReadPointer (ch),
                                     sizeof (float) * (size_t) (length * factor));
                    tube::processChannelBlock (modelPointers, oversampled, 2, length * factor);
                    break;
                }
                case downStage:
                    engine.processDown (channels, 2, length);
                    break;
                case dryStage:
                {
                    float* out[2] = { dryOut.getWritePointer (0), dryOut.getWritePointer (1) };
                    dry.process (channels, out, 2, length, latency);
                    break;
                }
                case numStages:
                    break;
            }
        });
        benchmark::DoNotOptimize (frames.work.getReadPointer (0));
        benchmark::DoNotOptimize (engine.getOversampled (0));
    }
    state.SetItemsProcessed (state.iterations() * framesPerIteration);
    state.SetLabel (slotNames[slot]);
}

void blockSizeArguments (benchmark::internal::Benchmark* b)
{
    for (int gliding = 0; gliding < 2; ++gliding)
        for (int slot = 0; slot < 5; ++slot)
            for (int size : blockSizes)
                b->Args ({ slot, size, gliding });
}

void stageArguments (benchmark::internal::Benchmark* b)
{
    for (int stage = 0; stage < numStages; ++stage)
        for (int slot = 0; slot < 5; ++slot)
            for (int size : blockSizes)
                b->Args ({ slot, size, stage });
}

BENCHMARK (processBlockBenchmark)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockGlidingBenchmark)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (oversamplerAloneBenchmark)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineAloneBenchmark)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (blockSizeBenchmark)->Apply (blockSizeArguments)->Unit (benchmark::kMicrosecond);
BENCHMARK (stageBenchmark)->Apply (stageArguments)->Unit (benchmark::kMicrosecond);

// Collects ns per host frame of every family (the fastest repetition, when repeated) and
// prints the ratios after the run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred)
                continue;
            const auto name = run.benchmark_name();
            const auto slash = name.find ('/');
            if (slash == std::string::npos)
                continue;
            const auto family = name.substr (0, slash);
            const bool blocks = family == "blockSizeBenchmark" || family == "stageBenchmark";
            const double frames = blocks ? framesPerIteration : blockSize;
            const double nsPerFrame = run.GetAdjustedRealTime() * 1000.0 / frames; // unit is µs
            auto& slot = results[family][name.substr (slash + 1)];
            slot = slot > 0.0 ? std::min (slot, nsPerFrame) : nsPerFrame;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        printLargeBlocks();
        printBlockSizes();
        printStages();
    }

private:
    // family -> arguments ("slot" or "slot/size/x") -> ns per host frame
    std::map<std::string, std::map<std::string, double>> results;

    static std::string key (int slot) { return std::to_string (slot); }
    static std::string key (int slot, int size, int x)
    {
        return std::to_string (slot) + "/" + std::to_string (size) + "/" + std::to_string (x);
    }

    double find (const std::string& family, const std::string& arguments)
    {
        const auto f = results.find (family);
        if (f == results.end())
            return 0.0;
        const auto r = f->second.find (arguments);
        return r == f->second.end() ? 0.0 : r->second;
    }

    static std::string cell (double value, int decimals)
    {
        if (value <= 0.0)
            return "-";
        char text[32];
        std::snprintf (text, sizeof text, "%.*f", decimals, value);
        return text;
    }

    static double ratio (double a, double b) { return a > 0.0 && b > 0.0 ? a / b : 0.0; }

    void printLargeBlocks()
    {
        bool any = false;
        for (int slot = 0; slot < 5; ++slot)
            any = any || find ("oversamplerAloneBenchmark", key (slot)) > 0.0;
        if (any)
        {
            std::printf ("\nstereo, %.0f Hz, %d-sample blocks (ns per host frame; ratios to JUCE's oversampler alone)\n",
                         sampleRate, blockSize);
            std::printf ("%-6s %14s %12s %12s %18s %14s\n", "slot", "JUCE alone", "processBlock", "engine alone",
                         "processBlock/JUCE", "engine/JUCE");
            for (int slot = 0; slot < 5; ++slot)
            {
                const double juce = find ("oversamplerAloneBenchmark", key (slot));
                if (juce <= 0.0)
                    continue;
                const double chain = find ("processBlockBenchmark", key (slot));
                const double engine = find ("engineAloneBenchmark", key (slot));
                std::printf ("%-6s %14.1f %12s %12s %18s %14s\n", slotNames[slot], juce, cell (chain, 1).c_str(),
                             cell (engine, 1).c_str(), cell (ratio (chain, juce), 2).c_str(),
                             cell (ratio (engine, juce), 2).c_str());
            }
        }

        any = false;
        for (int slot = 0; slot < 5; ++slot)
            any = any || find ("processBlockGlidingBenchmark", key (slot)) > 0.0;
        if (any)
        {
            std::printf ("\ntrims changing every block (gliding) against steady trims\n");
            std::printf ("%-6s %14s %14s %8s\n", "slot", "gliding", "steady", "ratio");
            for (int slot = 0; slot < 5; ++slot)
            {
                const double gliding = find ("processBlockGlidingBenchmark", key (slot));
                const double steady = find ("processBlockBenchmark", key (slot));
                if (gliding > 0.0 && steady > 0.0)
                    std::printf ("%-6s %14.1f %14.1f %8.2f\n", slotNames[slot], gliding, steady, gliding / steady);
            }
        }
    }

    // processBlock per host frame at each block size, its ratio to 512-sample blocks, and the
    // gliding trims' cost against still ones. scripts/check-block-sizes.sh reads the
    // "size-ratio" lines.
    void printBlockSizes()
    {
        if (results.count ("blockSizeBenchmark") == 0)
            return;
        for (int gliding = 0; gliding < 2; ++gliding)
        {
            std::printf ("\nprocessBlock, %s trims, ns per host frame by block size, and the ratio to 512\n",
                         gliding != 0 ? "gliding" : "still");
            std::printf ("%-10s %-6s", "", "slot");
            for (int size : blockSizes)
                std::printf (" %8d", size);
            for (int size : blockSizes)
                if (size != 512)
                    std::printf (" %8s", (std::to_string (size) + "/512").c_str());
            std::printf ("\n");
            for (int slot = 0; slot < 5; ++slot)
            {
                const double large = find ("blockSizeBenchmark", key (slot, 512, gliding));
                std::printf ("%-10s %-6s", gliding != 0 ? "glide-ratio" : "size-ratio", slotNames[slot]);
                for (int size : blockSizes)
                    std::printf (" %8s", cell (find ("blockSizeBenchmark", key (slot, size, gliding)), 1).c_str());
                for (int size : blockSizes)
                    if (size != 512)
                        std::printf (" %8s", cell (ratio (find ("blockSizeBenchmark", key (slot, size, gliding)), large), 2).c_str());
                std::printf ("\n");
            }
        }

        std::printf ("\nprocessBlock with gliding trims against still trims, by block size\n");
        std::printf ("%-6s", "slot");
        for (int size : blockSizes)
            std::printf (" %8d", size);
        std::printf ("\n");
        for (int slot = 0; slot < 5; ++slot)
        {
            std::printf ("%-6s", slotNames[slot]);
            for (int size : blockSizes)
                std::printf (" %8s", cell (ratio (find ("blockSizeBenchmark", key (slot, size, 1)),
                                                  find ("blockSizeBenchmark", key (slot, size, 0))), 2).c_str());
            std::printf ("\n");
        }
    }

    // Each stage's cost per host frame by block size, as a share of processBlock's at 512-sample
    // blocks (still trims) of the same choice; "rest" is processBlock less the stages: parameter
    // reads, the guards, the level measurement and the calls between. Written as the table in
    // the README's benchmark section.
    void printStages()
    {
        if (results.count ("stageBenchmark") == 0)
            return;
        std::printf ("\nstages, per host frame, in %% of processBlock's at 512-sample blocks\n");
        std::printf ("| Choice | Stage |");
        for (int size : blockSizes)
            std::printf (" %d |", size);
        std::printf ("\n|---|---|");
        for (size_t i = 0; i < std::size (blockSizes); ++i)
            std::printf ("---:|");
        std::printf ("\n");
        for (int slot = 0; slot < 5; ++slot)
        {
            const double whole512 = find ("blockSizeBenchmark", key (slot, 512, 0));
            double sum[std::size (blockSizes)] = {};
            for (int stage = 0; stage <= numStages + 1; ++stage)
            {
                const char* name = stage < numStages ? stageNames[stage] : stage == numStages ? "rest" : "processBlock";
                std::printf ("| %s | %s |", slotNames[slot], name);
                for (size_t i = 0; i < std::size (blockSizes); ++i)
                {
                    const double whole = find ("blockSizeBenchmark", key (slot, blockSizes[i], 0));
                    double value = 0.0;
                    if (stage < numStages)
                    {
                        value = find ("stageBenchmark", key (slot, blockSizes[i], stage));
                        sum[i] += value;
                    }
                    else if (stage == numStages)
                    {
                        value = whole > 0.0 ? whole - sum[i] : 0.0;
                    }
                    else
                    {
                        value = whole;
                    }
                    if (whole512 > 0.0 && (value > 0.0 || stage == numStages))
                        std::printf (" %.1f |", 100.0 * value / whole512);
                    else
                        std::printf (" - |");
                }
                std::printf ("\n");
            }
        }
    }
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
