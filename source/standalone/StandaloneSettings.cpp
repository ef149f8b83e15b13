// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "standalone/StandaloneSettings.h"

#include <cstdlib>

namespace tavo::standalone
{
namespace
{
// Opens the app's settings, reads the saved audio set-up from them and words the message for a
// user whose saved device was not the one opened. openSettings comes first and hands back the
// properties that takeSavedAudioSetup searches. Once the device manager has tried to open a
// device, describeOpenedDevice copies its state and describeDeviceFallback compares that copy with
// the saved element. The functions share only constants and text helpers, so results travel in
// arguments and return values.
const char* const settingsFileName = "Tavo Kesto.settings";

juce::String quoted (const juce::String& s)
{
    return "\"" + s + "\"";
}

// "JACK device "system"" or "ALSA device "hw:1" (input "hw:2")": the names JUCE saved.
juce::String deviceText (const juce::String& type, const juce::String& input, const juce::String& output)
{
    // The output name leads, and the input stands in only when there is no output. An empty type
    // leaves "device ", so "The audio " put in front still reads as a sentence.
    auto text = (type.isNotEmpty() ? type + " device " : juce::String ("device "))
              + quoted (output.isNotEmpty() ? output : input);
    if (input.isNotEmpty() && output.isNotEmpty() && input != output)
        text << " (input " << quoted (input) << ")";
    return text;
}
} // namespace

// The file name used on Linux and BSD equals applicationName plus filenameSuffix in
// settingsOptions(), from which JUCE builds the name elsewhere; change them together.
juce::File defaultSettingsFile()
{
#if JUCE_LINUX || JUCE_BSD
    // The XDG base directory rule: only an absolute path counts.
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg).getChildFile (settingsFileName);
    return juce::File ("~/.config").getChildFile (settingsFileName);
#else
    return settingsOptions().getDefaultFile();
#endif
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tavo Kesto";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Changes are written a moment after they happen, and in any case when the app quits.
    options.millisecondsBeforeSaving = 2000;
    return options;
}

OpenedSettings openSettings (const juce::File& file)
{
    OpenedSettings result;
    result.settings = std::make_unique<juce::PropertiesFile> (file, settingsOptions());
    // A file that does not exist counts as valid, so a first start returns here with no message.
    if (result.settings->isValidFile())
        return result;

    const auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
    // The first object goes before the rename because its destructor may save to this path. The
    // second is made after it, so it finds no file and starts empty.
    result.settings.reset();
    const bool movedAside = file.moveFileTo (aside);
    result.settings = std::make_unique<juce::PropertiesFile> (file, settingsOptions());

    result.message = "The settings file " + quoted (file.getFullPathName())
                   + " could not be read; starting with the default settings.";
    if (movedAside)
        result.message << " The damaged file was kept as " << quoted (aside.getFullPathName()) << ".";
    else
        result.message << " It will be replaced when the app quits.";
    return result;
}

std::unique_ptr<juce::XmlElement> takeSavedAudioSetup (juce::PropertiesFile& settings, juce::String& message)
{
    // JUCE writes an empty value when no device was open at the last quit: nothing saved.
    const juce::String key ("audioSetup");
    if (settings.getValue (key).trim().isEmpty())
        return {};

    auto xml = settings.getXmlValue (key);
    if (xml != nullptr && xml->hasTagName ("DEVICESETUP"))
        return xml;

    // Without this the same unreadable value would be reported again at the next start. XML that
    // parses but has another root tag ends here too.
    settings.removeValue (key);
    message = "The saved audio settings could not be read; starting with the default audio device.";
    return {};
}

OpenedDevice describeOpenedDevice (juce::AudioDeviceManager& deviceManager)
{
    OpenedDevice opened;
    opened.typeName = deviceManager.getCurrentAudioDeviceType();
    if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && device->isOpen())
    {
        opened.isOpen = true;
        // Names come from the set-up, not the device object, because the saved element holds
        // set-up names as well.
        const auto setup = deviceManager.getAudioDeviceSetup();
        opened.inputName = setup.inputDeviceName;
        opened.outputName = setup.outputDeviceName;
    }
    return opened;
}

juce::String describeDeviceFallback (const juce::XmlElement* saved, const OpenedDevice& opened)
{
    const juce::String chooseOne ("Choose a device under Options > Audio settings.");
    if (saved == nullptr)
        return opened.isOpen ? juce::String() : "No audio device could be opened. " + chooseOne;

    // The same reading of the element as JUCE's device manager: one name for both directions,
    // or one for each.
    const auto type = saved->getStringAttribute ("deviceType");
    auto input = saved->getStringAttribute ("audioDeviceName");
    auto output = input;
    if (input.isEmpty())
    {
        input = saved->getStringAttribute ("audioInputDeviceName");
        output = saved->getStringAttribute ("audioOutputDeviceName");
    }
    const auto savedText = deviceText (type, input, output);

    if (! opened.isOpen)
        return "The audio " + savedText + " saved in the settings could not be opened, nor could any other device. " + chooseOne;

    // An empty saved field matches anything: a saved output "hw:1" with no input or type gives no
    // message when "hw:1" is opened with input "hw:2".
    const bool sameType = type.isEmpty() || type == opened.typeName;
    const bool sameInput = input.isEmpty() || input == opened.inputName;
    const bool sameOutput = output.isEmpty() || output == opened.outputName;
    if (sameType && sameInput && sameOutput)
        return {};

    return "The audio " + savedText + " saved in the settings is not available; using "
         + deviceText (opened.typeName, opened.inputName, opened.outputName) + " instead. " + chooseOne;
}
} // namespace tavo::standalone
