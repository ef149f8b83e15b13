// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The processor's parameters as LV2 control ports see them: their ranges for the TTL, and
// the conversion of a port value into the value the processor runs with.

#include "Lv2Ports.h"
#include "PluginProcessor.h"

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace tavo::lv2
{
// Everything the TTL says about a parameter port, read from the parameter itself.
struct PortRange
{
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    float step = 0.0f;       // 0 for a continuous range
    bool toggled = false;    // a switch: 0 off, 1 on
    bool enumeration = false; // a choice: integer index with labelled scale points
    std::vector<std::pair<float, juce::String>> scalePoints;
    juce::String unitLabel; // the parameter's label, e.g. "dB"
};

PortRange describeParameter (const juce::RangedAudioParameter& parameter);

// A parameter port's converter, set up once per instance so the audio thread needs no
// look-ups or casts.
struct ParameterPort
{
    juce::RangedAudioParameter* parameter = nullptr;
    float minimum = 0.0f, maximum = 1.0f;
    bool toggled = false;

    // The value the processor's live value takes when the host sets the port to `portValue`:
    // clamped to the declared range (a switch is on above 0, as LV2 toggles are), then
    // snapped and passed through the normalised form exactly as a host automating the
    // parameter object would, so the sound matches every other format bit for bit.
    // `portValue` must not be NaN. No allocation, no locks.
    float toLiveValue (float portValue) const noexcept;
};

// Exactly the same value (a parameter's normalised value against another): used to skip
// notifying about a change that is none. (std::equal_to keeps -Wfloat-equal quiet about the
// exact comparison that is meant here.)
inline bool sameValue (float a, float b) noexcept { return std::equal_to<float>() (a, b); }

// The parameter behind each parameter port, in slot order (see parameterPorts).
std::array<ParameterPort, numParameters> findParameterPorts (TavoSchematicPluginAudioProcessor& processor);

// The processor's parameter source (the pointer its signal path reads) for a slot.
std::atomic<float>*& parameterSourceOf (TavoSchematicPluginAudioProcessor& processor, int slot);
} // namespace tavo::lv2
