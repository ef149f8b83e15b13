// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// tavo-block-digest: digests of what processBlock puts out (the audio, the level values and
// the reported latency after every block) for a scripted session at many host block sizes,
// every oversampling choice, mono and stereo: trims still, then ridden at every block, the
// power switch off and on, the host's bypass, a change of choice and oversized blocks.
//
// For work on the pipeline's speed, whose output must stay the same bit for bit: run it
// before and after a change and compare the two listings (`diff`). A change of the sound
// changes them too, on purpose; they are not committed anywhere.
//
//   build/bench/tavo-block-digest > before.txt     one "scenario digest" line each

#include "PluginProcessor.h"
#include "support/ByteDigest.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
using tavo::test::Digest;

void setPlain (TavoSchematicPluginAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameterState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A tone gliding up with noise bursts on top, different on the two channels, at levels that
// reach the saturation.
float testSample (int ch, std::int64_t t, double rate)
{
    const double seconds = (double) t / rate;
    const double f = 60.0 * std::pow (2.0, seconds * 6.0) + 40.0 * ch;
    double v = 0.6 * std::sin (2.0 * 3.14159265358979323846 * f * seconds);
    std::uint32_t n = (std::uint32_t) t * 2654435761u + (std::uint32_t) ch * 40503u;
    n ^= n >> 15;
    n *= 2246822519u;
    n ^= n >> 13;
    if ((t / 3000) % 4 == 1)
        v += 0.5 * ((double) (n >> 8) / 8388608.0 - 1.0);
    return (float) v;
}

struct Session
{
    int slot = 2;
    int channels = 2;
    int blockSize = 512;     // the host's blocks
    int announced = 512;     // what prepareToPlay announced
    double rate = 48000.0;
    bool changeChoice = false;
};

std::uint64_t run (const Session& s)
{
    TavoSchematicPluginAudioProcessor p;
    const auto set = s.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p.setBusesLayout (layout);
    setPlain (p, "oversampling", (float) s.slot);
    p.prepareToPlay (s.rate, s.announced);

    const auto length = (std::int64_t) (1.6 * s.rate);
    juce::AudioBuffer<float> buffer (s.channels, s.blockSize);
    juce::MidiBuffer midi;
    Digest d;

    int block = 0;
    for (std::int64_t start = 0; start < length; start += s.blockSize, ++block)
    {
        const double seconds = (double) start / s.rate;

        // 0.0-0.3 s still at +4 dB in, -2 dB out; 0.3-0.7 s both trims ridden, a new value
        // every block; 0.7-0.8 s power off, then on again; 0.9 s a jump in both trims;
        // 1.0-1.1 s the host's bypass every third block; 1.2 s another choice (if asked).
        if (seconds < 0.3)
        {
            setPlain (p, "input", 4.0f);
            setPlain (p, "output", -2.0f);
        }
        else if (seconds < 0.7)
        {
            setPlain (p, "input", (float) (4.0 + 10.0 * std::sin (seconds * 9.0)));
            setPlain (p, "output", (float) (-2.0 - 6.0 * std::sin (seconds * 5.0)));
        }
        else if (seconds >= 0.9)
        {
            setPlain (p, "input", -3.0f);
            setPlain (p, "output", 5.0f);
        }
        setPlain (p, "power", seconds >= 0.7 && seconds < 0.8 ? 0.0f : 1.0f);
        if (s.changeChoice && seconds >= 1.2)
            setPlain (p, "oversampling", (float) ((s.slot + 2) % 5));

        for (int ch = 0; ch < s.channels; ++ch)
            for (int i = 0; i < s.blockSize; ++i)
                buffer.setSample (ch, i, testSample (ch, start + i, s.rate));

        if (seconds >= 1.0 && seconds < 1.1 && block % 3 == 0)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);

        for (int ch = 0; ch < s.channels; ++ch)
            for (int i = 0; i < s.blockSize; ++i)
                d.add (buffer.getSample (ch, i));
        d.add (p.inputLevelLeft.load());
        d.add (p.inputLevelRight.load());
        d.add (p.outputLevelLeft.load());
        d.add (p.outputLevelRight.load());
        d.add (p.getLatencySamples());
    }
    return d.h;
}
} // namespace

int main()
{
    Digest all;
    const auto print = [&all] (const std::string& name, std::uint64_t h)
    {
        std::printf ("%-40s %016llx\n", name.c_str(), (unsigned long long) h);
        all.add (h);
    };

    const char* names[] = { "OFF", "2x", "4x", "8x", "16x" };
    for (int slot = 0; slot < 5; ++slot)
        for (int channels : { 2, 1 })
            for (int blockSize : { 1, 7, 16, 32, 64, 128, 333, 512 })
            {
                Session s;
                s.slot = slot;
                s.channels = channels;
                s.blockSize = blockSize;
                print (std::string (names[slot]) + (channels == 1 ? " mono " : " stereo ") + std::to_string (blockSize),
                       run (s));
            }

    for (int slot : { 0, 4 })
        for (int blockSize : { 32, 512 })
        {
            Session s;
            s.slot = slot;
            s.blockSize = blockSize;
            s.changeChoice = true;
            print (std::string (names[slot]) + " choice change " + std::to_string (blockSize), run (s));
        }

    for (int slot : { 1, 3 })
    {
        Session s;
        s.slot = slot;
        s.blockSize = 1500;
        s.announced = 256;
        print (std::string (names[slot]) + " oversized 1500 of 256", run (s));
        s.blockSize = 32;
        s.announced = 32;
        s.rate = 44100.0;
        print (std::string (names[slot]) + " 44.1 kHz 32 of 32", run (s));
    }

    std::printf ("%-40s %016llx\n", "all", (unsigned long long) all.h);
    return 0;
}
