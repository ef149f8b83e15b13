// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The factory preset as a VST3 preset file (.vstpreset), the form in which VST3 hosts list
// factory presets. JUCE's VST3 client publishes a program list only for more than one
// program (and would add a program-change parameter to the four host parameters), so the
// single program reaches VST3 users as this file, installed where hosts look for presets.
//
// The file is made from the processor itself: its state after setCurrentProgram (0), wrapped
// the way JUCE's VST3 client wraps a component state, so loading it into the plug-in does
// what choosing the program does.

#include <juce_audio_processors/juce_audio_processors.h>

namespace tavo::vst3preset
{
// The class ID of the plug-in's VST3 component as the preset file spells it: 32 hexadecimal
// digits, the same on every platform. JUCE's VST3 client derives it from two fixed words and
// the manufacturer and plug-in codes.
juce::String componentClassId();

// A component state as JUCE's VST3 client hands it to the host: the processor's state block,
// then the client's trailer (a zero word, the client's private data, its size and the text
// "JUCEPrivateData"). The private data is left empty: it would carry the host's bypass, which
// a preset must not switch; the client reads an empty one as "nothing to restore".
juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& processorState);

// The preset's meta information ('Info' chunk): XML naming the preset and the plug-in.
juce::String makeMetaInfo (const juce::String& presetName);

// A complete preset file: header ("VST3", version 1, class ID, offset of the chunk list),
// the 'Comp' chunk (componentState), the 'Info' chunk (metaInfo) and the chunk list.
// The edit controller keeps no state of its own, so there is no 'Cont' chunk.
juce::MemoryBlock makePresetFile (const juce::String& classId, const juce::MemoryBlock& componentState,
                                  const juce::String& metaInfo);

// The factory preset of `processor`: its program 0 selected, its state saved and wrapped.
juce::MemoryBlock makeFactoryPreset (juce::AudioProcessor& processor);
} // namespace tavo::vst3preset
