// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// tavo-block-profile: processBlock over a fixed number of host frames, in blocks of a given
// size, for a profiler that counts instructions (valgrind --tool=callgrind), where the
// benchmark's timed loops would run a different number of times at every size.
//
//   build/bench/tavo-block-profile SLOT BLOCK_SIZE [FRAMES [GLIDING]]
//   valgrind --tool=callgrind --toggle-collect='*processBlock*' build/bench/tavo-block-profile 0 32

#include "PluginProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <random>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s SLOT BLOCK_SIZE [FRAMES [GLIDING]]\n", argv[0]);
        return 2;
    }
    const int slot = std::atoi (argv[1]);
    const int size = std::max (1, std::atoi (argv[2]));
    const int frames = argc > 3 ? std::atoi (argv[3]) : 48000;
    const bool gliding = argc > 4 && std::atoi (argv[4]) != 0;

    TavoSchematicPluginAudioProcessor processor;
    auto* choice = processor.parameterState.getParameter ("oversampling");
    choice->setValueNotifyingHost (choice->convertTo0to1 ((float) slot));
    processor.prepareToPlay (48000.0, size);

    juce::AudioBuffer<float> buffer (2, size);
    juce::MidiBuffer midi;
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    double sum = 0.0;
    int block = 0;
    for (int done = 0; done < frames; done += size)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
                buffer.setSample (ch, i, dist (rng));
        if (gliding)
        {
            const float ride = (float) (block++ % 200) * 0.06f;
            processor.inputParam->store (ride - 6.0f);
            processor.outputParam->store (6.0f - ride);
        }
        processor.processBlock (buffer, midi);
        sum += buffer.getSample (0, 0);
    }
    std::printf ("%g\n", sum);
    return 0;
}
