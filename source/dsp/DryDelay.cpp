// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DryDelay.h"

#include <algorithm>
#include <cstring>

namespace tavo
{
// Delays each channel through its own power-of-two ring inside one shared buffer, and lets recent
// input be read back. Sizing also clears the rings, so it comes before processing; each processed
// block then advances one write position common to all channels, from which history reads count
// backwards.
void DryDelay::prepare (int channels, int newMaxDelay, int historyLength)
{
    numChannels = std::max (0, channels);
    maxDelay = std::max (0, newMaxDelay);

    int size = 1;
    // Strictly greater, because the longest delay needs that many past samples plus the current
    // one: 63 fits in 64, but 64 takes 128.
    while (size <= std::max (maxDelay, historyLength))
        size *= 2;
    capacity = size;
    mask = (uint32_t) size - 1u;

    storage.assign ((size_t) numChannels * (size_t) capacity, 0.0f);
    writePosition = 0;
}

void DryDelay::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
    writePosition = 0;
}

void DryDelay::process (const float* const* input, float* const* output, int channels, int numSamples,
                        int delay) noexcept
{
    if (numSamples <= 0)
        return;

    const auto d = (uint32_t) std::clamp (delay, 0, maxDelay);

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = input[ch];
        float* out = output[ch];

        if (ch >= numChannels)
        {
            if (out != in)
                std::memmove (out, in, (size_t) numSamples * sizeof (float));
            continue;
        }

        float* ring = storage.data() + (size_t) ch * (size_t) capacity;
        uint32_t w = writePosition;

        // Write before read, so a delay of 0 gives the sample itself and in-place works.
        for (int i = 0; i < numSamples; ++i, ++w)
        {
            ring[w & mask] = in[i];
            out[i] = ring[(w - d) & mask];
        }
    }

    // Advanced once, after the loop, so all channels start at the same slot; wrapping at 2^32
    // keeps the masked index continuous, as capacity divides it.
    if (numChannels > 0)
        writePosition += (uint32_t) numSamples;
}

void DryDelay::readHistory (int ch, int samplesBack, float* dest, int count) const noexcept
{
    samplesBack = std::clamp (samplesBack, 0, capacity);
    // Stops at the newest sample: with samplesBack 3, a count of 5 copies 3, oldest first, leaving
    // the rest of dest untouched.
    count = std::clamp (count, 0, samplesBack);
    if (ch < 0 || ch >= numChannels)
    {
        std::fill (dest, dest + count, 0.0f);
        return;
    }

    const float* ring = storage.data() + (size_t) ch * (size_t) capacity;
    const uint32_t first = writePosition - (uint32_t) samplesBack;
    for (int i = 0; i < count; ++i)
        dest[i] = ring[(first + (uint32_t) i) & mask];
}

} // namespace tavo
