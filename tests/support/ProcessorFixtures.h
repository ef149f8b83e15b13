// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include <cmath>
#include <memory>

namespace tavo::test
{
// Sets a host parameter by its plain value, the way host automation would.
inline void setPlain (TavoSchematicPluginAudioProcessor& p, const char* id, float plainValue)
{
    // The assertion returns from this function only, not from the test that called it. An unknown
    // id is reported and leaves the parameter untouched, and the calling test carries on.
    auto* parameter = p.parameterState.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Reads back the plain value that setPlain wrote as a normalised one. The returned pointer is
// dereferenced without a check, so the id has to exist.
inline float plain (TavoSchematicPluginAudioProcessor& p, const char* id)
{
    return p.parameterState.getRawParameterValue (id)->load();
}

// The phase comes from the absolute sample index, so consecutive blocks join without a jump when
// the caller advances startSample. After a block of 512 samples, for instance, the next call
// passes 512.
inline void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float amplitude,
                      int64_t startSample = 0)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency
                                                                   * (double) (startSample + i) / sampleRate));
}

// Mono in and out for 1 channel, stereo for 2, as a host would negotiate it.
inline bool setChannels (TavoSchematicPluginAudioProcessor& p, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return p.setBusesLayout (layout);
}

inline std::unique_ptr<TavoSchematicPluginAudioProcessor> makePrepared (double sampleRate, int blockSize, int channels = 2)
{
    auto p = std::make_unique<TavoSchematicPluginAudioProcessor>();
    // The layout is set before prepareToPlay, so the processor prepares itself for the channel
    // count the test will feed it.
    setChannels (*p, channels);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

// Stops at the first NaN or infinity. A buffer without channels or samples counts as finite.
inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

inline void process (TavoSchematicPluginAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace tavo::test
