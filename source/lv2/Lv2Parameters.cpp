// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lv2Parameters.h"

#include <cmath>

namespace tavo::lv2
{
PortRange describeParameter (const juce::RangedAudioParameter& parameter)
{
    PortRange range;
    const auto& r = parameter.getNormalisableRange();
    range.minimum = r.start;
    range.maximum = r.end;
    range.step = r.interval;
    // JUCE gives the default in normalised form from 0 to 1, while the range's other values are in
    // plain units.
    range.defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    range.unitLabel = parameter.getLabel();

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        range.toggled = true;
        range.step = 1.0f;
    }
    else if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        range.enumeration = true;
        range.step = 1.0f;
        // A choice parameter's plain value is its index, so the third label belongs to port value
        // 2.
        for (int i = 0; i < choice->choices.size(); ++i)
            range.scalePoints.emplace_back ((float) i, choice->choices[i]);
    }
    return range;
}

float ParameterPort::toLiveValue (float portValue) const noexcept
{
    // The switch test also turns values between the ends into a clean state: 0.3 becomes 1, and -1
    // becomes 0.
    const float plain = toggled ? (portValue > 0.0f ? 1.0f : 0.0f) : juce::jlimit (minimum, maximum, portValue);

    // What JUCE does when a host sets the parameter: the normalised value goes in, the
    // parameter stores it snapped, and the live value is that stored value denormalised.
    const float normalised = parameter->convertTo0to1 (plain);
    // With a range of 0 to 2 in steps of 1, a port value of 1.4 is stored as 1.
    const float stored = parameter->convertFrom0to1 (normalised);
    // This second round trip looks redundant, but float rounding in it can change the last bits,
    // and the live value has to match them.
    return parameter->convertFrom0to1 (parameter->convertTo0to1 (stored));
}

// The result points at parameters the processor owns, so it must not be used after the processor
// is gone.
std::array<ParameterPort, numParameters> findParameterPorts (TavoSchematicPluginAudioProcessor& processor)
{
    std::array<ParameterPort, numParameters> result;
    for (int slot = 0; slot < numParameters; ++slot)
    {
        const auto& info = ports[parameterPorts[(size_t) slot]];
        // Each ID in the port table must exist in the processor's layout, because the parameter is
        // dereferenced just below.
        auto* parameter = processor.parameterState.getParameter (info.parameterId);
        jassert (parameter != nullptr);
        auto& p = result[(size_t) slot];
        p.parameter = parameter;
        const auto range = describeParameter (*parameter);
        p.minimum = range.minimum;
        p.maximum = range.maximum;
        p.toggled = range.toggled;
    }
    return result;
}

// Returns a reference to the pointer itself, so the caller can redirect the processor to another
// value; a copy would leave it reading the old source.
std::atomic<float>*& parameterSourceOf (TavoSchematicPluginAudioProcessor& processor, int slot)
{
    switch (parameterPorts[(size_t) slot])
    {
        case port::input: return processor.inputParam;
        case port::output: return processor.outputParam;
        case port::oversampling: return processor.oversamplingParam;
        default: break;
    }
    // Power is handled after the switch so that every path returns. A new entry in parameterPorts
    // needs its own case above, or it ends up at this assertion.
    jassert (parameterPorts[(size_t) slot] == port::power);
    return processor.powerParam;
}
} // namespace tavo::lv2
