// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// tavo-vst3-host: the plug-in as a VST3 host sees it, through JUCE's VST3 hosting.
//
//   tavo-vst3-host describe   [--plugin P] [--state F] [--latencies A,B,C,D,E]
//       Finds the plug-in, prints what a host reads (name, vendor, buses, parameters and
//       their texts, programs, the latency at every oversampling choice) and checks it.
//       With --state, the parameters' values after loading that state.
//   tavo-vst3-host render     [--plugin P] IN OUT [settings]
//       Renders IN (WAV or AIFF) into OUT (32-bit float WAV) the way tavo-render does: the
//       settings before the plug-in is prepared, blocks of --block samples, the input then
//       zeros, the latency the plug-in reports removed, as long as the input.
//   tavo-vst3-host save-state [--plugin P] FILE [settings]
//       Saves the host's state of the plug-in (what a DAW keeps in its project) after the
//       settings.
//   tavo-vst3-host editor     [--plugin P] --screenshot PNG [--then-input DB] [--size WxH]
//       Opens the plug-in's editor in a window, and on Windows saves what the screen shows
//       of it; with --then-input, after the host moved the input trim to DB while the editor
//       is open (automation); with --size, after resizing the editor to that size. On a
//       display of more than 96 dpi the host tells the plug-in the display's scale first.
//
//   settings: --input DB, --output DB, --oversampling OFF|2x|4x|8x|16x, --power on|off,
//             --block N (default 512), --state FILE (a saved host state, loaded first),
//             --vstpreset FILE (a .vstpreset, loaded first)
//   --plugin P: the .vst3 bundle; without it the places a VST3 host searches are scanned
//             for "Tavo Kesto" (on Windows %CommonProgramFiles%\VST3, where the installer puts it).
//
// Exit status: 0 all well, 1 a check failed or the plug-in misbehaved, 2 usage.

#include "ScreenCapture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>

// After JUCE's headers: Xlib's macros (None, Status...) would otherwise reach them.
#include "support/WindowManagerAtoms.h"

namespace
{
const juce::String pluginName = "Tavo Kesto";
const juce::String vendorName = "Tavo Audio";
const juce::StringArray choiceNames { "OFF", "2x", "4x", "8x", "16x" };

int failures = 0;

// The normalised value of an oversampling choice (0 = "OFF" .. 1 = "16x").
float choiceValue (int index)
{
    return (float) index / (float) (choiceNames.size() - 1);
}

void check (bool ok, const juce::String& what)
{
    if (! ok)
    {
        std::cout << "FAIL: " << what << std::endl;
        ++failures;
    }
}

[[noreturn]] void giveUp (const juce::String& why, int status = 1)
{
    std::cerr << "tavo-vst3-host: " << why << std::endl;
    std::exit (status);
}

struct Arguments
{
    juce::String command;
    juce::StringArray positional;
    std::map<juce::String, juce::String> options;

    bool has (const juce::String& name) const { return options.count (name) > 0; }
    juce::String get (const juce::String& name, const juce::String& fallback = {}) const
    {
        const auto it = options.find (name);
        return it != options.end() ? it->second : fallback;
    }
};

Arguments parse (int argc, char** argv)
{
    Arguments a;
    if (argc < 2)
        giveUp ("usage: tavo-vst3-host describe|render|save-state|editor [options] (see the source's head)", 2);
    a.command = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg = juce::String::fromUTF8 (argv[i]);
        if (arg.startsWith ("--"))
        {
            if (i + 1 >= argc)
                giveUp (arg + " needs a value", 2);
            a.options[arg] = juce::String::fromUTF8 (argv[++i]);
        }
        else
            a.positional.add (arg);
    }
    return a;
}

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

//==============================================================================
// Finding and loading the plug-in

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const Arguments& args, juce::String& foundAt)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;

    juce::StringArray candidates;
    if (args.has ("--plugin"))
        candidates.add (fileArgument (args.get ("--plugin")).getFullPathName());
    else
        candidates = format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false);

    for (const auto& candidate : candidates)
        format.findAllTypesForFile (found, candidate);

    const juce::PluginDescription* description = nullptr;
    for (const auto* d : found)
        if (d->name == pluginName)
            description = d;
    if (description == nullptr)
        giveUp ("no VST3 plug-in named \"" + pluginName + "\" in "
                + (args.has ("--plugin") ? args.get ("--plugin") : format.getDefaultLocationsToSearch().toString()));

    foundAt = description->fileOrIdentifier;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, 48000.0, 512, error);
    if (instance == nullptr)
        giveUp ("cannot load " + foundAt + ": " + error);
    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    giveUp ("the plug-in has no parameter \"" + name + "\"");
}

// What a host's automation or a typed-in value sends: the normalised value of the plug-in's
// own range (the trims: -18 to +18 dB in steps of 0.01 dB).
void setParameter (juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    // On the message thread the value reaches the plug-in's controller at once, so it is in
    // place before the plug-in is prepared, as a DAW's saved settings are.
    parameterNamed (plugin, name)->setValueNotifyingHost (normalised);
}

void loadStateFiles (juce::AudioPluginInstance& plugin, const Arguments& args)
{
    if (args.has ("--state"))
    {
        juce::MemoryBlock state;
        if (! fileArgument (args.get ("--state")).loadFileAsData (state))
            giveUp ("cannot read " + args.get ("--state"));
        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }
    if (args.has ("--vstpreset"))
    {
        juce::MemoryBlock preset;
        if (! fileArgument (args.get ("--vstpreset")).loadFileAsData (preset))
            giveUp ("cannot read " + args.get ("--vstpreset"));
        // As a host applies a preset file: through the VST3 instance's own preset call.
        struct PresetLoader : juce::ExtensionsVisitor
        {
            const juce::MemoryBlock& data;
            bool loaded = false;
            explicit PresetLoader (const juce::MemoryBlock& d) : data (d) {}
            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }
        } loader (preset);
        plugin.getExtensions (loader);
        if (! loader.loaded)
            giveUp ("the plug-in did not take " + args.get ("--vstpreset"));
    }
}

void applySettings (juce::AudioPluginInstance& plugin, const Arguments& args)
{
    loadStateFiles (plugin, args);

    const juce::NormalisableRange<float> trimRange (-18.0f, 18.0f, 0.01f);
    for (const auto& [option, name] : { std::pair<const char*, const char*> { "--input", "Input" }, { "--output", "Output" } })
        if (args.has (option))
            setParameter (plugin, name, trimRange.convertTo0to1 ((float) args.get (option).getDoubleValue()));

    if (args.has ("--oversampling"))
    {
        const int index = choiceNames.indexOf (args.get ("--oversampling"), true);
        if (index < 0)
            giveUp ("--oversampling: one of " + choiceNames.joinIntoString (", "), 2);
        setParameter (plugin, "Oversampling", choiceValue (index));
    }
    if (args.has ("--power"))
        setParameter (plugin, "Power", args.get ("--power") == "off" ? 0.0f : 1.0f);
}

void prepare (juce::AudioPluginInstance& plugin, double rate, int block, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! plugin.setBusesLayout (layout))
        giveUp ("the plug-in refuses " + juce::String (channels) + "-channel buses");
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (rate, block);
}

// Lets the plug-in's and JUCE's messages run (parameter and latency notices, the window).
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

//==============================================================================
int describe (const Arguments& args)
{
    juce::String foundAt;
    auto plugin = loadPlugin (args, foundAt);
    std::cout << "plugin: " << foundAt << "\n";

    const auto d = plugin->getPluginDescription();
    std::cout << "name: " << d.name << "\nvendor: " << d.manufacturerName << "\ncategory: " << d.category
              << "\nversion: " << d.version << "\ninstrument: " << (d.isInstrument ? "yes" : "no")
              << "\nbuses: " << d.numInputChannels << " in, " << d.numOutputChannels << " out\n";
    check (d.name == pluginName, "name \"" + d.name + "\"");
    check (d.manufacturerName == vendorName, "vendor \"" + d.manufacturerName + "\"");
    check (! d.isInstrument, "announced as an instrument");
    check (d.numInputChannels == 2 && d.numOutputChannels == 2, "not stereo in and out");
    check (d.category.contains ("Fx"), "category \"" + d.category + "\" is not an effect");

    if (args.has ("--state"))
        loadStateFiles (*plugin, args);

    // The four parameters a host automates, and the bypass the VST3 format adds.
    const juce::StringArray expected { "Input", "Output", "Oversampling", "Power" };
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
    {
        const bool bypass = p == plugin->getBypassParameter();
        if (! bypass)
            names.add (p->getName (64));
        juce::String line = "parameter " + juce::String (p->getParameterIndex()) + ": " + p->getName (64);
        if (p->getLabel().isNotEmpty())
            line << " [" << p->getLabel() << "]";
        line << (bypass ? " (bypass)" : "") << ", steps " << p->getNumSteps() << ", default "
             << p->getText (p->getDefaultValue(), 64) << ", value " << p->getText (p->getValue(), 64) << " ("
             << juce::String (p->getValue(), 6) << "), range " << p->getText (0.0f, 64) << " to " << p->getText (1.0f, 64);
        std::cout << line << "\n";
    }
    check (names == expected, "parameters " + names.joinIntoString (", ") + ", expected " + expected.joinIntoString (", "));
    check (plugin->getBypassParameter() != nullptr, "no bypass parameter");

    auto* oversampling = parameterNamed (*plugin, "Oversampling");
    for (int i = 0; i < choiceNames.size(); ++i)
    {
        const auto text = oversampling->getText (choiceValue (i), 64);
        check (text == choiceNames[i], "oversampling choice " + juce::String (i) + " reads \"" + text + "\"");
    }

    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        std::cout << "program " << i << ": " << plugin->getProgramName (i) << "\n";

    if (args.has ("--state"))
        return failures == 0 ? 0 : 1;

    // The latency the plug-in reports at every choice, as a host reads it when it prepares
    // the plug-in and when the plug-in announces a change while running.
    juce::StringArray wanted;
    wanted.addTokens (args.get ("--latencies"), ",", {});
    prepare (*plugin, 48000.0, 512, 2);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < choiceNames.size(); ++i)
    {
        setParameter (*plugin, "Oversampling", choiceValue (i));
        buffer.clear();
        plugin->processBlock (buffer, midi);
        pumpMessages (100);
        const int running = plugin->getLatencySamples();

        plugin->releaseResources();
        plugin->prepareToPlay (48000.0, 512);
        const int prepared = plugin->getLatencySamples();
        std::cout << "latency " << choiceNames[i] << ": " << prepared << "\n";
        check (running == prepared, choiceNames[i] + ": latency " + juce::String (running) + " while running, "
                                        + juce::String (prepared) + " when prepared");
        if (wanted.size() == choiceNames.size())
            check (prepared == wanted[i].getIntValue(), choiceNames[i] + ": latency " + juce::String (prepared)
                                                            + ", expected " + wanted[i]);
    }
    plugin->releaseResources();
    return failures == 0 ? 0 : 1;
}

//==============================================================================
// A 32-bit float WAV, written by hand: the simplest file every reader takes.
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    const int channels = audio.getNumChannels(), frames = audio.getNumSamples();
    juce::MemoryOutputStream out;
    const auto dataBytes = (juce::uint32) (frames * channels * 4);
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) rate * channels * 4);
    out.writeShort ((short) (channels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            out.writeFloat (audio.getSample (ch, i));
    return file.replaceWithData (out.getData(), out.getDataSize());
}

int render (const Arguments& args)
{
    if (args.positional.size() != 2)
        giveUp ("render IN OUT [settings]", 2);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (fileArgument (args.positional[0])));
    if (reader == nullptr)
        giveUp ("cannot read " + args.positional[0]);
    const int channels = (int) reader->numChannels;
    const auto length = (int) reader->lengthInSamples;
    const int block = args.get ("--block", "512").getIntValue();
    if (block < 1 || channels < 1 || channels > 2)
        giveUp ("a block of at least one sample and mono or stereo audio", 2);

    juce::String foundAt;
    auto plugin = loadPlugin (args, foundAt);
    applySettings (*plugin, args);
    prepare (*plugin, reader->sampleRate, block, channels);
    // The plug-in settles its latency while it is made active, after JUCE's host has read
    // it, and announces the new one (restartComponent); a DAW re-aligns on that notice.
    pumpMessages (200);
    const int latency = plugin->getLatencySamples();

    juce::AudioBuffer<float> result (channels, length), buffer (channels, block);
    juce::MidiBuffer midi;
    int read = 0, written = 0, toDrop = latency;
    while (written < length)
    {
        buffer.clear();
        const int fromFile = std::min (block, length - read);
        if (fromFile > 0)
        {
            reader->read (&buffer, 0, fromFile, read, true, channels > 1);
            read += fromFile;
        }
        plugin->processBlock (buffer, midi);

        const int dropped = std::min (toDrop, block);
        toDrop -= dropped;
        const int count = std::min (block - dropped, length - written);
        for (int ch = 0; ch < channels; ++ch)
            result.copyFrom (ch, written, buffer, ch, dropped, count);
        written += count;
    }
    plugin->releaseResources();

    if (! writeFloatWav (fileArgument (args.positional[1]), result, reader->sampleRate))
        giveUp ("cannot write " + args.positional[1]);
    std::cout << "rendered " << length << " frames, latency " << latency << " removed\n";
    return 0;
}

int saveState (const Arguments& args)
{
    if (args.positional.size() != 1)
        giveUp ("save-state FILE [settings]", 2);
    juce::String foundAt;
    auto plugin = loadPlugin (args, foundAt);
    applySettings (*plugin, args);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    if (state.isEmpty() || ! fileArgument (args.positional[0]).replaceWithData (state.getData(), state.getSize()))
        giveUp ("cannot save the state to " + args.positional[0]);
    std::cout << "saved " << state.getSize() << " bytes\n";
    return 0;
}

//==============================================================================
int editor (const Arguments& args)
{
#if defined(__linux__)
    // Under a bare Xvfb (CI's virtual display) JUCE's window would otherwise end the program
    // with an X error (BadAtom); the connection stays open while the window is up.
    struct AtomsConnection
    {
        Display* display = tavo::x11::openDisplayWithWindowManagerAtoms();
        ~AtomsConnection()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }
    } atoms;
#endif
    juce::String foundAt;
    auto plugin = loadPlugin (args, foundAt);
    check (plugin->hasEditor(), "no editor");
    std::unique_ptr<juce::AudioProcessorEditor> view (plugin->createEditorIfNeeded());
    if (view == nullptr)
        giveUp ("the plug-in opened no editor");

    juce::DocumentWindow window (pluginName, juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (view.get(), true);
    window.setTopLeftPosition (60, 60);
    window.setVisible (true);
    window.toFront (false);
    pumpMessages (3000);
    // As a DPI-aware host does, tell the plug-in the scale of the display its window is on
    // (VST3's content scale). JUCE's hosting tells it only the scale JUCE itself sees, which
    // outside a JUCE application is always 1.
    if (auto* peer = window.getPeer())
        if (const auto hostScale = tavo::host::windowDpiScale (peer->getNativeHandle()); ! juce::approximatelyEqual (hostScale, 1.0f))
        {
            view->setScaleFactor (hostScale);
            pumpMessages (2000);
            std::cout << "host scale: " << hostScale << "\n";
        }
    std::cout << "editor: " << view->getWidth() << " x " << view->getHeight() << (view->isResizable() ? ", resizable" : "")
              << "\n";
    check (view->getWidth() > 0 && view->getHeight() > 0, "the editor has no size");

    if (args.has ("--then-input"))
    {
        const juce::NormalisableRange<float> trimRange (-18.0f, 18.0f, 0.01f);
        setParameter (*plugin, "Input", trimRange.convertTo0to1 ((float) args.get ("--then-input").getDoubleValue()));
        pumpMessages (2000);
    }
    if (args.has ("--size"))
    {
        const auto size = juce::StringArray::fromTokens (args.get ("--size"), "x", {});
        view->setSize (size[0].getIntValue(), size[1].getIntValue());
        pumpMessages (2000);
        std::cout << "editor after resizing: " << view->getWidth() << " x " << view->getHeight() << "\n";
    }

    int status = failures == 0 ? 0 : 1;
    if (args.has ("--screenshot"))
    {
        // What the window shows once it has painted everything (see paintWindowTreeNow).
        if (auto* peer = window.getPeer())
            tavo::host::paintWindowTreeNow (peer->getNativeHandle());
        pumpMessages (500);

        const auto scale = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale;
        const auto area = (view->getScreenBounds().toDouble() * scale).toNearestInt();
        std::vector<std::uint32_t> pixels;
        if (! tavo::host::captureScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight(), pixels))
        {
            std::cout << "FAIL: cannot read the screen here\n";
            status = 1;
        }
        else
        {
            juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]));
            const auto file = fileArgument (args.get ("--screenshot"));
            file.deleteFile();
            juce::FileOutputStream out (file);
            if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
                giveUp ("cannot write " + file.getFullPathName());
            std::cout << "screenshot: " << area.getWidth() << " x " << area.getHeight() << "\n";
        }
    }

    window.setVisible (false);
    window.clearContentComponent();
    view.reset();
    return status;
}
} // namespace

int main (int argc, char** argv)
{
    const auto args = parse (argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    int status = 2;
    if (args.command == "describe")
        status = describe (args);
    else if (args.command == "render")
        status = render (args);
    else if (args.command == "save-state")
        status = saveState (args);
    else if (args.command == "editor")
        status = editor (args);
    else
        giveUp ("unknown command " + args.command, 2);

    std::cout << std::flush;
    return status;
}
