// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The LV2 plug-in's ports: the one table the wrapper, its window and the TTL generator all
// read, so the bundle's description and the code cannot drift apart.
//
// The audio ports keep the symbols and indices of the bundles made before this wrapper
// existed, so hosts find their connections in saved sessions. The parameters are control
// inputs named by their parameter IDs (ranges, defaults and steps come from the processor's
// parameter layout when the TTL is written); the host's bypass, the latency and the four meter
// levels complete the table.
//
// Indices 7 and 8 are where those older bundles had their free-wheeling flag (saved as 0) and
// their bypass. Ardour restores a plug-in's controls by index, so a session saved with them
// writes 0 into whatever input sits at 7: the latency output sits there, where that value is
// ignored, and the bypass stays at 8. Power at 7 would come back switched off.

#include <array>
#include <cstdint>
#include <string_view>

namespace tavo::lv2
{
enum class PortKind
{
    audioInput,
    audioOutput,
    parameter, // control input driving one of the processor's parameters
    enabled,   // control input with the lv2:enabled designation: the host's bypass
    latency,   // control output: the latency in use, in frames
    meter      // control output: one of the processor's level values, linear amplitude
};

struct PortInfo
{
    uint32_t index;
    const char* symbol;
    const char* name;
    PortKind kind;
    const char* parameterId = nullptr; // parameter ports: the processor's parameter ID
    int channel = 0;                   // audio and meter ports: 0 left, 1 right
    bool outputMeter = false;          // meter ports: the output's level (else the input's)
};

namespace port
{
constexpr uint32_t audioIn1 = 0, audioIn2 = 1, audioOut1 = 2, audioOut2 = 3;
constexpr uint32_t input = 4, output = 5, oversampling = 6, latency = 7;
constexpr uint32_t enabled = 8, power = 9;
constexpr uint32_t meterInputLeft = 10, meterInputRight = 11, meterOutputLeft = 12, meterOutputRight = 13;
constexpr uint32_t count = 14;
} // namespace port

inline constexpr std::array<PortInfo, port::count> ports { {
    { port::audioIn1, "audio_in_1", "Audio In 1", PortKind::audioInput, nullptr, 0 },
    { port::audioIn2, "audio_in_2", "Audio In 2", PortKind::audioInput, nullptr, 1 },
    { port::audioOut1, "audio_out_1", "Audio Out 1", PortKind::audioOutput, nullptr, 0 },
    { port::audioOut2, "audio_out_2", "Audio Out 2", PortKind::audioOutput, nullptr, 1 },
    { port::input, "input", "Input", PortKind::parameter, "input" },
    { port::output, "output", "Output", PortKind::parameter, "output" },
    { port::oversampling, "oversampling", "Oversampling", PortKind::parameter, "oversampling" },
    { port::latency, "latency", "Latency", PortKind::latency },
    { port::enabled, "enabled", "Enabled", PortKind::enabled },
    { port::power, "power", "Power", PortKind::parameter, "power" },
    { port::meterInputLeft, "meter_input_left", "Input Level Left", PortKind::meter, nullptr, 0, false },
    { port::meterInputRight, "meter_input_right", "Input Level Right", PortKind::meter, nullptr, 1, false },
    { port::meterOutputLeft, "meter_output_left", "Output Level Left", PortKind::meter, nullptr, 0, true },
    { port::meterOutputRight, "meter_output_right", "Output Level Right", PortKind::meter, nullptr, 1, true },
} };

// The parameter ports in table order; their position here is the parameter's slot in the
// wrapper's arrays.
inline constexpr std::array<uint32_t, 4> parameterPorts { port::input, port::output, port::oversampling, port::power };
constexpr int numParameters = (int) parameterPorts.size();

// The parameter slot of a port, or -1.
constexpr int parameterSlotOfPort (uint32_t index) noexcept
{
    for (int slot = 0; slot < numParameters; ++slot)
        if (parameterPorts[(size_t) slot] == index)
            return slot;
    return -1;
}

// The table must list every port once, at its own index.
constexpr bool portTableIsConsistent() noexcept
{
    for (uint32_t i = 0; i < port::count; ++i)
        if (ports[i].index != i)
            return false;
    for (auto index : parameterPorts)
        if (ports[index].kind != PortKind::parameter)
            return false;
    return true;
}
static_assert (portTableIsConsistent(), "the LV2 port table must list every port at its own index");

// Identity: never change these, hosts store them in sessions.
inline constexpr const char* pluginUri = "https://tavo.audio/plugins/kesto";
inline constexpr const char* uiUri = "https://tavo.audio/plugins/kesto:UI";
inline constexpr const char* presetUri = "https://tavo.audio/plugins/kesto:preset1";
inline constexpr const char* binaryName = "libTavo Kesto.so";

// Saved state: the processor's state block, as an atom:Chunk under our own key.
inline constexpr const char* stateKeyUri = "https://tavo.audio/plugins/kesto#state";

// What bundles made with JUCE's LV2 client saved: the same block as base64 text, and the
// program number its factory preset carried.
inline constexpr const char* legacyStateKeyUri = "https://tavo.audio/plugins/kesto:StateString";
inline constexpr const char* legacyProgramKeyUri = "https://tavo.audio/plugins/kesto:Program";

// Read-only view of a running instance for a window in the same process (instance access).
inline constexpr const char* instanceViewUri = "https://tavo.audio/plugins/kesto#instance-view";
} // namespace tavo::lv2
