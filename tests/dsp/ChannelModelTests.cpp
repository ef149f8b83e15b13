// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the per-channel signal model: filter records, equaliser design and
// the per-sample chain. The model uses the standard library only, so these tests
// drive it sample by sample without any plug-in framework.

#include "dsp/ChannelModel.h"
#include "dsp/HyperbolicTangent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
using tube::Biquad;
using tube::ChannelModel;
using tube::ChannelSettings;
using tube::EqDesign;
using tube::SectionDesign;
using tube::SectionType;

constexpr double pi = 3.14159265358979323846;

// prepare has to come before configure: configure designs the sections and coupling filters from
// the sample rates prepare stores. In the other order the equaliser would be built for the default
// 44100 Hz, and prepare would then put its own coupling corners back over the configured ones.
ChannelModel makeModel (double sampleRate, const ChannelSettings& settings = {})
{
    ChannelModel model;
    model.prepare (sampleRate);
    model.configure (settings);
    return model;
}

// Complex response of a section at f Hz.
std::complex<double> response (const Biquad& s, double frequency, double sampleRate)
{
    // Evaluates H(z) on the unit circle, with z1 standing for z^-1 = e^(-jw). At 0 Hz z1 is 1 and
    // at half the rate it is -1, which is where the shelf tests probe for full gain.
    const double w = 2.0 * pi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    // The denominator starts at a fixed 1 because the coefficients are already divided by a0. a1
    // and a2 enter with a plus here, which matches their being subtracted in the difference
    // equation.
    return (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
}

// Magnitude in dB, so 0 means unity gain; the phase is dropped.
double responseDb (const Biquad& s, double frequency, double sampleRate)
{
    return 20.0 * std::log10 (std::abs (response (s, frequency, sampleRate)));
}

// A section is flat when its normalised numerator equals its denominator.
void expectPassThrough (const Biquad& s)
{
    // The comparison is exact on purpose. a1 and a2 need not be zero: with b0 = 1, b1 = a1 and b2
    // = a2 the two polynomials cancel at every frequency. That happens to the last bit only when
    // the gain factor in the design is exactly 1.
    EXPECT_EQ (s.b0, 1.0);
    EXPECT_EQ (s.b1, s.a1);
    EXPECT_EQ (s.b2, s.a2);
}

// Compares the five coefficients exactly and ignores the history x1, x2, y1, y2, so a section that
// has been running can still equal a freshly designed one.
bool coefficientsEqual (const Biquad& a, const Biquad& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// Builds the reference through the same Biquad::design the model uses. A match therefore shows
// that the model passed the right type, frequency, q and gain; whether design itself reaches its
// gains is checked separately in PeakingAndShelvesReachTheirGains.
Biquad designed (SectionType type, float frequency, float q, float gainDb, double sampleRate)
{
    Biquad b;
    b.design (SectionDesign { type, frequency, q, gainDb }, sampleRate);
    return b;
}

// The arithmetic is done in double and rounded to float once at the end, which the exact
// comparisons depend on. For rc = 0.05305 s (3 Hz) at 48000 Hz the result is about 0.9996; the
// closer to 1, the lower the corner.
float hpCoefficient (double rc, double fs) { return static_cast<float> (rc / (rc + 1.0 / fs)); }
// The result is the weight of the previous output in the one-pole low-pass. A 9500 Hz corner at
// 96000 Hz gives exp(-0.622), about 0.537. The formula also accepts corners above half the rate;
// the weight then just becomes very small.
float lpCoefficient (double fc, double fs) { return static_cast<float> (std::exp (-2.0 * pi * fc / fs)); }

struct SineMeasurement
{
    // Output RMS over input RMS in dB, so a positive value means the chain made the signal louder.
    double rmsGainDb = 0.0;
};

// Runs a 1 kHz sine through a freshly prepared model, lets it settle for two
// seconds and compares the RMS of the following second (a whole number of cycles
// at the rates used here) with that of the input.
SineMeasurement measureSine (double sampleRate, float inputDb, double levelDbfs = -18.0, double frequency = 1000.0)
{
    ChannelSettings settings;
    settings.inputDb = inputDb;
    auto model = makeModel (sampleRate, settings);

    // The level refers to the peak of the sine, not its RMS: -18 dBFS gives a peak of about 0.126.
    const double amplitude = std::pow (10.0, levelDbfs / 20.0);
    // Two seconds is about 50 time constants of the 4 Hz triode coupling (0.04 s), so start-up
    // offsets are gone before anything is summed.
    const long settle = static_cast<long> (2.0 * sampleRate);
    const long window = static_cast<long> (sampleRate);

    // The sums are kept in double because tens of thousands of small squares added in float would
    // lose their low bits, and the callers check the result to 0.002 dB.
    double sumIn = 0.0, sumOut = 0.0;
    for (long n = 0; n < settle + window; ++n)
    {
        // The phase is worked out from n each time instead of being accumulated, so no rounding
        // error builds up over the three seconds.
        const auto in = static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * static_cast<double> (n) / sampleRate));
        const float out = model.processSample (in);

        // Input and output are summed over the same samples. As the window holds whole cycles, a
        // phase shift through the chain does not change the ratio.
        if (n >= settle)
        {
            sumIn += static_cast<double> (in) * in;
            sumOut += static_cast<double> (out) * out;
        }
    }

    // The factor is 10, not 20, because the sums are of squares. Both cover the same number of
    // samples, so the division by the count cancels. The input must not be silent, or sumIn would
    // be 0.
    return { 10.0 * std::log10 (sumOut / sumIn) };
}

// The sine starts at phase 0, so the first sample is exactly 0 and the chain sees no step at the
// start of a block.
std::vector<float> sineBlock (std::size_t length, double amplitude, double frequency, double sampleRate)
{
    std::vector<float> v (length);
    for (std::size_t n = 0; n < length; ++n)
        v[n] = static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * static_cast<double> (n) / sampleRate));
    return v;
}
} // namespace

//==============================================================================
// Records and tables

TEST (ChannelModelTables, FrequencyTablesHoldTheSwitchPositions)
{
    // Order matters as much as the values, because the settings store indexes into these tables.
    // The default indexes 2, 3 and 1 select 60 Hz, 8000 Hz and 10000 Hz, so inserting an entry
    // would silently move every stored setting behind it.
    EXPECT_EQ (tube::lowFrequencies, (std::array<float, 4> { 20.0f, 30.0f, 60.0f, 100.0f }));
    EXPECT_EQ (tube::highBoostFrequencies,
               (std::array<float, 7> { 4000.0f, 5000.0f, 6000.0f, 8000.0f, 10000.0f, 12000.0f, 16000.0f }));
    EXPECT_EQ (tube::highAttenFrequencies, (std::array<float, 3> { 5000.0f, 10000.0f, 20000.0f }));
}

TEST (ChannelModelRecords, SettingsDefaultToTheFixedControlValues)
{
    // Many tests below use ChannelSettings {} as their neutral starting point and rely on these
    // values: the boosts, cuts and trims are 0, and highQ = 1 is the point where the width mapping
    // gives exactly 1.
    const ChannelSettings s;
    EXPECT_EQ (s.inputDb, 0.0f);
    EXPECT_EQ (s.lowBoost, 0.0f);
    EXPECT_EQ (s.lowAtten, 0.0f);
    EXPECT_EQ (s.lowFreqIndex, 2);
    EXPECT_EQ (s.highBoost, 0.0f);
    EXPECT_EQ (s.bandwidth, 5.0f);
    EXPECT_EQ (s.highQ, 1.0f);
    EXPECT_EQ (s.highFreqIndex, 3);
    EXPECT_EQ (s.highAtten, 0.0f);
    EXPECT_EQ (s.highAttenFreqIndex, 1);
    EXPECT_EQ (s.highAttenSlopeIndex, 0);
    EXPECT_EQ (s.outputDb, 0.0f);
    EXPECT_FALSE (s.lfExtension);
}

TEST (ChannelModelRecords, ConstructedModelIsFlatAndCleared)
{
    const ChannelModel m;

    EXPECT_TRUE (m.settings.lfExtension); // the only difference from the fixed values
    EXPECT_EQ (m.settings.lowFreqIndex, 2);
    EXPECT_EQ (m.settings.bandwidth, 5.0f);

    EXPECT_EQ (m.sampleRate, 44100.0);
    EXPECT_EQ (m.inputStage.sampleRate, 44100.0);
    EXPECT_EQ (m.eqNetwork.sampleRate, 44100.0);
    // The triode stages keep their rate as float while the other stages use double, hence the
    // different literals.
    EXPECT_EQ (m.triode1.sampleRate, 44100.0f);
    EXPECT_EQ (m.triode2.sampleRate, 44100.0f);
    EXPECT_EQ (m.outputStage.sampleRate, 44100.0);

    // b0 = 1 with everything else 0 makes the output equal the input, so the sections are
    // transparent before any design has run.
    for (const auto& s : m.eqNetwork.sections)
    {
        EXPECT_EQ (s.b0, 1.0);
        EXPECT_EQ (s.b1, 0.0);
        EXPECT_EQ (s.b2, 0.0);
        EXPECT_EQ (s.a1, 0.0);
        EXPECT_EQ (s.a2, 0.0);
        EXPECT_EQ (s.x1, 0.0);
        EXPECT_EQ (s.y1, 0.0);
    }
    EXPECT_EQ (m.eqNetwork.topShelf.b0, 1.0);
    EXPECT_EQ (m.eqNetwork.topShelf.a1, 0.0);

    // A mix of 0 means the slope cascade is not run at all, whatever the order says.
    EXPECT_EQ (m.eqNetwork.slopeOrder, 1);
    EXPECT_EQ (m.eqNetwork.slopeMix, 0.0f);

    for (const auto& lp : m.eqNetwork.slopeCascade)
    {
        EXPECT_EQ (lp.coefficient, 0.0f);
        EXPECT_EQ (lp.y1, 0.0f);
    }

    // A coefficient of 0 has opposite effects in the two filter types. The low-pass returns its
    // input unchanged, while the high-pass multiplies everything by 0 and returns 0 for finite
    // input, so a constructed model needs prepare before it can pass a signal.
    EXPECT_EQ (m.inputStage.couplingHighPass.coefficient, 0.0f);
    EXPECT_EQ (m.inputStage.lowPass.coefficient, 0.0f);
    EXPECT_EQ (m.eqNetwork.padHighPass.coefficient, 0.0f);
    EXPECT_EQ (m.triode1.couplingHighPass.coefficient, 0.0f);
    EXPECT_EQ (m.triode2.lowPass.coefficient, 0.0f);
    EXPECT_EQ (m.outputStage.couplingHighPass.coefficient, 0.0f);
    EXPECT_EQ (m.inputStage.bias, 0.0f);
    EXPECT_EQ (m.triode1.slewState, 0.0f);
}

TEST (ChannelModelRecords, OnePoleFiltersFollowTheirDifferenceEquations)
{
    tube::OnePoleHighPass hp;
    // Coefficients and inputs are short binary fractions, so every step is exact and EXPECT_EQ is
    // fair. The high-pass outputs are 0.75, then 0.75 * (0.75 + 0.5 - 1) = 0.1875, then -0.421875,
    // then -0.12890625.
    hp.coefficient = 0.75f;
    const float inputs[] = { 1.0f, 0.5f, -0.25f, 0.0f };
    float x1 = 0.0f, y1 = 0.0f;
    for (float x : inputs)
    {
        const float expected = 0.75f * (y1 + x - x1);
        EXPECT_EQ (hp.process (x), expected);
        x1 = x;
        y1 = expected;
    }

    tube::OnePoleLowPass lp;
    // The coefficient weighs the old output and its complement the new input: 1.0 gives 0.75, then
    // 0.5 gives 0.375 + 0.1875 = 0.5625.
    lp.coefficient = 0.25f;
    float state = 0.0f;
    for (float x : inputs)
    {
        const float expected = (1.0f - 0.25f) * x + 0.25f * state;
        EXPECT_EQ (lp.process (x), expected);
        state = expected;
    }
}

TEST (ChannelModelRecords, BiquadIsDirectFormOne)
{
    // All coefficients are powers of two, so the expected values carry no rounding. The first
    // inputs 1, -2 and 0.5 give 0.5, -0.5 and -0.75.
    Biquad b;
    b.b0 = 0.5;
    b.b1 = 0.25;
    b.b2 = -0.125;
    b.a1 = -0.5;
    b.a2 = 0.25;

    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double x : { 1.0, -2.0, 0.5, 3.0, 0.0, 0.0 })
    {
        // The feedback terms are subtracted, so a1 = -0.5 adds half of the previous output. The
        // history is shifted only after the output is known, older value first; shifting x1 before
        // x2 would lose a sample.
        const double expected = 0.5 * x + 0.25 * x1 + -0.125 * x2 - -0.5 * y1 - 0.25 * y2;
        EXPECT_EQ (b.process (x), expected);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = expected;
    }
    // The two zeros at the end of the input have pushed 3.0 out of the input history. The output
    // history is not checked, because a recursive section goes on ringing after its input stops.
    EXPECT_EQ (b.x1, 0.0);
    EXPECT_EQ (b.x2, 0.0);
}

TEST (ChannelModelRecords, PeakingAndShelvesReachTheirGains)
{
    const double fs = 96000.0;
    struct Case
    {
        SectionType type;
        float f0, q, gainDb;
        double probeHz; // where the full gain shows
    };
    // Each probe sits where the gain does not depend on q: a bell has its full gain at its centre,
    // a low shelf at 0 Hz and a high shelf at half the rate. Both signs of gain are covered for
    // each type.
    const Case cases[] = {
        { SectionType::peaking, 1000.0f, 0.7f, 6.0f, 1000.0 },
        { SectionType::peaking, 5000.0f, 2.0f, -9.0f, 5000.0 },
        { SectionType::lowShelf, 200.0f, 0.5f, 8.0f, 0.0 },
        { SectionType::lowShelf, 200.0f, 0.5f, -4.0f, 0.0 },
        { SectionType::highShelf, 3000.0f, 0.6f, 5.0f, fs / 2.0 },
        { SectionType::highShelf, 3000.0f, 0.6f, -7.5f, fs / 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.f0) + " Hz, " + std::to_string (c.gainDb) + " dB");
        const auto b = designed (c.type, c.f0, c.q, c.gainDb, fs);
        EXPECT_NEAR (responseDb (b, c.probeHz, fs), c.gainDb, 1e-4);
    }
}

//==============================================================================
// prepare and reset

TEST (ChannelModelPrepare, TimeConstantsMatchTheirCorners)
{
    // The time constant is 1 / (2 pi f), so 3 Hz gives 0.05305 s. These literals return below as
    // the expected coupling values, which keeps those tests independent of timeConstantForCorner.
    EXPECT_EQ (tube::timeConstantForCorner (3.0), 0.05305164769729845);
    EXPECT_EQ (tube::timeConstantForCorner (2.0), 0.07957747154594767);
    EXPECT_EQ (tube::timeConstantForCorner (4.0), 0.039788735772973836);
    EXPECT_EQ (tube::timeConstantForCorner (5.0), 0.03183098861837907);
}

TEST (ChannelModelPrepare, SetsRatesAndFixedCoefficients)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 192000.0, 705600.0 };

    for (double fs : rates)
    {
        SCOPED_TRACE (fs);
        ChannelModel m;
        // configure is left out deliberately. prepare alone sets the 3 Hz coupling and 2 Hz pad
        // corners, and configure with default settings would replace them with 5.5 Hz and 5 Hz.
        m.prepare (fs);

        EXPECT_EQ (m.sampleRate, fs);
        EXPECT_EQ (m.inputStage.sampleRate, fs);
        EXPECT_EQ (m.eqNetwork.sampleRate, fs);
        EXPECT_EQ (m.outputStage.sampleRate, fs);
        EXPECT_EQ (m.triode1.sampleRate, static_cast<float> (fs));
        EXPECT_EQ (m.triode2.sampleRate, static_cast<float> (fs));

        EXPECT_EQ (m.inputStage.couplingHighPass.coefficient, hpCoefficient (0.05305164769729845, fs));
        EXPECT_EQ (m.inputStage.lowPass.coefficient, lpCoefficient (360000.0, fs));
        EXPECT_EQ (m.eqNetwork.padHighPass.coefficient, hpCoefficient (0.07957747154594767, fs));
        EXPECT_EQ (m.eqNetwork.lowPass.coefficient, lpCoefficient (520000.0, fs));
        EXPECT_EQ (m.triode1.couplingHighPass.coefficient, hpCoefficient (0.039788735772973836, fs));
        EXPECT_EQ (m.triode1.lowPass.coefficient, lpCoefficient (320000.0, fs));
        EXPECT_EQ (m.triode2.couplingHighPass.coefficient, hpCoefficient (0.03183098861837907, fs));
        EXPECT_EQ (m.triode2.lowPass.coefficient, lpCoefficient (300000.0, fs));
        // The output stage shares both corners with the input stage, so it is compared with that
        // stage instead of with literals.
        EXPECT_EQ (m.outputStage.couplingHighPass.coefficient, m.inputStage.couplingHighPass.coefficient);
        EXPECT_EQ (m.outputStage.lowPass.coefficient, m.inputStage.lowPass.coefficient);

        // The top shelf belongs to prepare: it depends on the rate but on no control, and it has
        // to be designed again whenever the rate changes.
        EXPECT_TRUE (coefficientsEqual (m.eqNetwork.topShelf, designed (SectionType::highShelf, 11200.0f, 0.58f, 1.25f, fs)));
    }
}

TEST (ChannelModelPrepare, LowPassCornersAreInaudibleAtModerateRates)
{
    ChannelModel m;
    m.prepare (192000.0);
    // The coefficient is the share of the previous output that leaks into the next one. At 192 kHz
    // the 360 kHz corner gives about 7.7e-6 and the 300 kHz corner about 5.5e-5, so these filters
    // hardly act.
    EXPECT_LT (m.inputStage.lowPass.coefficient, 1e-5f);
    EXPECT_LT (m.eqNetwork.lowPass.coefficient, 1e-5f);
    EXPECT_LT (m.triode1.lowPass.coefficient, 1e-4f);
    EXPECT_LT (m.triode2.lowPass.coefficient, 1e-4f);

    m.prepare (705600.0);
    // At 705.6 kHz the same 300 kHz corner gives exp(-2.67), about 0.069, so the filter now has a
    // real effect.
    EXPECT_GT (m.triode2.lowPass.coefficient, 0.05f);
}

TEST (ChannelModelPrepare, TopShelfIsPlusOnePointTwoFiveDbUpTop)
{
    // A is 10^(1.25/40) in float.
    EXPECT_EQ (static_cast<double> (std::pow (10.0f, 1.25f / 40.0f)), 1.0746078491210938);
    // This pins the float rounding of A and its square root, widened to double. A maths library
    // that rounds pow or sqrt differently fails here first, which helps to explain any failing
    // exact comparison elsewhere.
    EXPECT_EQ (2.0 * static_cast<double> (std::sqrt (std::pow (10.0f, 1.25f / 40.0f))), 2.073265790939331);

    ChannelModel m;
    m.prepare (705600.0);
    // 352800 Hz is half the rate, where a high shelf reaches its full gain; 20 Hz lies far below
    // the shelf and must stay at 0 dB.
    EXPECT_NEAR (responseDb (m.eqNetwork.topShelf, 352800.0, 705600.0), 1.25, 1e-2);
    EXPECT_NEAR (responseDb (m.eqNetwork.topShelf, 20.0, 705600.0), 0.0, 1e-3);
}

TEST (ChannelModelReset, RestsWhereSilenceLeavesTheChainButKeepsTheSlopeCascade)
{
    ChannelSettings settings;
    // Attenuation has to be on, since the cascade is skipped at a mix of 0 and its state would
    // then have nothing to keep.
    settings.highAtten = 10.0f;
    auto m = makeModel (48000.0, settings);

    for (float x : sineBlock (2000, 0.5, 3000.0, 48000.0))
        m.processSample (x);

    const float cascadeState = m.eqNetwork.slopeCascade[0].y1;
    // These two guards make sure the run has moved the states. Without them the checks after reset
    // could pass on a model that never left zero.
    ASSERT_NE (cascadeState, 0.0f);
    ASSERT_NE (m.triode1.slewState, 0.0f);

    const float coefficientBefore = m.triode1.couplingHighPass.coefficient;
    m.reset();

    EXPECT_EQ (m.inputStage.couplingHighPass.x1, 0.0f);
    EXPECT_EQ (m.inputStage.couplingHighPass.y1, 0.0f);
    EXPECT_EQ (m.inputStage.lowPass.y1, 0.0f);
    EXPECT_EQ (m.inputStage.bias, 0.0f);
    EXPECT_EQ (m.eqNetwork.padHighPass.x1, 0.0f);
    EXPECT_EQ (m.eqNetwork.padHighPass.y1, 0.0f);
    EXPECT_EQ (m.eqNetwork.lowPass.y1, 0.0f);
    for (const auto& s : m.eqNetwork.sections)
    {
        EXPECT_EQ (s.x1, 0.0);
        EXPECT_EQ (s.x2, 0.0);
        EXPECT_EQ (s.y1, 0.0);
        EXPECT_EQ (s.y2, 0.0);
    }
    EXPECT_EQ (m.eqNetwork.topShelf.x1, 0.0);
    EXPECT_EQ (m.eqNetwork.topShelf.y2, 0.0);
    EXPECT_EQ (m.triode1.couplingHighPass.x1, 0.0f);
    // Only y1 of the coupling filters is checked for both triodes. The x1 of triode 2 does not go
    // to zero: it holds the standing offset of triode 1, as checked further down.
    for (const auto* t : { &m.triode1, &m.triode2 })
    {
        EXPECT_EQ (t->couplingHighPass.y1, 0.0f);
        EXPECT_EQ (t->bias, 0.0f);
        EXPECT_EQ (t->slewState, 0.0f);
    }
    EXPECT_EQ (m.outputStage.couplingHighPass.y1, 0.0f);
    EXPECT_EQ (m.outputStage.lowPass.y1, 0.0f);
    EXPECT_EQ (m.outputStage.bias, 0.0f);

    // Each triode stands at an offset its low-pass carries and the next capacitor holds.
    EXPECT_GT (std::abs (m.triode1.lowPass.y1), 0.01f);
    // A high-pass returns c * (y1 + x - x1). With y1 = 0 and x1 already equal to the offset that
    // keeps arriving, the result is exactly 0, so silence stays silent. If either value were reset
    // without the other, the difference would come through as a thump.
    EXPECT_EQ (m.triode2.couplingHighPass.x1, m.triode1.lowPass.y1);
    EXPECT_GT (std::abs (m.triode2.lowPass.y1), 0.001f);
    EXPECT_EQ (m.outputStage.couplingHighPass.x1, m.triode2.lowPass.y1);

    // reset leaves the cascade's history and every coefficient alone, so no new configure is
    // needed after it.
    EXPECT_EQ (m.eqNetwork.slopeCascade[0].y1, cascadeState);
    EXPECT_EQ (m.triode1.couplingHighPass.coefficient, coefficientBefore);
}

TEST (ChannelModelReset, RepreparingReproducesTheSameOutput)
{
    auto m = makeModel (88200.0);
    const auto input = sineBlock (4096, 0.3, 440.0, 88200.0);

    std::vector<float> first, second;
    for (float x : input)
        first.push_back (m.processSample (x));

    // For the second run to match bit for bit, prepare has to bring the running states back to
    // where the first prepare left them. configure must follow, because prepare replaces the
    // coupling corners.
    m.prepare (88200.0);
    m.configure (ChannelSettings {});
    for (float x : input)
        second.push_back (m.processSample (x));

    EXPECT_EQ (first, second);
}

//==============================================================================
// Design step

TEST (ChannelModelDesign, FixedControlValuesLeaveAllTenSectionsFlat)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 705600.0, 768000.0 };

    for (double fs : rates)
    {
        for (bool lfExtension : { false, true })
        {
            SCOPED_TRACE (std::to_string (fs) + (lfExtension ? " with LF extension" : ""));

            ChannelSettings settings;
            settings.lfExtension = lfExtension;
            const auto design = tube::designEq (settings, fs);
            // Some sections multiply a zero control by a negative factor and get a gain of -0.0.
            // pow still returns exactly 1 for it, and the pass-through check below depends on
            // that.
            for (const auto& section : design.sections)
                EXPECT_EQ (std::pow (10.0f, section.gainDb / 40.0f), 1.0f);

            const auto m = makeModel (fs, settings);
            for (std::size_t i = 0; i < m.eqNetwork.sections.size(); ++i)
            {
                SCOPED_TRACE ("section " + std::to_string (i));
                expectPassThrough (m.eqNetwork.sections[i]);
            }
            EXPECT_EQ (m.eqNetwork.slopeMix, 0.0f);
        }
    }
}

TEST (ChannelModelDesign, EveryControlAtZeroIsFlatToo)
{
    // This differs from the defaults in bandwidth, highQ and the three indexes. They move
    // frequencies and widths only, so the sections must stay flat as long as the boosts and cuts
    // are 0. A highQ of 0 is raised to 0.55.
    ChannelSettings settings;
    settings.bandwidth = 0.0f;
    settings.highQ = 0.0f;
    settings.lowFreqIndex = 0;
    settings.highFreqIndex = 0;
    settings.highAttenFreqIndex = 0;
    const auto m = makeModel (44100.0, settings);
    for (const auto& s : m.eqNetwork.sections)
        expectPassThrough (s);
}

TEST (ChannelModelDesign, FrequencyIndexesAreClampedToTheirTables)
{
    struct Case
    {
        int low, high, atten;
        float lowHz, highHz, attenHz;
    };
    // An index outside its table picks the nearest end instead of failing: -100 gives the first
    // entry and 100 the last. Each index is clamped to the length of its own table.
    const Case cases[] = {
        { 2, 3, 1, 60.0f, 8000.0f, 10000.0f },     // the fixed values
        { 7, 9, 5, 100.0f, 16000.0f, 20000.0f },   // past the top
        { -1, -1, -1, 20.0f, 4000.0f, 5000.0f },   // below the bottom
        { -100, 100, 2, 20.0f, 16000.0f, 20000.0f },
        { 0, 0, 0, 20.0f, 4000.0f, 5000.0f },
        { 3, 6, 2, 100.0f, 16000.0f, 20000.0f },
        { 1, 4, 1, 30.0f, 10000.0f, 10000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.low) + "/" + std::to_string (c.high) + "/" + std::to_string (c.atten));
        ChannelSettings s;
        s.lowFreqIndex = c.low;
        s.highFreqIndex = c.high;
        s.highAttenFreqIndex = c.atten;
        const auto d = tube::designEq (s, 705600.0);

        EXPECT_EQ (d.lowFreq, c.lowHz);
        EXPECT_EQ (d.highBoostFreq, c.highHz);
        EXPECT_EQ (d.highAttenFreq, c.attenHz);
        EXPECT_EQ (d.sections[0].frequency, c.lowHz);
        EXPECT_EQ (d.sections[7].frequency, c.highHz);
        EXPECT_EQ (d.sections[9].frequency, c.attenHz);
        // Maps 20 to 100 Hz onto 0 to 1: 30 Hz gives 0.125 and 60 Hz gives 0.5.
        EXPECT_EQ (d.lowFreqNorm, std::clamp ((c.lowHz - 20.0f) / 80.0f, 0.0f, 1.0f));
    }
}

TEST (ChannelModelDesign, UpperSkirtStaysBelowAFifthOfTheRate)
{
    struct Case
    {
        double fs;
        float expectedHz;
    };
    // The skirt sits at the lower of 1.42 x 16000 = 22720 Hz and 0.21 of the rate. At 88200 Hz the
    // limit is 18522 Hz and applies; at 192000 Hz it would be 40320 Hz, so the skirt is free.
    const Case cases[] = {
        { 44100.0, 9261.0f },   // limited: 0.21 x 44100
        { 705600.0, 22720.0f }, // free: 1.42 x 16000
        { 88200.0, 18522.0f },
        { 192000.0, 22720.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fs);
        ChannelSettings s;
        // The top switch position with bandwidth 0 puts the skirt at its full factor of 1.42, the
        // case that runs into the limit soonest. The boost of 8 gives the section a gain of 0.08 *
        // 8 = 0.64 dB.
        s.highFreqIndex = 6;
        s.bandwidth = 0.0f;
        s.highBoost = 8.0f;
        const auto d = tube::designEq (s, c.fs);
        EXPECT_EQ (d.sections[8].frequency, c.expectedHz);

        // The section that is actually built sits at that frequency.
        const auto m = makeModel (c.fs, s);
        EXPECT_TRUE (coefficientsEqual (m.eqNetwork.sections[8],
                                        designed (SectionType::peaking, c.expectedHz, 0.96f * d.shape2, 0.08f * 8.0f, c.fs)));
    }
}

TEST (ChannelModelDesign, HighQMapsToWidthAndShapes)
{
    struct Case
    {
        float highQ;
        float clamped;
        float width;
    };
    const float widthAt1 = 1.0f;
    // highQ is clamped to 0.55..1.85 and mapped by two straight lines that meet at width 1: lower
    // values widen up to 1.85, higher ones narrow down to 0.55. For 0.775 the width is 1.85 -
    // 0.225 * 0.85 / 0.45 = 1.425. The expected values repeat the float expressions in full, so
    // that they round the same way.
    const Case cases[] = {
        { 1.0f, 1.0f, widthAt1 },
        { 0.3f, 0.55f, 1.85f - (0.55f - 0.55f) * 0.85f / 0.45f },
        { 0.55f, 0.55f, 1.85f - (0.55f - 0.55f) * 0.85f / 0.45f },
        { 2.5f, 1.85f, 1.0f - (1.85f - 1.0f) * 0.45f / 0.85f },
        { 1.85f, 1.85f, 1.0f - (1.85f - 1.0f) * 0.45f / 0.85f },
        { 0.775f, 0.775f, 1.85f - (0.775f - 0.55f) * 0.85f / 0.45f },
        { 1.4f, 1.4f, 1.0f - (1.4f - 1.0f) * 0.45f / 0.85f },
        { -5.0f, 0.55f, 1.85f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.highQ);
        ChannelSettings s;
        s.highQ = c.highQ;
        const auto d = tube::designEq (s, 88200.0);
        EXPECT_EQ (d.highQ, c.clamped);
        EXPECT_EQ (d.highQWidth, c.width);
        // Both shapes are straight lines over the width and grow with it. Width 1 gives about
        // 0.971 for shape1 and 0.937 for shape2.
        EXPECT_EQ (d.shape1, 0.86f + (c.width - 0.55f) * 0.32f / 1.3f);
        EXPECT_EQ (d.shape2, 0.84f + (c.width - 0.55f) * 0.28f / 1.3f);
    }

    // The documented anchor points.
    ChannelSettings s;
    s.highQ = 1.0f;
    auto d = tube::designEq (s, 88200.0);
    EXPECT_EQ (d.highQWidth, 1.0f);
    EXPECT_EQ (d.shape1, 0.86f + 0.45f * 0.32f / 1.3f);
    EXPECT_EQ (d.shape2, 0.84f + 0.45f * 0.28f / 1.3f);
    s.highQ = 0.3f;
    // The ends are compared with a tolerance because the float division need not land exactly on
    // 1.85 or 0.55.
    EXPECT_NEAR (tube::designEq (s, 88200.0).highQWidth, 1.85f, 1e-6f);
    s.highQ = 2.5f;
    EXPECT_NEAR (tube::designEq (s, 88200.0).highQWidth, 0.55f, 1e-6f);
}

TEST (ChannelModelDesign, HighBoostSectionsFollowBandwidthAndWidth)
{
    ChannelSettings s;
    s.highBoost = 10.0f;
    s.bandwidth = 2.5f; // bw = 0.25
    s.highQ = 1.4f;
    s.highFreqIndex = 4;
    const auto d = tube::designEq (s, 192000.0);
    const float bw = 0.25f;

    EXPECT_EQ (d.bandwidthNorm, bw);
    // A high boost uses three bells. With bw = 0.25 and a boost of 10 they are a dip of -2.3 dB at
    // 8150 Hz, the main bell of 12 dB at 10000 Hz and a small lift of 0.7 dB at 13900 Hz. A
    // greater bandwidth lowers all three q values and draws the outer two inwards.
    EXPECT_EQ (d.sections[6].type, SectionType::peaking);
    EXPECT_EQ (d.sections[6].frequency, (0.80f + 0.06f * bw) * 10000.0f);
    EXPECT_EQ (d.sections[6].q, (0.98f - 0.42f * bw) * d.shape1);
    EXPECT_EQ (d.sections[6].gainDb, -(0.26f - 0.12f * bw) * 10.0f);
    EXPECT_EQ (d.sections[7].frequency, 10000.0f);
    EXPECT_EQ (d.sections[7].q, (1.95f - 1.43f * bw) * d.highQWidth);
    EXPECT_EQ (d.sections[7].gainDb, 1.2f * 10.0f);
    EXPECT_EQ (d.sections[8].frequency, (1.42f - 0.12f * bw) * 10000.0f);
    EXPECT_EQ (d.sections[8].q, (0.96f - 0.28f * bw) * d.shape2);
    EXPECT_EQ (d.sections[8].gainDb, (0.08f - 0.04f * bw) * 10.0f);

    // The bell is at its full +12 dB in the built section.
    const auto m = makeModel (192000.0, s);
    EXPECT_NEAR (responseDb (m.eqNetwork.sections[7], 10000.0, 192000.0), 12.0, 1e-4);
}

TEST (ChannelModelDesign, LowBandSectionsTakeTheRawControlValues)
{
    ChannelSettings s;
    // With 20 the shelf gain is 1.873 * 20 = 37.46 dB. The caller has to keep the controls in
    // range if such gains are not wanted.
    s.lowBoost = 20.0f; // beyond the normalised range: the gains are not clamped
    s.lowAtten = -2.0f;
    s.lowFreqIndex = 1; // 30 Hz
    const auto d = tube::designEq (s, 96000.0);

    EXPECT_EQ (d.sections[0].type, SectionType::lowShelf);
    EXPECT_EQ (d.sections[0].frequency, 30.0f);
    EXPECT_EQ (d.sections[0].q, 0.29f);
    EXPECT_EQ (d.sections[0].gainDb, 1.873f * 20.0f);
    EXPECT_EQ (d.sections[1].frequency, 0.456f * 30.0f);
    EXPECT_EQ (d.sections[1].q, 0.77f);
    // The 0.125 is the normalised low frequency of 30 Hz, so this dip grows with the selected
    // frequency; here it is -1.23 dB.
    EXPECT_EQ (d.sections[1].gainDb, -0.492f * 20.0f * 0.125f);
    EXPECT_EQ (d.sections[2].frequency, 0.535f * 30.0f);
    EXPECT_EQ (d.sections[2].q, 0.106f);
    // A negative cut turns into a boost: -2.71 * -2 = +5.42 dB.
    EXPECT_EQ (d.sections[2].gainDb, -2.71f * -2.0f);
    EXPECT_EQ (d.sections[9].type, SectionType::highShelf);
    EXPECT_EQ (d.sections[9].q, 0.4f);
}

TEST (ChannelModelDesign, InteractionNeedsBoostAndCutTogether)
{
    struct Case
    {
        float boost, atten, interaction;
    };
    // Each control counts in full from 7 upwards and not at all at 0 or below. With one control at
    // half of that and the other at 10, the amount is 0.5.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },  { 10.0f, 0.0f, 0.0f },  { 0.0f, 10.0f, 0.0f },  { -3.0f, 10.0f, 0.0f },
        { 10.0f, -1.0f, 0.0f }, { 7.0f, 7.0f, 1.0f },   { 14.0f, 20.0f, 1.0f }, { 7.0f, 30.0f, 1.0f },
        { 3.5f, 10.0f, 0.5f }, { 10.0f, 3.5f, 0.5f },
    };
    const double fs = 88200.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.boost) + " / " + std::to_string (c.atten));
        ChannelSettings s;
        s.lowBoost = c.boost;
        s.lowAtten = c.atten;
        EXPECT_EQ (tube::designEq (s, fs).interactionAmount, c.interaction);

        const auto m = makeModel (fs, s);
        const auto& sections = m.eqNetwork.sections;
        // The exact float comparisons are fine because they read the table's own literals. The 0.5
        // rows enter neither branch and check the amount alone.
        if (c.interaction == 0.0f)
        {
            expectPassThrough (sections[3]);
            expectPassThrough (sections[4]);
            expectPassThrough (sections[5]);
        }
        else if (c.interaction == 1.0f)
        {
            // Low shelf: full gain at DC. Peaking: full gain at the centre.
            EXPECT_NEAR (responseDb (sections[3], 0.0, fs), 15.8, 1e-4);
            EXPECT_NEAR (responseDb (sections[4], 725.0, fs), -5.91, 1e-4);
            EXPECT_NEAR (responseDb (sections[5], 1569.0, fs), 3.97, 1e-4);
            // The shelf must have returned to 0 dB at half the rate, so the interaction leaves the
            // top end alone.
            EXPECT_NEAR (responseDb (sections[3], fs / 2.0, fs), 0.0, 1e-3);
        }
    }
}

TEST (ChannelModelDesign, SlopeCascadeOrderMixAndCorner)
{
    struct Case
    {
        int slopeIndex;
        int order;
    };
    // The index is clamped to 0..3 and the order is one more, so -3 gives one stage and 8 gives
    // four.
    const Case cases[] = { { -3, 1 }, { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 8, 4 } };
    const double fs = 96000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slopeIndex);
        ChannelSettings s;
        s.highAttenSlopeIndex = c.slopeIndex;
        s.highAtten = 7.0f;
        s.highAttenFreqIndex = 1;
        const auto m = makeModel (fs, s);

        EXPECT_EQ (m.eqNetwork.slopeOrder, c.order);
        EXPECT_EQ (m.eqNetwork.slopeMix, 0.5f);
        // At a cut of 7 the corner is 0.95 * 10000 = 9500 Hz.
        const float corner = (1.0f - 0.1f * 0.5f) * 10000.0f;
        // All four stages get the coefficient, including those beyond the order, so a steeper
        // slope chosen later never runs a stage with a stale corner.
        for (const auto& lp : m.eqNetwork.slopeCascade)
            EXPECT_EQ (lp.coefficient, lpCoefficient (corner, fs));
    }

    ChannelSettings s;
    // The mix is clamped at both ends: a cut of 30 gives 1, and a negative cut gives 0, which
    // leaves the cascade off.
    s.highAtten = 30.0f;
    EXPECT_EQ (makeModel (fs, s).eqNetwork.slopeMix, 1.0f);
    s.highAtten = -4.0f;
    EXPECT_EQ (makeModel (fs, s).eqNetwork.slopeMix, 0.0f);
}

TEST (ChannelModelDesign, CouplingCornersFollowTheLfExtension)
{
    const double fs = 96000.0;
    for (bool lf : { false, true })
    {
        SCOPED_TRACE (lf);
        ChannelSettings s;
        s.lfExtension = lf;
        const auto m = makeModel (fs, s);
        // The extension lowers the coupling corners from 5.5 to 3 Hz and the pad from 5 to 2 Hz.
        // The extended values equal those prepare sets.
        const double coupling = lf ? 0.05305164769729845 : tube::timeConstantForCorner (5.5);
        const double pad = lf ? 0.07957747154594767 : 0.03183098861837907;
        EXPECT_EQ (m.inputStage.couplingHighPass.coefficient, hpCoefficient (coupling, fs));
        EXPECT_EQ (m.outputStage.couplingHighPass.coefficient, hpCoefficient (coupling, fs));
        EXPECT_EQ (m.eqNetwork.padHighPass.coefficient, hpCoefficient (pad, fs));
        // The triode couplings are fixed by prepare.
        EXPECT_EQ (m.triode1.couplingHighPass.coefficient, hpCoefficient (0.039788735772973836, fs));
    }
}

TEST (ChannelModelDesign, CouplingIsLeftAloneWhenAStageHasNoRate)
{
    // A rate of 0 or below must not reach the coefficient formula. With -48000 the result rc / (rc
    // - 1/48000) would be above 1, and the high-pass would grow without bound.
    const double badRates[] = { 0.0, -1.0, -48000.0 };
    for (double bad : badRates)
    {
        SCOPED_TRACE (bad);
        ChannelModel m;
        m.prepare (48000.0);

        m.inputStage.sampleRate = bad;
        // 0.125 and 0.25 serve as markers: no real design at this rate comes near them, so finding
        // one afterwards proves that configure did not write the coefficient.
        m.inputStage.couplingHighPass.coefficient = 0.125f;
        m.outputStage.couplingHighPass.coefficient = 0.25f;
        m.configure (ChannelSettings {});
        EXPECT_EQ (m.inputStage.couplingHighPass.coefficient, 0.125f);
        EXPECT_EQ (m.outputStage.couplingHighPass.coefficient, hpCoefficient (tube::timeConstantForCorner (5.5), 48000.0));

        // The roles are swapped to show that each stage is judged by its own rate. One stage
        // without a valid rate does not stop the other from being updated.
        m.inputStage.sampleRate = 48000.0;
        m.outputStage.sampleRate = bad;
        m.outputStage.couplingHighPass.coefficient = 0.25f;
        m.configure (ChannelSettings {});
        EXPECT_EQ (m.outputStage.couplingHighPass.coefficient, 0.25f);
        EXPECT_EQ (m.inputStage.couplingHighPass.coefficient, hpCoefficient (tube::timeConstantForCorner (5.5), 48000.0));
    }
}

TEST (ChannelModelDesign, ConfigureTouchesNoRunningState)
{
    auto m = makeModel (48000.0);
    for (float x : sineBlock (1000, 0.5, 200.0, 48000.0))
        m.processSample (x);

    // Copying the model takes a full snapshot. The history has to survive configure, because
    // clearing it while audio is running would be heard as a click.
    const auto before = m;
    ChannelSettings s;
    s.lowBoost = 5.0f;
    s.highBoost = 3.0f;
    m.configure (s);

    EXPECT_EQ (m.inputStage.couplingHighPass.x1, before.inputStage.couplingHighPass.x1);
    EXPECT_EQ (m.eqNetwork.sections[0].y1, before.eqNetwork.sections[0].y1);
    EXPECT_EQ (m.eqNetwork.sections[7].x2, before.eqNetwork.sections[7].x2);
    EXPECT_EQ (m.triode1.slewState, before.triode1.slewState);
    EXPECT_EQ (m.triode2.bias, before.triode2.bias);
    EXPECT_EQ (m.outputStage.lowPass.y1, before.outputStage.lowPass.y1);
}

//==============================================================================
// Non-linear cores and trims

TEST (ChannelModelCores, SlewLimitIs24000PerSecond)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 192000.0, 705600.0 };
    for (double fs : rates)
    {
        SCOPED_TRACE (fs);
        const float rate = static_cast<float> (fs);
        // The limit is a change per second divided by the rate, so a jump takes the same time at
        // any rate: 0.5 per sample at 48000 Hz, 0.125 at 192000 Hz.
        const float limit = 24000.0f / rate;

        float state = 0.0f;
        // slewLimit both returns the new value and stores it in state, so each call goes on from
        // the last: up one step, back to 0, then down one step.
        EXPECT_EQ (tube::slewLimit (state, 10.0f, rate), limit);
        EXPECT_EQ (state, limit);
        EXPECT_EQ (tube::slewLimit (state, -10.0f, rate), limit - limit);
        EXPECT_EQ (tube::slewLimit (state, -10.0f, rate), -limit);

        // Small steps pass untouched.
        state = 0.25f;
        EXPECT_EQ (tube::slewLimit (state, 0.25f + 0.5f * limit, rate), 0.25f + 0.5f * limit);
    }

    // At 44100 Hz a jump of 1.0 takes two samples (about 0.544 per sample).
    float state = 0.0f;
    const float first = tube::slewLimit (state, 1.0f, 44100.0f);
    EXPECT_NEAR (first, 0.544f, 1e-3f);
    // The remaining 0.456 is less than one full step, so the second call lands on the target
    // exactly and does not overshoot.
    EXPECT_EQ (tube::slewLimit (state, 1.0f, 44100.0f), 1.0f);
}

TEST (ChannelModelCores, TriodeJumpIsSlewLimitedInsideTheStage)
{
    tube::TriodeStage stage;
    stage.sampleRate = 44100.0f;
    // A step whose target is about 1.0 (0.8 x 1.24) takes two samples.
    tube::triodeCore (stage, 0.8f, tube::triode1Voicing, 0.0f);
    EXPECT_EQ (stage.slewState, 24000.0f / 44100.0f);
    tube::triodeCore (stage, 0.8f, tube::triode1Voicing, 0.0f);
    // The expected target uses the bias as it stands after the call. The small 0.035 * bias term
    // is why the value is only close to 0.992.
    EXPECT_EQ (stage.slewState, (0.8f - 0.035f * stage.bias) * 1.24f);
    EXPECT_NEAR (stage.slewState, 0.992f, 1e-3f);
}

TEST (ChannelModelCores, TriodeIsNotZeroAtRest)
{
    tube::TriodeStage stage;
    stage.sampleRate = 88200.0f;
    const float out = tube::triodeCore (stage, 0.0f, tube::triode1Voicing, 0.0f);

    // w is about 0.0798 + 0.0269 = 0.1067 and k = 0.14 * 0.12 + 0.06 = 0.0768, so the output is
    // 0.1067 * 0.0768 * 5.5, about 0.045. This standing offset is what reset has to allow for in
    // the filters that follow.
    const float w = tube::hyperbolicTangent (0.08f) - 0.08f * tube::hyperbolicTangent (-0.35f);
    const float k = std::max (1.24f - 1.1f, 0.0f) * 0.12f + 0.06f;
    EXPECT_EQ (out, (0.0f + (w - 0.0f) * k) * 5.5f);
    EXPECT_NEAR (out, 0.0451f, 1e-4f);
}

TEST (ChannelModelCores, TriodeBlendGrowsWithDriveAndIsLimited)
{
    // With a target of exactly 0 (h = 0) the output is w * k * M, so k shows directly.
    struct Case
    {
        float drive;
        float k;
    };
    // k grows with the stage's gain above 1.1. Without drive the gain is 1.24 and k = 0.0768; a
    // drive of 18 raises the gain to 2.05 and k to 0.95 * 0.12 + 0.06 = 0.174.
    const Case cases[] = {
        { 0.0f, std::max (1.24f - 1.1f, 0.0f) * 0.12f + 0.06f },
        { 18.0f, std::max ((1.24f + 0.045f * 18.0f) - 1.1f, 0.0f) * 0.12f + 0.06f },
    };
    for (const auto& c : cases)
    {
        // Each case gets a fresh stage, because slew state or bias left from a previous call would
        // move the target away from 0.
        tube::TriodeStage stage;
        stage.sampleRate = 48000.0f;
        const float w = tube::hyperbolicTangent (0.08f) - 0.08f * tube::hyperbolicTangent (-0.35f);
        EXPECT_EQ (tube::triodeCore (stage, 0.0f, tube::triode1Voicing, c.drive), (0.0f + (w - 0.0f) * c.k) * 5.5f);
    }

    // triode2 sits below the blend's floor: k = 0.06.
    tube::TriodeStage stage;
    stage.sampleRate = 48000.0f;
    const float w2 = tube::hyperbolicTangent (0.03f) - 0.08f * tube::hyperbolicTangent (-0.35f);
    EXPECT_EQ (tube::triodeCore (stage, 0.0f, tube::triode2Voicing, 0.0f), (0.0f + (w2 - 0.0f) * 0.06f) * 1.5310875177383423f);

    // A huge voicing gain hits the 0.32 ceiling.
    tube::TriodeStage hot;
    hot.sampleRate = 48000.0f;
    // Unlimited, k would be 8.9 * 0.12 + 0.06 = 1.128, so the ceiling clearly applies. The second
    // value is 0, which takes the first tanh out of w, and the third sets the output factor to 1.
    const tube::TriodeVoicing loud { 10.0f, 0.0f, 1.0f };
    const float w3 = tube::hyperbolicTangent (0.0f) - 0.08f * tube::hyperbolicTangent (-0.35f);
    EXPECT_EQ (tube::triodeCore (hot, 0.0f, loud, 0.0f), (0.0f + (w3 - 0.0f) * 0.32f) * 1.0f);
}

TEST (ChannelModelCores, SaturationCoreUsesTheUpdatedBias)
{
    float bias = 0.5f;
    const float y = 0.3f;
    const float out = tube::saturationCore (bias, y, tube::outputStageVoicing, 6.0f);
    // The bias is updated before it is used: 0.992 * 0.5 + 0.0035 * 0.3 = 0.49705. Using the old
    // 0.5 would shift the result by around 1e-5, enough to fail the exact check. The output is
    // about 0.304.
    const float expectedBias = 0.992f * 0.5f + 0.0035f * y;
    EXPECT_EQ (bias, expectedBias);
    EXPECT_EQ (out, tube::hyperbolicTangent ((y + 0.0055f * expectedBias) * (1.0f + 0.18f * (0.1f + 0.018f * 6.0f))));
}

TEST (ChannelModelTrims, GainsAreFloatPowersOfTenWithASilenceFloor)
{
    struct Case
    {
        float db;
        float inputGain;
        float outputGain;
    };
    // The input trim carries a fixed -10 dB and the output trim +1.05 dB. Both go to exactly 0
    // once the total reaches -100 dB, which is why the floors sit at the uneven settings of -90
    // and -101.05.
    const Case cases[] = {
        { 0.0f, std::pow (10.0f, -10.0f * 0.05f), std::pow (10.0f, 1.05f * 0.05f) },
        { 6.0f, std::pow (10.0f, -4.0f * 0.05f), std::pow (10.0f, (6.0f + 1.05f) * 0.05f) },
        { -18.0f, std::pow (10.0f, -28.0f * 0.05f), std::pow (10.0f, (-18.0f + 1.05f) * 0.05f) },
        { -90.0f, 0.0f, std::pow (10.0f, (-90.0f + 1.05f) * 0.05f) },
        { -101.05f, 0.0f, 0.0f },
        { -200.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        EXPECT_EQ (tube::inputTrimGain (c.db), c.inputGain);
        EXPECT_EQ (tube::outputTrimGain (c.db), c.outputGain);
    }

    // Just above the floor the gain must still be positive, which places the switch to 0 at the
    // limit itself and not somewhere earlier.
    EXPECT_GT (tube::inputTrimGain (-89.99f), 0.0f);
    EXPECT_GT (tube::outputTrimGain (-101.0f), 0.0f);
}

TEST (ChannelModelTrims, AChangeGlidesInAStraightLineAndLandsExactlyOnTheNewValues)
{
    // From −12 / +6 dB to +9 / −3 dB over 1000 samples, with the drive's bend at 0 dB inside it.
    using tube::TrimDependents;
    ChannelModel model = makeModel (96000.0, [] { ChannelSettings s; s.inputDb = -12.0f; s.outputDb = 6.0f; return s; }());
    const auto from = TrimDependents::forTrims (-12.0f, 6.0f);
    const auto to = TrimDependents::forTrims (9.0f, -3.0f);
    constexpr int length = 1000;

    ChannelSettings target;
    target.inputDb = 9.0f;
    target.outputDb = -3.0f;
    // A length makes configure start a glide from the current values instead of jumping. The eight
    // derived values move linearly, not the trims in dB.
    model.configure (target, length);
    ASSERT_EQ (model.trims.remaining, length);

    // Member pointers let one loop check every derived value, and the name tells which one failed.
    // A value added to TrimDependents needs a row here to be covered.
    const std::pair<const char*, float TrimDependents::*> values[] = {
        { "input gain", &TrimDependents::inputGain },       { "input drive", &TrimDependents::inputDriveFactor },
        { "triode 1 gain", &TrimDependents::triode1Gain },  { "triode 1 blend", &TrimDependents::triode1Blend },
        { "triode 2 gain", &TrimDependents::triode2Gain },  { "triode 2 blend", &TrimDependents::triode2Blend },
        { "output drive", &TrimDependents::outputDriveFactor }, { "output gain", &TrimDependents::outputGain },
    };
    // k starts at 1 because next() steps before it returns: the first call already gives 1/1000 of
    // the way.
    for (int k = 1; k <= length; ++k)
    {
        const TrimDependents t = model.trims.next();
        for (const auto& [name, value] : values)
        {
            // The line is computed in double, and the tolerance scales with the value once it
            // exceeds 1, so rounding built up over many float steps stays acceptable on the way.
            // Only the last step has to be exact.
            const double expected = from.*value + (double (to.*value) - from.*value) * k / length;
            ASSERT_NEAR (t.*value, expected, 2e-7 * std::max (1.0, std::abs (expected))) << name << " at " << k;
            if (k == length)
            {
                EXPECT_EQ (t.*value, to.*value) << name; // exactly, not nearly
            }
        }
    }
    EXPECT_EQ (model.trims.remaining, 0);

    // Another change before a glide has landed starts from where it stands.
    model.configure ({}, length);
    for (int k = 0; k < 300; ++k)
        model.trims.next();
    const TrimDependents halfway = model.trims.current();
    ASSERT_GT (halfway.inputGain, 0.0f);
    // This glide gets its own length of 10 samples, so the first step must be a tenth of the
    // distance from the present position, not from either end of the interrupted glide.
    model.configure (target, 10);
    const float firstStep = model.trims.next().inputGain - halfway.inputGain;
    EXPECT_NEAR (firstStep, (to.inputGain - halfway.inputGain) / 10.0f, 1e-7f);

    // The same settings again start nothing; a glide of 0 samples, and a reset, land at once.
    for (int k = 0; k < 10; ++k)
        model.trims.next();
    model.configure (target, length);
    EXPECT_EQ (model.trims.remaining, 0);
    model.configure ({}, 0);
    EXPECT_EQ (model.trims.remaining, 0);
    EXPECT_EQ (model.trims.current().inputGain, TrimDependents::forTrims (0.0f, 0.0f).inputGain);
    // One step into the new glide, reset must jump forward to the target, not back to the value
    // the glide started from.
    model.configure (target, length);
    model.trims.next();
    model.reset();
    EXPECT_EQ (model.trims.remaining, 0);
    EXPECT_EQ (model.trims.current().outputGain, to.outputGain);
}

//==============================================================================
// The sample chain

TEST (ChannelModelChain, OneKilohertzAtMinus18DbfsGains2Point8Db)
{
    // The wide tolerance states the intended gain; the narrow one that follows catches small
    // unintended changes in the sound.
    const auto m = measureSine (88200.0, 0.0f);
    // Measured: +2.8032 dB.
    EXPECT_NEAR (m.rmsGainDb, 2.8, 0.05);
    EXPECT_NEAR (m.rmsGainDb, 2.803177, 2e-3);
}

TEST (ChannelModelChain, InputTrimRaisesTheGainFasterThanItself)
{
    const auto m = measureSine (88200.0, 6.0f);
    // Measured: +12.458 dB: 6 dB of trim adds about 9.65 dB, because drive raises the triode gains.
    EXPECT_NEAR (m.rmsGainDb, 12.5, 0.1);
    EXPECT_NEAR (m.rmsGainDb, 12.457978, 2e-3);
}

TEST (ChannelModelChain, GainIsAlmostIndependentOfTheRate)
{
    // The rates run from 44.1 to 176.4 kHz. All must stay within 0.05 dB of the same figure,
    // although the slew limit, the bias update and the filters all work sample by sample.
    const double rates[] = { 44100.0, 48000.0, 96000.0, 176400.0 };
    for (double fs : rates)
    {
        SCOPED_TRACE (fs);
        EXPECT_NEAR (measureSine (fs, 0.0f).rmsGainDb, 2.8, 0.05);
    }
}

TEST (ChannelModelChain, SilenceAfterResetIsSilentAndTheSoundIsUnchangedOnceSettled)
{
    // Reset used to clear every state to zero, from where the triodes' standing offsets
    // drained as a thump of about 0.09 over a third of a second. Reset now starts at rest:
    // silence gives exactly silence, and any signal, once that start-up has died away, comes
    // out as it did from the zero state (within 1e-6 after one second).
    struct Case
    {
        double rate;
        float inputDb, outputDb;
        bool lfExtension;
    };
    const Case cases[] = { { 88200.0, 0.0f, 0.0f, false }, { 96000.0, 18.0f, 18.0f, false },
                           { 192000.0, -18.0f, 6.0f, true }, { 768000.0, 12.5f, 0.0f, false },
                           { 705600.0, 0.0f, 18.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz, input " + std::to_string (c.inputDb));
        ChannelSettings settings;
        settings.inputDb = c.inputDb;
        settings.outputDb = c.outputDb;
        settings.lfExtension = c.lfExtension;

        auto m = makeModel (c.rate, settings);
        m.reset();
        // A tenth of a second must be exactly zero, not merely quiet. ASSERT stops at the first
        // bad sample instead of reporting thousands.
        for (int n = 0; n < (int) (c.rate / 10); ++n)
            ASSERT_EQ (m.processSample (0.0f), 0.0f) << n;

        // The same signal from rest and from the old all-zero start.
        auto atRest = makeModel (c.rate, settings);
        atRest.reset();
        // The copy is taken after reset, so the two models differ only in the offsets cleared in
        // the next lines.
        auto fromZero = atRest;
        for (auto* t : { &fromZero.triode1, &fromZero.triode2 })
            t->lowPass.y1 = t->couplingHighPass.x1 = 0.0f;
        fromZero.outputStage.couplingHighPass.x1 = 0.0f;

        EXPECT_GT (std::abs (fromZero.processSample (0.0f)), 0.01f); // the old thump
        // Keeps both models the same number of samples along; the line before has already advanced
        // fromZero by one.
        atRest.processSample (0.0f);

        // 1.2 seconds leaves the last 0.2 seconds for the comparison, after the start-up
        // difference has had one second to decay.
        const auto signal = sineBlock ((std::size_t) (1.2 * c.rate), 0.5, 97.0, c.rate);
        float worstAfterOneSecond = 0.0f;
        for (int n = 0; n < (int) signal.size(); ++n)
        {
            const float a = atRest.processSample (signal[(size_t) n]);
            const float b = fromZero.processSample (signal[(size_t) n]);
            // Only the largest difference is kept, so a failure reports one figure instead of one
            // line per sample.
            if (n >= (int) c.rate)
                worstAfterOneSecond = std::max (worstAfterOneSecond, std::abs (a - b));
        }
        EXPECT_LE (worstAfterOneSecond, 1e-6f);
    }
}

TEST (ChannelModelChain, InputTrimAtMinus90DbMutesTheInput)
{
    ChannelSettings muted;
    muted.inputDb = -90.0f;
    // The reference is a second model fed with zeros, not a constant 0, so the test does not
    // depend on what the later stages put out by themselves.
    auto withSignal = makeModel (48000.0, muted);
    auto silent = makeModel (48000.0, muted);

    for (float x : sineBlock (4800, 1.0, 1000.0, 48000.0))
        EXPECT_EQ (withSignal.processSample (x), silent.processSample (0.0f));
}

TEST (ChannelModelChain, OutputTrimAtMinus101Point05DbIsExactSilence)
{
    const float trims[] = { -101.05f, -150.0f };
    for (float trim : trims)
    {
        ChannelSettings s;
        s.outputDb = trim;
        // Full-scale input with 12 dB of trim drives the stages hard, so the zero can only come
        // from the output gain.
        s.inputDb = 12.0f;
        auto m = makeModel (48000.0, s);
        for (float x : sineBlock (4800, 1.0, 1000.0, 48000.0))
            EXPECT_EQ (m.processSample (x), 0.0f);
    }
}

TEST (ChannelModelChain, OutputFollowsTheOutputTrim)
{
    ChannelSettings loud;
    loud.outputDb = 6.0f;
    auto a = makeModel (48000.0);
    auto b = makeModel (48000.0, loud);
    // The ratio is 10^(6/20), about 1.995. A plain ratio holds only because the output trim acts
    // after the last non-linear stage and changes no drive. The tolerance covers the rounding of
    // the two different products.
    const float ratio = tube::outputTrimGain (6.0f) / tube::outputTrimGain (0.0f);
    for (float x : sineBlock (2000, 0.2, 700.0, 48000.0))
    {
        const float ya = a.processSample (x);
        const float yb = b.processSample (x);
        EXPECT_NEAR (yb, ya * ratio, 1e-6f);
    }
}

TEST (ChannelModelChain, NonFiniteSectionResultsBecomeZero)
{
    // A section that has blown up passes 0, whatever it is fed.
    Biquad broken;
    // a1 is 0 here, but 0 * NaN is still NaN, so the bad history alone spoils the result. The
    // second call shows that the section goes on giving 0 for later input.
    broken.y1 = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (tube::processSectionToFloat (broken, 0.5f), 0.0f);
    EXPECT_EQ (tube::processSectionToFloat (broken, 0.0f), 0.0f);

    Biquad infinite;
    // The feedback term becomes infinite, so the guard has to catch infinities as well as NaN.
    infinite.a1 = std::numeric_limits<double>::infinity();
    infinite.y1 = 1.0;
    EXPECT_EQ (tube::processSectionToFloat (infinite, 0.5f), 0.0f);

    Biquad fine;
    // A healthy section must pass through the guard unchanged: 0.5 * 0.25 = 0.125 exactly.
    fine.b0 = 0.5;
    EXPECT_EQ (tube::processSectionToFloat (fine, 0.25f), 0.125f);
}

TEST (ChannelModelChain, ABrokenSectionSilencesTheNetworkButNotTheTubes)
{
    // Poison one section and the top shelf in turn: everything after it then
    // sees exactly what a model fed with silence sees.
    for (int which : { 0, 4, 9, 10 })
    {
        SCOPED_TRACE (which);
        auto poisoned = makeModel (48000.0);
        auto silent = makeModel (48000.0);
        // 10 stands for the top shelf, which is held outside the array of ten sections. It has to
        // be a reference, or only a copy would be poisoned.
        auto& target = which < 10 ? poisoned.eqNetwork.sections[static_cast<std::size_t> (which)] : poisoned.eqNetwork.topShelf;
        target.y2 = std::numeric_limits<double>::quiet_NaN();

        for (float x : sineBlock (4800, 0.5, 1000.0, 48000.0))
        {
            const float y = poisoned.processSample (x);
            EXPECT_TRUE (std::isfinite (y));
            // The broken section puts out 0 for every sample, so whatever follows behaves as it
            // does for a silent input and stays finite.
            EXPECT_EQ (y, silent.processSample (0.0f));
        }
    }
}

TEST (ChannelModelChain, NonFiniteInputNeverReachesTheOutput)
{
    // The samples after the bad ones are what matters. A recursive filter feeds its last output
    // back, so a single NaN that got into the history would never leave by itself.
    auto m = makeModel (48000.0);
    m.processSample (std::numeric_limits<float>::quiet_NaN());
    m.processSample (std::numeric_limits<float>::infinity());
    for (float x : sineBlock (1000, 0.5, 1000.0, 48000.0))
        EXPECT_TRUE (std::isfinite (m.processSample (x)));
}

TEST (ChannelModelChain, NonFiniteStageOutputGivesZero)
{
    auto m = makeModel (48000.0);
    // The NaN is placed in the last stage's low-pass, behind the equaliser's own guards, so this
    // covers the check at the end of the chain.
    m.outputStage.lowPass.y1 = std::numeric_limits<float>::quiet_NaN();
    m.outputStage.lowPass.coefficient = 0.5f;
    EXPECT_EQ (m.processSample (0.1f), 0.0f);
}

TEST (ChannelModelChain, SlopeCascadeRunsOnlyWhileAttenuating)
{
    auto m = makeModel (48000.0);
    // 0.75 is a marker. If the cascade ran and only its result were discarded, y1 would move; an
    // unchanged value proves that it was skipped.
    for (auto& lp : m.eqNetwork.slopeCascade)
        lp.y1 = 0.75f;

    for (float x : sineBlock (500, 0.5, 1000.0, 48000.0))
        m.processSample (x);
    for (const auto& lp : m.eqNetwork.slopeCascade)
        EXPECT_EQ (lp.y1, 0.75f);

    // With attenuation only the first slopeOrder stages move.
    ChannelSettings s;
    s.highAtten = 7.0f;
    // Slope index 1 means an order of 2, so stages 0 and 1 run and the other two must keep the
    // marker.
    s.highAttenSlopeIndex = 1;
    m.configure (s);
    for (float x : sineBlock (500, 0.5, 1000.0, 48000.0))
        m.processSample (x);
    EXPECT_NE (m.eqNetwork.slopeCascade[0].y1, 0.75f);
    EXPECT_NE (m.eqNetwork.slopeCascade[1].y1, 0.75f);
    EXPECT_EQ (m.eqNetwork.slopeCascade[2].y1, 0.75f);
    EXPECT_EQ (m.eqNetwork.slopeCascade[3].y1, 0.75f);
}

TEST (ChannelModelChain, HighAttenuationDarkensTheSound)
{
    const double fs = 96000.0;
    auto rmsAt = [fs] (const ChannelSettings& s, double frequency) {
        auto m = makeModel (fs, s);
        double sum = 0.0;
        // A low peak of 0.05 keeps the non-linear stages nearly linear, so the figures mostly show
        // the filters.
        const auto input = sineBlock (static_cast<std::size_t> (fs), 0.05, frequency, fs);
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            const float y = m.processSample (input[n]);
            // The first half second is left for settling and only the second half is summed.
            if (n >= input.size() / 2)
                sum += static_cast<double> (y) * y;
        }
        // The sum is not divided by the sample count, so this is no true RMS. It serves only for
        // ratios, where both runs have the same length.
        return std::sqrt (sum);
    };

    ChannelSettings cut;
    cut.highAtten = 10.0f;
    cut.highAttenSlopeIndex = 3;
    // Less than half means more than 6 dB down at 12 kHz, with all four slope stages running,
    // while 200 Hz may move by at most 5 percent.
    EXPECT_LT (rmsAt (cut, 12000.0), 0.5 * rmsAt (ChannelSettings {}, 12000.0));
    EXPECT_NEAR (rmsAt (cut, 200.0) / rmsAt (ChannelSettings {}, 200.0), 1.0, 0.05);
}
