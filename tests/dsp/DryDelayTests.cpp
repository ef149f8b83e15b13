// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The dry signal's delay line: exact delays, a delay that changes between blocks, in-place
// use and reading back the input that came before a block.

#include "dsp/DryDelay.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
float inputAt (int ch, int n)
{
    return n < 0 ? 0.0f : (float) (ch + 1) * 0.001f * (float) (n + 1);
}
} // namespace

TEST (DryDelay, GivesTheInputExactlyDelaySamplesLateAcrossBlocksAndDelayChanges)
{
    struct Step
    {
        int blockSize, delay;
    };
    // Blocks shorter and longer than the delay, a delay change at a block boundary (the new
    // delay reads the stored past at once), the maximum and 0.
    const Step steps[] = { { 64, 103 }, { 1, 103 }, { 500, 103 }, { 37, 156 }, { 256, 156 },
                           { 90, 134 }, { 3, 0 },   { 700, 156 }, { 7, 103 } };

    tavo::DryDelay delay;
    delay.prepare (2, 156, 312);

    int position = 0;
    for (const auto& step : steps)
    {
        std::vector<float> left ((size_t) step.blockSize), right ((size_t) step.blockSize);
        for (int i = 0; i < step.blockSize; ++i)
        {
            left[(size_t) i] = inputAt (0, position + i);
            right[(size_t) i] = inputAt (1, position + i);
        }

        // In place, as the processor's bypass uses it.
        float* channels[] = { left.data(), right.data() };
        delay.process (channels, channels, 2, step.blockSize, step.delay);

        for (int i = 0; i < step.blockSize; ++i)
        {
            ASSERT_EQ (left[(size_t) i], inputAt (0, position + i - step.delay)) << position + i;
            ASSERT_EQ (right[(size_t) i], inputAt (1, position + i - step.delay)) << position + i;
        }
        position += step.blockSize;
    }

    // The history before the next block: the last 312 inputs, oldest first, read in pieces.
    std::vector<float> history (312);
    delay.readHistory (1, 312, history.data(), 200);
    delay.readHistory (1, 112, history.data() + 200, 112);
    for (int i = 0; i < 312; ++i)
        ASSERT_EQ (history[(size_t) i], inputAt (1, position - 312 + i)) << i;

    // After a reset the line is silent again, and so is its history.
    delay.reset();
    delay.readHistory (0, 50, history.data(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (history[(size_t) i], 0.0f);
}

TEST (DryDelay, UnpreparedOrExtraChannelsPassThroughUndelayed)
{
    tavo::DryDelay unprepared;
    std::vector<float> a { 1.0f, 2.0f, 3.0f }, out (3);
    const float* in[] = { a.data() };
    float* o[] = { out.data() };
    unprepared.process (in, o, 1, 3, 10);
    EXPECT_EQ (out, a);

    tavo::DryDelay mono;
    mono.prepare (1, 4, 4);
    std::vector<float> b { 4.0f, 5.0f, 6.0f }, outB (3);
    const float* in2[] = { a.data(), b.data() };
    float* o2[] = { out.data(), outB.data() };
    mono.process (in2, o2, 2, 3, 2);
    EXPECT_EQ (out, (std::vector<float> { 0.0f, 0.0f, 1.0f }));
    EXPECT_EQ (outB, b);
}
