// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A folder of its own in the system's temporary folder, for one test.
//
// ctest runs every test in a process of its own, side by side, and other builds' tests may run
// on the same machine at once; File::getNonexistentChildFile only looks before it leaps, so two
// processes could be handed the same name and one test delete the other's files. The name
// carries the running test's name and the process id, and is taken only once created here.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#if defined(_WIN32)
 #include <process.h>
#else
 #include <unistd.h>
#endif

namespace tavo::test
{
inline juce::File freshTempDirectory (const juce::String& prefix)
{
#if defined(_WIN32)
    const auto process = (juce::int64) _getpid();
#else
    const auto process = (juce::int64) ::getpid();
#endif
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto name = prefix + "-" + (test != nullptr ? juce::String (test->name()) : juce::String()) + "-" + juce::String (process);
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {});
    if (dir.exists() || ! dir.createDirectory())
        return {};
    return dir;
}
} // namespace tavo::test
