// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Counts heap allocations (and mutex locks, where the build allows) made by the calling
// thread while a ScopedAllocationCounter is alive. Used to prove the audio path is
// real-time safe.
namespace tavo::test
{
struct RealtimeViolations
{
    int64_t allocations = 0;
    int64_t locks = 0;
};

class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    RealtimeViolations violations() const;

    // False when a sanitizer owns malloc: then only operator new is counted.
    static bool countsMalloc();

private:
    RealtimeViolations start;
};
} // namespace tavo::test
