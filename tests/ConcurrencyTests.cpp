// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The three kinds of thread a host brings, at once: the audio thread processing blocks, a
// host thread saving/loading state, choosing the program and automating parameters, and
// the message thread opening and closing the editor. Run under ThreadSanitizer in CI to
// prove there is no data race in our code; in a plain build it still catches crashes and
// deadlocks.

#include "support/ProcessorFixtures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <random>
#include <thread>

using namespace tavo::test;

TEST (Concurrency, AudioHostAndMessageThreadsTogether)
{
    juce::ScopedJuceInitialiser_GUI gui;

    auto processor = makePrepared (48000.0, 256);
    std::atomic<bool> running { true };
    std::atomic<int> audioBlocks { 0 }, hostOps { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int64_t position = 0;
        while (running.load())
        {
            fillSine (buffer, 330.0, 48000.0, 0.4f, position);
            position += 256;
            processor->processBlock (buffer, midi);
            audioBlocks.fetch_add (1);
        }
    });

    std::thread host ([&] {
        std::mt19937 rng (7);
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        while (running.load())
        {
            switch (rng() % 6)
            {
                case 0: processor->getStateInformation (saved); break;
                case 1: processor->setStateInformation (saved.getData(), (int) saved.getSize()); break;
                case 2: processor->setCurrentProgram (0); break;
                case 3: setPlain (*processor, "oversampling", (float) (rng() % 5)); break;
                case 4: setPlain (*processor, "power", (float) (rng() % 2)); break;
                default: setPlain (*processor, "input", (float) ((int) (rng() % 3600) - 1800) / 100.0f); break;
            }
            hostOps.fetch_add (1);
        }
    });

    // Message thread: open and close the window repeatedly while the others run.
    const auto until = juce::Time::getMillisecondCounter() + 3000;
    int editors = 0;
    while (juce::Time::getMillisecondCounter() < until || audioBlocks.load() < 50 || hostOps.load() < 50)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        juce::Image image (juce::Image::ARGB, 300, 48, true);
        {
            juce::Graphics g (image);
            editor->setSize (960, 152);
            editor->paintEntireComponent (g, false);
        }
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        ++editors;
    }

    running = false;
    audio.join();
    host.join();

    EXPECT_GT (editors, 0);
    EXPECT_GT (audioBlocks.load(), 50);
    EXPECT_GT (hostOps.load(), 50);
    for (auto* value : { &processor->inputLevelLeft, &processor->outputLevelLeft })
        EXPECT_TRUE (std::isfinite (value->load()));
}
