/*
 * Paints a plain black plug-in window that shows no processor state.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "PluginProcessor.h"

// Placeholder window until the rack editor lands.
class TavoSchematicPluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TavoSchematicPluginAudioProcessorEditor (TavoSchematicPluginAudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        // JUCE expects an editor to have its size before its constructor returns.
        setSize (1224, 194);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
