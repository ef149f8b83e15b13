// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The LV2 plug-in: a thin wrapper that turns the host's ports, state calls and options into
// calls on the shared processor.
//
// Parameters are control ports. The processor's signal path reads its parameters through
// pointers to live values (its parameter sources); here those point at values this wrapper
// owns, which run() writes from the ports with plain atomic stores. The parameter objects
// and their value tree then serve the saved state only: saving first copies the live values
// into them, and restoring (a state or the program) copies them back into the live values.
// That keeps run() free of the locks and notifications setting a parameter object involves.
//
// A port is applied only when its value changes from the last one seen. After a restore the
// restored values hold until the host moves a port, so a host that restores a state but
// keeps sending its old port values (a session from before the ports existed, for example)
// does not undo the state. A window in the same process reads the live values (instance
// access) and writes restored ones back to the host's ports, so the host learns them.

#include "Lv2Options.h"
#include "Lv2Parameters.h"
#include "Lv2Ports.h"

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>

namespace tavo::lv2
{
// What a window in the same process may read from a running instance. Lock-free; written by
// run() (the live values) and by a restore (both), read by the window's thread.
struct InstanceView
{
    std::array<std::atomic<float>, numParameters> live {};
    std::atomic<uint32_t> restoreCount { 0 }; // counts restores that set the live values
};

class PluginInstance
{
public:
    // Never fails for missing host features: without a URID map only saving and restoring the
    // state is off (and the host's log, if any, says so).
    PluginInstance (double sampleRate, const LV2_Feature* const* features);
    ~PluginInstance();

    void connectPort (uint32_t index, void* data) noexcept;
    void activate();
    void run (uint32_t numFrames) noexcept;
    void deactivate() noexcept {}

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    TavoSchematicPluginAudioProcessor& getProcessor() noexcept { return *processor; }
    const InstanceView& getView() const noexcept { return view; }
    int getPreparedBlockLength() const noexcept { return blockLength; }

private:
    void applyControlPorts() noexcept;
    void copyLiveValuesToParameters();
    void copyParametersToLiveValues();
    void logMessage (bool isError, const char* text) const;

    // Keeps JUCE's message system (and its timer thread) alive for as long as an instance
    // exists, and shuts it down with the last one, before the host unloads the library.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    std::unique_ptr<TavoSchematicPluginAudioProcessor> processor;
    std::array<ParameterPort, numParameters> parameterSlots {};
    InstanceView view;

    LV2_URID_Map* map = nullptr;
    LV2_Log_Log* log = nullptr;
    LV2_URID uridAtomChunk = 0, uridAtomString = 0, uridAtomInt = 0;
    LV2_URID uridStateKey = 0, uridLegacyStateKey = 0, uridLegacyProgramKey = 0;

    int blockLength = defaultBlockLength;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer noMidi;

    std::array<void*, port::count> connections {};

    // Port bookkeeping, audio thread only.
    std::array<uint32_t, numParameters> lastPortBits {};
    std::array<bool, numParameters> portSeen {};
    std::atomic<bool> resyncPorts { false }; // set by restore: take the ports as seen, apply none
};

// The plug-in's LV2 descriptor (what lv2_descriptor(0) returns from the bundle's library).
const LV2_Descriptor& pluginDescriptor();
} // namespace tavo::lv2
