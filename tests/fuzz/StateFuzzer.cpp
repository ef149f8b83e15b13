// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes as a saved state block. Loading must never crash, hang
// or leak, every parameter must stay in its range, saving again must work, and a processed
// block afterwards must be finite.
//
// Seeds: run with TAVO_FUZZ_WRITE_SEEDS=<dir> once to write real saved blocks there.

#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
// The processor is built and prepared on the first call and then reused for each input, so
// settings left by one input are still there when the next is loaded. A failure can therefore
// depend on the inputs that ran before it.
TavoSchematicPluginAudioProcessor& processor()
{
    static auto instance = [] {
        auto p = std::make_unique<TavoSchematicPluginAudioProcessor>();
        p->prepareToPlay (48000.0, 64);
        return p;
    }();
    return *instance;
}

void writeSeed (const juce::File& dir, const juce::String& name, TavoSchematicPluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    dir.getChildFile (name).replaceWithData (block.getData(), block.getSize());
}

// One processor passes through all the seeds, and each step changes only the parameters it names:
// off.state therefore still has output at -18 and power at 0 from the step before.
void writeSeeds (const char* path)
{
    const juce::File dir (juce::String::fromUTF8 (path));
    dir.createDirectory();
    TavoSchematicPluginAudioProcessor p;
    writeSeed (dir, "default.state", p);

    auto set = [&p] (const char* id, float plain) {
        // The host-facing setter takes a normalised value from 0 to 1, so the plain value is
        // converted first.
        auto* param = p.parameterState.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };
    set ("input", 7.5f);
    set ("output", -18.0f);
    set ("oversampling", 4.0f);
    set ("power", 0.0f);
    writeSeed (dir, "non-default.state", p);
    set ("input", -0.04f);
    set ("oversampling", 0.0f);
    writeSeed (dir, "off.state", p);
}

// The abort is what makes libFuzzer count a broken expectation as a crash and keep the input that
// caused it.
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const char* seeds = std::getenv ("TAVO_FUZZ_WRITE_SEEDS"))
        writeSeeds (seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    // The size parameter is an int, so a larger size_t is capped at its maximum rather than
    // turning negative in the cast.
    p.setStateInformation (data, (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));

    for (auto* parameter : p.getParameters())
    {
        // The range test is written as a negated "inside", because a NaN fails both comparisons
        // and is then reported; "below 0 or above 1" would let it pass.
        const float normalised = parameter->getValue();
        if (! (normalised >= 0.0f && normalised <= 1.0f))
            fail ("parameter outside 0..1 after loading a state");
    }
    for (const auto* id : { "input", "output" })
    {
        const float v = p.parameterState.getRawParameterValue (id)->load();
        if (! (v >= -18.0f && v <= 18.0f))
            fail ("trim outside its range after loading a state");
    }
    const float choice = p.oversamplingParam->load();
    if (! (choice >= 0.0f && choice <= 4.0f))
        fail ("oversampling outside its range after loading a state");

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    if (saved.getSize() < 9)
        fail ("saving produced no block");

    // The 64 samples match the block size given to prepareToPlay. At 0.3 radians per sample they
    // hold about three cycles of the sine.
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 0.5f * std::sin ((float) i * 0.3f));
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                fail ("non-finite output after loading a state");
    return 0;
}
