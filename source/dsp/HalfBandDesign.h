// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The filters the oversampling engine runs, as fixed tables, and the latency and
// fractional delay of each cascade of them.
//
// The filters were designed once with juce::dsp::Oversampling's equiripple half-band
// stages (the settings are in PluginProcessor::addOversamplingStage) and read off it
// exactly (JuceHalfBandFilters.h). They are kept as tables because that design is worked
// out with the platform's pow, cos and acos: on another C library the taps could come out
// a last bit apart, and the sound with them. A test keeps the tables and JUCE's design in
// step, and says how to write the tables again if the design is ever changed on purpose.
//
// Everything here is plain float arithmetic, the same on every platform.

#include "HalfBandOversampler.h"

#include <vector>

namespace tube
{

struct HalfBandDesign
{
    std::vector<HalfBandStageFilters> stages; // next to the host rate first
    bool fractionalDelay = false;
    float allpassCoefficient = 0.0f;
    float latency = 0.0f; // in host samples: a whole number
};

// The stages of the product's oversamplers: a cascade of k stages (2^k times) runs the
// first k.
constexpr int numHalfBandStages = 4;

// Stage `stage` (0 next to the host rate) from the tables; stage must be below
// numHalfBandStages.
const HalfBandStageFilters& halfBandStage (int stage) noexcept;

// The cascade of the given stages with the latency juce::dsp::Oversampling reports for
// them with integer latency on, and the first-order allpass (Thiran) delay that makes it
// whole, worked out in the same float operations in the same order. Allocates.
HalfBandDesign designHalfBandCascade (const std::vector<HalfBandStageFilters>& stages);

} // namespace tube
