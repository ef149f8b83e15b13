// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The oversampling engine: a cascade of 2x half-band FIR stages, up and down, for one or
// two channels, followed on the way down by a first-order allpass (Thiran) fractional
// delay that makes the latency a whole number of host samples.
//
// It does not design anything. The filters and the delay are handed to it, taken from
// the tables of JUCE's design they reproduce (see HalfBandDesign.h), and it runs
// them exactly as those do, one output at a time in the same arithmetic, only organised
// for speed (HalfBandStage.h says how a stage runs):
//
//   - polyphase: no multiplications by the zeros that up-sampling inserts and no
//     down-sampling output computed and dropped; the symmetric taps are paired;
//   - consecutive outputs of a channel in the lanes of one vector, several vectors and
//     both channels in flight at once;
//   - the block in chunks small enough that a chunk passes all the stages while it is in
//     the first-level cache; the histories are linear buffers with room for many chunks,
//     each chunk's window starting where the last one's history begins and the history
//     copied back to the front only when the room runs out, so nothing wraps around and a
//     short block seldom pays for a copy;
//   - compiled for several instruction sets (KernelVariant), the fastest one the
//     processor runs chosen while the program loads. Every variant gives the same bits.
//
// prepare allocates; reset, processUp and processDown neither allocate nor lock. The
// caller holds denormal flushing.

#include "StereoChain.h" // KernelVariant

#include <array>
#include <vector>

namespace tube
{

// The taps one half-band FIR applies: c_j for j = 0 .. n (the outer tap of each symmetric
// pair, from the outermost in) and the centre tap. Its impulse response has 4n + 3 taps:
// h[2j] = h[4n + 2 - 2j] = c_j, h[2n + 1] = centre, every other odd tap zero.
struct HalfBandFilter
{
    std::vector<float> taps;
    float centre = 0.0f;

    int numTaps() const noexcept { return (int) taps.size(); }
    int order() const noexcept { return 4 * numTaps() - 2; }
};

struct HalfBandStageFilters
{
    HalfBandFilter up, down;
};

class HalfBandOversampler
{
public:
    // stages[0] is the stage next to the host rate. allpassCoefficient: the a of the
    // fractional delay y[t] = x[t - 1] + a (x[t] - y[t - 1]) after down-sampling, or
    // none for no delay. Ends at rest. Allocates.
    void prepare (const std::vector<HalfBandStageFilters>& stages, bool withFractionalDelay, float allpassCoefficient,
                  int numChannels, int maxBlockSize);

    // Back to rest: all histories and the delay's state cleared.
    void reset() noexcept;

    int getFactor() const noexcept { return factor; }
    int getNumChannels() const noexcept { return channels; }
    int getMaxBlockSize() const noexcept { return maxBlock; }

    // Up-samples numSamples (at most the prepared block size) host samples of numChannels
    // (at most the prepared ones) channels; getOversampled (ch) then holds the
    // numSamples * getFactor() samples, for the caller to change in place before
    // processDown.
    void processUp (const float* const* input, int numChannels, int numSamples) noexcept;
    float* getOversampled (int channel) noexcept { return oversampled[(size_t) channel].data(); }

    // Down-samples numSamples * getFactor() samples of getOversampled into output.
    void processDown (float* const* output, int numChannels, int numSamples) noexcept;

    // Which compiled variant runs (the fastest available one unless set); a variant the
    // processor lacks runs as native. For tests and measurements.
    void setVariant (KernelVariant v) noexcept { variant = v; }
    KernelVariant getVariant() const noexcept { return variant; }
    static KernelVariant fastestVariant() noexcept;

    // Samples a stage takes per chunk at the top rate (per channel).
    static constexpr int chunkAtTopRate = 2048;

    //==========================================================================
    // The engine's state, laid out for the stage kernels (HalfBandOversampler.cpp).
    struct Stage
    {
        HalfBandStageFilters filters;
        int upSpan = 0, downSpan = 0, downOddDelay = 0;
        // Per channel: the up filter's input, the down filter's even and odd inputs,
        // each after the history the filter reaches back to. The buffers have room for
        // many chunks: each chunk's window starts where the last one's history begins
        // (upStart, downStart), and only when the room runs out is the history copied
        // back to the front, so a short block seldom pays for the copy.
        std::array<std::vector<float>, 2> upHistory, downEven, downOdd;
        int upStart = 0, downStart = 0;
        int windowEnd = 0; // the last start that leaves a whole chunk room in every buffer
    };

private:
    template <typename Lanes>
    friend struct HalfBandPipeline;

    std::vector<Stage> stages;
    std::array<std::vector<float>, 2> oversampled, scratch;
    std::array<float, 2> allpassInput {}, allpassOutput {};
    float allpass = 0.0f;
    bool fractionalDelay = false;
    int factor = 1, channels = 0, maxBlock = 0, chunkHost = 1;
    KernelVariant variant = fastestVariant();
};

} // namespace tube
