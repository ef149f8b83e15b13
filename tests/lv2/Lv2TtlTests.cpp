// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The bundle's TTL against the code: every port of the table, at its index, and a factory
// preset whose values and state are the processor's program.

#include "Lv2TestHost.h"
#include "lv2/Lv2Ttl.h"

#include <gtest/gtest.h>

using namespace tavo::test;
namespace lv2 = tavo::lv2;

TEST (Lv2Ttl, DescribesEveryPortOfTheTable)
{
    const auto ttl = lv2::makeBundleTtl();
    for (const auto& port : lv2::ports)
    {
        const auto symbol = "lv2:symbol \"" + juce::String (port.symbol) + "\"";
        EXPECT_EQ (ttl.plugin.indexOf (symbol), ttl.plugin.lastIndexOf (symbol)) << port.symbol;
        const auto at = ttl.plugin.indexOf ("lv2:index " + juce::String ((int) port.index) + " ;\n\t\tlv2:symbol \"" + port.symbol + "\"");
        EXPECT_GE (at, 0) << port.symbol;
    }
    EXPECT_TRUE (ttl.plugin.contains ("lv2:reportsLatency"));
    EXPECT_FALSE (ttl.plugin.contains ("AtomPort"));
    EXPECT_FALSE (ttl.plugin.contains ("requiredFeature")); // nothing a host must offer
    EXPECT_TRUE (ttl.manifest.contains ("<" + juce::String (lv2::presetUri) + ">"));
    EXPECT_TRUE (ttl.ui.contains ("ui:X11UI"));
}

TEST (Lv2Ttl, ThePresetIsTheProgram)
{
    const auto ttl = lv2::makeBundleTtl();
    EXPECT_TRUE (ttl.presets.contains ("rdfs:label \"Vazavor Ezered Azur\""));

    // Its state block, restored into an instance moved away from the defaults, is the reset.
    const auto start = ttl.presets.indexOf (ttl.presets.indexOf (lv2::stateKeyUri), "\"") + 1;
    const auto text = ttl.presets.substring (start, ttl.presets.indexOf (start, "\""));
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, text));

    TestHost host;
    Lv2Instance instance (host);
    instance.controls[lv2::port::input] = 9.0f;
    instance.controls[lv2::port::oversampling] = 0.0f;
    instance.controls[lv2::port::power] = 0.0f;
    instance.run (64);

    StateStore preset;
    auto& value = preset.values[host.urids.map (lv2::stateKeyUri)];
    value.bytes.assign ((const char*) decoded.getData(), (const char*) decoded.getData() + decoded.getDataSize());
    value.type = host.urids.map (LV2_ATOM__Chunk);
    ASSERT_EQ (instance.restore (preset), LV2_STATE_SUCCESS);
    instance.run (64);

    auto reference = std::make_unique<TavoSchematicPluginAudioProcessor>();
    for (int slot = 0; slot < lv2::numParameters; ++slot)
    {
        const auto* id = lv2::ports[lv2::parameterPorts[(size_t) slot]].parameterId;
        EXPECT_EQ (instance.live (slot), reference->parameterState.getRawParameterValue (id)->load()) << id;
        // The port values written beside it are the same defaults.
        const auto portValue = "lv2:symbol \"" + juce::String (id) + "\" ;\n\t\tpset:value ";
        const auto at = ttl.presets.indexOf (portValue);
        ASSERT_GE (at, 0) << id;
        EXPECT_EQ (ttl.presets.substring (at + portValue.length()).getFloatValue(), instance.live (slot)) << id;
    }
}
