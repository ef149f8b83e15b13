// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The untouched signal, delayed by the latency the processor reports.
//
// The oversampled path comes out late by its filters' latency and the host shifts the
// whole track earlier by that much. Wherever the output uses the input itself (the power
// switch's crossfade, the power-off state, the host's bypass), it must come out equally
// late, or the bypassed track plays early and a crossfade mixes two misaligned signals.
//
// A ring buffer per channel that always keeps the most recent input, so the delay can
// change at a block boundary and is right from the first sample after the change; it is
// also where the input that came before a block can be read back. Plain C++, no framework.

#include <cstdint>
#include <vector>

namespace tavo
{
class DryDelay
{
public:
    // Allocates for up to numChannels channels, delays up to maxDelay samples and a
    // history of at least historyLength samples before each block. Clears the line.
    void prepare (int numChannels, int maxDelay, int historyLength);

    // Forgets every stored sample (silence before the next input).
    void reset() noexcept;

    int getNumChannels() const noexcept { return numChannels; }
    int getMaxDelay() const noexcept { return maxDelay; }

    // Stores numSamples of each input channel and writes to output[ch] the samples that
    // came in `delay` samples earlier (clamped to 0..maxDelay). Input and output may be the
    // same memory. Channels beyond those prepared are copied through undelayed, which only
    // a misbehaving host can cause; without preparation everything is copied through.
    void process (const float* const* input, float* const* output, int channels, int numSamples, int delay) noexcept;

    // Reads back stored input of channel ch: count samples into dest, oldest first, starting
    // samplesBack samples before the next one to be stored (silence where nothing was stored
    // yet). samplesBack is clamped to the history prepared, count to samplesBack.
    void readHistory (int ch, int samplesBack, float* dest, int count) const noexcept;

private:
    std::vector<float> storage; // numChannels rings of `capacity` samples each
    int numChannels = 0;
    int maxDelay = 0;
    int capacity = 0; // a power of two, larger than maxDelay and the history
    uint32_t mask = 0;
    uint32_t writePosition = 0;
};
} // namespace tavo
