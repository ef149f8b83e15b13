// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bundle's RDF description, written from the port table and the processor's own
// parameter layout and program (tools: tavo-lv2-ttl, run at build time).

#include <juce_core/juce_core.h>

namespace tavo::lv2
{
struct BundleTtl
{
    juce::String manifest; // manifest.ttl: what the bundle holds
    juce::String plugin;   // dsp.ttl: the plug-in and its ports
    juce::String ui;       // ui.ttl: the window
    juce::String presets;  // presets.ttl: the factory preset's port values
};

BundleTtl makeBundleTtl();
} // namespace tavo::lv2
