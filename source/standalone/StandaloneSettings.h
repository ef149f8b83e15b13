// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Standalone app's settings file: where it lives, how a damaged one is put aside, and how
// the app tells the user that the audio device it saved could not be opened. Kept apart from
// the window so the tests can run it without a display or a sound card.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tavo::standalone
{
// $XDG_CONFIG_HOME/Tavo Kesto.settings, or ~/.config/Tavo Kesto.settings when that variable is
// unset or not an absolute path (the place earlier builds, with JUCE's own app, used too).
juce::File defaultSettingsFile();

juce::PropertiesFile::Options settingsOptions();

struct OpenedSettings
{
    std::unique_ptr<juce::PropertiesFile> settings; // never null
    juce::String message;                           // empty when the file was fine or absent
};

// Opens the settings file. A file that cannot be read as settings (damaged, truncated, not
// ours) is renamed to "<name>.damaged" so nothing is lost, and the app starts from an empty
// set, that is with its defaults. The message says what happened, in words for the user.
OpenedSettings openSettings (const juce::File& file);

// The saved audio set-up, or nullptr (nothing saved). A value that is there but cannot be read
// as a device set-up is removed, and `message` says so.
std::unique_ptr<juce::XmlElement> takeSavedAudioSetup (juce::PropertiesFile& settings, juce::String& message);

// What the device manager opened, in the terms of the saved set-up.
struct OpenedDevice
{
    bool isOpen = false;
    juce::String typeName, inputName, outputName;
};

// A sentence for the user when the device named in `saved` (a DEVICESETUP element as JUCE
// writes it) is not the one that was opened, or when none could be opened; empty otherwise.
juce::String describeDeviceFallback (const juce::XmlElement* saved, const OpenedDevice& opened);

OpenedDevice describeOpenedDevice (juce::AudioDeviceManager& deviceManager);
} // namespace tavo::standalone
