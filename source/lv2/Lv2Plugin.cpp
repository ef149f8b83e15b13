// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lv2Plugin.h"

#include "Lv2Features.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tavo::lv2
{
namespace
{
uint32_t bitsOf (float value) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}
} // namespace

PluginInstance::PluginInstance (double sampleRate, const LV2_Feature* const* features)
    : processor (std::make_unique<TavoSchematicPluginAudioProcessor>())
{
    map = findFeature<LV2_URID_Map*> (features, LV2_URID__map);
    log = findFeature<LV2_Log_Log*> (features, LV2_LOG__log);
    const auto* options = findFeature<const LV2_Options_Option*> (features, LV2_OPTIONS__options);

    if (map != nullptr)
    {
        const auto m = [this] (const char* uri) { return map->map (map->handle, uri); };
        uridAtomChunk = m (LV2_ATOM__Chunk);
        uridAtomString = m (LV2_ATOM__String);
        uridAtomInt = m (LV2_ATOM__Int);
        uridStateKey = m (stateKeyUri);
        uridLegacyStateKey = m (legacyStateKeyUri);
        uridLegacyProgramKey = m (legacyProgramKeyUri);
    }
    else
    {
        logMessage (false, "Tavo Kesto: the host offers no URID map, so its settings cannot be saved or restored "
                           "with the session; everything else works.\n");
    }

    blockLength = chooseBlockLength (options, map);

    // The signal path reads the live values this wrapper owns (see the header).
    parameterSlots = findParameterPorts (*processor);
    for (int slot = 0; slot < numParameters; ++slot)
    {
        auto*& source = parameterSourceOf (*processor, slot);
        view.live[(size_t) slot].store (source != nullptr ? source->load() : 0.0f);
        source = &view.live[(size_t) slot];
    }

    // Stereo, as the bundle's ports are; a mono host connects both sides or leaves one open.
    processor->setRateAndBufferSizeDetails (sampleRate, blockLength);
    processor->prepareToPlay (sampleRate, blockLength);
    scratch.setSize (2, blockLength);
    scratch.clear();
}

PluginInstance::~PluginInstance()
{
    processor->releaseResources();
    processor.reset();
}

void PluginInstance::logMessage (bool isError, const char* text) const
{
    if (log == nullptr)
        return;
    const LV2_URID type = map != nullptr ? map->map (map->handle, isError ? LV2_LOG__Error : LV2_LOG__Warning) : 0;
    log->printf (log->handle, type, "%s", text);
}

void PluginInstance::connectPort (uint32_t index, void* data) noexcept
{
    if (index < port::count)
        connections[index] = data;
}

void PluginInstance::activate()
{
    // A fresh start for the settings the host has put on the ports (or a restored state):
    // prepared with them, the first block takes them at once, as after any preparation,
    // instead of ramping the power switch or gliding the trims from the defaults.
    applyControlPorts();
    processor->releaseResources();
    processor->prepareToPlay (processor->getSampleRate(), blockLength);
}

void PluginInstance::applyControlPorts() noexcept
{
    const bool resync = resyncPorts.exchange (false, std::memory_order_acq_rel);

    for (int slot = 0; slot < numParameters; ++slot)
    {
        const auto* data = static_cast<const float*> (connections[parameterPorts[(size_t) slot]]);
        if (data == nullptr)
            continue; // unconnected: the value stays where it is

        const float value = *data;
        const uint32_t bits = bitsOf (value);
        if (portSeen[(size_t) slot] && bits == lastPortBits[(size_t) slot])
            continue;

        portSeen[(size_t) slot] = true;
        lastPortBits[(size_t) slot] = bits;

        // Just restored: the host's current port values are old news, not a change.
        if (resync || std::isnan (value))
            continue;

        view.live[(size_t) slot].store (parameterSlots[(size_t) slot].toLiveValue (value), std::memory_order_release);
    }
}

void PluginInstance::run (uint32_t numFrames) noexcept
{
    applyControlPorts();

    // The host's bypass (lv2:enabled): the processor's own bypass keeps the latency, so a
    // bypassed track stays aligned. Anything but a clear "off" counts as enabled.
    const auto* enabledPort = static_cast<const float*> (connections[port::enabled]);
    const bool bypassed = enabledPort != nullptr && *enabledPort <= 0.0f;

    const float* inputs[2] = { static_cast<const float*> (connections[port::audioIn1]),
                               static_cast<const float*> (connections[port::audioIn2]) };
    float* outputs[2] = { static_cast<float*> (connections[port::audioOut1]),
                          static_cast<float*> (connections[port::audioOut2]) };

    // Hosts may hand over longer blocks than they announced, and may pass the same buffer for
    // input and output: every piece is copied in, processed in the scratch buffer and copied
    // out. The processor carries all state across pieces, so the result is the same as one
    // long block would give.
    for (uint32_t done = 0; done < numFrames;)
    {
        const int length = (int) std::min<uint32_t> (numFrames - done, (uint32_t) blockLength);

        for (int ch = 0; ch < 2; ++ch)
        {
            float* dest = scratch.getWritePointer (ch);
            if (inputs[ch] != nullptr)
                std::memcpy (dest, inputs[ch] + done, (size_t) length * sizeof (float));
            else
                std::memset (dest, 0, (size_t) length * sizeof (float));
        }

        juce::AudioBuffer<float> piece (scratch.getArrayOfWritePointers(), 2, length);
        if (bypassed)
            processor->processBlockBypassed (piece, noMidi);
        else
            processor->processBlock (piece, noMidi);

        for (int ch = 0; ch < 2; ++ch)
            if (outputs[ch] != nullptr)
                std::memcpy (outputs[ch] + done, scratch.getReadPointer (ch), (size_t) length * sizeof (float));

        done += (uint32_t) length;
    }

    if (auto* latency = static_cast<float*> (connections[port::latency]))
        *latency = (float) processor->getLatencySamples();

    const std::atomic<float>* levels[4] = { &processor->inputLevelLeft, &processor->inputLevelRight,
                                            &processor->outputLevelLeft, &processor->outputLevelRight };
    const uint32_t meterPorts[4] = { port::meterInputLeft, port::meterInputRight, port::meterOutputLeft,
                                     port::meterOutputRight };
    for (int i = 0; i < 4; ++i)
        if (auto* meter = static_cast<float*> (connections[meterPorts[i]]))
            *meter = levels[i]->load (std::memory_order_relaxed);
}

//==============================================================================
// State

void PluginInstance::copyLiveValuesToParameters()
{
    for (int slot = 0; slot < numParameters; ++slot)
    {
        auto* parameter = parameterSlots[(size_t) slot].parameter;
        const float normalised = parameter->convertTo0to1 (view.live[(size_t) slot].load (std::memory_order_acquire));
        if (! sameValue (parameter->getValue(), normalised))
            parameter->setValueNotifyingHost (normalised);
    }
}

void PluginInstance::copyParametersToLiveValues()
{
    for (int slot = 0; slot < numParameters; ++slot)
    {
        const auto* parameter = parameterSlots[(size_t) slot].parameter;
        view.live[(size_t) slot].store (parameter->convertFrom0to1 (parameter->getValue()), std::memory_order_release);
    }
}

LV2_State_Status PluginInstance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (map == nullptr || store == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    // The block is the processor's own saved state, made from the values the ports set.
    copyLiveValuesToParameters();
    juce::MemoryBlock block;
    processor->getStateInformation (block);

    return store (handle, uridStateKey, block.getData(), block.getSize(), uridAtomChunk,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status PluginInstance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (map == nullptr || retrieve == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    // The parameter objects take the values in use first: a state that lacks a parameter, or
    // one the processor ignores, then leaves the others as they are.
    copyLiveValuesToParameters();

    size_t size = 0;
    uint32_t type = 0, flags = 0;

    if (const void* data = retrieve (handle, uridStateKey, &size, &type, &flags))
    {
        if (type != uridAtomChunk)
            return LV2_STATE_ERR_BAD_TYPE;
        processor->setStateInformation (data, (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));
    }
    else if (const void* text = retrieve (handle, uridLegacyStateKey, &size, &type, &flags))
    {
        // Saved by the bundles made with JUCE's LV2 client: the same block as JUCE's base64
        // text (with its terminating zero).
        if (type != uridAtomString)
            return LV2_STATE_ERR_BAD_TYPE;
        const auto* chars = static_cast<const char*> (text);
        const auto length = (int) strnlen (chars, std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));
        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (juce::String::fromUTF8 (chars, length)))
            return LV2_STATE_ERR_UNKNOWN;
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }
    else if (const void* program = retrieve (handle, uridLegacyProgramKey, &size, &type, &flags))
    {
        // Those bundles' factory preset: a program number.
        if (type != uridAtomInt || size != sizeof (int32_t))
            return LV2_STATE_ERR_BAD_TYPE;
        int32_t index = 0;
        std::memcpy (&index, program, sizeof index);
        processor->setCurrentProgram (index);
    }
    else
    {
        return LV2_STATE_ERR_NO_PROPERTY;
    }

    copyParametersToLiveValues();
    resyncPorts.store (true, std::memory_order_release);
    view.restoreCount.fetch_add (1, std::memory_order_acq_rel);
    return LV2_STATE_SUCCESS;
}

//==============================================================================
const LV2_Descriptor& pluginDescriptor()
{
    static const LV2_Descriptor descriptor {
        pluginUri,
        [] (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle {
            try
            {
                return new PluginInstance (sampleRate, features);
            }
            catch (...)
            {
                return nullptr; // out of memory: nothing else throws
            }
        },
        [] (LV2_Handle instance, uint32_t index, void* data) {
            static_cast<PluginInstance*> (instance)->connectPort (index, data);
        },
        [] (LV2_Handle instance) { static_cast<PluginInstance*> (instance)->activate(); },
        [] (LV2_Handle instance, uint32_t numFrames) { static_cast<PluginInstance*> (instance)->run (numFrames); },
        [] (LV2_Handle instance) { static_cast<PluginInstance*> (instance)->deactivate(); },
        [] (LV2_Handle instance) { delete static_cast<PluginInstance*> (instance); },
        [] (const char* uri) -> const void* {
            static const LV2_State_Interface state {
                [] (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                    const LV2_Feature* const*) { return static_cast<PluginInstance*> (instance)->save (store, handle); },
                [] (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                    const LV2_Feature* const*) { return static_cast<PluginInstance*> (instance)->restore (retrieve, handle); }
            };
            if (uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0)
                return &state;
            return nullptr;
        }
    };
    return descriptor;
}
} // namespace tavo::lv2
