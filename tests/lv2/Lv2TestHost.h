// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A minimal LV2 host for the tests: a URID map, options, a log that records, a state store,
// and an instance of the plug-in made through its descriptor, as a host makes it.

#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2Ports.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tavo::test
{
// Builds the feature list a host hands to a plug-in and drives one instance with it. TestHost
// gathers the URID map, the log and the options into null-terminated arrays; Lv2Instance
// instantiates through them, connects its own buffers and activates, after which tests fill the
// buffers, run and read them. Saving and restoring go through StateStore's callbacks, with keys
// that mean something only together with the map that issued them. The arrays hold pointers into
// the host itself, so a TestHost has to stay where it was built and outlive its instances.
class UridMap
{
public:
    // Ids count up from 1, since LV2 keeps 0 for "no URID". emplace leaves a known URI alone and
    // returns its entry, so the same URI gets the same id each time: the first gets 1, the second
    // 2, and the first again 1.
    LV2_URID map (const std::string& uri)
    {
        auto [it, inserted] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        return it->second;
    }
    // The handle is this object's address, so a copied map would still send lookups to the
    // original.
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };

private:
    std::map<std::string, LV2_URID> ids;
};

struct RecordingLog
{
    // Formats into a fixed buffer, so the recorded text is cut at 511 characters while the
    // returned length is that of the whole message. The message type is ignored.
    static int vprint (LV2_Log_Handle h, LV2_URID, const char* fmt, va_list args)
    {
        char text[512];
        const int n = std::vsnprintf (text, sizeof text, fmt, args);
        static_cast<RecordingLog*> (h)->messages.emplace_back (text);
        return n;
    }

    // The variadic entry point only unpacks its arguments for vprint, so both ways of logging
    // record alike.
    static int print (LV2_Log_Handle h, LV2_URID type, const char* fmt, ...)
    {
        va_list args;
        va_start (args, fmt);
        const int n = vprint (h, type, fmt, args);
        va_end (args);
        return n;
    }

    std::vector<std::string> messages;
    LV2_Log_Log feature { this, &RecordingLog::print, &RecordingLog::vprint };
};

// Saved properties by key, as a host's state file would hold them.
struct StateStore
{
    struct Value
    {
        std::vector<char> bytes;
        LV2_URID type = 0;
        uint32_t flags = 0;
    };
    std::map<LV2_URID, Value> values;

    // Copies the bytes, as the plug-in's pointer need only last for the call. A second value under
    // the same key replaces the first.
    static LV2_State_Status store (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
    {
        auto& v = static_cast<StateStore*> (h)->values[key];
        v.bytes.assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);
        v.type = type;
        v.flags = flags;
        return LV2_STATE_SUCCESS;
    }

    // An unknown key gives null and leaves the three outputs unwritten; find is used so that
    // asking does not create an entry. The returned pointer belongs to the store and holds until
    // that entry changes.
    static const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& values = static_cast<StateStore*> (h)->values;
        const auto it = values.find (key);
        if (it == values.end())
            return nullptr;
        *size = it->second.bytes.size();
        *type = it->second.type;
        *flags = it->second.flags;
        return it->second.bytes.data();
    }
};

// How the host announces the block length: nothing, or an option of a given atom type and size.
struct BlockOption
{
    const char* key = nullptr;  // LV2_BUF_SIZE__maxBlockLength or __nominalBlockLength; null: no option
    const char* type = LV2_ATOM__Int;
    uint32_t size = 4;
    // Narrowed to 32 bits when size is 4, otherwise stored in full.
    int64_t value = 0;
};

class TestHost
{
public:
    explicit TestHost (std::vector<BlockOption> blockOptions = { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 4, 512 } },
                       bool withMap = true, bool withLog = true)
        : optionValues (blockOptions.size())
    {
        for (size_t i = 0; i < blockOptions.size(); ++i)
        {
            const auto& o = blockOptions[i];
            if (o.key == nullptr)
                continue;
            // The option below keeps a pointer to these bytes, so they live in a member and not in
            // a local.
            auto& bytes = optionValues[i];
            if (o.size == 4)
            {
                const auto v = (int32_t) o.value;
                bytes.assign ((const char*) &v, (const char*) &v + 4);
            }
            else
            {
                // Any size other than 4 gets all eight bytes while o.size is announced unchanged,
                // so an option of size 2 still has eight readable bytes behind it.
                bytes.assign ((const char*) &o.value, (const char*) &o.value + 8);
            }
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (o.key), o.size, urids.map (o.type), bytes.data() });
        }
        // A zero key with a null value ends the options array.
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        if (withMap)
            featureList.push_back ({ LV2_URID__map, &urids.feature });
        if (withLog)
            featureList.push_back ({ LV2_LOG__log, &log.feature });
        // The address is taken only now that options is complete, because a later push_back could
        // move the array. The loop below waits for featureList for the same reason.
        featureList.push_back ({ LV2_OPTIONS__options, options.data() });
        for (auto& f : featureList)
            features.push_back (&f);
        features.push_back (nullptr);
    }

    LV2_Handle instantiate (double sampleRate = 48000.0)
    {
        return tavo::lv2::pluginDescriptor().instantiate (&tavo::lv2::pluginDescriptor(), sampleRate, "/nowhere/", features.data());
    }

    UridMap urids;
    RecordingLog log;

private:
    std::vector<std::vector<char>> optionValues;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
};

// An instance with every port connected to buffers of its own, driven like a host drives it.
class Lv2Instance
{
public:
    // The reference is bound before the handle is made because host is declared first. A failed
    // instantiation leaves handle null and nothing connected, which a test has to check before
    // running.
    explicit Lv2Instance (TestHost& hostIn, double sampleRate = 48000.0, int bufferLength = 8192)
        : host (hostIn), handle (host.instantiate (sampleRate)), audio (4, std::vector<float> ((size_t) bufferLength, 0.0f))
    {
        controls[tavo::lv2::port::input] = 0.0f;
        controls[tavo::lv2::port::output] = 0.0f;
        controls[tavo::lv2::port::oversampling] = 2.0f;
        controls[tavo::lv2::port::power] = 1.0f;
        controls[tavo::lv2::port::enabled] = 1.0f;
        if (handle == nullptr)
            return;
        for (uint32_t i = 0; i < tavo::lv2::port::count; ++i)
        {
            // Audio ports use their port index directly in audio, so they have to be the first
            // four, the two inputs before the two outputs; in() and out() rely on that too.
            const auto kind = tavo::lv2::ports[i].kind;
            if (kind == tavo::lv2::PortKind::audioInput || kind == tavo::lv2::PortKind::audioOutput)
                connect (i, audio[i].data());
            else
                connect (i, &controls[i]);
        }
        descriptor().activate (handle);
    }

    ~Lv2Instance()
    {
        if (handle != nullptr)
        {
            descriptor().deactivate (handle);
            descriptor().cleanup (handle);
        }
    }

    static const LV2_Descriptor& descriptor() { return tavo::lv2::pluginDescriptor(); }
    // Valid only with a non-null handle.
    tavo::lv2::PluginInstance& plugin() { return *static_cast<tavo::lv2::PluginInstance*> (handle); }

    // What a host does after changing the settings of a stopped plug-in.
    void restart()
    {
        descriptor().deactivate (handle);
        descriptor().activate (handle);
    }

    // Null disconnects the port.
    void connect (uint32_t port, void* data) { descriptor().connect_port (handle, port, data); }
    // frames must not exceed the bufferLength given at construction while the audio ports use
    // these buffers.
    void run (uint32_t frames) { descriptor().run (handle, frames); }

    float* in (int ch) { return audio[(size_t) ch].data(); }
    float* out (int ch) { return audio[(size_t) ch + 2].data(); }

    LV2_State_Status save (StateStore& store)
    {
        auto* state = static_cast<const LV2_State_Interface*> (descriptor().extension_data (LV2_STATE__interface));
        return state->save (handle, &StateStore::store, &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    }

    LV2_State_Status restore (StateStore& store)
    {
        auto* state = static_cast<const LV2_State_Interface*> (descriptor().extension_data (LV2_STATE__interface));
        return state->restore (handle, &StateStore::retrieve, &store, 0, nullptr);
    }

    // Reads the value the plug-in works with, after clamping and snapping, and not what the port
    // holds.
    float live (int slot) { return plugin().getView().live[(size_t) slot].load(); }

    TestHost& host;
    LV2_Handle handle;
    // Also receives the latency, which the plug-in writes.
    std::array<float, tavo::lv2::port::count> controls {};
    // Must not be resized once connected, since the ports hold pointers into it.
    std::vector<std::vector<float>> audio;
};
} // namespace tavo::test
