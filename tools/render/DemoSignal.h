// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A short piece of music to hear the plug-in on without bringing audio of one's own:
// kick, snare and hi-hat, a bass line and sustained chords, synthesised from scratch.
// The same samples come out on every run (the noise is a fixed-seed generator).

#include <juce_audio_formats/juce_audio_formats.h>

namespace tavo::render
{
constexpr double demoSampleRate = 48000.0;

// Stereo, demoSampleRate, six seconds (three bars at 120 BPM), peaks at -3 dBFS.
juce::AudioBuffer<float> makeDemoSignal();

// Writes the demo as a 24-bit WAV file through a temporary file beside it. Returns an empty
// string on success, otherwise the reason.
juce::String writeDemoFile (const juce::File& file);
} // namespace tavo::render
