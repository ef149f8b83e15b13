// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lv2Ttl.h"

#include "Lv2Parameters.h"
#include "Lv2Ports.h"
#include "PluginProcessor.h"

namespace tavo::lv2
{
namespace
{
// Numbers as Turtle decimals: always with a point, never in exponent form.
juce::String decimal (double value)
{
    auto text = juce::String (value, 6);
    while (text.endsWithChar ('0') && ! text.endsWith (".0"))
        text = text.dropLastCharacters (1);
    return text;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String uri (const char* u) { return juce::String ("<") + u + ">"; }

const char* unitFor (const juce::String& label)
{
    return label == "dB" ? "units:db" : nullptr;
}

juce::String portTable()
{
    juce::String text = "# Ports (generated from the port table in source/lv2/Lv2Ports.h):\n";
    for (const auto& p : ports)
    {
        const char* kind = "";
        switch (p.kind)
        {
            case PortKind::audioInput: kind = "audio in"; break;
            case PortKind::audioOutput: kind = "audio out"; break;
            case PortKind::parameter: kind = "control in (parameter)"; break;
            case PortKind::enabled: kind = "control in (lv2:enabled, host bypass)"; break;
            case PortKind::latency: kind = "control out (latency, frames)"; break;
            case PortKind::meter: kind = "control out (meter level, linear)"; break;
        }
        text << "#   " << juce::String (p.index).paddedLeft (' ', 2) << "  " << juce::String (p.symbol).paddedRight (' ', 20)
             << kind << "\n";
    }
    return text + "\n";
}

const char* prefixes = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                       "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                       "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                       "@prefix log:   <http://lv2plug.in/ns/ext/log#> .\n"
                       "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                       "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                       "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                       "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                       "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                       "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                       "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                       "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                       "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
                       "@prefix plug:  <https://tavo.audio/plugins/kesto:> .\n\n";

juce::String portDescription (const PortInfo& p, TavoSchematicPluginAudioProcessor& processor)
{
    juce::String t;
    const auto open = [&] (const char* direction, const char* type) {
        t << "\t\ta lv2:" << direction << " , lv2:" << type << " ;\n"
          << "\t\tlv2:index " << (int) p.index << " ;\n"
          << "\t\tlv2:symbol " << quoted (p.symbol) << " ;\n"
          << "\t\tlv2:name " << quoted (p.name);
    };
    const auto line = [&] (const juce::String& text) { t << " ;\n\t\t" << text; };

    switch (p.kind)
    {
        case PortKind::audioInput:
        case PortKind::audioOutput:
        {
            const bool in = p.kind == PortKind::audioInput;
            open (in ? "InputPort" : "OutputPort", "AudioPort");
            line (juce::String ("pg:group plug:") + (in ? "input_group_1" : "output_group_1"));
            line (p.channel == 0 ? "lv2:designation pg:left" : "lv2:designation pg:right");
            break;
        }
        case PortKind::parameter:
        {
            const auto* parameter = processor.parameterState.getParameter (p.parameterId);
            jassert (parameter != nullptr);
            const auto range = describeParameter (*parameter);
            open ("InputPort", "ControlPort");
            line ("lv2:default " + decimal (range.defaultValue));
            line ("lv2:minimum " + decimal (range.minimum));
            line ("lv2:maximum " + decimal (range.maximum));
            if (range.toggled)
            {
                line ("lv2:portProperty lv2:toggled");
            }
            else if (range.enumeration)
            {
                line ("lv2:portProperty lv2:integer , lv2:enumeration");
                juce::String points = "lv2:scalePoint ";
                for (size_t i = 0; i < range.scalePoints.size(); ++i)
                    points << (i > 0 ? " , " : "") << "[ rdfs:label " << quoted (range.scalePoints[i].second)
                           << " ; rdf:value " << decimal (range.scalePoints[i].first) << " ]";
                line (points);
            }
            else if (range.step > 0.0f)
            {
                // The steps the parameter snaps to, counted as the port-properties vocabulary does.
                const auto steps = juce::roundToInt ((range.maximum - range.minimum) / range.step) + 1;
                line ("pprop:rangeSteps " + juce::String (steps));
            }
            if (const auto* unit = unitFor (range.unitLabel))
                line (juce::String ("units:unit ") + unit);
            break;
        }
        case PortKind::enabled:
            open ("InputPort", "ControlPort");
            line ("lv2:designation lv2:enabled");
            line ("lv2:default 1.0");
            line ("lv2:minimum 0.0");
            line ("lv2:maximum 1.0");
            line ("lv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI");
            break;
        case PortKind::latency:
        {
            int longest = 0;
            for (int slot = 0; slot < TavoSchematicPluginAudioProcessor::numOversamplingChoices; ++slot)
                longest = std::max (longest, TavoSchematicPluginAudioProcessor::latencyForIndex (slot));
            open ("OutputPort", "ControlPort");
            line ("lv2:designation lv2:latency");
            line ("lv2:minimum 0.0");
            line ("lv2:maximum " + decimal (longest));
            line ("lv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI");
            line ("units:unit units:frame");
            break;
        }
        case PortKind::meter:
            open ("OutputPort", "ControlPort");
            line ("lv2:minimum 0.0");
            line ("lv2:maximum 2.0");
            line ("lv2:portProperty lv2:connectionOptional");
            line ("units:unit units:coef");
            break;
    }
    return t;
}
} // namespace

BundleTtl makeBundleTtl()
{
    TavoSchematicPluginAudioProcessor processor;
    BundleTtl ttl;
    const auto binary = "<" + juce::URL::addEscapeChars (binaryName, false) + ">";

    const auto generated = juce::String ("# Generated at build time by tavo-lv2-ttl; do not edit.\n\n");

    ttl.manifest << generated << prefixes
                 << uri (pluginUri) << "\n\ta lv2:Plugin ;\n\tlv2:binary " << binary << " ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
                 << uri (uiUri) << "\n\ta ui:X11UI ;\n\tlv2:binary " << binary << " ;\n\trdfs:seeAlso <ui.ttl> .\n\n"
                 << uri (presetUri) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << uri (pluginUri) << " ;\n"
                 << "\trdfs:label " << quoted (processor.getProgramName (0)) << " ;\n\trdfs:seeAlso <presets.ttl> .\n";

    // The plug-in.
    auto& p = ttl.plugin;
    p << generated << portTable() << prefixes;
    p << "plug:input_group_1\n\ta pg:InputGroup , pg:StereoGroup ;\n\tlv2:name \"Input\" ;\n\tlv2:symbol \"input_group_1\" .\n\n"
      << "plug:output_group_1\n\ta pg:OutputGroup , pg:StereoGroup ;\n\tlv2:name \"Output\" ;\n\tlv2:symbol \"output_group_1\" .\n\n";
    // The key of the saved state (and of the preset's), so the vocabulary is complete.
    p << uri (stateKeyUri) << "\n\ta rdf:Property ;\n\trdfs:label \"settings\" ;\n"
      << "\trdfs:comment \"The plug-in's saved settings: the same block every format of it saves.\" .\n\n";
    p << uri (pluginUri) << "\n"
      << "\ta lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n"
      << "\tdoap:name " << quoted (processor.getName()) << " ;\n"
      << "\trdfs:comment \"Analogue tube rack colour\" ;\n"
      << "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
      << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name \"Tavo Audio\" ;\n\t\tfoaf:homepage <https://tavo.audio>\n\t] ;\n"
      // Above the bundles made with JUCE's client (0.0), so a host that finds both picks this.
      << "\tlv2:minorVersion 2 ;\n\tlv2:microVersion 0 ;\n"
      << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , log:log ;\n"
      << "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
      << "\tlv2:extensionData state:interface ;\n"
      << "\tui:ui " << uri (uiUri) << " ;\n"
      << "\tpg:mainInput plug:input_group_1 ;\n\tpg:mainOutput plug:output_group_1 ;\n"
      << "\tlv2:port [\n";
    for (size_t i = 0; i < ports.size(); ++i)
    {
        p << portDescription (ports[i], processor) << "\n" << (i + 1 < ports.size() ? "\t] , [\n" : "\t] .\n");
    }

    // The window.
    auto& u = ttl.ui;
    u << generated << prefixes
      << uri (uiUri) << "\n"
      << "\ta ui:X11UI ;\n"
      << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
      << "\tlv2:optionalFeature ui:resize , ui:touch , urid:map , opts:options , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "\tlv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n"
      << "\topts:supportedOption ui:scaleFactor ;\n"
      << "\tui:portNotification ";
    bool first = true;
    for (const auto& info : ports)
    {
        if (info.kind != PortKind::parameter && info.kind != PortKind::meter)
            continue;
        u << (first ? "" : " , ") << "[\n\t\tui:plugin " << uri (pluginUri) << " ;\n\t\tlv2:symbol " << quoted (info.symbol)
          << " ;\n\t\tui:protocol ui:floatProtocol\n\t]";
        first = false;
    }
    u << " .\n";

    // The factory preset: the values the processor's program sets.
    processor.setCurrentProgram (0);
    auto& s = ttl.presets;
    s << generated << prefixes << uri (presetUri) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << uri (pluginUri) << " ;\n"
      << "\trdfs:label " << quoted (processor.getProgramName (0)) << " ;\n\tlv2:port ";
    for (int slot = 0; slot < numParameters; ++slot)
    {
        const auto& info = ports[parameterPorts[(size_t) slot]];
        const auto* parameter = processor.parameterState.getParameter (info.parameterId);
        s << (slot > 0 ? " , " : "") << "[\n\t\tlv2:symbol " << quoted (info.symbol) << " ;\n\t\tpset:value "
          << decimal (parameter->convertFrom0to1 (parameter->getValue())) << "\n\t]";
    }
    // The same settings as a state, too: a host applies the port values only where they
    // differ from its own, and the plug-in follows a port only when it changes, so after a
    // restored state whose values the host never learnt, the ports alone would not bring
    // every parameter back. The state always does.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    s << " ;\n\tstate:state [\n\t\t" << uri (stateKeyUri) << " \"" << juce::Base64::toBase64 (block.getData(), block.getSize())
      << "\"^^xsd:base64Binary\n\t] .\n";
    return ttl;
}
} // namespace tavo::lv2
