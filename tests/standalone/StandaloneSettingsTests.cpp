// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The Standalone app's settings file: a damaged one is put aside and the app starts from the
// defaults with a message; a saved device that was not the one opened is explained.
// (The app itself runs under JACK in tests/package/run-package-tests.sh.)

#include <gtest/gtest.h>

#include "standalone/StandaloneSettings.h"

#include <juce_events/juce_events.h>

#include <string>

namespace
{
using tavo::standalone::OpenedDevice;

// Declare it ahead of any settings object in a test: locals are destroyed in reverse order, so the
// settings go first, while the folder and the message thread they depend on still exist.
struct TempFolder
{
    // A settings file schedules its saving on a message-thread timer.
    juce::ScopedJuceInitialiser_GUI messageThread;
    // createTempFile only picks an unused name and puts nothing on disk, which is why the
    // constructor has to create the directory.
    juce::File dir = juce::File::createTempFile ("tavo-settings-test");
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

// The attributes are pasted in as raw XML text, so they must be well formed with their quotes;
// parseXML returns null otherwise, and the caller would be testing "nothing saved" instead.
std::unique_ptr<juce::XmlElement> deviceSetup (const char* attributes)
{
    return juce::parseXML (juce::String ("<DEVICESETUP ") + attributes + "/>");
}
} // namespace

// The same path is opened twice: first with no file there, then with the file the first round
// saved.
TEST (StandaloneSettings, AbsentOrGoodFileOpensWithoutMessage)
{
    TempFolder temp;
    const auto file = temp.dir.getChildFile ("Tavo Kesto.settings");

    auto absent = tavo::standalone::openSettings (file);
    EXPECT_TRUE (absent.message.isEmpty());
    absent.settings->setValue ("windowX", 12);
    // Saving explicitly writes the file now instead of waiting for the timer.
    ASSERT_TRUE (absent.settings->save());
    // The first object has to be gone before the path is opened again, so that two settings
    // objects never work on one file.
    absent.settings.reset();

    auto good = tavo::standalone::openSettings (file);
    EXPECT_TRUE (good.message.isEmpty());
    // An empty message alone would not tell a file that was read from one silently replaced by
    // defaults; the 12 can only have come from the saved file.
    EXPECT_EQ (good.settings->getIntValue ("windowX"), 12);
}

TEST (StandaloneSettings, DamagedFilesArePutAsideAndTheDefaultsUsed)
{
    const struct
    {
        const char* name;
        // A std::string rather than a C string because the last case holds a zero byte: its
        // explicit length of 13 keeps that zero and the "z" after it, where a C string would end
        // after 11 bytes.
        std::string content;
    } cases[] = {
        { "truncated XML", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n    <DEVICESE" },
        { "empty file", "" },
        { "other XML", "<?xml version=\"1.0\"?><SOMETHING/>" },
        { "random bytes", std::string ("\x01\x02garbage\xff\xfe\x00z", 13) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new folder per case, so a ".damaged" file left by one case cannot satisfy the checks
        // of the next.
        TempFolder temp;
        const auto file = temp.dir.getChildFile ("Tavo Kesto.settings");
        ASSERT_TRUE (file.create()); // (replaceWithData deletes the file for no data)
        if (! c.content.empty())
        {
            ASSERT_TRUE (file.replaceWithData (c.content.data(), c.content.size()));
        }

        auto opened = tavo::standalone::openSettings (file);
        EXPECT_TRUE (opened.message.contains ("could not be read; starting with the default settings")) << opened.message;
        EXPECT_TRUE (opened.message.contains (file.getFullPathName() + ".damaged")) << opened.message;
        juce::MemoryBlock kept;
        // The damaged file must survive under its new name byte for byte, including the empty one,
        // so that the user loses nothing by starting from the defaults.
        ASSERT_TRUE (file.getSiblingFile ("Tavo Kesto.settings.damaged").loadFileAsData (kept));
        EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), c.content);
        EXPECT_TRUE (opened.settings->getAllProperties().size() == 0);
        // isValidFile() is false for a PropertiesFile that could not parse what it loaded, so the
        // object handed back must have been opened with the damaged file already out of the way.
        EXPECT_TRUE (opened.settings->isValidFile());
    }
}

// One settings object passes through four states in turn: no key, an empty value, unparsable text,
// and a good set-up. The steps share the message variable, so their order matters: the first two
// rely on it still being empty.
TEST (StandaloneSettings, AnUnreadableAudioSetupIsDroppedWithAMessage)
{
    TempFolder temp;
    auto opened = tavo::standalone::openSettings (temp.dir.getChildFile ("s.settings"));
    auto& settings = *opened.settings;

    juce::String message;
    EXPECT_EQ (tavo::standalone::takeSavedAudioSetup (settings, message), nullptr);
    EXPECT_TRUE (message.isEmpty()); // nothing saved: the first run
    settings.setValue ("audioSetup", "");
    EXPECT_EQ (tavo::standalone::takeSavedAudioSetup (settings, message), nullptr);
    EXPECT_TRUE (message.isEmpty()); // what JUCE saves when no device was open

    settings.setValue ("audioSetup", "not a device set-up");
    EXPECT_EQ (tavo::standalone::takeSavedAudioSetup (settings, message), nullptr);
    EXPECT_TRUE (message.contains ("saved audio settings could not be read"));
    // Dropping the key means the same unreadable text is not met, and reported, again at the next
    // start.
    EXPECT_FALSE (settings.containsKey ("audioSetup"));

    // The previous step filled the message, and the last check needs it to start out empty.
    message.clear();
    // setValue stores the element as text and does not take ownership, so the temporary only has
    // to live until the end of this statement.
    settings.setValue ("audioSetup", deviceSetup ("deviceType=\"JACK\"").get());
    auto xml = tavo::standalone::takeSavedAudioSetup (settings, message);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("deviceType"), "JACK");
    EXPECT_TRUE (message.isEmpty());
}

TEST (StandaloneSettings, DeviceFallbackMessages)
{
    const OpenedDevice jackSystem { true, "JACK", "system", "system" };
    const OpenedDevice alsaDefault { true, "ALSA", "default", "default" };
    // The type is filled in although nothing opened, so the message has to depend on the flag and
    // not on a type name being present.
    const OpenedDevice none { false, "ALSA", {}, {} };
    // A message is due when type, input or output differs from what was saved. In "separate input
    // named" the output "default" did open, yet the lost input "hw:2" still has to be reported, in
    // brackets after the output's name. When both directions share a name, as with "gone", it is
    // given once. audioDeviceName stands for both directions, so "system" matches an opened
    // "system"/"system" without a message.
    const struct
    {
        const char* name;
        const char* saved; // DEVICESETUP attributes, or nullptr for nothing saved
        OpenedDevice opened;
        const char* expected; // a part of the message, or "" for none
    } cases[] = {
        { "first run, a device opened", nullptr, alsaDefault, "" },
        { "first run, nothing opened", nullptr, none, "No audio device could be opened" },
        { "saved device opened", "deviceType=\"JACK\" audioInputDeviceName=\"system\" audioOutputDeviceName=\"system\"", jackSystem, "" },
        { "one name for both directions", "deviceType=\"JACK\" audioDeviceName=\"system\"", jackSystem, "" },
        { "saved device gone", "deviceType=\"JACK\" audioInputDeviceName=\"gone\" audioOutputDeviceName=\"gone\"", jackSystem,
          "The audio JACK device \"gone\" saved in the settings is not available; using JACK device \"system\" instead." },
        { "saved type fell back", "deviceType=\"JACK\" audioDeviceName=\"system\"", alsaDefault, "using ALSA device \"default\" instead" },
        { "separate input named", "deviceType=\"ALSA\" audioInputDeviceName=\"hw:2\" audioOutputDeviceName=\"default\"", alsaDefault,
          "ALSA device \"default\" (input \"hw:2\")" },
        { "nothing could be opened", "deviceType=\"JACK\" audioDeviceName=\"system\"", none, "could not be opened, nor could any other device" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A null element stands for the first run, when there is no saved device to compare with.
        auto saved = c.saved != nullptr ? deviceSetup (c.saved) : nullptr;
        const auto message = tavo::standalone::describeDeviceFallback (saved.get(), c.opened);
        // The empty expectation needs a branch of its own: every text contains the empty string,
        // so contains() would pass whatever the message said.
        if (juce::String (c.expected).isEmpty())
            EXPECT_TRUE (message.isEmpty()) << message;
        else
            EXPECT_TRUE (message.contains (c.expected)) << message;
    }
}
