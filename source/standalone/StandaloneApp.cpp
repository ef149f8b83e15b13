// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later

// The Standalone app: the plug-in's processor and window run on the computer's audio device
// (ALSA or JACK on Linux) through JUCE's StandalonePluginHolder, in a window of our own.
//
// Beyond what JUCE's stock app does, it
//  - keeps the window's size as well as its position, and the processor's settings whichever
//    way the app ends (close button, SIGTERM, SIGINT, SIGHUP);
//  - starts with the defaults, and says why on stderr and in the window's status bar, when
//    its settings file is damaged or names an audio device that cannot be opened;
//  - shows in its status bar which device it plays through, and when the input is muted.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "JuceCompat.h"
#include "standalone/StandaloneSettings.h"

#include <csignal>
#include <iostream>

namespace tavo::standalone
{
namespace
{
// Set by the signal handler, read by a timer on the message thread: the only thing a handler
// may safely do.
volatile std::sig_atomic_t quitSignal = 0;

extern "C" void onQuitSignal (int signalNumber)
{
    quitSignal = signalNumber;
}

void installQuitSignalHandlers()
{
   #if JUCE_WINDOWS
    // Windows has no sigaction and no SIGHUP: its C runtime raises SIGINT for Ctrl-C in the
    // console, and JUCE turns the end of the session into a quit request of its own.
    std::signal (SIGINT, onQuitSignal);
    std::signal (SIGTERM, onQuitSignal);
   #else
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    for (int s : { SIGTERM, SIGINT, SIGHUP })
        sigaction (s, &action, nullptr);
   #endif
}

const char* const keyWindowX = "windowX"; // the keys JUCE's own app used, so old settings carry over
const char* const keyWindowY = "windowY";
const char* const keyEditorWidth = "editorWidth";
const char* const keyEditorHeight = "editorHeight";

// The bar above the rack: the Options button, and one line of status or of what went wrong.
class StatusBar : public juce::Component
{
public:
    static constexpr int height = 30;

    StatusBar()
    {
        setOpaque (true);
        addAndMakeVisible (optionsButton);
        addAndMakeVisible (text);
        text.setColour (juce::Label::textColourId, juce::Colour (0xffd8cfb8));
        text.setMinimumHorizontalScale (0.6f);
    }

    void setStatus (const juce::String& status, bool isProblem)
    {
        text.setText (status, juce::dontSendNotification);
        text.setTooltip (status);
        text.setColour (juce::Label::textColourId, isProblem ? juce::Colour (0xffffb347) : juce::Colour (0xffd8cfb8));
        problem = isProblem;
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (problem ? juce::Colour (0xff3a2a12) : juce::Colour (0xff1c1c1c));
        g.setColour (juce::Colours::black);
        g.fillRect (getLocalBounds().removeFromBottom (1));
    }

    void resized() override
    {
        auto r = getLocalBounds().reduced (4);
        optionsButton.setBounds (r.removeFromLeft (80));
        r.removeFromLeft (8);
        text.setBounds (r);
    }

    juce::TextButton optionsButton { "Options" };

private:
    juce::Label text;
    bool problem = false;
};

class MainWindow : public juce::DocumentWindow,
                   private juce::ComponentListener,
                   private juce::ChangeListener,
                   private juce::Value::Listener
{
public:
    explicit MainWindow (juce::PropertiesFile& settingsToUse)
        : DocumentWindow (JucePlugin_Name, juce::Colour (0xff101010), DocumentWindow::minimiseButton | DocumentWindow::closeButton),
          settings (settingsToUse)
    {
        setUsingNativeTitleBar (true);

        // The holder opens the device saved under "audioSetup" (or the default one) and loads
        // the processor's state saved under "filterState".
        holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);

        content.setOpaque (true);
        content.addAndMakeVisible (bar);
        bar.optionsButton.onClick = [this] { showOptionsMenu(); };

        auto* processor = holder->processor.get();
        editor.reset (processor->createEditorIfNeeded());
        if (editor != nullptr)
        {
            content.addAndMakeVisible (editor.get());
            restoreEditorSize();
            editor->addComponentListener (this);
        }
        layOut();
        setContentNonOwned (&content, true);
        setResizable (false, false); // the rack's own corner handle resizes it
        restorePosition();

        deviceAtStart = currentDeviceKey();
        holder->deviceManager.addChangeListener (this);
        holder->getMuteInputValue().addListener (this);
        refreshStatus();
    }

    ~MainWindow() override
    {
        holder->getMuteInputValue().removeListener (this);
        holder->deviceManager.removeChangeListener (this);

        settings.setValue (keyWindowX, getX());
        settings.setValue (keyWindowY, getY());
        holder->savePluginState();

        holder->stopPlaying();
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            settings.setValue (keyEditorWidth, editor->getWidth());
            settings.setValue (keyEditorHeight, editor->getHeight());
            holder->processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
        clearContentComponent();
        holder.reset(); // closes the device and saves its set-up
    }

    juce::StandalonePluginHolder& getHolder() { return *holder; }

    // A problem the user should know about stays in the bar until the device changes.
    void showProblem (const juce::String& message)
    {
        problemText = message;
        refreshStatus();
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }

private:
    void layOut()
    {
        const int w = editor != nullptr ? editor->getWidth() : 600;
        const int h = editor != nullptr ? editor->getHeight() : 200;
        content.setSize (w, h + StatusBar::height);
        bar.setBounds (0, 0, w, StatusBar::height);
        if (editor != nullptr)
            editor->setTopLeftPosition (0, StatusBar::height);
    }

    void restoreEditorSize()
    {
        // The editor's own limits and proportions apply, whatever the file says.
        int w = settings.getIntValue (keyEditorWidth, 0);
        int h = settings.getIntValue (keyEditorHeight, 0);
        if (w <= 0 || h <= 0)
            return;
        if (auto* c = editor->getConstrainer())
        {
            w = juce::jlimit (c->getMinimumWidth(), c->getMaximumWidth(), w);
            if (c->getFixedAspectRatio() > 0.0)
                h = juce::roundToInt (w / c->getFixedAspectRatio());
            h = juce::jlimit (c->getMinimumHeight(), c->getMaximumHeight(), h);
        }
        editor->setSize (w, h);
    }

    void restorePosition()
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        constexpr int unset = -100000;
        const int x = settings.getIntValue (keyWindowX, unset);
        const int y = settings.getIntValue (keyWindowY, unset);
        const auto* primary = displays.getPrimaryDisplay();
        if (x == unset || y == unset || primary == nullptr)
        {
            centreWithSize (getWidth(), getHeight());
            return;
        }
        // Kept on a screen that exists now, whatever the file says.
        const auto area = displays.getDisplayForRect ({ x, y, getWidth(), getHeight() })->userArea;
        setTopLeftPosition (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - getWidth()), x),
                            juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - getHeight()), y));
    }

    void showOptionsMenu()
    {
        juce::PopupMenu menu;
        menu.addItem ("Audio settings...", [this] { holder->showAudioSettingsDialog(); });
        auto& muted = holder->getMuteInputValue();
        menu.addItem ("Mute audio input", true, (bool) muted.getValue(), [&muted] { muted = ! (bool) muted.getValue(); });
        menu.addSeparator();
        menu.addItem ("Reset to the factory preset", [this] { holder->processor->setCurrentProgram (0); });
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&bar.optionsButton));
    }

    void refreshStatus()
    {
        if (problemText.isNotEmpty())
        {
            bar.setStatus (problemText, true);
            return;
        }
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        if (device == nullptr)
        {
            bar.setStatus ("No audio device open. Choose one under Options > Audio settings.", true);
            return;
        }
        juce::String status;
        status << holder->deviceManager.getCurrentAudioDeviceType() << ": " << device->getName() << ", "
               << juce::String (device->getCurrentSampleRate(), 0) << " Hz, "
               << device->getCurrentBufferSizeSamples() << " samples";
        if ((bool) holder->getMuteInputValue().getValue())
            status << ". Input muted to avoid a feedback loop (Options > Mute audio input)";
        bar.setStatus (status, false);
    }

    juce::String currentDeviceKey()
    {
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        return device != nullptr && device->isOpen()
                 ? holder->deviceManager.getCurrentAudioDeviceType() + "/" + device->getName()
                 : juce::String();
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Another device, chosen in the settings dialog, ends the problem with the saved one.
        // (The device manager also reports, later, the start-up it has already done.)
        if (const auto key = currentDeviceKey(); key.isNotEmpty() && key != deviceAtStart)
            problemText.clear();
        refreshStatus();
    }

    void valueChanged (juce::Value&) override { refreshStatus(); }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            layOut();
    }

    juce::PropertiesFile& settings;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    juce::Component content;
    StatusBar bar;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::String problemText;
    juce::String deviceAtStart;
};

class App : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
    {
        const auto args = juce::StringArray::fromTokens (commandLine, true);
        if (args.contains ("--version"))
        {
            std::cout << "tavo-kesto " << JucePlugin_VersionString << "\n";
            setApplicationReturnValue (0);
            quit();
            return;
        }
        if (args.contains ("--help") || args.contains ("-h"))
        {
            std::cout << "usage: tavo-kesto [--help] [--version]\n"
                         "The Tavo Kesto Standalone app: the effect on the computer's audio device\n"
                         "(ALSA or JACK). Settings: " << defaultSettingsFile().getFullPathName() << "\n";
            setApplicationReturnValue (0);
            quit();
            return;
        }

        installQuitSignalHandlers();
        startTimer (100);

        auto opened = openSettings (defaultSettingsFile());
        settings = std::move (opened.settings);
        juce::String audioMessage;
        auto savedAudio = takeSavedAudioSetup (*settings, audioMessage);

        window = std::make_unique<MainWindow> (*settings);

        auto deviceMessage = describeDeviceFallback (savedAudio.get(), describeOpenedDevice (window->getHolder().deviceManager));
        juce::StringArray problems;
        for (const auto& m : { opened.message, audioMessage, deviceMessage })
            if (m.isNotEmpty())
            {
                problems.add (m);
                std::cerr << "tavo-kesto: " << m << std::endl;
            }
        if (! problems.isEmpty())
            window->showProblem (problems.joinIntoString (" "));
        window->setVisible (true);
    }

    void shutdown() override
    {
        stopTimer();
        window.reset();
        if (settings != nullptr)
            settings->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        // A settings dialog or menu still open would hold the quit: close them first.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    void timerCallback() override
    {
        if (quitSignal != 0)
        {
            quitSignal = 0;
            systemRequestedQuit();
        }
    }

    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<MainWindow> window;
};
} // namespace
} // namespace tavo::standalone

JUCE_CREATE_APPLICATION_DEFINE (tavo::standalone::App)
