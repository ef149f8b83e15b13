// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 plug-in's threads at once: the audio thread running blocks while the host moves
// its ports, a host thread saving the state (which LV2 allows during run), and the window
// reading the instance (instance access) on the message thread. Run under ThreadSanitizer
// in CI (it is part of the Concurrency suite).

#include "Lv2TestWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using namespace tavo::test;
namespace lv2 = tavo::lv2;

TEST (Concurrency, Lv2RunWhileTheHostSavesAndTheWindowReads)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TestHost host ({ { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 4, 256 } });
    Lv2Instance instance (host);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, saves { 0 };

    std::thread audio ([&] {
        std::mt19937 rng (3);
        for (int i = 0; running.load(); ++i)
        {
            // The host writes its port buffers between runs, on this thread.
            instance.controls[lv2::port::input] = (float) ((int) (rng() % 3600) - 1800) / 100.0f;
            instance.controls[lv2::port::oversampling] = (float) (rng() % 5);
            instance.controls[lv2::port::power] = (float) (rng() % 2);
            instance.run (i % 4 == 0 ? 0u : 256u);
            blocks.fetch_add (1);
        }
    });

    std::thread saver ([&] {
        while (running.load())
        {
            StateStore store;
            EXPECT_EQ (instance.save (store), LV2_STATE_SUCCESS);
            saves.fetch_add (1);
        }
    });

    // The window on this thread, the host's window thread: it reads the instance (instance
    // access), runs JUCE's message loop (timers of both processors included) and hears the
    // meters. Without a display, the same reads of the instance without the window.
    TestWindowHost window (instance);
    const auto& view = instance.plugin().getView();
    float sum = 0.0f;
    const auto until = juce::Time::getMillisecondCounter() + 2000;
    for (int i = 0; juce::Time::getMillisecondCounter() < until || blocks.load() < 50 || saves.load() < 20; ++i)
    {
        if (window.isOpen())
        {
            window.portEvent (tavo::lv2::port::meterOutputLeft, (float) (i % 100) / 100.0f);
            window.portEvent (tavo::lv2::port::input, (float) (i % 37) - 18.0f);
            window.idle();
        }
        for (auto& v : view.live)
            sum += v.load (std::memory_order_acquire);
        (void) view.restoreCount.load();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    running.store (false);
    audio.join();
    saver.join();
    EXPECT_TRUE (std::isfinite (sum));
}
