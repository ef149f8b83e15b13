// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "HalfBandOversampler.h"

#include "HalfBandLanes.h"
#include "HalfBandStage.h"

#include <algorithm>
#include <cstring>

// (GCC has no contraction pragma; the build passes -ffp-contract=off to every unit.)
#if defined(__clang__)
 #pragma clang fp contract(off)
#endif

#if TUBE_HALFBAND_VECTORS && (defined(__x86_64__) || defined(__i386__))
 // The AVX variants need both vector extensions and an x86 target, so with TUBE_SIMD_FORCE_SCALAR
 // defined they drop out together with the native vectors.
 #define TUBE_HALFBAND_X86 1
#else
 #define TUBE_HALFBAND_X86 0
#endif

namespace tube
{

namespace
{
    // Room after every buffer for the widest vector's run-out past the valid samples.
    constexpr int slack = 64;

    // Chunks' worth of room in every history buffer beyond the one a chunk needs (see
    // HalfBandOversampler::Stage), in samples of the stage's lower rate, at least.
    constexpr int historyRoom = 1024;

    // The window of a history buffer moves on by the samples a chunk consumed; once it would
    // run past the room, the history it starts with is copied back to the front.
    void advanceHistory (int& start, int consumed, int windowEnd, std::vector<float>* const* buffers, const int* kept,
                         int numBuffers) noexcept
    {
        // After this step the window starts with the last kept[b] samples that came before the
        // next chunk's input. With windowEnd 1024 and chunks of 512, the starts run 0, 512, 1024;
        // the next sum, 1536, is past the end and triggers the copy.
        start += consumed;
        if (start <= windowEnd)
            return;
        // The kept lengths differ because an even history is longer than an odd one. A long filter
        // can keep more samples than start has moved, so source and destination may overlap, which
        // memmove allows and memcpy does not.
        for (int b = 0; b < numBuffers; ++b)
            std::memmove (buffers[b]->data(), buffers[b]->data() + start, sizeof (float) * (size_t) kept[b]);
        start = 0;
    }
} // namespace

//==============================================================================
// The engine's block loops for one lane type: chunk by chunk through all the stages.
template <typename Lanes>
struct HalfBandPipeline
{
    template <int Channels>
    using Kernel = halfband::StageKernel<Lanes, Channels>;

    // Takes one chunk up through the cascade. A stage writes straight into the next stage's
    // history buffer, behind the samples that stage still needs, so no copy is made between
    // stages.
    template <int Channels>
    static TUBE_INLINE void upChunk (HalfBandOversampler& e, const float* const* input, int offset, int length) noexcept
    {
        using K = Kernel<Channels>;
        auto& stages = e.stages;
        const int numStages = (int) stages.size();

        // New input goes right behind the upSpan samples of history. It is doubled because the
        // kernel expects 2x, which makes up for the zeros that up-sampling inserts.
        for (int ch = 0; ch < Channels; ++ch)
            K::scaledCopy (input[ch] + offset, stages[0].upHistory[(size_t) ch].data() + stages[0].upStart + stages[0].upSpan,
                           length, 2.0f);

        // Counted at the lower rate of the stage about to run. With three stages and a chunk of
        // 256 host samples it is 256, 512, 1024, and the last stage writes 2048 samples.
        int count = length;
        for (int s = 0; s < numStages; ++s)
        {
            auto& stage = stages[(size_t) s];
            const bool last = s == numStages - 1;
            const float* history[(size_t) Channels];
            float* out[(size_t) Channels];
            for (int ch = 0; ch < Channels; ++ch)
            {
                history[ch] = stage.upHistory[(size_t) ch].data() + stage.upStart;
                if (last)
                {
                    // The kernel may write a few samples past the chunk's end. Chunks run in
                    // ascending order, so the next one overwrites them, and after the last one
                    // they land in the slack.
                    out[ch] = e.oversampled[(size_t) ch].data() + (size_t) offset * (size_t) e.factor;
                }
                else
                {
                    auto& next = stages[(size_t) s + 1];
                    // next.upStart still belongs to this chunk here, since the next stage moves
                    // its window only after its own filter has run.
                    out[ch] = next.upHistory[(size_t) ch].data() + next.upStart + next.upSpan;
                }
            }

            // The next stage's input is held doubled, as the reference stage holds it.
            const auto& f = stage.filters.up;
            K::up (history, out, count, f.taps.data(), f.numTaps(), f.centre, last ? 1.0f : 2.0f);

            std::vector<float>* buffers[2] = { &stage.upHistory[0], &stage.upHistory[1] };
            const int kept[2] = { stage.upSpan, stage.upSpan };
            // The window moves only after the filter has run, because the history pointers were
            // taken from the old start. Both channels share that start, so they have to be
            // advanced in a single call. For mono, Channels is 1 and the second, empty buffer is
            // not touched.
            advanceHistory (stage.upStart, count, stage.windowEnd, buffers, kept, Channels);
            count *= 2;
        }
    }

    // Takes one chunk down from the top stage to the host rate, then through the fractional delay.
    // Between stages the signal passes through scratch and is split into the even and odd
    // histories of the stage below.
    template <int Channels>
    static TUBE_INLINE void downChunk (HalfBandOversampler& e, float* const* output, int offset, int length) noexcept
    {
        using K = Kernel<Channels>;
        auto& stages = e.stages;
        const int numStages = (int) stages.size();

        // Where a stage's down filter takes its next even and odd inputs.
        const auto evenInput = [] (HalfBandOversampler::Stage& stage, int ch) TUBE_INLINE_LAMBDA
        { return stage.downEven[(size_t) ch].data() + stage.downStart + stage.downSpan; };
        // The odd phase meets only the centre tap, so its history is a plain delay of numTaps
        // samples. With 10 taps the even input is written 19 samples into the window and the odd
        // input 10.
        const auto oddInput = [] (HalfBandOversampler::Stage& stage, int ch) TUBE_INLINE_LAMBDA
        { return stage.downOdd[(size_t) ch].data() + stage.downStart + stage.downOddDelay; };

        // For three stages and 256 host samples this is 1024: the 2048 oversampled samples split
        // into 1024 even and 1024 odd ones.
        int count = length << (numStages - 1); // outputs of the top stage
        {
            auto& top = stages.back();
            for (int ch = 0; ch < Channels; ++ch)
                K::split (e.oversampled[(size_t) ch].data() + (size_t) offset * (size_t) e.factor, evenInput (top, ch),
                          oddInput (top, ch), count);
        }

        for (int s = numStages - 1; s >= 0; --s)
        {
            auto& stage = stages[(size_t) s];
            const float* even[(size_t) Channels];
            const float* odd[(size_t) Channels];
            float* out[(size_t) Channels];
            for (int ch = 0; ch < Channels; ++ch)
            {
                even[ch] = stage.downEven[(size_t) ch].data() + stage.downStart;
                odd[ch] = stage.downOdd[(size_t) ch].data() + stage.downStart;
                // One scratch buffer serves all the stages. This works because a stage's output is
                // split into the histories below before the next pass of the loop overwrites it.
                out[ch] = e.scratch[(size_t) ch].data();
            }

            const auto& f = stage.filters.down;
            K::down (even, odd, out, count, f.taps.data(), f.numTaps(), f.centre);

            // The order is even and odd of channel 0, then of channel 1, so the first 2 * Channels
            // entries cover exactly the channels in use. The lengths in kept must follow the same
            // order.
            std::vector<float>* buffers[4] = { &stage.downEven[0], &stage.downOdd[0], &stage.downEven[1], &stage.downOdd[1] };
            const int kept[4] = { stage.downSpan, stage.downOddDelay, stage.downSpan, stage.downOddDelay };
            advanceHistory (stage.downStart, count, stage.windowEnd, buffers, kept, 2 * Channels);

            if (s > 0)
            {
                // The stage below takes half as many pairs as there are samples here. Its
                // downStart has not moved yet for this chunk, so the split lands directly behind
                // its history.
                auto& below = stages[(size_t) s - 1];
                for (int ch = 0; ch < Channels; ++ch)
                    K::split (out[ch], evenInput (below, ch), oddInput (below, ch), count / 2);
                count /= 2;
            }
        }

        // The fractional delay, as juce::dsp::DelayLine's Thiran interpolation runs it with
        // a whole part of zero: y[t] = x[t - 1] + a (x[t] - y[t - 1]).
        for (int ch = 0; ch < Channels; ++ch)
        {
            const float* in = e.scratch[(size_t) ch].data();
            float* out = output[ch] + offset;
            if (! e.fractionalDelay)
            {
                std::memcpy (out, in, sizeof (float) * (size_t) length);
                continue;
            }

            // With a = -0.2, a delay of 1.5 samples, a unit impulse comes out as -0.2, 0.96,
            // 0.192, 0.0384 and so on, which sums to 1.
            const float a = e.allpass;
            float x1 = e.allpassInput[(size_t) ch], y1 = e.allpassOutput[(size_t) ch];
            for (int i = 0; i < length; ++i)
            {
                const float x = in[i];
                // On the right-hand side y1 is still the previous output and x1 the previous
                // input, so x1 may be replaced only after this line.
                y1 = x1 + a * (x - y1);
                x1 = x;
                out[i] = y1;
            }
            // Stored so that the next chunk or block carries on without a break.
            e.allpassInput[(size_t) ch] = x1;
            e.allpassOutput[(size_t) ch] = y1;
        }
    }

    static TUBE_INLINE void up (HalfBandOversampler& e, const float* const* input, int numChannels, int numSamples) noexcept
    {
        // A block of 600 with chunkHost 256 runs as 256, 256 and 88. Chunks must go in order,
        // since each one filters against the history the one before left behind.
        for (int offset = 0; offset < numSamples; offset += e.chunkHost)
        {
            const int length = std::min (e.chunkHost, numSamples - offset);
            // The channel count becomes a template argument here, so the kernels' channel loops
            // have constant bounds.
            if (numChannels > 1)
                upChunk<2> (e, input, offset, length);
            else
                upChunk<1> (e, input, offset, length);
        }
    }

    static TUBE_INLINE void down (HalfBandOversampler& e, float* const* output, int numChannels, int numSamples) noexcept
    {
        for (int offset = 0; offset < numSamples; offset += e.chunkHost)
        {
            const int length = std::min (e.chunkHost, numSamples - offset);
            if (numChannels > 1)
                downChunk<2> (e, output, offset, length);
            else
                downChunk<1> (e, output, offset, length);
        }
    }
};

//==============================================================================
// The variants: each one the whole pipeline inlined into one function, so that only code
// inside the AVX ones is compiled for AVX (see StereoChain.cpp).
namespace
{
#if defined(__GNUC__)
 // flatten asks the compiler to inline the whole call tree of the function it marks.
 #define TUBE_HALFBAND_FLATTEN __attribute__ ((flatten))
#else
 #define TUBE_HALFBAND_FLATTEN
#endif

#if TUBE_HALFBAND_VECTORS
    using NativeLanes = halfband::Lanes<4>; // SSE2 on x86-64, NEON on 64-bit ARM
#else
    using NativeLanes = halfband::ScalarLanes;
#endif

    TUBE_HALFBAND_FLATTEN void upScalar (HalfBandOversampler& e, const float* const* in, int c, int n) noexcept
    {
        HalfBandPipeline<halfband::ScalarLanes>::up (e, in, c, n);
    }
    TUBE_HALFBAND_FLATTEN void downScalar (HalfBandOversampler& e, float* const* out, int c, int n) noexcept
    {
        HalfBandPipeline<halfband::ScalarLanes>::down (e, out, c, n);
    }
    TUBE_HALFBAND_FLATTEN void upNative (HalfBandOversampler& e, const float* const* in, int c, int n) noexcept
    {
        HalfBandPipeline<NativeLanes>::up (e, in, c, n);
    }
    TUBE_HALFBAND_FLATTEN void downNative (HalfBandOversampler& e, float* const* out, int c, int n) noexcept
    {
        HalfBandPipeline<NativeLanes>::down (e, out, c, n);
    }

#if TUBE_HALFBAND_X86
    __attribute__ ((target ("avx2"))) TUBE_HALFBAND_FLATTEN
    void upAvx2 (HalfBandOversampler& e, const float* const* in, int c, int n) noexcept
    {
        HalfBandPipeline<halfband::Lanes<8>>::up (e, in, c, n);
    }
    __attribute__ ((target ("avx2"))) TUBE_HALFBAND_FLATTEN
    void downAvx2 (HalfBandOversampler& e, float* const* out, int c, int n) noexcept
    {
        HalfBandPipeline<halfband::Lanes<8>>::down (e, out, c, n);
    }
    // AVX-512F has fused multiply-adds of its own, so this pair depends on contraction being off
    // to give the same bits as the others.
    __attribute__ ((target ("avx512f"))) TUBE_HALFBAND_FLATTEN
    void upAvx512 (HalfBandOversampler& e, const float* const* in, int c, int n) noexcept
    {
        HalfBandPipeline<halfband::Lanes<16>>::up (e, in, c, n);
    }
    __attribute__ ((target ("avx512f"))) TUBE_HALFBAND_FLATTEN
    void downAvx512 (HalfBandOversampler& e, float* const* out, int c, int n) noexcept
    {
        HalfBandPipeline<halfband::Lanes<16>>::down (e, out, c, n);
    }
#endif

    // The compiled pair of a variant: the one asked for if the processor has it, else native.
    struct Kernels
    {
        void (*up) (HalfBandOversampler&, const float* const*, int, int) noexcept;
        void (*down) (HalfBandOversampler&, float* const*, int, int) noexcept;
    };

    Kernels kernelsFor (KernelVariant v) noexcept
    {
        // An unavailable variant is replaced before the switch, so no AVX function is handed out
        // on a processor that lacks it.
        switch (kernelVariantAvailable (v) ? v : KernelVariant::native)
        {
            case KernelVariant::scalarLanes: return { upScalar, downScalar };
#if TUBE_HALFBAND_X86
            case KernelVariant::avx2: return { upAvx2, downAvx2 };
            case KernelVariant::avx512: return { upAvx512, downAvx512 };
#else
            // Without the x86 functions these cases fall through to the native pair.
            case KernelVariant::avx2:
            case KernelVariant::avx512:
#endif
            case KernelVariant::native: break;
        }
        return { upNative, downNative };
    }
} // namespace

//==============================================================================
KernelVariant HalfBandOversampler::fastestVariant() noexcept
{
    // Tested from the widest down. This also supplies the initial value of the variant member.
    return kernelVariantAvailable (KernelVariant::avx512) ? KernelVariant::avx512
         : kernelVariantAvailable (KernelVariant::avx2)   ? KernelVariant::avx2
                                                          : KernelVariant::native;
}

void HalfBandOversampler::prepare (const std::vector<HalfBandStageFilters>& newStages, bool withFractionalDelay,
                                   float allpassCoefficient, int numChannels, int maxBlockSize)
{
    channels = std::clamp (numChannels, 1, 2);
    maxBlock = std::max (1, maxBlockSize);
    factor = 1 << (int) newStages.size();
    fractionalDelay = withFractionalDelay;
    allpass = allpassCoefficient;
    // At 8 times, 2048 / 8 gives 256 host samples per chunk, or the block size if that is smaller.
    // The lower bound of 1 keeps the chunk loops advancing even if the division gives 0.
    chunkHost = std::max (1, std::min (maxBlock, chunkAtTopRate / factor));

    stages.assign (newStages.size(), {});
    int stageInput = chunkHost; // samples per chunk at the stage's lower rate
    size_t longestOutput = 0;
    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        stage.filters = newStages[s];
        // For n + 1 taps this is 2n + 1, the distance between the oldest and newest input of the
        // outermost pair: 10 taps give 19.
        stage.upSpan = 2 * stage.filters.up.numTaps() - 1;
        stage.downSpan = 2 * stage.filters.down.numTaps() - 1;
        stage.downOddDelay = stage.filters.down.numTaps();

        // Per chunk, the up filter takes the stage's input (the previous stage writes it
        // there, two per sample it takes), and the down filter as many even and odd inputs;
        // each window can start anywhere up to windowEnd.
        stage.windowEnd = std::max (historyRoom, 2 * stageInput);
        for (int ch = 0; ch < 2; ++ch)
        {
            const int used = ch < channels ? 1 : 0;
            // Sized for the worst case: a window starting at windowEnd, a full chunk of new input
            // behind its history, and slack for vectors that read or write past the end. For
            // windowEnd 1024 and stageInput 256 that is 1344, plus the history length. A channel
            // not in use gets empty buffers.
            const int room = stage.windowEnd + stageInput + slack;
            stage.upHistory[(size_t) ch].assign ((size_t) (used * (stage.upSpan + room)), 0.0f);
            stage.downEven[(size_t) ch].assign ((size_t) (used * (stage.downSpan + room)), 0.0f);
            stage.downOdd[(size_t) ch].assign ((size_t) (used * (stage.downOddDelay + room)), 0.0f);
        }
        // On the way down a stage yields stageInput samples per chunk, so scratch has to hold the
        // largest of these.
        longestOutput = std::max (longestOutput, (size_t) stageInput);
        stageInput *= 2;
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        const size_t used = ch < channels ? 1 : 0;
        // The slack is doubled because up-sampling writes two samples per lane, so its run-out is
        // about twice as long.
        oversampled[(size_t) ch].assign (used * ((size_t) maxBlock * (size_t) factor + 2 * slack), 0.0f);
        scratch[(size_t) ch].assign (used * (longestOutput + slack), 0.0f);
    }

    // The buffers are already zero at this point, but the delay's state still has to be cleared
    // when the engine is prepared again.
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        for (auto* buffers : { &stage.upHistory, &stage.downEven, &stage.downOdd })
            for (auto& b : *buffers)
                std::fill (b.begin(), b.end(), 0.0f);
        // Any start would do for buffers full of zeros; going back to 0 gives the full room before
        // the next copy.
        stage.upStart = 0;
        stage.downStart = 0;
    }
    allpassInput = {};
    allpassOutput = {};
}

void HalfBandOversampler::processUp (const float* const* input, int numChannels, int numSamples) noexcept
{
    // Excess channels and samples are ignored, not reported. The check for an empty cascade
    // protects the accesses to the first and last stage further down.
    numChannels = std::min (numChannels, channels);
    numSamples = std::min (numSamples, maxBlock);
    if (numChannels <= 0 || numSamples <= 0 || stages.empty())
        return;

    // Looked up per call, so setVariant takes effect with the next block. The histories are plain
    // floats in the same layout for all variants, so a switch carries on from the same state.
    kernelsFor (variant).up (*this, input, numChannels, numSamples);
}

void HalfBandOversampler::processDown (float* const* output, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, channels);
    numSamples = std::min (numSamples, maxBlock);
    if (numChannels <= 0 || numSamples <= 0 || stages.empty())
        return;

    kernelsFor (variant).down (*this, output, numChannels, numSamples);
}

} // namespace tube
