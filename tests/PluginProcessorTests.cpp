// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Host-facing behaviour of the processor shell: identity, buses, parameters, saved state
// and the factory program. The signal path has its own tests in PipelineTests.cpp.

#include "support/ProcessorFixtures.h"

using tavo::test::plain;
using tavo::test::setPlain;

namespace
{
juce::MemoryBlock saveState (TavoSchematicPluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Wraps the text in the same header and terminator that JUCE writes for a saved state. The text
// must be well-formed XML, since the parsed result is used without a check; broken XML has to be
// assembled by hand, as in MalformedBlocksChangeNothing.
juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// The plain values of the four parameters, compared exactly. A NaN is not equal even to itself, so
// a snapshot that holds one never matches.
struct Snapshot
{
    float input, output, oversampling, power;
    bool operator== (const Snapshot& o) const
    {
        return input == o.input && output == o.output && oversampling == o.oversampling && power == o.power;
    }
};

Snapshot snapshot (TavoSchematicPluginAudioProcessor& p)
{
    return { plain (p, "input"), plain (p, "output"), plain (p, "oversampling"), plain (p, "power") };
}

// Each value differs from its default of 0, 0, 2 and 1, so both a reset and a load that did
// nothing become visible in any of the four.
void setNonDefaults (TavoSchematicPluginAudioProcessor& p)
{
    setPlain (p, "input", 6.37f);
    setPlain (p, "output", -12.5f);
    setPlain (p, "oversampling", 4.0f);
    setPlain (p, "power", 0.0f);
}
} // namespace

TEST (ProcessorIdentity, AnswersTheHostsFixedQuestions)
{
    TavoSchematicPluginAudioProcessor p;
    EXPECT_EQ (p.getName(), "Tavo Kesto");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.15);
    EXPECT_TRUE (p.hasEditor());
    // Fatal checks, because the lines below follow the pointers to the first bus of each
    // direction.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorBuses, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    // Input and output must match and be mono or stereo: 5.1 on both sides matches and is still
    // refused, and so is a disabled bus on either side or on both.
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
    };

    TavoSchematicPluginAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // This only asks about the layout and does not apply it, so one processor can answer for
        // the whole table.
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorParameters, HostSeesFourParametersInOrder)
{
    TavoSchematicPluginAudioProcessor p;
    const auto& params = p.getParameters();
    // The loop below indexes four entries, so a wrong count has to end the test here.
    ASSERT_EQ (params.size(), 4);
    const char* names[] = { "Input", "Output", "Oversampling", "Power" };
    const char* ids[] = { "input", "output", "oversampling", "power" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (params[i]->getName (100), names[i]);
        // The ID is not part of the general parameter interface. A null result would mean a
        // parameter without an ID of its own.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, ids[i]);
        // JUCE uses the hint to order Audio Unit parameters from different versions of a plug-in,
        // so a changed hint can alter the order such a host sees.
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (params[i]->isAutomatable());
        EXPECT_FALSE (params[i]->isMetaParameter());
    }

    // Fresh instance: 0 dB, 0 dB, "4x", on.
    EXPECT_EQ (plain (p, "input"), 0.0f);
    EXPECT_EQ (plain (p, "output"), 0.0f);
    EXPECT_EQ (plain (p, "oversampling"), 2.0f);
    EXPECT_EQ (plain (p, "power"), 1.0f);
    EXPECT_EQ (params[0]->getLabel(), "dB");
    EXPECT_EQ (params[2]->getLabel(), "");
}

TEST (ProcessorParameters, TrimNormalisationAndTexts)
{
    TavoSchematicPluginAudioProcessor p;
    // Both trims keep the same contract: a linear range of 36 dB in which the normalised middle,
    // 0.5, is -18 + 0.5 * 36 = 0 dB.
    for (const auto* id : { "input", "output" })
    {
        auto* param = p.parameterState.getParameter (id);
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (0.0f), -18.0f);
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (0.5f), 0.0f);
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (1.0f), 18.0f);
        EXPECT_FLOAT_EQ (param->getDefaultValue(), 0.5f);

        struct Text
        {
            float value;
            const char* text;
        };
        // The text has one decimal while the value has two. 3.46 is shown as 3.5, and -0.04 rounds
        // to zero but keeps its minus sign. Further down, "6 dB" becomes (6 + 18) / 36 = 0.667 and
        // converts back to 6.
        for (const auto& t : { Text { 0.0f, "0.0 dB" }, Text { -18.0f, "-18.0 dB" }, Text { 18.0f, "18.0 dB" },
                               Text { 3.46f, "3.5 dB" }, Text { -0.04f, "-0.0 dB" } })
            EXPECT_EQ (param->getText (param->convertTo0to1 (t.value), 100), t.text) << t.value;

        // Steps of 0.01 dB: a host value in between snaps.
        setPlain (p, id, 1.234f);
        // The parameter itself holds the snapped value, so what the host reads back can differ
        // slightly from what it sent.
        EXPECT_FLOAT_EQ (plain (p, id), 1.23f);
        // Typed text: the number at the start counts.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getValueForText ("6 dB")), 6.0f);
    }
}

TEST (ProcessorParameters, OversamplingChoiceAndPower)
{
    TavoSchematicPluginAudioProcessor p;
    auto* choice = p.parameterState.getParameter ("oversampling");
    const char* texts[] = { "OFF", "2x", "4x", "8x", "16x" };
    for (int i = 0; i < 5; ++i)
    {
        const float normalised = choice->convertTo0to1 ((float) i);
        // Five choices are four equal intervals, so index i lies at i / 4. The default of 0.5
        // checked below is therefore index 2, "4x".
        EXPECT_FLOAT_EQ (normalised, (float) i * 0.25f);
        EXPECT_EQ (choice->getText (normalised, 100), texts[i]);
    }
    EXPECT_FLOAT_EQ (choice->getDefaultValue(), 0.5f);
    // Counts the values, not the gaps between them: 5 for the choice and, further down, 2 for the
    // power switch.
    EXPECT_EQ (choice->getNumSteps(), 5);

    auto* power = p.parameterState.getParameter ("power");
    EXPECT_FLOAT_EQ (power->getDefaultValue(), 1.0f);
    EXPECT_EQ (power->getNumSteps(), 2);
}

TEST (ProcessorParameters, EqualiserControlsAreNotPublished)
{
    TavoSchematicPluginAudioProcessor p;
    for (const auto* id : { "low_boost", "low_atten", "low_freq", "high_boost", "bandwidth", "high_q", "high_freq",
                            "high_atten", "high_atten_freq", "high_atten_slope", "lf_extension" })
    {
        // An unknown ID gives a null pointer from both lookups, so a control that became public by
        // mistake would be found by either.
        EXPECT_EQ (p.parameterState.getParameter (id), nullptr) << id;
        EXPECT_EQ (p.parameterState.getRawParameterValue (id), nullptr) << id;
    }
    // The processor keeps pointers for these controls although no parameter stands behind them.
    // They stay null, and code that reads them has to allow for that.
    EXPECT_EQ (p.lowBoostParam, nullptr);
    EXPECT_EQ (p.lfExtensionParam, nullptr);
    // Compares addresses, not values: the processor must read the very atomics that the parameter
    // state updates, otherwise a host's change would not reach the audio code.
    EXPECT_EQ (p.inputParam, p.parameterState.getRawParameterValue ("input"));
    EXPECT_EQ (p.outputParam, p.parameterState.getRawParameterValue ("output"));
    EXPECT_EQ (p.oversamplingParam, p.parameterState.getRawParameterValue ("oversampling"));
    EXPECT_EQ (p.powerParam, p.parameterState.getRawParameterValue ("power"));
}

TEST (ProcessorLifecycle, PrepareClampsBlockSizeAndChannels)
{
    TavoSchematicPluginAudioProcessor p;
    p.releaseResources(); // before any prepare: nothing to reset, must not crash
    p.prepareToPlay (48000.0, 0);
    // A host may announce a block size of 0. It is raised to 1, so the dry buffer holds at least
    // one sample in each channel.
    EXPECT_EQ (p.maxBlockSize, 1);
    EXPECT_EQ (p.dryBuffer.getNumSamples(), 1);
    EXPECT_EQ (p.dryBuffer.getNumChannels(), 2);
    EXPECT_EQ (p.numProcessingChannels, 2u);
    // Preparing fills every slot, not just the one for the selected choice, so the others are
    // there when the choice changes later.
    for (auto& slot : p.oversamplers)
        EXPECT_NE (slot, nullptr);

    // A mono layout prepares one processing channel.
    auto mono = tavo::test::makePrepared (44100.0, 256, 1);
    // The channel count follows the bus layout in force at prepare, and the dry buffer is sized to
    // match it.
    EXPECT_EQ (mono->numProcessingChannels, 1u);
    EXPECT_EQ (mono->dryBuffer.getNumChannels(), 1);
}

TEST (ProcessorLifecycle, PowerOffAtPrepareStartsBypassedWithoutRamp)
{
    TavoSchematicPluginAudioProcessor p;
    setPlain (p, "power", 0.0f);
    p.prepareToPlay (44100.0, 64);
    // Gain and target both at 0 with no ramp left mean that the first block starts in the
    // powered-off state instead of fading down from 1.
    EXPECT_EQ (p.powerGain, 0.0f);
    EXPECT_EQ (p.powerTarget, 0.0f);
    EXPECT_EQ (p.powerRampRemaining, 0);
}

TEST (ProcessorLifecycle, ProcessBeforePrepareDoesNotCrash)
{
    TavoSchematicPluginAudioProcessor p;
    juce::AudioBuffer<float> buffer (2, 64);
    // Feeds a real signal rather than silence. What comes out is left open here, as long as the
    // numbers are finite.
    tavo::test::fillSine (buffer, 1000.0, 44100.0, 0.5f);
    tavo::test::process (p, buffer);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

TEST (ProcessorLatency, KnownFromConstructionAndAsSoonAsAStateOrTheProgramLoads)
{
    // The latency of a choice depends only on the filters: the same at every rate.
    for (double rate : { 44100.0, 96000.0 })
        for (int slot = 0; slot < 5; ++slot)
        {
            // A new processor for each combination, so a latency reported for an earlier rate or
            // choice cannot make this one pass.
            TavoSchematicPluginAudioProcessor p;
            setPlain (p, "oversampling", (float) slot);
            p.prepareToPlay (rate, 128);
            EXPECT_EQ (p.getLatencySamples(), TavoSchematicPluginAudioProcessor::latencyForIndex (slot)) << rate;
        }
    // Choosing "OFF" does not mean zero latency: index 0 still reports 103 samples, index 4
    // reports 156, and the default index 2 lies between them with 134.
    EXPECT_EQ (TavoSchematicPluginAudioProcessor::latencyForIndex (0), 103);
    EXPECT_EQ (TavoSchematicPluginAudioProcessor::latencyForIndex (4), 156);

    // A host asking before preparing gets the default choice's latency.
    TavoSchematicPluginAudioProcessor p;
    EXPECT_EQ (p.getLatencySamples(), 134);

    // A loaded state or the program tells the host at once, before any block.
    TavoSchematicPluginAudioProcessor other;
    // The state comes from a second processor, so p can learn of the new choice only through the
    // load.
    setPlain (other, "oversampling", 4.0f);
    const auto state = saveState (other);
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (p.getLatencySamples(), 156);
    // The program puts oversampling back to index 2, which also undoes the latency that the loaded
    // state brought.
    p.setCurrentProgram (0);
    EXPECT_EQ (p.getLatencySamples(), 134);

    // Also once prepared; the next block then runs the loaded choice with that latency.
    p.prepareToPlay (48000.0, 64);
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (p.getLatencySamples(), 156);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    tavo::test::process (p, buffer);
    // The choice in use is checked only after a block has run, while the latency was already right
    // before it. The two must agree from here on, or the host would compensate by the wrong
    // amount.
    EXPECT_EQ (p.currentOversamplingIndex, 4);
    EXPECT_EQ (p.getLatencySamples(), 156);
}

//==============================================================================
// Saved state

TEST (ProcessorState, FreshBlockLayout)
{
    TavoSchematicPluginAudioProcessor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto size = block.getSize();
    ASSERT_GT (size, 9u);
    // The first four bytes are 0x21324356 with the lowest byte first, the same word that the
    // hand-made block in MalformedBlocksChangeNothing begins with.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // Assembled byte by byte, lowest first, so the check does not depend on the byte order or
    // alignment rules of the machine it runs on.
    const uint32_t length = (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8) | ((uint32_t) bytes[6] << 16)
                            | ((uint32_t) bytes[7] << 24);
    // The nine extra bytes are four of magic, four of length and the closing zero, which the
    // length field does not count.
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const juce::String text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>")) << text;
    // The XML is written on a single line, so the block contains no line breaks that could differ
    // between platforms.
    EXPECT_FALSE (text.containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    ASSERT_EQ (xml->getNumChildElements(), 4);
    // The children appear in the order in which the host sees the parameters, each with its ID
    // first and its value second.
    const char* ids[] = { "input", "output", "oversampling", "power" };
    for (int i = 0; i < 4; ++i)
    {
        auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getStringAttribute ("id"), ids[i]);
    }
}

TEST (ProcessorState, RoundTripBetweenInstances)
{
    TavoSchematicPluginAudioProcessor source, target;
    setNonDefaults (source);
    const auto block = saveState (source);

    target.setStateInformation (block.getData(), (int) block.getSize());
    // An exact comparison: writing the values as text and reading them back must not change even
    // the last bit.
    EXPECT_TRUE (snapshot (target) == snapshot (source));
    EXPECT_FLOAT_EQ (plain (target, "input"), 6.37f);
    EXPECT_FLOAT_EQ (plain (target, "output"), -12.5f);
    EXPECT_EQ (plain (target, "oversampling"), 4.0f);
    EXPECT_EQ (plain (target, "power"), 0.0f);

    // Loading the same block again must change nothing, since a host may restore a state more than
    // once.
    const auto before = snapshot (target);
    target.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (snapshot (target) == before);
    EXPECT_EQ (target.getCurrentProgram(), 0);
}

TEST (ProcessorState, MalformedBlocksChangeNothing)
{
    TavoSchematicPluginAudioProcessor source;
    setNonDefaults (source);
    const auto good = saveState (source);

    // Copies the valid block and replaces one 32-bit field, lowest byte first: offset 0 is the
    // magic and offset 4 the length. The rest stays valid, so a rejection can only be due to that
    // field.
    auto withWord = [&] (int offset, uint32_t word) {
        juce::MemoryBlock b (good);
        auto* bytes = static_cast<uint8_t*> (b.getData());
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = (uint8_t) (word >> (8 * i));
        return b;
    };

    // Built by hand, because blockFromXml cannot take text that does not parse. The inner scope
    // matters: the stream trims the memory block to its final size when it is destroyed.
    juce::MemoryBlock unparsable;
    {
        const char text[] = "<PARAMETERS><PARAM id=\"input\" value=\"3\"";
        juce::MemoryOutputStream out (unparsable, false);
        out.writeInt (0x21324356);
        // sizeof counts the closing zero, so it is taken off the length but written with the text
        // below, just as in a real block.
        out.writeInt ((int) sizeof (text) - 1);
        out.write (text, sizeof (text));
    }

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    // The first entry is cut right after the header and has no text at all. The length 0x80000000
    // becomes negative once it is read as a signed int.
    const Case cases[] = {
        { "8 bytes only", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", withWord (0, 0x12345678) },
        { "zero length", withWord (4, 0) },
        { "negative length", withWord (4, 0x80000000u) },
        { "unparsable xml", unparsable },
        { "empty", juce::MemoryBlock() },
        // Found by fuzzing: JUCE allocates a base64 attribute's size as written (here SIZE_MAX - 4)...
        { "base64 attribute", blockFromXml ("<PARAMETERS><PARAM id=\"input\" base64:value=\"-5.AAAA\"/></PARAMETERS>") },
        // ...and collects exponent digits in an int (signed overflow), also when they come as references.
        { "overlong exponent", blockFromXml ("<PARAMETERS><PARAM id=\"input\" value=\"-0.04e00091552734375\"/></PARAMETERS>") },
        { "exponent through character references",
          blockFromXml ("<PARAMETERS><PARAM id=\"input\" value=\"1&#101;&#57;&#57;99999999\"/></PARAMETERS>") },
    };

    for (const auto& c : cases)
    {
        TavoSchematicPluginAudioProcessor p;
        // -3 is neither the default nor the 6.37 of the valid block, so both a reset and a partial
        // load would show in the comparison.
        setPlain (p, "input", -3.0f);
        const auto before = snapshot (p);
        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_TRUE (snapshot (p) == before) << c.what;
    }

    TavoSchematicPluginAudioProcessor p;
    // A null pointer is ignored whatever size comes with it, and the new instance keeps its
    // default.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (plain (p, "input"), 0.0f);
}

TEST (ProcessorState, LengthFieldLargerThanDataUsesTheBytesPresent)
{
    TavoSchematicPluginAudioProcessor source;
    setNonDefaults (source);
    juce::MemoryBlock block = saveState (source);
    auto* bytes = static_cast<uint8_t*> (block.getData());
    // The length field now reads 0x0000ffff, or 65535, far more than the block holds. The text
    // itself is complete, so the load must succeed with the bytes that are there.
    bytes[4] = 0xff;
    bytes[5] = 0xff;
    bytes[6] = 0x00;
    bytes[7] = 0x00;

    TavoSchematicPluginAudioProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (snapshot (p) == snapshot (source));
}

TEST (ProcessorState, MissingChildrenFallBackToDefaults)
{
    TavoSchematicPluginAudioProcessor p;
    // Starting away from the defaults shows that a load replaces the whole state: input goes from
    // 6.37 to 0 because the block does not mention it, instead of keeping its old value.
    setNonDefaults (p);
    const auto block = blockFromXml ("<PARAMETERS><PARAM id=\"output\" value=\"-7.25\"/></PARAMETERS>");
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (plain (p, "output"), -7.25f);
    EXPECT_EQ (plain (p, "input"), 0.0f);
    EXPECT_EQ (plain (p, "oversampling"), 2.0f);
    EXPECT_EQ (plain (p, "power"), 1.0f);
}

TEST (ProcessorState, NaNValueFallsBackToTheDefaultAndTheRestLoads)
{
    // Found by fuzzing: JUCE reads "nan" as NaN and stores it in the parameter unclamped.
    TavoSchematicPluginAudioProcessor p;
    setNonDefaults (p);
    const auto block = blockFromXml ("<PARAMETERS><PARAM id=\"input\" value=\"nan\"/><PARAM id=\"output\" value=\"-nan6.5\"/>"
                                     "<PARAM id=\"oversampling\" value=\"1.0\"/><PARAM id=\"power\" value=\"inf\"/></PARAMETERS>");
    // Two of the values are read as NaN and one as infinity. They must not stop the valid
    // oversampling value between them from loading.
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (plain (p, "input"), 0.0f);
    EXPECT_EQ (plain (p, "output"), 0.0f);
    EXPECT_EQ (plain (p, "oversampling"), 1.0f);
    // 1 is both the default and the top of the range, so the result for "inf" is the same whether
    // it is clamped or replaced.
    EXPECT_EQ (plain (p, "power"), 1.0f);
    // A NaN fails both comparisons, so this catches one that got through as well as a value out of
    // range.
    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << parameter->getName (32);
}

TEST (ProcessorState, ForeignRootNameIsKeptAndValuesClamped)
{
    TavoSchematicPluginAudioProcessor p;
    const auto block = blockFromXml ("<OTHER><PARAM id=\"input\" value=\"99\"/><PARAM id=\"oversampling\" value=\"-3\"/>"
                                     "<PARAM id=\"extra\" value=\"1\"/></OTHER>");
    p.setStateInformation (block.getData(), (int) block.getSize());
    // Values outside the range are moved to the nearest end, 99 to 18 and -3 to 0, whereas a NaN
    // gives the default.
    EXPECT_EQ (plain (p, "input"), 18.0f);
    EXPECT_EQ (plain (p, "oversampling"), 0.0f);

    // Each saveState call returns a temporary that lives until the end of this statement, so the
    // pointer stays valid while the XML is read. Both calls save the same state, so the size of
    // one fits the data of the other.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (p).getData(), (int) saveState (p).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OTHER");
    // A child with an unknown ID is carried through load and save, so opening and saving a session
    // does not discard it.
    EXPECT_NE (xml->getChildByAttribute ("id", "extra"), nullptr);
}

TEST (ProcessorState, TheWindowsSizeTravelsWithTheStateOutsideTheParameters)
{
    TavoSchematicPluginAudioProcessor source;
    setNonDefaults (source);
    // Saved before any size is remembered, as the reference for a state without the two
    // attributes.
    const auto untouched = saveState (source);
    auto plainXml = juce::AudioProcessor::getXmlFromBinary (untouched.getData(), (int) untouched.getSize());
    ASSERT_NE (plainXml, nullptr);
    EXPECT_FALSE (plainXml->hasAttribute ("editorWidth")) << "a window never resized adds nothing to the state";

    source.rememberEditorSize (1444, 229);
    const auto block = saveState (source);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    // The size is stored as attributes of the root element, next to the parameter children and not
    // among them.
    EXPECT_EQ (xml->getIntAttribute ("editorWidth"), 1444);
    EXPECT_EQ (xml->getIntAttribute ("editorHeight"), 229);

    TavoSchematicPluginAudioProcessor target;
    target.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (target.getRememberedEditorSize(), juce::Point<int> (1444, 229));
    EXPECT_TRUE (snapshot (target) == snapshot (source));
    // The size is taken out of the tree during the load, so it exists only in the processor's own
    // field. A copy left in the tree could go out of date when the window is resized.
    EXPECT_FALSE (target.parameterState.state.hasProperty ("editorWidth")) << "the size is not a parameter's";

    // A state without a size (saved before any resize, or by an older version) keeps the size
    // the window has; one with an unusable size is loaded without it.
    const struct
    {
        const char* attributes;
        juce::Point<int> expected;
    } cases[] = {
        { "", { 1444, 229 } },
        { " editorWidth=\"1100\" editorHeight=\"175\"", { 1100, 175 } },
        { " editorWidth=\"-5\" editorHeight=\"229\"", { 1444, 229 } },
        { " editorWidth=\"1e3\" editorHeight=\"229\"", { 1444, 229 } },
        { " editorWidth=\"abc\" editorHeight=\"229\"", { 1444, 229 } },
        { " editorWidth=\"99999999999\" editorHeight=\"229\"", { 1444, 229 } },
        { " editorWidth=\"20000\" editorHeight=\"229\"", { 1444, 229 } },
        { " editorWidth=\"0\" editorHeight=\"0\"", { 1444, 229 } },
        { " editorWidth=\"1444\"", { 1444, 229 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        TavoSchematicPluginAudioProcessor p;
        // The size held before the load is the one most cases expect afterwards, so "kept" can be
        // told apart from "reset to nothing", which would give (0, 0).
        p.rememberEditorSize (1444, 229);
        const auto text = juce::String ("<PARAMETERS") + c.attributes + "><PARAM id=\"output\" value=\"-7.25\"/></PARAMETERS>";
        const auto b = blockFromXml (text.toRawUTF8());
        p.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (p.getRememberedEditorSize(), c.expected);
        // A refused size must not cost the user the rest of the state: the parameter loads in each
        // case, and neither attribute stays behind in the tree.
        EXPECT_FLOAT_EQ (plain (p, "output"), -7.25f);
        EXPECT_FALSE (p.parameterState.state.hasProperty ("editorWidth"));
        EXPECT_FALSE (p.parameterState.state.hasProperty ("editorHeight"));
    }
}

//==============================================================================
// Factory program

namespace
{
// Writes down the order of the host notifications as text, with the parameter's index and without
// its value, so that a whole sequence can be compared at once.
struct GestureRecorder : juce::AudioProcessorListener
{
    juce::StringArray events;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.add ("change " + juce::String (index));
    }
    // The listener interface requires this method. It stays empty, so general notices such as a
    // change of latency do not mix with the parameter events.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }
};
} // namespace

TEST (ProcessorProgram, OneFactoryPresetThatResetsWithGestures)
{
    TavoSchematicPluginAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Vazavor Ezered Azur");
    EXPECT_EQ (p.getProgramName (1), "");
    // The preset is fixed: renaming it is accepted without effect, and an index past the end has
    // an empty name.
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getProgramName (0), "Vazavor Ezered Azur");

    // Moves all four parameters off their defaults before the listener is added, so these changes
    // are not recorded and the reset has something to change in each parameter.
    setNonDefaults (p);
    GestureRecorder recorder;
    p.addListener (&recorder);
    // The index is out of range on purpose. The only program is applied all the same, and the
    // current program stays 0.
    p.setCurrentProgram (3);
    // The recorder is destroyed before the processor, so it must be taken off the list, or the
    // processor would be left with a pointer to a dead listener.
    p.removeListener (&recorder);

    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (plain (p, "input"), 0.0f);
    EXPECT_EQ (plain (p, "output"), 0.0f);
    EXPECT_EQ (plain (p, "oversampling"), 2.0f);
    EXPECT_EQ (plain (p, "power"), 1.0f);

    // Each parameter's gesture is closed before the next one opens and encloses exactly one
    // change. Hosts use these brackets to record the reset as a deliberate edit, so a missing end
    // could leave a control marked as held.
    const juce::StringArray expected { "begin 0", "change 0", "end 0", "begin 1", "change 1", "end 1",
                                       "begin 2", "change 2", "end 2", "begin 3", "change 3", "end 3" };
    EXPECT_EQ (recorder.events, expected) << recorder.events.joinIntoString (", ");
}
