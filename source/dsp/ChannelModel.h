// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-channel signal model of the tube rack: input trim, input saturation,
// passive-equaliser network, two triode stages, output saturation, output trim.
//
// Everything here is plain data plus small operations on it, using the standard
// library only, so the model can be driven one sample at a time from the plug-in,
// from tests or from any offline tool. One ChannelModel carries one audio channel.
//
// Precision is part of the sound: the one-pole filters, the non-linear cores and
// the trims run in single precision, the eleven second-order sections in double.
// The cores' hyperbolic tangent is the model's own (HyperbolicTangent.h), so that
// they round the same on every platform and C library.
// Denormal flushing is the caller's job (the audio thread runs with FTZ/DAZ).
// All arithmetic lives in ChannelModel.cpp, which switches off FMA contraction
// for clang itself; never build it with fast-math or -ffp-contract=fast, and
// give GCC -ffp-contract=off where the target has FMA instructions.

#include <array>
#include <cstdint>
#include <cstring>

namespace tube
{

//==============================================================================
// Switch positions of the equaliser's frequency selectors, in Hz.

inline constexpr std::array<float, 4> lowFrequencies { 20.0f, 30.0f, 60.0f, 100.0f };
inline constexpr std::array<float, 7> highBoostFrequencies { 4000.0f, 5000.0f, 6000.0f, 8000.0f,
                                                             10000.0f, 12000.0f, 16000.0f };
inline constexpr std::array<float, 3> highAttenFrequencies { 5000.0f, 10000.0f, 20000.0f };

//==============================================================================
// The control values of one block. The defaults are the values the product runs
// its unpublished equaliser controls at (every section flat) with both trims at 0 dB.
struct ChannelSettings
{
    float inputDb = 0.0f;                  // input trim, dB
    float lowBoost = 0.0f;
    float lowAtten = 0.0f;
    std::int32_t lowFreqIndex = 2;         // index into lowFrequencies, clamped when used
    float highBoost = 0.0f;
    float bandwidth = 5.0f;
    float highQ = 1.0f;
    std::int32_t highFreqIndex = 3;        // index into highBoostFrequencies, clamped when used
    float highAtten = 0.0f;
    std::int32_t highAttenFreqIndex = 1;   // index into highAttenFrequencies, clamped when used
    std::int32_t highAttenSlopeIndex = 0;  // 0..3 -> one to four cascade stages, clamped when used
    float outputDb = 0.0f;                 // output trim, dB
    bool lfExtension = false;              // lowers the coupling and pad corners
};

// Settings compared bit for bit, for the design step's caches: a negative zero or a NaN counts
// as a change like any other value.
template <typename T>
inline bool sameBits (T a, T b) noexcept
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Every setting that the network's design reads: all but the two trims.
inline bool sameNetworkSettings (const ChannelSettings& a, const ChannelSettings& b) noexcept
{
    return sameBits (a.lowBoost, b.lowBoost) && sameBits (a.lowAtten, b.lowAtten) && a.lowFreqIndex == b.lowFreqIndex
           && sameBits (a.highBoost, b.highBoost) && sameBits (a.bandwidth, b.bandwidth) && sameBits (a.highQ, b.highQ)
           && a.highFreqIndex == b.highFreqIndex && sameBits (a.highAtten, b.highAtten)
           && a.highAttenFreqIndex == b.highAttenFreqIndex && a.highAttenSlopeIndex == b.highAttenSlopeIndex
           && a.lfExtension == b.lfExtension;
}

inline bool sameTrims (const ChannelSettings& a, const ChannelSettings& b) noexcept
{
    return sameBits (a.inputDb, b.inputDb) && sameBits (a.outputDb, b.outputDb);
}

//==============================================================================
// First-order RC high-pass (a coupling capacitor), single precision.
struct OnePoleHighPass
{
    float coefficient = 0.0f;
    float x1 = 0.0f; // previous input
    float y1 = 0.0f; // previous output

    // RC / (RC + 1/fs), worked out in double and stored as float.
    void setTimeConstant (double rcSeconds, double sampleRate) noexcept;

    // y = coefficient * (y1 + x - x1)
    float process (float x) noexcept;

    void reset() noexcept { x1 = 0.0f; y1 = 0.0f; }
};

// First-order low-pass (stray capacitance and tube bandwidth), single precision.
struct OnePoleLowPass
{
    float coefficient = 0.0f;
    float y1 = 0.0f;

    // exp(-2 pi fc / fs), worked out in double and stored as float.
    void setCorner (double cornerHz, double sampleRate) noexcept;

    // y = (1 - coefficient) * x + coefficient * y1
    float process (float x) noexcept;

    void reset() noexcept { y1 = 0.0f; }
};

// The three second-order shapes the equaliser is voiced with.
enum class SectionType
{
    lowShelf,
    highShelf,
    peaking
};

// What one second-order section should be: its shape, centre/corner, Q and gain.
// Frequency, Q and gain are float control values; the design itself is in double.
struct SectionDesign
{
    SectionType type = SectionType::peaking;
    float frequency = 1000.0f; // Hz
    float q = 0.7071f;
    float gainDb = 0.0f;
};

// Second-order section, direct form I, double precision. Coefficients are
// normalised by a0.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    // Sets the coefficients from the audio-equaliser cookbook forms (with the Q
    // definition of alpha); leaves the running state alone.
    void design (const SectionDesign& design, double sampleRate) noexcept;

    // y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, summed in that order
    double process (double x) noexcept;

    void reset() noexcept { x1 = 0.0; x2 = 0.0; y1 = 0.0; y2 = 0.0; }
};

// Runs a float value through a section in double and hands back a float for the
// next stage. A section that has blown up (its result infinite or NaN) passes 0
// rather than poisoning everything after it.
float processSectionToFloat (Biquad& section, float x) noexcept;

//==============================================================================
// Stage records. Every stage is coupling high-pass -> non-linear core -> low-pass.

struct InputStage
{
    OnePoleHighPass couplingHighPass;
    OnePoleLowPass lowPass;
    double sampleRate = 44100.0;
    float bias = 0.0f; // slow follower of the core's input: the shifting operating point
};

struct EqNetwork
{
    double sampleRate = 44100.0;
    OnePoleHighPass padHighPass;
    std::array<Biquad, 10> sections {};
    OnePoleLowPass lowPass;
    std::array<OnePoleLowPass, 4> slopeCascade {};
    std::int32_t slopeOrder = 1; // how many cascade stages the high-attenuation slope uses, 1..4
    float slopeMix = 0.0f;       // 0..1, how much of the cascade's output replaces the signal
    Biquad topShelf;
};

struct TriodeStage
{
    OnePoleHighPass couplingHighPass;
    OnePoleLowPass lowPass;
    float sampleRate = 44100.0f;
    float slewState = 0.0f; // last slew-limited plate swing
    float bias = 0.0f;      // cathode-bias follower
};

struct OutputStage
{
    OnePoleHighPass couplingHighPass;
    OnePoleLowPass lowPass;
    double sampleRate = 44100.0;
    float bias = 0.0f;
};

//==============================================================================
// The non-linear cores and their voicings, exposed so that they can be checked
// on their own.

struct SaturationVoicing
{
    float k0; // fixed extra drive
    float k1; // extra drive per dB of input trim above 0 dB
};

struct TriodeVoicing
{
    float gain;   // G: stage gain at 0 dB trim
    float offset; // d: grid offset, makes the curve asymmetric
    float makeup; // M: level after the stage
};

inline constexpr SaturationVoicing inputStageVoicing { 0.08f, 0.025f };
inline constexpr TriodeVoicing triode1Voicing { 1.24f, 0.08f, 5.5f };
inline constexpr TriodeVoicing triode2Voicing { 1.08f, 0.03f, 1.5310875177383423f }; // +3.7 dB
inline constexpr SaturationVoicing outputStageVoicing { 0.1f, 0.018f };

// Fixed −9.709 dB pad in front of the passive network.
inline constexpr float eqPadGain = 0.327001690864563f;

// The factor the saturation core scales its input by at a given drive: 1 + 0.18 (k0 + k1 drive).
float saturationDriveFactor (SaturationVoicing voicing, float drive) noexcept;

// Saturation core: updates the bias follower and returns the saturated sample.
float saturationCore (float& bias, float y, float driveFactor) noexcept;
float saturationCore (float& bias, float y, SaturationVoicing voicing, float drive) noexcept;

// Moves slewState towards target by at most 24000/sampleRate and returns the new value.
float slewLimit (float& slewState, float target, float sampleRate) noexcept;

// A triode's gain at a given drive (G + 0.045 drive), and how much of its curve that gain
// blends in (0.06 .. 0.32).
float triodeGain (TriodeVoicing voicing, float drive) noexcept;
float triodeBlend (float gain) noexcept;

// Triode core: bias follower, gain, slew limit, transfer curve and blend.
float triodeCore (TriodeStage& stage, float h, TriodeVoicing voicing, float gain, float blend) noexcept;
float triodeCore (TriodeStage& stage, float h, TriodeVoicing voicing, float drive) noexcept;

// Trim gains: a float power of ten of dB/20 above −100 dB, exactly 0 at or below.
// The input control enters 10 dB low; the output trim carries +1.05 dB of make-up.
float inputTrimGain (float inputDb) noexcept;
float outputTrimGain (float outputDb) noexcept;

// 1 / (2 pi f), the RC time constant of a first-order corner at f Hz, in double.
double timeConstantForCorner (double cornerHz) noexcept;

//==============================================================================
// Everything in the chain that follows the two trims: their gains, and what the input
// trim's drive (how far it is pushed past 0 dB) sets in every stage.
struct TrimDependents
{
    float inputGain = 0.0f;
    float inputDriveFactor = 1.0f;  // saturationDriveFactor of the input stage
    float triode1Gain = 0.0f;
    float triode1Blend = 0.0f;
    float triode2Gain = 0.0f;
    float triode2Blend = 0.0f;
    float outputDriveFactor = 1.0f; // saturationDriveFactor of the output stage
    float outputGain = 0.0f;

    static TrimDependents forTrims (float inputDb, float outputDb) noexcept;
};

// A change of the trims is not a step: every trim-dependent quantity moves in a straight
// line from its old value to its new one over a given number of samples, one step per
// sample, and lands exactly on the new value at the last of them. A step would modulate
// the signal at the rate of the changes, which is heard as zipper noise under automation.
// The longest glide: its sample counts stay exact in a float's mantissa.
inline constexpr std::int32_t maxTrimGlideSamples = 1 << 23;

struct TrimGlide
{
    TrimDependents from, to;   // values before and after the change
    std::int32_t length = 0;   // samples the glide takes
    std::int32_t remaining = 0; // samples of it still to run; 0 when at rest on `to`

    // Where a quantity stands at a given fraction of the glide still to go (1 at the start,
    // 0 at the end, which gives exactly `target`). The vector kernel uses the same expression.
    static float at (float start, float target, float fractionToGo) noexcept
    {
        return target - (target - start) * fractionToGo;
    }

    // The fraction still to go after the sample that leaves `remainingAfter` samples.
    static float fractionToGo (std::int32_t remainingAfter, std::int32_t glideLength) noexcept
    {
        return static_cast<float> (remainingAfter) / static_cast<float> (glideLength);
    }

    // The values of the last sample the glide gave (`from` before the first, `to` at rest).
    TrimDependents current() const noexcept;

    // The values for one sample, counting it off the glide.
    TrimDependents next() noexcept
    {
        if (remaining > 0)
            --remaining;
        return current();
    }

    // At rest on the given values.
    static TrimGlide steady (const TrimDependents& values) noexcept { return { values, values, 0, 0 }; }
};

//==============================================================================
// Everything the design step derives from a block's settings, before it touches
// any filter. Pure: the same settings and rate always give the same design.
struct EqDesign
{
    float lowFreq = 0.0f;
    float highBoostFreq = 0.0f;
    float highAttenFreq = 0.0f;
    float lowBoostNorm = 0.0f;
    float lowAttenNorm = 0.0f;
    float interactionAmount = 0.0f; // low boost and cut applied together
    float highAttenNorm = 0.0f;
    float lowFreqNorm = 0.0f;
    float bandwidthNorm = 0.0f;
    float highQ = 1.0f;             // high Q after its clamp to 0.55..1.85
    float highQWidth = 1.0f;
    float shape1 = 0.0f;
    float shape2 = 0.0f;
    std::array<SectionDesign, 10> sections {};
    std::int32_t slopeOrder = 1;
    float slopeMix = 0.0f;
    float slopeCorner = 0.0f;       // Hz
};

EqDesign designEq (const ChannelSettings& settings, double sampleRate) noexcept;

//==============================================================================
// The complete state of one channel's signal path.
struct ChannelModel
{
    ChannelSettings settings = initialSettings();
    double sampleRate = 44100.0;
    InputStage inputStage;
    EqNetwork eqNetwork;
    TriodeStage triode1;
    TriodeStage triode2;
    OutputStage outputStage;
    TrimGlide trims = TrimGlide::steady (TrimDependents::forTrims (initialSettings().inputDb, initialSettings().outputDb));

    // What the ten sections and the slope cascade were last designed from. Their coefficients
    // are a pure function of these, worked out with sines, cosines and exponentials that are
    // exact to the last bit (CorrectlyRounded.h) and take microseconds; a design step that
    // would give them the very same inputs (as every block does while only the trims move)
    // keeps the coefficients they already have, which are the same bits.
    struct DesignedFor
    {
        std::array<SectionDesign, 10> sections {};
        float slopeCorner = 0.0f;
        double sampleRate = 0.0;
        bool valid = false;
    };
    DesignedFor designedFor;

    // What the coupling capacitors were last set for: the low-frequency extension at the
    // stages' rates. (A few divisions, which a block whose settings have not changed skips.)
    struct CouplingsSetFor
    {
        double inputRate = 0.0, outputRate = 0.0, networkRate = 0.0;
        bool lfExtension = false;
        bool valid = false;
    };
    CouplingsSetFor couplingsSetFor;

    // Sets every rate, designs the rate-dependent fixed filters and resets (below).
    void prepare (double newSampleRate) noexcept;

    // Puts the running states where a long silence leaves them under the current settings
    // and rate, so that silence in gives silence out from the first sample: zero everywhere
    // except the triodes' standing offsets. The slope cascade and the coefficients are left
    // alone, and a glide of the trims ends on its new values. Call it after configure when the
    // settings have just changed.
    void reset() noexcept;

    // Copies the block's settings and designs every filter that depends on them. A change of
    // the trims glides over the next trimGlideSamples samples (see TrimGlide), starting from
    // wherever a running glide stands; 0 applies the new trims at once and ends any glide.
    // Only what changed is worked out again: unchanged trims keep their dependents, and an
    // unchanged network (every setting but the trims, at the same rate) its coefficients.
    void configure (const ChannelSettings& newSettings, std::int32_t trimGlideSamples = 0) noexcept;

    // The same with the trims' dependents already worked out for these settings
    // (TrimDependents::forTrims of their two trims), as another channel's model has them.
    void configure (const ChannelSettings& newSettings, std::int32_t trimGlideSamples,
                    const TrimDependents& trimDependents) noexcept;

    // Designs the sections and the slope cascade from the settings (configure's second half).
    void designNetwork() noexcept;

    // One sample through the whole chain.
    float processSample (float sample) noexcept;

    // The settings a model holds before its first design step: the product's
    // fixed equaliser values, 0 dB trims, low-frequency extension on.
    static ChannelSettings initialSettings() noexcept
    {
        ChannelSettings s;
        s.lfExtension = true;
        return s;
    }
};

//==============================================================================
// The chain for a whole block of one or two channels at once (StereoChain.h): the same
// samples and end states as processSample on each model, sample by sample, only much
// faster. models[ch] runs channels[ch], in place; numChannels is 1 or 2.
void processChannelBlock (ChannelModel* const* models, float* const* channels, int numChannels, int numSamples) noexcept;

} // namespace tube
