// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// tavo-vst3-preset FILE: writes the factory preset as a VST3 preset file, made from the
// processor's own state after it selected its program.

#include "PluginProcessor.h"
#include "Vst3Preset.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tavo-vst3-preset FILE\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    TavoSchematicPluginAudioProcessor processor;
    const auto preset = tavo::vst3preset::makeFactoryPreset (processor);
    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (preset.getData(), preset.getSize()))
    {
        std::cerr << "tavo-vst3-preset: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
