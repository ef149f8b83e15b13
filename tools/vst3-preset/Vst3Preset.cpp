// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Vst3Preset.h"

#include <cstdint>
#include <cstring>

namespace tavo::vst3preset
{
namespace
{
// The two words JUCE's VST3 client puts before the manufacturer and plug-in codes in its
// component's class ID (its processor-component class, without VST2 replacement, which this
// product switches off: JUCE_VST3_CAN_REPLACE_VST2=0).
constexpr std::uint32_t componentClassWord1 = 0xABCDEF01;
constexpr std::uint32_t componentClassWord2 = 0x9182FAEB;

constexpr const char* privateDataMagic = "JUCEPrivateData";

// Header: "VST3", version, 32 characters of class ID, offset of the chunk list.
constexpr int headerSize = 4 + 4 + 32 + 8;
constexpr int formatVersion = 1;

// Copies exactly four bytes and no terminating zero, so `id` must point to at least four
// characters.
void writeId (juce::MemoryOutputStream& out, const char* id) { out.write (id, 4); }
} // namespace

juce::String componentClassId()
{
    juce::String id;
    // Each word is widened from an unsigned 32-bit value, so the upper half stays zero: 0xABCDEF01
    // gives "ABCDEF01", where a signed word would give sixteen digits starting with FFFFFFFF. The
    // padding keeps leading zeros, so four words always make 32 digits.
    for (const auto word : { componentClassWord1, componentClassWord2, (std::uint32_t) JucePlugin_ManufacturerCode,
                             (std::uint32_t) JucePlugin_PluginCode })
        id << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();
    return id;
}

juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& processorState)
{
    juce::MemoryOutputStream out;
    out.write (processorState.getData(), processorState.getSize());
    out.writeInt64 (0);
    out.writeInt64 (0); // size of the private data that follows: none
    // Written without its terminating zero, so the block ends on the text itself. The trailer adds
    // 8 + 8 + 15 = 31 bytes to the processor's state.
    out.write (privateDataMagic, std::strlen (privateDataMagic));
    return out.getMemoryBlock();
}

juce::String makeMetaInfo (const juce::String& presetName)
{
    juce::XmlElement info ("MetaInfo");
    const auto add = [&info] (const char* id, const juce::String& value)
    {
        // `info` owns the new child, so the pointer is only borrowed to fill in the attributes.
        auto* attr = info.createNewChildElement ("Attr");
        attr->setAttribute ("id", id);
        attr->setAttribute ("value", value);
        attr->setAttribute ("type", "string");
        attr->setAttribute ("flags", "writeProtected");
    };
    add ("MediaType", "VstPreset");
    add ("PlugInName", JucePlugin_Name);
#ifdef JucePlugin_Vst3Category
    add ("PlugInCategory", JucePlugin_Vst3Category);
#endif
    add ("Name", presetName);
    juce::XmlElement::TextFormat format;
    format.customEncoding = "utf-8";
    format.newLineChars = "\n";
    return info.toString (format);
}

juce::MemoryBlock makePresetFile (const juce::String& classId, const juce::MemoryBlock& componentState,
                                  const juce::String& metaInfo)
{
    jassert (classId.length() == 32);
    const auto metaText = metaInfo.toUTF8();
    // Counts UTF-8 bytes, not characters, because the offsets and sizes in the file are in bytes;
    // the terminating zero is left out.
    const auto metaSize = (juce::int64) std::strlen (metaText.getAddress());

    juce::MemoryOutputStream out;
    writeId (out, "VST3");
    out.writeInt (formatVersion);
    out.write (classId.toRawUTF8(), 32);
    const auto componentOffset = (juce::int64) headerSize;
    const auto metaOffset = componentOffset + (juce::int64) componentState.getSize();
    // Offsets count from the start of the file and are worked out before the chunks are written.
    // With a component state of 131 bytes and 300 bytes of XML, 'Comp' starts at 48, 'Info' at 179
    // and the list at 479.
    out.writeInt64 (metaOffset + metaSize); // the chunk list follows the chunks
    jassert (out.getPosition() == headerSize);

    out.write (componentState.getData(), componentState.getSize());
    out.write (metaText.getAddress(), (size_t) metaSize);

    writeId (out, "List");
    // The number of entries below, each an ID, an offset and a size (20 bytes); change it together
    // with them.
    out.writeInt (2);
    writeId (out, "Comp");
    out.writeInt64 (componentOffset);
    out.writeInt64 ((juce::int64) componentState.getSize());
    writeId (out, "Info");
    out.writeInt64 (metaOffset);
    out.writeInt64 (metaSize);
    return out.getMemoryBlock();
}

juce::MemoryBlock makeFactoryPreset (juce::AudioProcessor& processor)
{
    // Must come before the state is read, or the preset would hold whatever the processor had
    // before. The processor stays on program 0 afterwards.
    processor.setCurrentProgram (0);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return makePresetFile (componentClassId(), wrapComponentState (state),
                           makeMetaInfo (processor.getProgramName (0)));
}
} // namespace tavo::vst3preset
