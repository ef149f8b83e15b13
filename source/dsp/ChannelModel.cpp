// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChannelModel.h"
#include "CorrectlyRounded.h"
#include "HyperbolicTangent.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <cmath>

// The arithmetic below is written in the exact order the sound was tuned with.
// Fusing a multiply and an add into one FMA would round differently, so keep
// the compiler from contracting expressions in this unit.
// (GCC has no such pragma; build this unit with -ffp-contract=off.)
#if defined(__clang__)
 #pragma clang fp contract(off)
#endif

namespace tube
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Fixed corners of the rate-dependent filters.
    constexpr double inputCouplingHz = 3.0;   // until the first design step sets 3 or 5.5 Hz
    constexpr double inputLowPassHz = 360000.0;
    constexpr double eqLowPassHz = 520000.0;
    constexpr double triode1CouplingHz = 4.0;
    constexpr double triode1LowPassHz = 320000.0;
    constexpr double triode2CouplingHz = 5.0;
    constexpr double triode2LowPassHz = 300000.0;

    // The pad's coupling corner: 2 Hz with the low-frequency extension, 5 Hz without.
    constexpr double padCouplingExtendedHz = 2.0;
    constexpr double padCouplingNormalHz = 5.0;

    // Input and output coupling corners, set by every design step.
    constexpr float couplingExtendedHz = 3.0f;
    constexpr float couplingNormalHz = 5.5f;

    // The fixed air shelf at the end of the passive network.
    constexpr SectionDesign topShelfDesign { SectionType::highShelf, 11200.0f, 0.58f, 1.25f };

    // Largest plate swing per second the triodes can follow.
    constexpr float slewRatePerSecond = 24000.0f;

    // The passive network is modelled as one section per audible feature of the
    // hardware's curves. Gains that the controls drive to 0 dB give A = 1, which
    // makes the section exactly flat.
    SectionDesign section (SectionType type, float frequency, float q, float gainDb) noexcept
    {
        return SectionDesign { type, frequency, q, gainDb };
    }

    float runTriodeStage (TriodeStage& stage, float x, TriodeVoicing voicing, float gain, float blend) noexcept
    {
        x = stage.couplingHighPass.process (x);
        x = triodeCore (stage, x, voicing, gain, blend);
        return stage.lowPass.process (x);
    }

    // Where a one-pole low-pass comes to rest with a constant input, found with the filter's
    // own float arithmetic (a contraction that settles within a few steps at our rates), so
    // that feeding the same input again leaves it exactly there.
    float lowPassRestingValue (OnePoleLowPass filter, float input) noexcept
    {
        filter.y1 = input;
        for (int step = 0; step < 64; ++step)
        {
            const float before = filter.y1;
            if (std::equal_to<float>() (filter.process (input), before)) // exactly: a fixed point
                break;
        }
        return filter.y1;
    }

    // What a triode stage puts out, settled, when its grid sees silence: the core's transfer
    // curve is not zero at rest, so the stage sits at a small standing offset.
    float triodeRestingOutput (TriodeStage stage, TriodeVoicing voicing, float gain, float blend) noexcept
    {
        stage.bias = 0.0f;
        stage.slewState = 0.0f;
        return lowPassRestingValue (stage.lowPass, triodeCore (stage, 0.0f, voicing, gain, blend));
    }

    bool sameDesign (const SectionDesign& a, const SectionDesign& b) noexcept
    {
        return a.type == b.type && sameBits (a.frequency, b.frequency) && sameBits (a.q, b.q)
               && sameBits (a.gainDb, b.gainDb);
    }

    // The trims behave like a dB-to-gain conversion with −100 dB as silence.
    float decibelsToGain (float db) noexcept
    {
        return db > -100.0f ? powerOfTen (db * 0.05f) : 0.0f;
    }
} // namespace

//==============================================================================
void OnePoleHighPass::setTimeConstant (double rcSeconds, double sampleRate) noexcept
{
    coefficient = static_cast<float> (rcSeconds / (rcSeconds + 1.0 / sampleRate));
}

float OnePoleHighPass::process (float x) noexcept
{
    const float y = coefficient * (y1 + x - x1);
    x1 = x;
    y1 = y;
    return y;
}

void OnePoleLowPass::setCorner (double cornerHz, double sampleRate) noexcept
{
    coefficient = static_cast<float> (exponential (-2.0 * pi * cornerHz / sampleRate));
}

float OnePoleLowPass::process (float x) noexcept
{
    const float y = (1.0f - coefficient) * x + coefficient * y1;
    y1 = y;
    return y;
}

double Biquad::process (double x) noexcept
{
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

void Biquad::design (const SectionDesign& d, double sampleRate) noexcept
{
    // Gain in float, as the controls are; everything after it in double.
    const float gainA = powerOfTen (d.gainDb / 40.0f);
    const float rootA = std::sqrt (gainA);

    const double A = gainA;
    const double w0 = 2.0 * pi * static_cast<double> (d.frequency) / sampleRate;
    const double c = cosine (w0);
    const double alpha = sine (w0) / (2.0 * static_cast<double> (d.q));
    const double s = 2.0 * static_cast<double> (rootA) * alpha;

    double nb0 = 1.0, nb1 = 0.0, nb2 = 0.0, na0 = 1.0, na1 = 0.0, na2 = 0.0;

    switch (d.type)
    {
        case SectionType::lowShelf:
            nb0 = A * ((A + 1.0) - (A - 1.0) * c + s);
            nb1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
            nb2 = A * ((A + 1.0) - (A - 1.0) * c - s);
            na0 = (A + 1.0) + (A - 1.0) * c + s;
            na1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
            na2 = (A + 1.0) + (A - 1.0) * c - s;
            break;

        case SectionType::highShelf:
            nb0 = A * ((A + 1.0) + (A - 1.0) * c + s);
            nb1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
            nb2 = A * ((A + 1.0) + (A - 1.0) * c - s);
            na0 = (A + 1.0) - (A - 1.0) * c + s;
            na1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
            na2 = (A + 1.0) - (A - 1.0) * c - s;
            break;

        case SectionType::peaking:
            nb0 = 1.0 + alpha * A;
            nb1 = -2.0 * c;
            nb2 = 1.0 - alpha * A;
            na0 = 1.0 + alpha / A;
            na1 = -2.0 * c;
            na2 = 1.0 - alpha / A;
            break;
    }

    b0 = nb0 / na0;
    b1 = nb1 / na0;
    b2 = nb2 / na0;
    a1 = na1 / na0;
    a2 = na2 / na0;
}

float processSectionToFloat (Biquad& sectionFilter, float x) noexcept
{
    const double y = sectionFilter.process (static_cast<double> (x));
    return std::isfinite (y) ? static_cast<float> (y) : 0.0f;
}

//==============================================================================
float saturationDriveFactor (SaturationVoicing voicing, float drive) noexcept
{
    return 1.0f + 0.18f * (voicing.k0 + voicing.k1 * drive);
}

float saturationCore (float& bias, float y, float driveFactor) noexcept
{
    // The bias drifts with the signal, which slightly shifts the operating point
    // under sustained level and gives the stage its even-order colour.
    bias = 0.992f * bias + 0.0035f * y;
    return hyperbolicTangent ((y + 0.0055f * bias) * driveFactor);
}

float saturationCore (float& bias, float y, SaturationVoicing voicing, float drive) noexcept
{
    return saturationCore (bias, y, saturationDriveFactor (voicing, drive));
}

float slewLimit (float& slewState, float target, float sampleRate) noexcept
{
    const float maxStep = slewRatePerSecond / sampleRate;
    float step = target - slewState;
    step = step < -maxStep ? -maxStep : std::min (step, maxStep);
    const float v = slewState + step;
    slewState = v;
    return v;
}

float triodeGain (TriodeVoicing voicing, float drive) noexcept
{
    // Driving the input harder also raises the stage gain.
    return voicing.gain + 0.045f * drive;
}

float triodeBlend (float gain) noexcept
{
    // The hotter the stage, the more of the curve is blended in.
    return std::clamp (std::max (gain - 1.1f, 0.0f) * 0.12f + 0.06f, 0.06f, 0.32f);
}

float triodeCore (TriodeStage& stage, float h, TriodeVoicing voicing, float drive) noexcept
{
    const float gain = triodeGain (voicing, drive);
    return triodeCore (stage, h, voicing, gain, triodeBlend (gain));
}

float triodeCore (TriodeStage& stage, float h, TriodeVoicing voicing, float gain, float blend) noexcept
{
    // Cathode bias follows the signal slowly and pulls the grid against it.
    stage.bias = 0.9982f * stage.bias + 0.00018f * h;

    const float target = (h - 0.035f * stage.bias) * gain;

    // The plate cannot swing faster than the tube and its load allow.
    const float v = slewLimit (stage.slewState, target, stage.sampleRate);

    // Asymmetric transfer curve. It is not zero at v = 0, so a freshly reset
    // stage puts out a small offset that the following coupling capacitors drain.
    const float w = hyperbolicTangent (1.45f * v + voicing.offset) - 0.08f * hyperbolicTangent (3.9f * v - 0.35f);

    return (v + (w - v) * blend) * voicing.makeup;
}

float inputTrimGain (float inputDb) noexcept
{
    // The input control enters the chain 10 dB below its printed value.
    return decibelsToGain (inputDb - 10.0f);
}

float outputTrimGain (float outputDb) noexcept
{
    // The output stage carries a fixed +1.05 dB of make-up on top of the trim.
    return decibelsToGain (outputDb + 1.05f);
}

double timeConstantForCorner (double cornerHz) noexcept
{
    return 1.0 / (2.0 * pi * cornerHz);
}

//==============================================================================
TrimDependents TrimDependents::forTrims (float inputDb, float outputDb) noexcept
{
    // How far the input trim is pushed past 0 dB: it drives every stage harder.
    const float drive = std::max (inputDb, 0.0f);

    TrimDependents t;
    t.inputGain = inputTrimGain (inputDb);
    t.inputDriveFactor = saturationDriveFactor (inputStageVoicing, drive);
    t.triode1Gain = triodeGain (triode1Voicing, drive);
    t.triode1Blend = triodeBlend (t.triode1Gain);
    t.triode2Gain = triodeGain (triode2Voicing, drive);
    t.triode2Blend = triodeBlend (t.triode2Gain);
    t.outputDriveFactor = saturationDriveFactor (outputStageVoicing, drive);
    t.outputGain = outputTrimGain (outputDb);
    return t;
}

TrimDependents TrimGlide::current() const noexcept
{
    if (remaining <= 0)
        return to;

    const float f = fractionToGo (remaining, length);

    TrimDependents t;
    t.inputGain = at (from.inputGain, to.inputGain, f);
    t.inputDriveFactor = at (from.inputDriveFactor, to.inputDriveFactor, f);
    t.triode1Gain = at (from.triode1Gain, to.triode1Gain, f);
    t.triode1Blend = at (from.triode1Blend, to.triode1Blend, f);
    t.triode2Gain = at (from.triode2Gain, to.triode2Gain, f);
    t.triode2Blend = at (from.triode2Blend, to.triode2Blend, f);
    t.outputDriveFactor = at (from.outputDriveFactor, to.outputDriveFactor, f);
    t.outputGain = at (from.outputGain, to.outputGain, f);
    return t;
}

//==============================================================================
EqDesign designEq (const ChannelSettings& s, double sampleRate) noexcept
{
    EqDesign d;

    // Selector switches: any index out of range lands on the nearest end stop.
    d.lowFreq = lowFrequencies[static_cast<std::size_t> (std::clamp (s.lowFreqIndex, 0, 3))];
    d.highBoostFreq = highBoostFrequencies[static_cast<std::size_t> (std::clamp (s.highFreqIndex, 0, 6))];
    d.highAttenFreq = highAttenFrequencies[static_cast<std::size_t> (std::clamp (s.highAttenFreqIndex, 0, 2))];

    d.lowBoostNorm = std::clamp (s.lowBoost / 14.0f, 0.0f, 1.0f);
    d.lowAttenNorm = std::clamp (s.lowAtten / 14.0f, 0.0f, 1.0f);

    // On the hardware, boosting and cutting the lows together does not cancel:
    // the two networks interact and carve the famous shelf-plus-dip curve. That
    // only happens with both applied, fully from 7 upwards on both.
    d.interactionAmount = std::clamp (2.0f * std::min (d.lowBoostNorm, d.lowAttenNorm), 0.0f, 1.0f);

    d.highAttenNorm = std::clamp (s.highAtten / 14.0f, 0.0f, 1.0f);
    d.lowFreqNorm = std::clamp ((d.lowFreq - 20.0f) / 80.0f, 0.0f, 1.0f);
    d.bandwidthNorm = std::clamp (s.bandwidth / 10.0f, 0.0f, 1.0f);

    // The sharpness control maps onto a width factor: 1.85 (broad) at 0.55,
    // exactly 1 at 1, 0.55 (narrow) at 1.85, linear on either side of 1.
    d.highQ = s.highQ < 0.55f ? 0.55f : std::min (1.85f, s.highQ);
    const float q = d.highQ;
    d.highQWidth = q <= 1.0f ? 1.85f - (q - 0.55f) * 0.85f / 0.45f
                             : 1.0f - (q - 1.0f) * 0.45f / 0.85f;

    // The skirts of the boost follow its width, less steeply.
    d.shape1 = 0.86f + (d.highQWidth - 0.55f) * 0.32f / 1.3f;
    d.shape2 = 0.84f + (d.highQWidth - 0.55f) * 0.28f / 1.3f;

    const float lowFreq = d.lowFreq;
    const float highFreq = d.highBoostFreq;
    const float bw = d.bandwidthNorm;
    const float interaction = d.interactionAmount;

    // The upper skirt of the boost may never get near Nyquist at low rates.
    const float upperSkirtLimit = 0.21f * static_cast<float> (sampleRate);

    d.sections = {
        // Low band: the boost shelf, a small counter-shelf that grows with the
        // selected frequency, and the broad cut shelf below.
        section (SectionType::lowShelf, lowFreq, 0.29f, 1.873f * s.lowBoost),
        section (SectionType::lowShelf, 0.456f * lowFreq, 0.77f, -0.492f * s.lowBoost * d.lowFreqNorm),
        section (SectionType::lowShelf, 0.535f * lowFreq, 0.106f, -2.71f * s.lowAtten),

        // Boost-and-cut interaction: a deep low shelf, a low-mid dip and a presence lift.
        section (SectionType::lowShelf, 57.4f, 0.179f, 15.8f * interaction),
        section (SectionType::peaking, 725.0f, 0.49f, -5.91f * interaction),
        section (SectionType::peaking, 1569.0f, 1.32f, 3.97f * interaction),

        // High boost: a slight dip below the bell, the bell itself, and a small
        // lift above it.
        section (SectionType::peaking, (0.80f + 0.06f * bw) * highFreq, (0.98f - 0.42f * bw) * d.shape1,
                 -(0.26f - 0.12f * bw) * s.highBoost),
        section (SectionType::peaking, highFreq, (1.95f - 1.43f * bw) * d.highQWidth, 1.2f * s.highBoost),
        section (SectionType::peaking, std::min (upperSkirtLimit, (1.42f - 0.12f * bw) * highFreq),
                 (0.96f - 0.28f * bw) * d.shape2, (0.08f - 0.04f * bw) * s.highBoost),

        // High attenuation shelf.
        section (SectionType::highShelf, d.highAttenFreq, 0.4f, -1.07f * s.highAtten),
    };

    // The attenuation also steepens its slope with a cascade of gentle low-passes,
    // mixed in by the amount of attenuation.
    d.slopeOrder = std::clamp (s.highAttenSlopeIndex, 0, 3) + 1;
    d.slopeMix = d.highAttenNorm;
    d.slopeCorner = (1.0f - 0.1f * d.highAttenNorm) * d.highAttenFreq;

    return d;
}

//==============================================================================
void ChannelModel::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    inputStage.sampleRate = newSampleRate;
    eqNetwork.sampleRate = newSampleRate;
    outputStage.sampleRate = newSampleRate;
    triode1.sampleRate = static_cast<float> (newSampleRate);
    triode2.sampleRate = static_cast<float> (newSampleRate);

    const double fs = newSampleRate;

    inputStage.couplingHighPass.setTimeConstant (timeConstantForCorner (inputCouplingHz), fs);
    inputStage.lowPass.setCorner (inputLowPassHz, fs);
    eqNetwork.padHighPass.setTimeConstant (timeConstantForCorner (padCouplingExtendedHz), fs);
    eqNetwork.lowPass.setCorner (eqLowPassHz, fs);
    triode1.couplingHighPass.setTimeConstant (timeConstantForCorner (triode1CouplingHz), fs);
    triode1.lowPass.setCorner (triode1LowPassHz, fs);
    triode2.couplingHighPass.setTimeConstant (timeConstantForCorner (triode2CouplingHz), fs);
    triode2.lowPass.setCorner (triode2LowPassHz, fs);
    outputStage.couplingHighPass.coefficient = inputStage.couplingHighPass.coefficient;
    outputStage.lowPass.coefficient = inputStage.lowPass.coefficient;

    eqNetwork.topShelf.design (topShelfDesign, fs);

    // The next design step works out every section, the cascade and the couplings afresh.
    designedFor.valid = false;
    couplingsSetFor.valid = false;

    reset();
}

void ChannelModel::reset() noexcept
{
    inputStage.couplingHighPass.reset();
    eqNetwork.padHighPass.reset();
    triode1.couplingHighPass.reset();
    triode2.couplingHighPass.reset();
    outputStage.couplingHighPass.reset();

    inputStage.lowPass.reset();
    eqNetwork.lowPass.reset();
    triode1.lowPass.reset();
    triode2.lowPass.reset();
    outputStage.lowPass.reset();

    for (auto& s : eqNetwork.sections)
        s.reset();
    eqNetwork.topShelf.reset();

    // The slope cascade keeps its states on purpose: it is only run while the
    // attenuation is engaged and picks up where it left off.

    inputStage.bias = 0.0f;
    triode1.bias = 0.0f;
    triode2.bias = 0.0f;
    outputStage.bias = 0.0f;

    triode1.slewState = 0.0f;
    triode2.slewState = 0.0f;

    // Silence is not the all-zero state: each triode stands at an offset, which its low-pass
    // carries and the next coupling capacitor holds back. Starting from zero would send that
    // offset through as a thump that takes a third of a second to drain. Put the two
    // low-passes and the capacitors after them where a long silence leaves them instead;
    // everything else rests at zero, and silence in then gives exactly silence out.
    // (A reset ends any glide of the trims: the rest state is that of the new values.)
    trims = TrimGlide::steady (trims.to);
    const float rest1 = triodeRestingOutput (triode1, triode1Voicing, trims.to.triode1Gain, trims.to.triode1Blend);
    triode1.lowPass.y1 = rest1;
    triode2.couplingHighPass.x1 = rest1;

    const float rest2 = triodeRestingOutput (triode2, triode2Voicing, trims.to.triode2Gain, trims.to.triode2Blend);
    triode2.lowPass.y1 = rest2;
    outputStage.couplingHighPass.x1 = rest2;
}

void ChannelModel::configure (const ChannelSettings& newSettings, std::int32_t trimGlideSamples) noexcept
{
    // The trims' dependents are a pure function of the two trims, worked out with exact powers
    // of ten that cost about as much as a few samples of the chain: trims that have not moved
    // keep the values they gave last time, which are the same bits.
    const bool trimsUnchanged = sameTrims (newSettings, settings);
    configure (newSettings, trimGlideSamples,
               trimsUnchanged ? trims.to : TrimDependents::forTrims (newSettings.inputDb, newSettings.outputDb));
}

void ChannelModel::configure (const ChannelSettings& newSettings, std::int32_t trimGlideSamples,
                              const TrimDependents& target) noexcept
{
    // Everything but the trims designs the network's sections and slope: when none of it has
    // changed since the last design at this rate, every coefficient they would get is already
    // what that design gives.
    const bool networkDesigned = designedFor.valid && sameBits (designedFor.sampleRate, eqNetwork.sampleRate)
                                 && sameNetworkSettings (newSettings, settings);
    settings = newSettings;

    // A glide starts from where the running one stands, so that a change arriving before the
    // last one has landed (a block the chain did not run) still moves without a step.
    if (trimGlideSamples <= 0)
    {
        trims = TrimGlide::steady (target);
    }
    else if (trims.remaining > 0 || std::memcmp (&target, &trims.to, sizeof (target)) != 0)
    {
        // (Compared as bits: the same control values always give the same bits.)
        const auto length = std::min (trimGlideSamples, maxTrimGlideSamples);
        trims = { trims.current(), target, length, length };
    }

    // Coupling capacitors: the low-frequency extension swaps in larger ones, at each stage's
    // own rate. They keep what the same extension at the same rates gave them last time.
    const CouplingsSetFor couplings { inputStage.sampleRate, outputStage.sampleRate, eqNetwork.sampleRate,
                                      settings.lfExtension, true };
    const auto& last = couplingsSetFor;
    if (! (last.valid && last.lfExtension == couplings.lfExtension && sameBits (last.inputRate, couplings.inputRate)
           && sameBits (last.outputRate, couplings.outputRate) && sameBits (last.networkRate, couplings.networkRate)))
    {
        const float couplingCorner = settings.lfExtension ? couplingExtendedHz : couplingNormalHz;
        const double couplingRc = timeConstantForCorner (couplingCorner);

        if (inputStage.sampleRate > 0.0)
            inputStage.couplingHighPass.setTimeConstant (couplingRc, inputStage.sampleRate);

        if (outputStage.sampleRate > 0.0)
            outputStage.couplingHighPass.setTimeConstant (couplingRc, outputStage.sampleRate);

        eqNetwork.padHighPass.setTimeConstant (
            timeConstantForCorner (settings.lfExtension ? padCouplingExtendedHz : padCouplingNormalHz), eqNetwork.sampleRate);
        couplingsSetFor = couplings;
    }

    if (! networkDesigned)
        designNetwork();
}

void ChannelModel::designNetwork() noexcept
{
    const double fs = eqNetwork.sampleRate;
    const EqDesign design = designEq (settings, fs);

    const bool sameRate = designedFor.valid && sameBits (designedFor.sampleRate, fs);

    for (std::size_t i = 0; i < eqNetwork.sections.size(); ++i)
    {
        if (sameRate && sameDesign (designedFor.sections[i], design.sections[i]))
            continue; // the same inputs: the coefficients are already what they give

        eqNetwork.sections[i].design (design.sections[i], fs);
        designedFor.sections[i] = design.sections[i];
    }

    eqNetwork.slopeOrder = design.slopeOrder;
    eqNetwork.slopeMix = design.slopeMix;

    if (! (sameRate && sameBits (designedFor.slopeCorner, design.slopeCorner)))
    {
        for (auto& stage : eqNetwork.slopeCascade)
            stage.setCorner (design.slopeCorner, fs);
        designedFor.slopeCorner = design.slopeCorner;
    }

    designedFor.sampleRate = fs;
    designedFor.valid = true;
}

float ChannelModel::processSample (float sample) noexcept
{
    const TrimDependents t = trims.next();

    float x = t.inputGain * sample;

    x = inputStage.couplingHighPass.process (x);
    x = saturationCore (inputStage.bias, x, t.inputDriveFactor);
    x = inputStage.lowPass.process (x);

    // Pad into the passive network.
    x = x * eqPadGain;
    x = eqNetwork.padHighPass.process (x);
    x = eqNetwork.lowPass.process (x);

    for (auto& s : eqNetwork.sections)
        x = processSectionToFloat (s, x);

    if (eqNetwork.slopeMix > 0.0f)
    {
        float l = x;
        for (std::int32_t i = 0; i < eqNetwork.slopeOrder; ++i)
            l = eqNetwork.slopeCascade[static_cast<std::size_t> (i)].process (l);

        x = x + eqNetwork.slopeMix * (l - x);
    }

    const float eqOut = processSectionToFloat (eqNetwork.topShelf, x);

    x = runTriodeStage (triode1, eqOut, triode1Voicing, t.triode1Gain, t.triode1Blend);
    x = runTriodeStage (triode2, x, triode2Voicing, t.triode2Gain, t.triode2Blend);

    x = outputStage.couplingHighPass.process (x);
    x = saturationCore (outputStage.bias, x, t.outputDriveFactor);
    const float o = outputStage.lowPass.process (x);

    return (std::isfinite (o) ? o : 0.0f) * t.outputGain;
}

} // namespace tube
