// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads the filters that juce::dsp::Oversampling's half-band FIR stages apply: where the
// tables the oversampling engine runs (dsp/HalfBandDesign.h) come from, and what the tests
// hold them against.
//
// The taps are measured, not designed again: an impulse through a one-stage oversampler
// comes out as the taps that stage multiplies by, exactly (each output is one tap times
// one, plus zeros), whatever JUCE's design routine gives and whichever taps its stage
// leaves out. The measurement also checks the half-band shape the engine relies on.

#include <juce_dsp/juce_dsp.h>

#include "dsp/HalfBandOversampler.h"

namespace tavo
{

// The filters of an oversampler that has exactly one 2x half-band FIR stage (and was
// prepared with initProcessing). Leaves it reset. False if what it applies is not a
// half-band FIR the engine can run.
bool measureHalfBandStage (juce::dsp::Oversampling<float>& oneStage, tube::HalfBandStageFilters& filters);

} // namespace tavo
