// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The channel chain for a whole block of one or two channels at once.
//
// processChannelBlock gives exactly the samples and end states that calling
// ChannelModel::processSample on each model, sample by sample, would give; it is only
// organised differently, for speed at the oversampled rates:
//
//   - Both channels run together, channel 0 in lane 0 and channel 1 in lane 1. The
//     models are independent, so the order between the channels changes nothing.
//   - The chain is a series of stages that feed forward only: no stage sees what comes
//     after it. So the block is taken in chunks of up to 512 samples and each chunk goes
//     through the chain in passes, a few stages at a time over all of its samples, with
//     the values between passes in small buffers. Within a pass the stages are staggered:
//     a later stage works a few samples behind an earlier one and takes its input from
//     the buffer, so the only serial dependency left in a loop is each filter on its own
//     previous output, and the processor overlaps the stages instead of waiting for one
//     sample's whole chain. Pairs of second-order sections share their double-precision
//     operations that way, in four lanes.
//   - The tangents have no state at all; they run in passes of their own, as many at a
//     time as the instruction set allows, phase by phase over batches of vectors (one
//     compiled copy, called by the four passes).
//   - Everything that depends only on the block's settings (slew limits, 1 - c of the
//     low-passes) is worked out once per pass, with the same float operations the
//     per-sample model uses; the trim gains, drive factors and blend amounts come from
//     the model's TrimDependents, which its design step works out. Each pass takes what
//     it uses from the two models when it starts and gives its states back when it ends,
//     so a short block packs nothing it does not use. While the trims glide (TrimGlide),
//     the chunk's fractions still to go are worked out once, and each pass whose
//     trim-dependent values move moves them along with them, sample by sample; the other
//     passes, and chunks at rest, run without that step.
//   - What a call costs beyond its samples is kept small for short blocks: the section
//     runs start and end group by group on a fixed schedule (sectionRun), so that a block
//     of a few dozen samples costs little more per sample than a long one.
//
// Every per-sample operation is the model's own, in the same order and precision, so
// the results are identical bit for bit; the tests run both and compare. The kernel is
// compiled for several instruction sets (KernelVariant), chosen when the program loads.

#include "ChannelModel.h"
#include "HyperbolicTangent.h"
#include "SimdLanes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#if defined(__clang__)
 #pragma clang fp contract(off)
#endif

namespace tube
{

// processChannelBlock (models, channels, numChannels, numSamples), declared with the
// model, uses the fastest variant below that the processor runs. The caller holds
// denormal flushing, as for processSample. No allocation, no locks.

// The compiled variants of the kernel; they all give the same bits.
enum class KernelVariant
{
    scalarLanes, // plain C++ lanes, the portable yardstick
    native,      // SSE2 on x86-64, NEON on 64-bit ARM, otherwise the scalar lanes
    avx2,        // x86-64 processors with AVX2: SSE2 lanes, eight-wide tangents
    avx512       // x86-64 processors with AVX-512: as avx2, with sixteen-wide tangents
};

bool kernelVariantAvailable (KernelVariant variant) noexcept;

// A given variant (native when the processor lacks it), for tests and measurements.
void processChannelBlock (KernelVariant variant, ChannelModel* const* models, float* const* channels, int numChannels,
                          int numSamples) noexcept;

// The tangent pass of a given variant on its own: values[0 .. count) replaced by their
// hyperbolic tangents; count must be a multiple of 16. For tests.
void hyperbolicTangentsWith (KernelVariant variant, float* values, int count) noexcept;

//==============================================================================
// The kernel behind processChannelBlock, for any lane type of SimdLanes.h (the tests
// also run it on the scalar lanes and expect the same bits).
template <typename Lanes>
struct ChannelPairKernel
{
    using L = Lanes;
    using Float4 = typename Lanes::Float4;
    using Double2 = typename Lanes::Double2;
    using Double4 = typename Lanes::Double4;

    // Samples per pass: small enough for the buffers to stay in the first-level cache,
    // large enough that the staggered passes' lead-in and run-out steps hardly count.
    static constexpr int chunkSize = 512;

    //==========================================================================
    // Lane-packed filter states: lane 0 channel 0, lane 1 channel 1 (lanes 2 and 3 of
    // the float vectors repeat them and are never read back).
    struct HighPass
    {
        Float4 coefficient, x1, y1;
    };

    struct LowPass
    {
        Float4 coefficient, oneMinusCoefficient, y1;
    };

    struct Section
    {
        Double2 b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    struct TriodeStage
    {
        HighPass highPass;
        LowPass lowPass;
        Float4 bias, slewState;
        Float4 gain, maxStep, minStep, blend, makeup;
        Float4 curveScale, curveOffset; // (1.45, 1.45, 3.9, 3.9) and (d, d, -0.35, -0.35)
    };

    // What a call works from: the two models, which every pass reads its coefficients and
    // states from when it starts and writes its states back to when it ends (so that each
    // pass has them in locals, and a short block loads nothing it does not use), and the
    // glide of the trims, counted off chunk by chunk and written back at the end.
    struct State
    {
        ChannelModel* left = nullptr;
        ChannelModel* right = nullptr;
        std::array<std::int32_t, 2> glideRemaining {}, glideLength {}; // per lane, as in TrimGlide
        int slopeStages = 0;                                           // cascade stages any lane runs
    };

    // A trim-dependent value at rest, and its span while gliding: to - from, where a lane at
    // rest gets a span of 0 and its value stays exactly `to`.
    static TUBE_INLINE Float4 trimValue (const State& s, float TrimDependents::*value) noexcept
    {
        return pair (s.left->trims.to.*value, s.right->trims.to.*value);
    }

    static TUBE_INLINE Float4 trimSpan (const State& s, float TrimDependents::*value) noexcept
    {
        const auto span = [value] (const TrimGlide& t) TUBE_INLINE_LAMBDA
        { return t.to.*value - (t.remaining > 0 ? t.from : t.to).*value; };
        return pair (span (s.left->trims), span (s.right->trims));
    }

    //==========================================================================
    static TUBE_INLINE Float4 splat (float v) noexcept { return L::broadcast (v); }
    static TUBE_INLINE Float4 pair (float left, float right) noexcept { return L::lanes (left, right, left, right); }
    // All-ones lanes where the flag is set.
    static TUBE_INLINE Float4 mask (bool left, bool right) noexcept
    {
        return lessThan (splat (0.0f), pair (left ? 1.0f : 0.0f, right ? 1.0f : 0.0f));
    }

    static TUBE_INLINE HighPass loadHighPass (const OnePoleHighPass& l, const OnePoleHighPass& r) noexcept
    {
        return { pair (l.coefficient, r.coefficient), pair (l.x1, r.x1), pair (l.y1, r.y1) };
    }

    static TUBE_INLINE void storeHighPass (const HighPass& s, OnePoleHighPass& l, OnePoleHighPass& r) noexcept
    {
        l.x1 = lane0 (s.x1);
        l.y1 = lane0 (s.y1);
        r.x1 = lane1 (s.x1);
        r.y1 = lane1 (s.y1);
    }

    static TUBE_INLINE LowPass loadLowPass (const OnePoleLowPass& l, const OnePoleLowPass& r) noexcept
    {
        // (1 - coefficient) is what the model computes for every sample.
        return { pair (l.coefficient, r.coefficient), pair (1.0f - l.coefficient, 1.0f - r.coefficient), pair (l.y1, r.y1) };
    }

    static TUBE_INLINE void storeLowPass (const LowPass& s, OnePoleLowPass& l, OnePoleLowPass& r) noexcept
    {
        l.y1 = lane0 (s.y1);
        r.y1 = lane1 (s.y1);
    }

    static TUBE_INLINE Section loadSection (const Biquad& l, const Biquad& r) noexcept
    {
        return { L::doubleLanes (l.b0, r.b0), L::doubleLanes (l.b1, r.b1), L::doubleLanes (l.b2, r.b2),
                 L::doubleLanes (l.a1, r.a1), L::doubleLanes (l.a2, r.a2), L::doubleLanes (l.x1, r.x1),
                 L::doubleLanes (l.x2, r.x2), L::doubleLanes (l.y1, r.y1), L::doubleLanes (l.y2, r.y2) };
    }

    static TUBE_INLINE void storeSection (const Section& s, Biquad& l, Biquad& r) noexcept
    {
        l.x1 = doubleLane0 (s.x1);
        l.x2 = doubleLane0 (s.x2);
        l.y1 = doubleLane0 (s.y1);
        l.y2 = doubleLane0 (s.y2);
        r.x1 = doubleLane1 (s.x1);
        r.x2 = doubleLane1 (s.x2);
        r.y1 = doubleLane1 (s.y1);
        r.y2 = doubleLane1 (s.y2);
    }

    static TUBE_INLINE TriodeStage loadTriode (const tube::TriodeStage& l, const tube::TriodeStage& r, TriodeVoicing voicing,
                                               float gainL, float gainR, float blendL, float blendR) noexcept
    {
        // The block constants of slewLimit, computed as it computes them.
        const auto maxStep = [] (float sampleRate) TUBE_INLINE_LAMBDA { return 24000.0f / sampleRate; };

        TriodeStage s;
        s.highPass = loadHighPass (l.couplingHighPass, r.couplingHighPass);
        s.lowPass = loadLowPass (l.lowPass, r.lowPass);
        s.bias = pair (l.bias, r.bias);
        s.slewState = pair (l.slewState, r.slewState);
        s.gain = pair (gainL, gainR);
        s.maxStep = pair (maxStep (l.sampleRate), maxStep (r.sampleRate));
        s.minStep = pair (-maxStep (l.sampleRate), -maxStep (r.sampleRate));
        s.blend = pair (blendL, blendR);
        s.makeup = splat (voicing.makeup);
        s.curveScale = L::lanes (1.45f, 1.45f, 3.9f, 3.9f);
        s.curveOffset = L::lanes (voicing.offset, voicing.offset, -0.35f, -0.35f);
        return s;
    }

    // The two models' triodes with the trims' gains and blends.
    static TUBE_INLINE TriodeStage triode1Of (const State& s) noexcept
    {
        const TrimDependents &tl = s.left->trims.to, &tr = s.right->trims.to;
        return loadTriode (s.left->triode1, s.right->triode1, triode1Voicing, tl.triode1Gain, tr.triode1Gain,
                           tl.triode1Blend, tr.triode1Blend);
    }

    static TUBE_INLINE TriodeStage triode2Of (const State& s) noexcept
    {
        const TrimDependents &tl = s.left->trims.to, &tr = s.right->trims.to;
        return loadTriode (s.left->triode2, s.right->triode2, triode2Voicing, tl.triode2Gain, tr.triode2Gain,
                           tl.triode2Blend, tr.triode2Blend);
    }

    static TUBE_INLINE State loadState (ChannelModel& l, ChannelModel& r) noexcept
    {
        State s;
        s.left = &l;
        s.right = &r;

        const bool mixL = l.eqNetwork.slopeMix > 0.0f;
        const bool mixR = r.eqNetwork.slopeMix > 0.0f;
        s.slopeStages = std::max (mixL ? l.eqNetwork.slopeOrder : 0, mixR ? r.eqNetwork.slopeOrder : 0);
        s.slopeStages = std::clamp (s.slopeStages, 0, 4);

        s.glideRemaining = { std::max (l.trims.remaining, 0), std::max (r.trims.remaining, 0) };
        s.glideLength = { l.trims.length, r.trims.length };
        return s;
    }

    // Writes the glide's count back (the passes write their own states).
    static TUBE_INLINE void storeState (const State& s, ChannelModel& l, ChannelModel& r) noexcept
    {
        l.trims.remaining = s.glideRemaining[0];
        r.trims.remaining = s.glideRemaining[1];
    }

    //==========================================================================
    // The per-sample steps, each exactly the model's expression.

    // OnePoleHighPass::process: coefficient * (y1 + x - x1)
    static TUBE_INLINE Float4 highPass (Float4 x, Float4 coefficient, Float4& x1, Float4& y1) noexcept
    {
        const Float4 y = coefficient * ((y1 + x) - x1);
        x1 = x;
        y1 = y;
        return y;
    }

    // OnePoleLowPass::process: (1 - coefficient) * x + coefficient * y1
    static TUBE_INLINE Float4 lowPass (Float4 x, Float4 coefficient, Float4 oneMinusCoefficient, Float4& y1) noexcept
    {
        const Float4 y = oneMinusCoefficient * x + coefficient * y1;
        y1 = y;
        return y;
    }

    // Biquad::process followed by processSectionToFloat's float hand-over.
    static TUBE_INLINE Float4 section (Float4 x, const Section& c, Double2& x1, Double2& x2, Double2& y1, Double2& y2) noexcept
    {
        const Double2 xd = widenLowPair (x);
        const Double2 y = c.b0 * xd + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = xd;
        y2 = y1;
        y1 = y;
        return narrowToLowPair (finiteOrZero (y));
    }

    // A trim-dependent value at a sample of a glide (TrimGlide::at, with span = to - from).
    static TUBE_INLINE Float4 glideAt (Float4 to, Float4 span, Float4 fractionToGo) noexcept
    {
        return to - span * fractionToGo;
    }

    // A pass's value at sample i: the block's value at rest, moved along while gliding.
    template <bool gliding>
    static TUBE_INLINE Float4 valueAt (Float4 to, Float4 span, const float* fractions, int i) noexcept
    {
        if constexpr (gliding)
            return glideAt (to, span, L::loadPair (fractions + 2 * i));
        else
            return to;
    }

    // The fractions still to go of a chunk's n samples (two lanes per sample) while the trims
    // glide, as TrimGlide::next gives them sample by sample, and the glide counted off. Two
    // samples at a time (the buffer has room for an odd n's extra one): the samples still to
    // go after each, max (remaining - 1 - i, 0), are whole numbers below 2^24, exact in float
    // arithmetic, and each is divided by the glide's length as fractionToGo divides it. A
    // lane at rest divides its zeros by 1, which gives the same +0 as the model's.
    static TUBE_INLINE void glideFractions (State& s, float* fractions, int n) noexcept
    {
        const std::int32_t remainingL = s.glideRemaining[0], remainingR = s.glideRemaining[1];
        const auto after = [] (std::int32_t remaining) TUBE_INLINE_LAMBDA
        { return static_cast<float> (std::max (remaining - 1, 0)); };
        const auto divisor = [] (std::int32_t remaining, std::int32_t length) TUBE_INLINE_LAMBDA
        { return remaining > 0 ? static_cast<float> (length) : 1.0f; };

        const Float4 first = L::lanes (after (remainingL), after (remainingR), after (remainingL), after (remainingR));
        const Float4 length = pair (divisor (remainingL, s.glideLength[0]), divisor (remainingR, s.glideLength[1]));
        const Float4 zero = splat (0.0f), two = splat (2.0f);
        Float4 done = L::lanes (0.0f, 0.0f, 1.0f, 1.0f); // samples i and i + 1
        for (int i = 0; i < n; i += 2)
        {
            const Float4 toGo = first - done;
            store (fractions + 2 * i, select (lessThan (toGo, zero), zero, toGo) / length);
            done = done + two;
        }

        s.glideRemaining = { std::max (remainingL - n, 0), std::max (remainingR - n, 0) };
    }

    // The first half of saturationCore: the bias follower and the tangent's argument.
    static TUBE_INLINE Float4 saturationArgument (Float4 y, Float4& bias, Float4 drive) noexcept
    {
        bias = splat (0.992f) * bias + splat (0.0035f) * y;
        return (y + splat (0.0055f) * bias) * drive;
    }

    //==========================================================================
    // The passes. Each copies the states it uses into locals, so that they stay in
    // registers while the loop runs, and writes them back at the end.

    // Input trim, coupling high-pass and the saturation's bias: tangent arguments.
    template <bool gliding>
    static TUBE_INLINE void inputFront (State& s, const float* in0, const float* in1, float* out, const float* fractions,
                                        int n) noexcept
    {
        ChannelModel& l = *s.left;
        ChannelModel& r = *s.right;
        const HighPass coupling = loadHighPass (l.inputStage.couplingHighPass, r.inputStage.couplingHighPass);
        const Float4 gain = trimValue (s, &TrimDependents::inputGain), coefficient = coupling.coefficient;
        const Float4 drive = trimValue (s, &TrimDependents::inputDriveFactor);
        const Float4 gainSpan = trimSpan (s, &TrimDependents::inputGain);
        const Float4 driveSpan = trimSpan (s, &TrimDependents::inputDriveFactor);
        Float4 x1 = coupling.x1, y1 = coupling.y1, bias = pair (l.inputStage.bias, r.inputStage.bias);

        for (int i = 0; i < n; ++i)
        {
            const Float4 x = valueAt<gliding> (gain, gainSpan, fractions, i) * L::lanes (in0[i], in1[i], in0[i], in1[i]);
            const Float4 h = highPass (x, coefficient, x1, y1);
            storePair (out + 2 * i, saturationArgument (h, bias, valueAt<gliding> (drive, driveSpan, fractions, i)));
        }

        storeHighPass ({ coefficient, x1, y1 }, l.inputStage.couplingHighPass, r.inputStage.couplingHighPass);
        l.inputStage.bias = lane0 (bias);
        r.inputStage.bias = lane1 (bias);
    }

    // Tangents of count values, in place, as many at a time as the wide lanes hold
    // (four, eight or sixteen; the buffers have room for the rounding up). One
    // evaluation is a long chain of dependent operations, so each of its phases runs
    // over a whole batch of vectors before the next begins, with the values in between
    // kept in small buffers: every operation then finds its inputs ready.
    static TUBE_INLINE void tangents (float* values, int count) noexcept
    {
        if constexpr (L::hasBatchTangents)
        {
            L::batchTangents (values, count);
        }
        else
        {
            using Wide = typename L::Wide;
            constexpr int width = static_cast<int> (sizeof (Wide) / sizeof (float));
            constexpr int batch = 16; // vectors
            constexpr std::size_t size = static_cast<std::size_t> (batch * width);

            alignas (32) float r[size], c[size], k[size], e[size], hxs[size];

            for (int start = 0; start < count; start += batch * width)
            {
                float* const x = values + start;
                const int end = std::min (batch * width, count - start);

                for (int i = 0; i < end; i += width)
                {
                    const auto reduction = tanhLanes::reduce (L::loadWide (x + i));
                    store (r + i, reduction.r);
                    store (c + i, reduction.c);
                    store (k + i, floatFromBits (reduction.k));
                }

                for (int i = 0; i < end; i += width)
                {
                    const auto approximation = tanhLanes::approximate (L::loadWide (r + i));
                    store (e + i, approximation.e);
                    store (hxs + i, approximation.hxs);
                }

                for (int i = 0; i < end; i += width)
                {
                    const auto em1 = tanhLanes::expm1 (L::loadWide (r + i), L::loadWide (c + i), bitsOf (L::loadWide (k + i)),
                                                       L::loadWide (e + i), L::loadWide (hxs + i));
                    store (x + i, tanhLanes::finish (L::loadWide (x + i), em1));
                }
            }
        }
    }

    // A run of consecutive second-order sections, arranged so that the processor can
    // overlap them. Section j works on sample i - j * lag while section 0 works on
    // sample i, and the sections pair up into four-lane groups (2g in lanes 0-1, 2g + 1
    // in lanes 2-3), each loaded from both models and written back to them. The values
    // buffer is worked in place: section j replaces its input with its output, which
    // section j + 1 reads lag steps later, long after it was computed. So nothing
    // carries from one step to the next except each section's own feedback, the
    // sections share every operation in pairs, and each still sees exactly its own
    // sequence of inputs.
    //
    // A group runs from the first step of its first section to the last step of its
    // second, always as a whole: for the lag steps before its second section's first
    // sample, that half works on the lag samples in front of the buffer, and for the lag
    // steps after its first section's last sample, that half works on the lag samples
    // after it. Those results are never used: the second section's states are taken
    // from its model again at its first sample, and the first section's are written
    // back to its model after its last one. The buffer has that room on both sides.
    // So the run costs a few group steps more than its samples, however short it is.
    static constexpr int sectionLag = 4;

    // Two sections in the four lanes of the double vectors: p in lanes 0-1, q in 2-3.
    struct Group
    {
        Double4 b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    // (Each value of a two-lane pair from the two models.)
    static TUBE_INLINE Double2 both (const Biquad& l, const Biquad& r, double Biquad::*value) noexcept
    {
        return L::doubleLanes (l.*value, r.*value);
    }

    static TUBE_INLINE Double4 both (const Biquad& pl, const Biquad& pr, const Biquad& ql, const Biquad& qr,
                                     double Biquad::*value) noexcept
    {
        return L::joinDouble (both (pl, pr, value), both (ql, qr, value));
    }

    static TUBE_INLINE Group loadGroup (const Biquad& pl, const Biquad& pr, const Biquad& ql, const Biquad& qr) noexcept
    {
        return { both (pl, pr, ql, qr, &Biquad::b0), both (pl, pr, ql, qr, &Biquad::b1), both (pl, pr, ql, qr, &Biquad::b2),
                 both (pl, pr, ql, qr, &Biquad::a1), both (pl, pr, ql, qr, &Biquad::a2), both (pl, pr, ql, qr, &Biquad::x1),
                 both (pl, pr, ql, qr, &Biquad::x2), both (pl, pr, ql, qr, &Biquad::y1), both (pl, pr, ql, qr, &Biquad::y2) };
    }

    // q's running states (lanes 2-3) from its models again.
    static TUBE_INLINE void reloadSecond (Group& c, const Biquad& ql, const Biquad& qr) noexcept
    {
        c.x1 = L::joinDouble (L::lowDouble (c.x1), both (ql, qr, &Biquad::x1));
        c.x2 = L::joinDouble (L::lowDouble (c.x2), both (ql, qr, &Biquad::x2));
        c.y1 = L::joinDouble (L::lowDouble (c.y1), both (ql, qr, &Biquad::y1));
        c.y2 = L::joinDouble (L::lowDouble (c.y2), both (ql, qr, &Biquad::y2));
    }

    static TUBE_INLINE void storeStates (Double2 x1, Double2 x2, Double2 y1, Double2 y2, Biquad& l, Biquad& r) noexcept
    {
        l.x1 = doubleLane0 (x1);
        l.x2 = doubleLane0 (x2);
        l.y1 = doubleLane0 (y1);
        l.y2 = doubleLane0 (y2);
        r.x1 = doubleLane1 (x1);
        r.x2 = doubleLane1 (x2);
        r.y1 = doubleLane1 (y1);
        r.y2 = doubleLane1 (y2);
    }

    static TUBE_INLINE void storeFirst (const Group& c, Biquad& pl, Biquad& pr) noexcept
    {
        storeStates (L::lowDouble (c.x1), L::lowDouble (c.x2), L::lowDouble (c.y1), L::lowDouble (c.y2), pl, pr);
    }

    static TUBE_INLINE void storeSecond (const Group& c, Biquad& ql, Biquad& qr) noexcept
    {
        storeStates (L::highDouble (c.x1), L::highDouble (c.x2), L::highDouble (c.y1), L::highDouble (c.y2), ql, qr);
    }

    // One step of a group: p on the sample at a, q on the sample at b, in place.
    static TUBE_INLINE Double4 groupInput (const float* a, const float* b) noexcept
    {
        return L::widenFour (joinLowPairs (L::loadPair (a), L::loadPair (b)));
    }

    static TUBE_INLINE void groupOutput (Double4 y, float* a, float* b) noexcept
    {
        const Float4 out = L::narrowFour (finiteOrZero (y));
        storePair (a, out);
        storePair (b, highPairToLow (out));
    }

    static TUBE_INLINE void groupStep (Group& c, float* a, float* b) noexcept
    {
        const Double4 x = groupInput (a, b);
        const Double4 y = c.b0 * x + c.b1 * c.x1 + c.b2 * c.x2 - c.a1 * c.y1 - c.a2 * c.y2;
        c.x2 = c.x1;
        c.x1 = x;
        c.y2 = c.y1;
        c.y1 = y;
        groupOutput (y, a, b);
    }

    // Two steps of a group, the second on the samples after a and b. Written out so
    // that the states trade places instead of being copied down each step.
    static TUBE_INLINE void groupTwoSteps (Group& c, float* a, float* b) noexcept
    {
        const Double4 x = groupInput (a, b);
        const Double4 y = c.b0 * x + c.b1 * c.x1 + c.b2 * c.x2 - c.a1 * c.y1 - c.a2 * c.y2;
        groupOutput (y, a, b);
        const Double4 xNext = groupInput (a + 2, b + 2);
        const Double4 yNext = c.b0 * xNext + c.b1 * x + c.b2 * c.x1 - c.a1 * y - c.a2 * c.y1;
        groupOutput (yNext, a + 2, b + 2);
        c.x2 = x;
        c.x1 = xNext;
        c.y2 = y;
        c.y1 = yNext;
    }

    // An optional stage in front of the sections, run on sample i in each step with the
    // sections one lag further back (its feedback then overlaps theirs as well).
    struct NoPrelude
    {
        void operator() (float*) const noexcept {}
    };

    // Samples the values buffer must have free in front of sample 0 and after sample n - 1.
    static constexpr int sectionRoom = sectionLag;

    // Steps [from, to) of a run (below) for the members given: the prelude, group 0 and
    // group 1, group 0's first section at step first0 (a step's samples trail it by that
    // much). Every input a step reads was written at least a lag earlier, so two steps go
    // at a time, then the odd one.
    template <bool runPrelude, bool run0, bool run1, int first0, typename Prelude>
    static TUBE_INLINE void sectionSteps (Group& c0, Group& c1, Prelude& prelude, float* values, int from, int to) noexcept
    {
        constexpr int lag = 2 * sectionLag; // in floats
        constexpr int offset1 = 2 * lag;    // group 1's samples behind group 0's, in floats
        int i = from;
        for (; i + 1 < to; i += 2)
        {
            float* const at = values + 2 * (i - first0);
            if constexpr (runPrelude)
            {
                prelude (values + 2 * i);
                prelude (values + 2 * (i + 1));
            }
            if constexpr (run0)
                groupTwoSteps (c0, at, at - lag);
            if constexpr (run1)
                groupTwoSteps (c1, at - offset1, at - offset1 - lag);
        }
        if (i < to)
        {
            float* const at = values + 2 * (i - first0);
            if constexpr (runPrelude)
                prelude (values + 2 * i);
            if constexpr (run0)
                groupStep (c0, at, at - lag);
            if constexpr (run1)
                groupStep (c1, at - offset1, at - offset1 - lag);
        }
    }

    // A run's members and where they start (see sectionRun).
    template <bool hasPrelude, bool twoGroups>
    struct RunShape
    {
        static constexpr int first0 = hasPrelude ? sectionLag : 0; // each group's first step
        static constexpr int first1 = first0 + 2 * sectionLag;
        static constexpr int span = (twoGroups ? first1 : first0) + sectionLag; // every member runs from here to n
    };

    // One section of a group on its own, on two lanes: the group's first (lanes 0-1) or
    // second (lanes 2-3) section as a Section, and steps [from, to) of it on the samples
    // `at` + 2 i.
    static TUBE_INLINE Section firstOf (const Group& c) noexcept
    {
        return { L::lowDouble (c.b0), L::lowDouble (c.b1), L::lowDouble (c.b2), L::lowDouble (c.a1), L::lowDouble (c.a2),
                 L::lowDouble (c.x1), L::lowDouble (c.x2), L::lowDouble (c.y1), L::lowDouble (c.y2) };
    }

    static TUBE_INLINE Section secondOf (const Group& c) noexcept
    {
        return { L::highDouble (c.b0), L::highDouble (c.b1), L::highDouble (c.b2), L::highDouble (c.a1),
                 L::highDouble (c.a2), L::highDouble (c.x1), L::highDouble (c.x2), L::highDouble (c.y1),
                 L::highDouble (c.y2) };
    }

    static TUBE_INLINE void sectionAloneSteps (Section& c, float* at, int from, int to) noexcept
    {
        for (int i = from; i < to; ++i)
        {
            float* const x = at + 2 * i;
            storePair (x, section (L::loadPair (x), c, c.x1, c.x2, c.y1, c.y2));
        }
    }

    // A group's first section's states after running alone, its second's from its models:
    // the group with both running.
    static TUBE_INLINE void joinSecond (Group& c, const Section& p, const Biquad& ql, const Biquad& qr) noexcept
    {
        c.x1 = L::joinDouble (p.x1, both (ql, qr, &Biquad::x1));
        c.x2 = L::joinDouble (p.x2, both (ql, qr, &Biquad::x2));
        c.y1 = L::joinDouble (p.y1, both (ql, qr, &Biquad::y1));
        c.y2 = L::joinDouble (p.y2, both (ql, qr, &Biquad::y2));
    }

    // The steps [4k, 4k + 4) .. [span - 4, span) of a run in a block of at least span samples,
    // where the members start one by one: in its first lag of steps a group's first section
    // runs alone (on two lanes), then the group as a whole. Within such a stretch of a lag of
    // steps the members only read what the others wrote before it, so they run one after
    // the other.
    template <bool hasPrelude, bool twoGroups, int k, typename Prelude>
    static TUBE_INLINE void sectionLeadIn (Group& c0, Group& c1, Prelude& prelude, float* values, EqNetwork& left,
                                           EqNetwork& right, std::size_t first) noexcept
    {
        using Shape = RunShape<hasPrelude, twoGroups>;
        constexpr int from = 4 * k;
        if constexpr (from < Shape::span)
        {
            static_assert (sectionLag == 4);
            sectionSteps<hasPrelude, from >= Shape::first0 + sectionLag, twoGroups && from >= Shape::first1 + sectionLag,
                         Shape::first0> (c0, c1, prelude, values, from, from + 4);
            if constexpr (from == Shape::first0)
            {
                Section p = firstOf (c0);
                sectionAloneSteps (p, values - 2 * Shape::first0, from, from + 4);
                joinSecond (c0, p, left.sections[first + 1], right.sections[first + 1]);
            }
            if constexpr (twoGroups && from == Shape::first1)
            {
                Section p = firstOf (c1);
                sectionAloneSteps (p, values - 2 * Shape::first1, from, from + 4);
                joinSecond (c1, p, left.sections[first + 3], right.sections[first + 3]);
            }
            sectionLeadIn<hasPrelude, twoGroups, k + 1> (c0, c1, prelude, values, left, right, first);
        }
    }

    // The steps [n + 4k, n + 4k + 4) .. [n + span - 4, n + span) of a run in a block of at
    // least span samples, where the members end one by one: once a group's first section is
    // done, its states go back into its models and its second section runs alone for its
    // last lag of steps, then gives its states back as well.
    template <bool twoGroups, int first0, int k>
    static TUBE_INLINE void sectionRunOut (Group& c0, Group& c1, float* values, int n, EqNetwork& left, EqNetwork& right,
                                           std::size_t first) noexcept
    {
        constexpr int first1 = first0 + 2 * sectionLag;
        constexpr int span = (twoGroups ? first1 : first0) + sectionLag;
        constexpr int from = 4 * k; // from n
        if constexpr (from < span)
        {
            NoPrelude none;
            sectionSteps<false, from < first0, twoGroups && from < first1, first0> (c0, c1, none, values, n + from,
                                                                                    n + from + 4);
            if constexpr (from == first0)
            {
                storeFirst (c0, left.sections[first], right.sections[first]);
                Section q = secondOf (c0);
                sectionAloneSteps (q, values - 2 * (first0 + sectionLag), n + from, n + from + 4);
                storeSection (q, left.sections[first + 1], right.sections[first + 1]);
            }
            if constexpr (twoGroups && from == first1)
            {
                storeFirst (c1, left.sections[first + 2], right.sections[first + 2]);
                Section q = secondOf (c1);
                sectionAloneSteps (q, values - 2 * (first1 + sectionLag), n + from, n + from + 4);
                storeSection (q, left.sections[first + 3], right.sections[first + 3]);
            }
            sectionRunOut<twoGroups, first0, k + 1> (c0, c1, values, n, left, right, first);
        }
    }

    // Sections first .. first + 3 (two groups), or first .. first + 1 (one), of both networks
    // over values[0 .. n), which has sectionRoom samples of room on both sides.
    template <bool hasPrelude, bool twoGroups, typename Prelude>
    static TUBE_INLINE void sectionRun (EqNetwork& left, EqNetwork& right, std::size_t first, float* values, int n,
                                        Prelude& prelude) noexcept
    {
        using Shape = RunShape<hasPrelude, twoGroups>;
        constexpr int first0 = Shape::first0, first1 = Shape::first1;
        constexpr int lag = 2 * sectionLag;           // in floats
        constexpr int offset1 = 2 * (first1 - first0); // group 1's samples behind group 0's, in floats
        const int end = (twoGroups ? first1 : first0) + sectionLag + n;

        auto& l = left.sections;
        auto& r = right.sections;
        const std::size_t p0 = first, q0 = first + 1, p1 = first + 2, q1 = first + 3;

        // Separate locals rather than an array, so that the compiler keeps the states in
        // registers from one step to the next.
        Group c0 = loadGroup (l[p0], r[p0], l[q0], r[q0]);
        Group c1 = twoGroups ? loadGroup (l[p1], r[p1], l[q1], r[q1]) : c0;

        if (n >= Shape::span)
        {
            // The usual case: every member starts, and ends, in turn.
            sectionLeadIn<hasPrelude, twoGroups, 0> (c0, c1, prelude, values, left, right, first);
            sectionSteps<hasPrelude, true, twoGroups, first0> (c0, c1, prelude, values, Shape::span, n);
            sectionRunOut<twoGroups, first0, 0> (c0, c1, values, n, left, right, first);
            return;
        }
        else
        {
            // From one step where a member starts, ends or changes hands to the next, in one
            // loop for every combination of running members.
            for (int i = 0; i < end;)
            {
                int next = end;
                for (const int step : { hasPrelude ? n : end, first0, first0 + sectionLag, first0 + n,
                                        first0 + sectionLag + n, first1, first1 + sectionLag, first1 + n })
                    if (step > i && step < next)
                        next = step;

                const bool runPrelude = hasPrelude && i < n;
                const bool run0 = i >= first0 && i < first0 + sectionLag + n;
                const bool run1 = twoGroups && i >= first1;
                for (; i < next; ++i)
                {
                    float* const at = values + 2 * (i - first0);
                    if (runPrelude)
                        prelude (values + 2 * i);
                    if (run0)
                        groupStep (c0, at, at - lag);
                    if (run1)
                        groupStep (c1, at - offset1, at - offset1 - lag);
                }

                // q's first sample: its states as the model has them; p's last one done: its
                // states back into the model.
                if (i == first0 + sectionLag)
                    reloadSecond (c0, l[q0], r[q0]);
                if (i == first0 + n)
                    storeFirst (c0, l[p0], r[p0]);
                if (twoGroups && i == first1 + sectionLag)
                    reloadSecond (c1, l[q1], r[q1]);
                if (twoGroups && i == first1 + n)
                    storeFirst (c1, l[p1], r[p1]);
            }

            storeSecond (c0, l[q0], r[q0]);
            if constexpr (twoGroups)
                storeSecond (c1, l[q1], r[q1]);
        }
    }

    // The high-attenuation slope cascade, in the lanes whose model runs it. A stage
    // outside a lane's slopeOrder, or a lane with slopeMix 0, keeps its value and its
    // state, as the model skips them.
    static TUBE_INLINE void slopeCascade (State& s, float* values, int n) noexcept
    {
        EqNetwork& left = s.left->eqNetwork;
        EqNetwork& right = s.right->eqNetwork;
        const bool mixL = left.slopeMix > 0.0f;
        const bool mixR = right.slopeMix > 0.0f;
        std::array<LowPass, 4> cascade;
        std::array<Float4, 4> active; // per lane: slopeMix > 0 and the stage is within slopeOrder
        for (std::int32_t k = 0; k < 4; ++k)
        {
            const auto stage = static_cast<std::size_t> (k);
            cascade[stage] = loadLowPass (left.slopeCascade[stage], right.slopeCascade[stage]);
            active[stage] = mask (mixL && k < left.slopeOrder, mixR && k < right.slopeOrder);
        }
        const Float4 mixActive = mask (mixL, mixR), mix = pair (left.slopeMix, right.slopeMix);
        const int stages = s.slopeStages;

        for (int i = 0; i < n; ++i)
        {
            const Float4 x = L::loadPair (values + 2 * i);
            Float4 l = x;
            for (int k = 0; k < stages; ++k)
            {
                auto& stage = cascade[static_cast<std::size_t> (k)];
                Float4 y1 = stage.y1;
                const Float4 y = lowPass (l, stage.coefficient, stage.oneMinusCoefficient, y1);
                stage.y1 = select (active[static_cast<std::size_t> (k)], y, stage.y1);
                l = select (active[static_cast<std::size_t> (k)], y, l);
            }
            storePair (values + 2 * i, select (mixActive, x + mix * (l - x), x));
        }

        for (std::size_t stage = 0; stage < cascade.size(); ++stage)
            storeLowPass (cascade[stage], left.slopeCascade[stage], right.slopeCascade[stage]);
    }

    // A triode's curve blend and low-pass, from v and its two tangents (lanes 0-1 the
    // first, lanes 2-3 the second).
    static TUBE_INLINE Float4 triodeBack (Float4 v, Float4 tangents, Float4 blend, Float4 makeup, Float4 lpC,
                              Float4 lpOneMinusC, Float4& lpY1) noexcept
    {
        const Float4 w = tangents - L::broadcast (0.08f) * highPairToLow (tangents);
        const Float4 out = (v + (w - v) * blend) * makeup;
        return lowPass (out, lpC, lpOneMinusC, lpY1);
    }

    // Two stages over n samples in one loop, the second stageLag samples behind the
    // first. The first leaves each result in a buffer that the second reads stageLag
    // steps later, so within a step the two are independent and the processor overlaps
    // their feedback loops instead of waiting for one sample's whole chain.
    static constexpr int stageLag = 4;

    template <typename First, typename Second>
    static TUBE_INLINE void staggered (int n, First&& first, Second&& second) noexcept
    {
        const int lead = std::min (stageLag, n);
        for (int i = 0; i < lead; ++i)
            first (i);
        for (int i = lead; i < n; ++i)
        {
            first (i);
            second (i - stageLag);
        }
        for (int i = std::max (0, n - stageLag); i < n; ++i)
            second (i);
    }

    // A triode's coupling high-pass, bias follower and slew limiter, with its state in
    // locals while a pass runs.
    struct TriodeFrontRun
    {
        Float4 coefficient, gain, maxStep, minStep, scale, offset;
        Float4 x1, y1, bias, slewState;

        explicit TriodeFrontRun (const TriodeStage& t) noexcept
            : coefficient (t.highPass.coefficient), gain (t.gain), maxStep (t.maxStep), minStep (t.minStep),
              scale (t.curveScale), offset (t.curveOffset), x1 (t.highPass.x1), y1 (t.highPass.y1), bias (t.bias),
              slewState (t.slewState)
        {
        }

        // The states back into the two models' stage.
        TUBE_INLINE void finish (tube::TriodeStage& l, tube::TriodeStage& r) const noexcept
        {
            storeHighPass ({ coefficient, x1, y1 }, l.couplingHighPass, r.couplingHighPass);
            l.bias = lane0 (bias);
            r.bias = lane1 (bias);
            l.slewState = lane0 (slewState);
            r.slewState = lane1 (slewState);
        }

        // The plate swing v of input x into vOut, the arguments of its two tangents
        // into argsOut (1.45 v + d and 3.9 v - 0.35 side by side), at the stage's gain.
        TUBE_INLINE void step (Float4 x, Float4 stageGain, float* vOut, float* argsOut) noexcept
        {
            const Float4 h = highPass (x, coefficient, x1, y1);
            bias = L::broadcast (0.9982f) * bias + L::broadcast (0.00018f) * h;
            const Float4 target = (h - L::broadcast (0.035f) * bias) * stageGain;

            // step < -maxStep ? -maxStep : std::min (step, maxStep)
            Float4 stepSize = target - slewState;
            stepSize = select (lessThan (stepSize, minStep), minStep, simd::minimum (stepSize, maxStep));
            const Float4 v = slewState + stepSize;
            slewState = v;

            storePair (vOut, v);
            store (argsOut, duplicateLowPair (v) * scale + offset);
        }
    };

    // The top shelf, then the first triode's front half: plate swings into vOut,
    // tangent arguments into argsOut. The shelf's output replaces values.
    template <bool gliding>
    static TUBE_INLINE void triode1Front (State& s, float* values, float* vOut, float* argsOut, const float* fractions,
                                          int n) noexcept
    {
        ChannelModel& l = *s.left;
        ChannelModel& r = *s.right;
        Section shelf = loadSection (l.eqNetwork.topShelf, r.eqNetwork.topShelf);
        TriodeFrontRun triode (triode1Of (s));
        const Float4 gainSpan = trimSpan (s, &TrimDependents::triode1Gain);

        staggered (n,
                   [&] (int i) TUBE_INLINE_LAMBDA
                   {
                       float* const x = values + 2 * i;
                       storePair (x, section (L::loadPair (x), shelf, shelf.x1, shelf.x2, shelf.y1, shelf.y2));
                   },
                   [&] (int i) TUBE_INLINE_LAMBDA
                   {
                       triode.step (L::loadPair (values + 2 * i), valueAt<gliding> (triode.gain, gainSpan, fractions, i),
                                    vOut + 2 * i, argsOut + 4 * i);
                   });

        storeSection (shelf, l.eqNetwork.topShelf, r.eqNetwork.topShelf);
        triode.finish (l.triode1, r.triode1);
    }

    // The first triode's back half (its curve blend and low-pass, from its plate swings
    // and tangents) into values, then the second triode's front half, whose plate
    // swings and tangent arguments replace the first's in v and args.
    template <bool gliding>
    static TUBE_INLINE void triode1BackTriode2Front (State& s, float* values, float* v, float* args, const float* fractions,
                                                     int n) noexcept
    {
        ChannelModel& l = *s.left;
        ChannelModel& r = *s.right;
        const TriodeStage t = triode1Of (s);
        const Float4 blend = t.blend, makeup = t.makeup;
        const Float4 lpC = t.lowPass.coefficient, lpOneMinusC = t.lowPass.oneMinusCoefficient;
        const Float4 blendSpan = trimSpan (s, &TrimDependents::triode1Blend);
        const Float4 gainSpan = trimSpan (s, &TrimDependents::triode2Gain);
        Float4 lpY1 = t.lowPass.y1;
        TriodeFrontRun triode (triode2Of (s));

        staggered (n,
                   [&] (int i) TUBE_INLINE_LAMBDA
                   {
                       storePair (values + 2 * i, triodeBack (L::loadPair (v + 2 * i), L::load (args + 4 * i),
                                                             valueAt<gliding> (blend, blendSpan, fractions, i), makeup,
                                                             lpC, lpOneMinusC, lpY1));
                   },
                   [&] (int i) TUBE_INLINE_LAMBDA
                   {
                       triode.step (L::loadPair (values + 2 * i), valueAt<gliding> (triode.gain, gainSpan, fractions, i),
                                    v + 2 * i, args + 4 * i);
                   });

        l.triode1.lowPass.y1 = lane0 (lpY1);
        r.triode1.lowPass.y1 = lane1 (lpY1);
        triode.finish (l.triode2, r.triode2);
    }

    // The input stage's low-pass, the pad, the network's coupling high-pass and its
    // low-pass, with their states in locals while the sections run behind them.
    struct InputBackRun
    {
        Float4 lpC, lpOneMinusC, padC, eqC, eqOneMinusC, padGain;
        Float4 lpY1, padX1, padY1, eqY1;

        InputBackRun (const LowPass& lp, const HighPass& pad, const LowPass& eq) noexcept
            : lpC (lp.coefficient), lpOneMinusC (lp.oneMinusCoefficient), padC (pad.coefficient), eqC (eq.coefficient),
              eqOneMinusC (eq.oneMinusCoefficient), padGain (L::broadcast (eqPadGain)), lpY1 (lp.y1), padX1 (pad.x1),
              padY1 (pad.y1), eqY1 (eq.y1)
        {
        }

        TUBE_INLINE void operator() (float* sample) noexcept
        {
            Float4 x = lowPass (L::loadPair (sample), lpC, lpOneMinusC, lpY1);
            x = x * padGain;
            x = highPass (x, padC, padX1, padY1);
            storePair (sample, lowPass (x, eqC, eqOneMinusC, eqY1));
        }

        TUBE_INLINE void finish (ChannelModel& l, ChannelModel& r) const noexcept
        {
            storeLowPass ({ lpC, lpOneMinusC, lpY1 }, l.inputStage.lowPass, r.inputStage.lowPass);
            storeHighPass ({ padC, padX1, padY1 }, l.eqNetwork.padHighPass, r.eqNetwork.padHighPass);
            storeLowPass ({ eqC, eqOneMinusC, eqY1 }, l.eqNetwork.lowPass, r.eqNetwork.lowPass);
        }
    };

    // The input stage's back half and the network's first four sections.
    static TUBE_INLINE void inputBackAndSections (State& s, float* values, int n) noexcept
    {
        ChannelModel& l = *s.left;
        ChannelModel& r = *s.right;
        InputBackRun run (loadLowPass (l.inputStage.lowPass, r.inputStage.lowPass),
                          loadHighPass (l.eqNetwork.padHighPass, r.eqNetwork.padHighPass),
                          loadLowPass (l.eqNetwork.lowPass, r.eqNetwork.lowPass));
        sectionRun<true, true> (l.eqNetwork, r.eqNetwork, 0, values, n, run);
        run.finish (l, r);
    }

    // Triode 2's back half, then the output stage up to its tangent's argument.
    template <bool gliding>
    static TUBE_INLINE void triode2BackOutputFront (State& s, const float* v, const float* args, float* out,
                                                    const float* fractions, int n) noexcept
    {
        ChannelModel& l = *s.left;
        ChannelModel& r = *s.right;
        const TriodeStage t = triode2Of (s);
        const HighPass coupling = loadHighPass (l.outputStage.couplingHighPass, r.outputStage.couplingHighPass);
        const Float4 blend = t.blend, makeup = t.makeup;
        const Float4 lpC = t.lowPass.coefficient, lpOneMinusC = t.lowPass.oneMinusCoefficient;
        const Float4 coefficient = coupling.coefficient, drive = trimValue (s, &TrimDependents::outputDriveFactor);
        const Float4 blendSpan = trimSpan (s, &TrimDependents::triode2Blend);
        const Float4 driveSpan = trimSpan (s, &TrimDependents::outputDriveFactor);
        Float4 lpY1 = t.lowPass.y1, x1 = coupling.x1, y1 = coupling.y1, bias = pair (l.outputStage.bias, r.outputStage.bias);

        for (int i = 0; i < n; ++i)
        {
            const Float4 x = triodeBack (L::loadPair (v + 2 * i), L::load (args + 4 * i),
                                         valueAt<gliding> (blend, blendSpan, fractions, i), makeup, lpC, lpOneMinusC, lpY1);
            const Float4 h = highPass (x, coefficient, x1, y1);
            storePair (out + 2 * i, saturationArgument (h, bias, valueAt<gliding> (drive, driveSpan, fractions, i)));
        }

        l.triode2.lowPass.y1 = lane0 (lpY1);
        r.triode2.lowPass.y1 = lane1 (lpY1);
        storeHighPass ({ coefficient, x1, y1 }, l.outputStage.couplingHighPass, r.outputStage.couplingHighPass);
        l.outputStage.bias = lane0 (bias);
        r.outputStage.bias = lane1 (bias);
    }

    // Output low-pass, the non-finite guard and the output trim, into the channels.
    template <bool gliding>
    static TUBE_INLINE void outputBack (State& s, const float* values, float* out0, float* out1, const float* fractions,
                                        int n) noexcept
    {
        ChannelModel& l = *s.left;
        ChannelModel& r = *s.right;
        const LowPass lowPassIn = loadLowPass (l.outputStage.lowPass, r.outputStage.lowPass);
        const Float4 lpC = lowPassIn.coefficient, lpOneMinusC = lowPassIn.oneMinusCoefficient;
        const Float4 gain = trimValue (s, &TrimDependents::outputGain), gainSpan = trimSpan (s, &TrimDependents::outputGain);
        Float4 lpY1 = lowPassIn.y1;

        for (int i = 0; i < n; ++i)
        {
            const Float4 o = lowPass (L::loadPair (values + 2 * i), lpC, lpOneMinusC, lpY1);
            const Float4 y = simd::finiteFloatOrZero (o) * valueAt<gliding> (gain, gainSpan, fractions, i);
            out0[i] = lane0 (y);
            out1[i] = lane1 (y);
        }

        l.outputStage.lowPass.y1 = lane0 (lpY1);
        r.outputStage.lowPass.y1 = lane1 (lpY1);
    }

    // Whether a trim-dependent value moves in this call's glide in either lane: its values
    // before and after differ. (A value that does not move has a span of exactly 0, and the
    // passes give it the same bits whether they glide it or not.)
    static TUBE_INLINE bool moves (const State& s, float TrimDependents::*value) noexcept
    {
        const auto glides = [value] (const TrimGlide& t) TUBE_INLINE_LAMBDA
        {
            std::uint32_t from, to;
            std::memcpy (&from, &(t.from.*value), sizeof from);
            std::memcpy (&to, &(t.to.*value), sizeof to);
            return t.remaining > 0 && from != to;
        };
        return glides (s.left->trims) || glides (s.right->trims);
    }

    //==========================================================================
    // A chunk of up to chunkSize samples through every pass. While the trims glide, each pass
    // whose trim-dependent values move works them out sample by sample; the others, and every
    // pass at rest, take the block's values.
    static TUBE_INLINE void processChunk (State& s, const float* in0, const float* in1, float* out0, float* out1,
                                          int n) noexcept
    {
        // Two floats per sample (the two lanes), four for the triodes' tangents. The
        // tangent passes work in whole vectors of up to sixteen values, so the buffers
        // have a few spare samples; those are zeroed and their results ignored. The
        // sections also need room in front of the values (zeroed, so that nothing reads
        // an undefined value).
        constexpr int spare = 8;
        static_assert (spare >= sectionRoom);
        alignas (32) float valuesWithRoom[2 * (sectionRoom + chunkSize + spare)];
        float* const values = valuesWithRoom + 2 * sectionRoom;
        std::fill (valuesWithRoom, values, 0.0f);
        alignas (32) float plate[2 * chunkSize];
        alignas (32) float args[4 * (chunkSize + spare)];

        const auto clearSpare = [n] (float* buffer, int valuesPerSample) TUBE_INLINE_LAMBDA
        {
            std::fill (buffer + valuesPerSample * n, buffer + valuesPerSample * (n + spare), 0.0f);
        };

        const bool gliding = s.glideRemaining[0] > 0 || s.glideRemaining[1] > 0;
        alignas (16) float fractions[2 * chunkSize + 2];
        if (gliding)
            glideFractions (s, fractions, n);
        const auto moving = [&s, gliding] (float TrimDependents::*a, float TrimDependents::*b) TUBE_INLINE_LAMBDA
        { return gliding && (moves (s, a) || moves (s, b)); };

        if (moving (&TrimDependents::inputGain, &TrimDependents::inputDriveFactor))
            inputFront<true> (s, in0, in1, values, fractions, n);
        else
            inputFront<false> (s, in0, in1, values, fractions, n);
        clearSpare (values, 2);
        tangents (values, 2 * n);
        inputBackAndSections (s, values, n);
        NoPrelude none;
        sectionRun<false, true> (s.left->eqNetwork, s.right->eqNetwork, 4, values, n, none);
        sectionRun<false, false> (s.left->eqNetwork, s.right->eqNetwork, 8, values, n, none);

        if (s.slopeStages > 0)
            slopeCascade (s, values, n);

        clearSpare (args, 4);
        if (moving (&TrimDependents::triode1Gain, &TrimDependents::triode1Gain))
            triode1Front<true> (s, values, plate, args, fractions, n);
        else
            triode1Front<false> (s, values, plate, args, fractions, n);
        tangents (args, 4 * n);
        if (moving (&TrimDependents::triode1Blend, &TrimDependents::triode2Gain))
            triode1BackTriode2Front<true> (s, values, plate, args, fractions, n);
        else
            triode1BackTriode2Front<false> (s, values, plate, args, fractions, n);
        tangents (args, 4 * n);
        if (moving (&TrimDependents::triode2Blend, &TrimDependents::outputDriveFactor))
            triode2BackOutputFront<true> (s, plate, args, values, fractions, n);
        else
            triode2BackOutputFront<false> (s, plate, args, values, fractions, n);
        clearSpare (values, 2);
        tangents (values, 2 * n);
        if (moving (&TrimDependents::outputGain, &TrimDependents::outputGain))
            outputBack<true> (s, values, out0, out1, fractions, n);
        else
            outputBack<false> (s, values, out0, out1, fractions, n);
    }

    static TUBE_INLINE void process (ChannelModel* const* models, float* const* channels, int numChannels,
                                     int numSamples) noexcept
    {
        if (numChannels <= 0 || numSamples <= 0)
            return;

        // A single channel still runs both lanes: lane 1 carries a throw-away copy of
        // the model on the same input. (Made only then: a model's construction works out
        // its trims, which costs as much as a short block.)
        std::optional<ChannelModel> standIn;
        ChannelModel& left = *models[0];
        ChannelModel& right = numChannels > 1 ? *models[1] : standIn.emplace (left);

        float* const ch0 = channels[0];
        float* const ch1 = numChannels > 1 ? channels[1] : nullptr;
        alignas (16) float discard[chunkSize];

        State s = loadState (left, right);

        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int n = std::min (chunkSize, numSamples - start);
            const float* const in1 = ch1 != nullptr ? ch1 + start : ch0 + start;
            float* const out1 = ch1 != nullptr ? ch1 + start : discard;
            processChunk (s, ch0 + start, in1, ch0 + start, out1, n);
        }

        storeState (s, left, right);
    }
};

} // namespace tube
