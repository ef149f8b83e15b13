// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads the filters that juce::dsp::Oversampling's half-band FIR stages apply, and the
// fractional delay it adds for a whole-sample latency, for the oversampling engine
// (dsp/HalfBandOversampler.h) to run the same.
//
// The taps are measured, not designed again: an impulse through a one-stage oversampler
// comes out as the taps that stage multiplies by, exactly (each output is one tap times
// one, plus zeros), whatever JUCE's design routine gives and whichever taps its stage
// leaves out. The measurement also checks the half-band shape the engine relies on.

#include <juce_dsp/juce_dsp.h>

#include "dsp/HalfBandOversampler.h"

#include <vector>

namespace tavo
{

struct HalfBandDesign
{
    std::vector<tube::HalfBandStageFilters> stages; // next to the host rate first
    bool fractionalDelay = false;
    float allpassCoefficient = 0.0f;
    float latency = 0.0f; // in host samples, as the oversampler reports it
};

// The filters of an oversampler that has exactly one 2x half-band FIR stage (and was
// prepared with initProcessing). Leaves it reset. False if what it applies is not a
// half-band FIR the engine can run.
bool measureHalfBandStage (juce::dsp::Oversampling<float>& oneStage, tube::HalfBandStageFilters& filters);

// Completes a design from the oversampler built from those stages (prepared with
// initProcessing): its latency and the fractional delay behind it, as its Thiran delay
// line works it out. False if the delay is not one the engine runs.
bool completeHalfBandDesign (const juce::dsp::Oversampling<float>& oversampler, HalfBandDesign& design);

} // namespace tavo
