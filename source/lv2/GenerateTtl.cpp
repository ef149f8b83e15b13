// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// tavo-lv2-ttl BUNDLE_DIR: writes the LV2 bundle's manifest.ttl, dsp.ttl, ui.ttl and
// presets.ttl into BUNDLE_DIR, from the port table and the processor's parameter layout.

#include "Lv2Ttl.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tavo-lv2-ttl BUNDLE_DIR\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! bundle.createDirectory())
    {
        std::cerr << "tavo-lv2-ttl: cannot create " << bundle.getFullPathName() << "\n";
        return 1;
    }

    const auto ttl = tavo::lv2::makeBundleTtl();
    const std::pair<const char*, const juce::String*> files[] = {
        { "manifest.ttl", &ttl.manifest }, { "dsp.ttl", &ttl.plugin }, { "ui.ttl", &ttl.ui }, { "presets.ttl", &ttl.presets }
    };
    for (const auto& [name, text] : files)
    {
        const auto file = bundle.getChildFile (name);
        if (! file.replaceWithText (*text, false, false, "\n"))
        {
            std::cerr << "tavo-lv2-ttl: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
