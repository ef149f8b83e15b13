// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The VST3 factory preset file the build writes: read back the way a host and JUCE's VST3
// client read it, it must carry the plug-in's class ID and the preset's name, and loading
// it must do what selecting the program does.

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "Vst3Preset.h"
#include "support/ProcessorFixtures.h"

#include <cstring>
#include <map>

namespace
{
struct PresetFile
{
    juce::String classId;
    std::map<juce::String, juce::MemoryBlock> chunks;
    juce::String problem; // empty when the file reads as a preset file
};

// The file format from its definition: "VST3", version, 32-character class ID, the offset of
// the chunk list; at that offset "List", the number of entries and per entry an ID, the
// chunk's offset and its size (all little-endian).
PresetFile readPresetFile (const juce::MemoryBlock& file)
{
    PresetFile result;
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto size = (juce::int64) file.getSize();
    if (size < 48 || std::memcmp (bytes, "VST3", 4) != 0 || juce::ByteOrder::littleEndianInt (bytes + 4) != 1)
        return { {}, {}, "no VST3 preset header" };
    result.classId = juce::String (bytes + 8, 32);
    const auto listOffset = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 40);
    if (listOffset < 48 || listOffset + 8 > size || std::memcmp (bytes + listOffset, "List", 4) != 0)
        return { {}, {}, "no chunk list at the header's offset" };
    const auto count = (int) juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);
    if (listOffset + 8 + 20 * (juce::int64) count != size)
        return { {}, {}, "the chunk list does not end the file" };
    juce::int64 previousEnd = 48;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = bytes + listOffset + 8 + 20 * i;
        const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);
        // Chunks follow each other in the order listed, between the header and the list.
        if (offset != previousEnd || length < 0 || offset + length > listOffset)
            return { {}, {}, "chunk " + juce::String (i) + " lies outside its place" };
        result.chunks[juce::String (entry, 4)] = juce::MemoryBlock (bytes + offset, (size_t) length);
        previousEnd = offset + length;
    }
    if (previousEnd != listOffset)
        return { {}, {}, "bytes between the last chunk and the list" };
    return result;
}

// What JUCE's VST3 client passes on to the processor from a component state: the state block
// without the client's trailer (its private data is restored only when there is some).
juce::MemoryBlock processorStateOf (const juce::MemoryBlock& componentState, juce::int64& privateDataSize)
{
    const juce::String magic ("JUCEPrivateData");
    const auto* bytes = static_cast<const char*> (componentState.getData());
    auto size = componentState.getSize();
    privateDataSize = -1;
    if (size >= (size_t) magic.length() + 16 && juce::String (bytes + size - (size_t) magic.length(), (size_t) magic.length()) == magic)
    {
        privateDataSize = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + size - (size_t) magic.length() - 8);
        size -= (size_t) privateDataSize + (size_t) magic.length() + 16;
    }
    return juce::MemoryBlock (bytes, size);
}

juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock builtPresetFile()
{
    juce::MemoryBlock data;
    juce::File (juce::String::fromUTF8 (TAVO_VST3_PRESET_FILE)).loadFileAsData (data);
    return data;
}
} // namespace

TEST (Vst3Preset, BuiltFileNamesThePluginAndThePreset)
{
    const juce::File file (juce::String::fromUTF8 (TAVO_VST3_PRESET_FILE));
    const auto preset = readPresetFile (builtPresetFile());
    ASSERT_TRUE (preset.problem.isEmpty()) << preset.problem << " in " << file.getFullPathName();

    // The class ID of the VST3 component, which hosts store in their projects too: it must
    // never change (the host test compares it with the one Ardour reads from the plug-in).
    EXPECT_EQ (preset.classId, "ABCDEF019182FAEB5461766F546B7374");
    EXPECT_EQ (preset.classId, tavo::vst3preset::componentClassId());
    ASSERT_EQ (preset.chunks.size(), 2u);
    ASSERT_EQ (preset.chunks.count ("Comp"), 1u);
    ASSERT_EQ (preset.chunks.count ("Info"), 1u);

    // Hosts show the file's name; the meta information says the same.
    TavoSchematicPluginAudioProcessor p;
    EXPECT_EQ (file.getFileName(), p.getProgramName (0) + ".vstpreset");
    const auto info = juce::parseXML (preset.chunks.at ("Info").toString());
    ASSERT_NE (info, nullptr);
    std::map<juce::String, juce::String> attributes;
    for (auto* attr : info->getChildWithTagNameIterator ("Attr"))
        attributes[attr->getStringAttribute ("id")] = attr->getStringAttribute ("value");
    EXPECT_EQ (attributes["Name"], "Vazavor Ezered Azur");
    EXPECT_EQ (attributes["PlugInName"], "Tavo Kesto");
    EXPECT_EQ (attributes["MediaType"], "VstPreset");

    // The build's file is what the processor makes today.
    EXPECT_EQ (builtPresetFile(), tavo::vst3preset::makeFactoryPreset (p));
}

TEST (Vst3Preset, LoadingDoesWhatSelectingTheProgramDoes)
{
    const auto preset = readPresetFile (builtPresetFile());
    ASSERT_TRUE (preset.problem.isEmpty()) << preset.problem;
    juce::int64 privateDataSize = 0;
    const auto state = processorStateOf (preset.chunks.at ("Comp"), privateDataSize);
    // The client's trailer is there (so the client strips it) and carries no private data
    // (so the host's bypass stays as it is).
    EXPECT_EQ (privateDataSize, 0);

    TavoSchematicPluginAudioProcessor reset;
    reset.setCurrentProgram (0);
    const auto resetState = stateOf (reset);
    EXPECT_EQ (state, resetState);

    // A session with other settings, then the preset: the four defaults, the same block.
    TavoSchematicPluginAudioProcessor p;
    tavo::test::setPlain (p, "input", 9.0f);
    tavo::test::setPlain (p, "output", -13.5f);
    tavo::test::setPlain (p, "oversampling", 4.0f);
    tavo::test::setPlain (p, "power", 0.0f);
    ASSERT_NE (stateOf (p), resetState);
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (stateOf (p), resetState);
    for (const auto& [id, value] : { std::pair { "input", 0.0f }, { "output", 0.0f }, { "oversampling", 2.0f }, { "power", 1.0f } })
        EXPECT_EQ (tavo::test::plain (p, id), value) << id;
    EXPECT_EQ (p.getCurrentProgram(), 0);

    // A fresh instance that loads it saves the very block it loaded.
    TavoSchematicPluginAudioProcessor fresh;
    fresh.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (stateOf (fresh), state);
}
