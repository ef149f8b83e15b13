// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The offline renderer, called in-process: alignment and length, pass-through, channel
// layouts and formats, block-size independence, saved states, and clean failures.

#include "DemoSignal.h"
#include "JuceCompat.h"
#include "PluginProcessor.h"
#include "Render.h"

#include "support/ProcessorFixtures.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using namespace tavo::render;

// A fresh folder per test, removed afterwards.
class RenderTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its folder.
    // TearDown still runs.
    void SetUp() override
    {
        dir = tavo::test::freshTempDirectory ("tavo-render-test");
        ASSERT_TRUE (dir.createDirectory());
    }

    // Runs even when the test body returned early on a failed ASSERT, so a failing test cleans up
    // as well. Readers and writers in the helpers are locals and are closed by then.
    void TearDown() override { dir.deleteRecursively(); }

    // Builds a path inside the test folder without creating anything, so it also serves for files
    // that must not exist.
    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    // Runs a command line the way the program does: parse, then render.
    Result run (juce::StringArray arguments, const std::atomic<bool>* cancel = nullptr,
                const ProgressCallback& progress = {})
    {
        // A parse error is folded into a Result with the parser's exit code and message, and
        // render is not called. Tests can therefore check usage errors and render failures through
        // one type.
        const auto commandLine = parseCommandLine (arguments);
        if (commandLine.exitCode != exitSuccess)
        {
            Result result;
            result.exitCode = commandLine.exitCode;
            result.error = commandLine.error;
            return result;
        }
        return render (commandLine.options, progress, cancel);
    }

    // Every file in the folder with its size, hidden ones included.
    std::map<juce::String, juce::int64> listing() const
    {
        // Keyed by name with the size as value, so comparing two listings with == reveals added,
        // removed and resized entries. The search is not recursive: a subfolder appears as one
        // entry, without its contents.
        std::map<juce::String, juce::int64> files;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
            files[f.getFileName()] = f.getSize();
        return files;
    }

    juce::File dir;
};

// Returns void because gtest's ASSERT macros need that. A failed ASSERT leaves this helper and
// marks the test as failed, but the calling test carries on.
void writeAudio (const juce::File& f, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits = 32)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The extension of the file name decides the format, so a test picks WAV or AIFF just by
    // naming the file.
    auto* format = formats.findFormatForFileExtension (f.getFileExtension());
    ASSERT_NE (format, nullptr);
    // FileOutputStream opens an existing file at its end, so without the delete the new audio
    // would be appended to the old data.
    f.deleteFile();
    auto fileStream = std::make_unique<juce::FileOutputStream> (f);
    ASSERT_TRUE (fileStream->openedOk());
    // createAudioWriter receives this pointer as an lvalue, so it has to be a plain OutputStream
    // pointer. The openedOk check comes first because only FileOutputStream offers it.
    std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
    const auto writer = tavo::createAudioWriter (*format, stream, sampleRate, buffer.getNumChannels(), bits);
    ASSERT_NE (writer, nullptr);
    // The writer is destroyed when the function returns, which completes the file, so callers can
    // read it straight afterwards.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

// The defaults double as the answer for an unreadable file: no samples, rate 0.
struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

Audio readAudio (const juce::File& f)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
    Audio audio;
    if (reader == nullptr)
    {
        // ADD_FAILURE is used since an ASSERT cannot stand in a function that returns a value. The
        // empty result then fails the caller's length check.
        ADD_FAILURE() << "cannot read " << f.getFullPathName();
        return audio;
    }
    // read does not resize its destination, so the buffer must have the full size beforehand.
    // Integer samples arrive converted to floats, which lets 24-bit and float files be compared
    // alike.
    audio.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    return audio;
}

// The same seed gives the same samples on each run. One generator fills the channels in turn, so
// they carry different noise and a channel swap would be noticed. Values run from -level up to
// level: with level 0.5, a random 0.75 becomes 0.5 * (1.5 - 1) = 0.25.
juce::AudioBuffer<float> noise (int channels, int length, float level, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// Compares absolute values, so a negative click is found too. On a tie the earliest sample wins,
// and a buffer without samples gives 0.
int indexOfPeak (const juce::AudioBuffer<float>& buffer, int channel)
{
    int best = 0;
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}

// The loops take their bounds from a, so b needs at least as many channels and samples. Check the
// lengths before calling this where they could differ.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

juce::String path (const juce::File& f) { return f.getFullPathName(); }
} // namespace

//==============================================================================
TEST_F (RenderTest, ClickLandsOnItsOwnSampleAndLengthIsKeptAtEveryOversampling)
{
    // An odd length that is no multiple of the block, and clicks at different places per
    // channel, so a head dropped once too often or a channel swap would show.
    constexpr int length = 9001, clickLeft = 4000, clickRight = 6123;
    // AudioBuffer does not zero its samples on construction, hence the clear before the two clicks
    // are set.
    juce::AudioBuffer<float> input (2, length);
    input.clear();
    input.setSample (0, clickLeft, 0.5f);
    input.setSample (1, clickRight, -0.5f);
    writeAudio (file ("click.wav"), input, 48000.0);

    // Starts below any real latency so that the first choice passes the comparison even if it
    // reports 0.
    int previousLatency = -1;
    for (const auto* choice : { "OFF", "2x", "4x", "8x", "16x" })
    {
        SCOPED_TRACE (choice);
        // 9001 samples in blocks of 300 make 30 full blocks and a last one of a single sample, and
        // neither click sits on a block boundary.
        const auto result = run ({ path (file ("click.wav")), path (file ("out.wav")), "--float", "--oversampling", choice,
                                   "--block", "300" });
        ASSERT_EQ (result.exitCode, exitSuccess) << result.error;
        // Latency may stay equal from one factor to the next but must not shrink, so the choices
        // have to be listed in rising order.
        EXPECT_GE (result.latencySamples, previousLatency);
        previousLatency = result.latencySamples;

        const auto output = readAudio (file ("out.wav"));
        // Fatal on a mismatch, because the checks below read samples at fixed positions.
        ASSERT_EQ (output.buffer.getNumSamples(), length);
        EXPECT_EQ (result.outputSamples, length);
        EXPECT_EQ (indexOfPeak (output.buffer, 0), clickLeft);
        EXPECT_EQ (indexOfPeak (output.buffer, 1), clickRight);
        // indexOfPeak ignores the sign, so it needs a check of its own. The limit of -0.1 against
        // a click of -0.5 leaves room for the processing to spread and lower the peak.
        EXPECT_LT (output.buffer.getSample (1, clickRight), -0.1f); // polarity kept
    }
    // Holds the 16x latency by now. Were it 0, the position checks would pass without any delay
    // having been removed.
    EXPECT_GT (previousLatency, 0);
}

TEST_F (RenderTest, PowerOffReturnsTheInputExactly)
{
    // With the power off the plug-in still delays by the latency it reports, as the host
    // expects; the renderer removes it like for any render, so the input comes back exactly.
    const auto input = noise (2, 20000, 0.9f, 7);
    writeAudio (file ("in.wav"), input, 44100.0);

    for (const char* choice : { "OFF", "16x" })
    {
        // --float matters here: the default output is 24-bit, and its rounding would spoil the
        // exact comparison below.
        const auto result = run ({ path (file ("in.wav")), path (file ("out.wav")), "--power", "off", "--oversampling",
                                   choice, "--float", "--block", "1000" });
        ASSERT_EQ (result.exitCode, exitSuccess) << result.error;
        // Shows that there was a real delay to remove, also with oversampling OFF. With no
        // latency, an exact match would say nothing about alignment.
        EXPECT_GT (result.latencySamples, 100) << choice;

        const auto output = readAudio (file ("out.wav"));
        ASSERT_EQ (output.buffer.getNumSamples(), input.getNumSamples());
        EXPECT_EQ (maxDifference (output.buffer, input), 0.0f) << choice;
    }
}

TEST_F (RenderTest, KeepsRateChannelsAndLengthAndWritesTheAskedSampleFormat)
{
    // asFloat both adds the --float option and selects the expected sample format.
    struct Case
    {
        const char* in;
        const char* out;
        int channels;
        double rate;
        bool asFloat;
    };
    // The rows mix both AIFF extensions with WAV. The float rows write .wav because --float is
    // refused for an .aiff output.
    const Case cases[] = {
        { "mono.wav", "mono-out.wav", 1, 44100.0, false },
        { "stereo.aiff", "stereo-out.aif", 2, 96000.0, false },
        { "stereo24.wav", "stereo-out-float.wav", 2, 48000.0, true },
        { "mono.aif", "mono-out-float.wav", 1, 22050.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out);
        // The length depends on the channel count, 5001 for mono and 5002 for stereo, so it is not
        // a round number that padding could produce by chance.
        const int length = 5000 + c.channels;
        writeAudio (file (c.in), noise (c.channels, length, 0.3f, 3), c.rate, 24);

        juce::StringArray args { path (file (c.in)), path (file (c.out)) };
        if (c.asFloat)
            args.add ("--float");
        const auto result = run (args);
        ASSERT_EQ (result.exitCode, exitSuccess) << result.error;

        const auto output = readAudio (file (c.out));
        EXPECT_EQ (output.buffer.getNumChannels(), c.channels);
        EXPECT_EQ (output.buffer.getNumSamples(), length);
        EXPECT_EQ (output.sampleRate, c.rate);
        EXPECT_EQ (output.bitsPerSample, c.asFloat ? 32 : 24);
        EXPECT_EQ (output.isFloat, c.asFloat);
        EXPECT_EQ (result.outputLevels.size(), (size_t) c.channels);
        // Guards against a silent file of the right shape. Uniform noise at level 0.3 has an RMS
        // of about 0.17, far above the limit.
        EXPECT_GT (output.buffer.getRMSLevel (0, 0, length), 0.01f);
    }
}

TEST_F (RenderTest, BlockSizeDoesNotChangeTheResult)
{
    // A second of the demo: drums, bass and chords, so the saturation and the filters are
    // all working. The parameters are read once per block; with constant settings the
    // per-block design step gives the same coefficients every time.
    auto demo = makeDemoSignal();
    // Cuts the six-second demo to its first second. The true argument keeps the existing samples;
    // without it the content would be undefined.
    demo.setSize (2, 48000, true);
    writeAudio (file ("demo.wav"), demo, demoSampleRate);

    // Two passes: the default trims, then a hotter input with a lowered output. Both write the
    // same output names, so the files have to be compared inside this loop.
    for (const juce::StringArray& trims : { juce::StringArray(), juce::StringArray { "--input", "7.5", "--output", "-4" } })
    {
        SCOPED_TRACE (trims.joinIntoString (" "));
        // Neither size divides 48000: 37 leaves a last block of 11 samples and 4096 one of 2944,
        // so partial blocks are covered as well.
        for (const auto* block : { "37", "4096" })
        {
            juce::StringArray args { path (file ("demo.wav")), path (file (juce::String ("out") + block + ".wav")),
                                     "--float", "--block", block };
            args.addArray (trims);
            const auto result = run (args);
            ASSERT_EQ (result.exitCode, exitSuccess) << result.error;
        }

        const auto small = readAudio (file ("out37.wav"));
        const auto large = readAudio (file ("out4096.wav"));
        ASSERT_EQ (small.buffer.getNumSamples(), 48000);
        ASSERT_EQ (large.buffer.getNumSamples(), 48000);
        // Allows for float rounding only: 1e-6 is 120 dB below full scale.
        EXPECT_LE (maxDifference (small.buffer, large.buffer), 1e-6f);
        // Two silent files would also agree, so the output must carry a signal.
        EXPECT_GT (large.buffer.getMagnitude (0, 48000), 0.1f);
    }
}

TEST_F (RenderTest, SavedStateIsLoadedFirstAndOptionsOverrideIt)
{
    {
        // The state comes from the processor itself, so the test follows its format. The value 1
        // for oversampling is an index into OFF, 2x, 4x and so on, which makes it 2x in the
        // settings below.
        TavoSchematicPluginAudioProcessor processor;
        tavo::test::setPlain (processor, "output", -6.0f);
        tavo::test::setPlain (processor, "oversampling", 1.0f);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        ASSERT_TRUE (file ("preset.state").replaceWithData (state.getData(), state.getSize()));
    }
    writeAudio (file ("in.wav"), noise (2, 6000, 0.5f, 11), 48000.0);
    const auto in = path (file ("in.wav"));
    const auto state = path (file ("preset.state"));

    const auto fromState = run ({ in, path (file ("a.wav")), "--float", "--state", state });
    ASSERT_EQ (fromState.exitCode, exitSuccess) << fromState.error;
    EXPECT_EQ (fromState.settings, "input 0 dB, output -6 dB, oversampling 2x, power on");

    // The same settings given as options must yield identical samples. This shows that the state
    // reaches the audio and not just the settings text.
    const auto explicitly = run ({ in, path (file ("b.wav")), "--float", "--output", "-6", "--oversampling", "2x" });
    ASSERT_EQ (explicitly.exitCode, exitSuccess);
    EXPECT_EQ (maxDifference (readAudio (file ("a.wav")).buffer, readAudio (file ("b.wav")).buffer), 0.0f);

    // Only the output is overridden, so the 2x from the state must survive while -6 dB gives way.
    const auto overridden = run ({ in, path (file ("c.wav")), "--state", state, "--output", "3.14159" });
    ASSERT_EQ (overridden.exitCode, exitSuccess);
    EXPECT_EQ (overridden.settings, "input 0 dB, output +3.14 dB, oversampling 2x, power on"); // snapped to 0.01
}

TEST_F (RenderTest, ParameterTextsFollowTheParameters)
{
    writeAudio (file ("in.wav"), noise (1, 1000, 0.5f, 5), 48000.0);
    const auto in = path (file ("in.wav"));
    const auto out = path (file ("out.wav"));

    struct Case
    {
        juce::StringArray options;
        const char* settings;
    };
    // The rows cover the defaults, values in either case, both "--name value" and "--name=value",
    // a unit after the number, and negative values that could be mistaken for options. 0.004 is
    // less than half a step of 0.01, so it becomes 0.
    const Case cases[] = {
        { {}, "input 0 dB, output 0 dB, oversampling 4x, power on" },
        { { "--oversampling", "off", "--power", "ON" }, "input 0 dB, output 0 dB, oversampling OFF, power on" },
        { { "--oversampling=16X", "--input=-18", "--output", "+18dB" }, "input -18 dB, output +18 dB, oversampling 16x, power on" },
        { { "--power", "false", "--input", "0.004" }, "input 0 dB, output 0 dB, oversampling 4x, power off" },
    };
    // From the second row on out.wav already exists, so this also relies on a successful render
    // replacing its target.
    for (const auto& c : cases)
    {
        juce::StringArray args { in, out };
        args.addArray (c.options);
        const auto result = run (args);
        ASSERT_EQ (result.exitCode, exitSuccess) << result.error;
        EXPECT_EQ (result.settings, c.settings);
    }
}

TEST_F (RenderTest, BadInputFailsCleanlyWithoutLeavingFiles)
{
    writeAudio (file ("in.wav"), noise (2, 2000, 0.5f, 1), 48000.0);
    writeAudio (file ("three.wav"), noise (3, 2000, 0.5f, 2), 48000.0);
    file ("text.wav").replaceWithText ("just some words, not audio\n");
    file ("garbage.state").replaceWithText ("not a state\n");
    ASSERT_TRUE (file ("folder").createDirectory());

    // A WAV cut inside its header, as by an interrupted copy. (One cut among its samples is
    // read to its end: see the input file tests.)
    {
        juce::MemoryBlock whole;
        ASSERT_TRUE (file ("in.wav").loadFileAsData (whole));
        // 30 bytes cannot hold the 12-byte RIFF header and a complete format chunk, which takes at
        // least 24 more.
        ASSERT_TRUE (file ("cut.wav").replaceWithData (whole.getData(), 30));
    }

    // The target already exists: a failed render must leave it as it was.
    file ("out.wav").replaceWithText ("previous render");

    const auto in = path (file ("in.wav"));
    const auto out = path (file ("out.wav"));
    // The leading ".." steps back out of the folder, so this names in.wav itself.
    const auto sameAsInput = path (file ("folder").getChildFile ("../in.wav"));

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    // exitUsage stands for arguments that cannot work, such as a bad value or an unusable output
    // name. exitFailure stands for files or folders that turn out to be missing or unreadable. The
    // messages are fragments, matched anywhere in the error text.
    const Case cases[] = {
        { { in, out, "--frobnicate" }, exitUsage, "unknown option --frobnicate" },
        { { in, out, "--input" }, exitUsage, "--input needs a value" },
        { { in }, exitUsage, "missing OUTPUT" },
        { { in, out, "extra" }, exitUsage, "unexpected argument 'extra'" },
        { { in, out, "--input", "six" }, exitUsage, "not a number" },
        { { in, out, "--input", "18.5" }, exitUsage, "out of range: allowed -18 to +18 dB" },
        { { in, out, "--output", "-19" }, exitUsage, "out of range: allowed -18 to +18 dB" },
        { { in, out, "--oversampling", "32x" }, exitUsage, "allowed OFF, 2x, 4x, 8x, 16x" },
        { { in, out, "--power", "maybe" }, exitUsage, "allowed on or off" },
        { { in, out, "--block", "0" }, exitUsage, "--block '0' is out of range" },
        { { in, out, "--float=yes" }, exitUsage, "--float takes no value" },
        { { in, path (file ("out.mp3")) }, exitUsage, "cannot write '.mp3' files" },
        { { in, path (file ("out.aiff")), "--float" }, exitUsage, "use a .wav output with --float" },
        { { in, sameAsInput }, exitUsage, "the output would overwrite the input" },
        { { path (file ("missing.wav")), out }, exitFailure, "input file not found" },
        { { path (file ("folder")), out }, exitFailure, "input is a folder" },
        { { path (file ("text.wav")), out }, exitFailure, "not a supported audio file" },
        { { path (file ("cut.wav")), out }, exitFailure, "damaged WAV file" },
        { { path (file ("three.wav")), out }, exitFailure, "input has 3 channels" },
        { { in, path (file ("nowhere").getChildFile ("out.wav")) }, exitFailure, "output folder does not exist" },
        { { in, path (file ("folder")) }, exitUsage, "output is a folder" },
        { { in, path (file ("out")) }, exitUsage, "without an extension" },
        { { in, out, "--state", path (file ("missing.state")) }, exitFailure, "state file not found" },
        { { in, out, "--state", path (file ("garbage.state")) }, exitFailure, "not a saved Tavo Kesto state" },
    };

    // Taken once all the fixtures exist, since a file made later would count as a leftover. No
    // case may change the folder, so one snapshot serves them all.
    const auto before = listing();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto result = run (c.args);
        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_TRUE (result.error.contains (c.message)) << result.error;
        // Errors have to fit on one line.
        EXPECT_FALSE (result.error.containsChar ('\n'));
        EXPECT_EQ (listing(), before);
    }
    // The listing compares sizes, not bytes, so the old content needs its own check.
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "previous render");
}

TEST_F (RenderTest, InterruptedRenderLeavesNoFileBehind)
{
    writeAudio (file ("in.wav"), noise (2, 48000, 0.5f, 9), 48000.0);
    file ("out.wav").replaceWithText ("previous render");
    const auto before = listing();

    // Stop halfway, after the writer has put samples into the temporary file.
    std::atomic<bool> cancel { false };
    // Set by the callback and checked afterwards, to prove that the render had begun writing when
    // it was stopped.
    bool sawTemporaryFile = false;
    // At 1000 samples per block the input takes 48 blocks, which leaves plenty of work after the
    // halfway point for the cancel to interrupt.
    const auto result = run ({ path (file ("in.wav")), path (file ("out.wav")), "--block", "1000" }, &cancel,
                             [&] (double done) {
                                 if (done >= 0.5)
                                 {
                                     // Look at the folder before raising the flag, while the
                                     // render is still under way. out.wav is already counted in
                                     // before, so a larger listing means an additional file and
                                     // not the target being rewritten.
                                     sawTemporaryFile = listing().size() > before.size();
                                     cancel = true;
                                 }
                             });

    EXPECT_EQ (result.exitCode, exitFailure);
    EXPECT_TRUE (result.error.contains ("interrupted")) << result.error;
    EXPECT_TRUE (sawTemporaryFile);
    // The extra file must be gone by the time render returns.
    EXPECT_EQ (listing(), before);
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "previous render");
}

TEST_F (RenderTest, TailOptionAppendsThePluginsTail)
{
    writeAudio (file ("in.wav"), noise (2, 3000, 0.5f, 4), 44100.0);
    const auto result = run ({ path (file ("in.wav")), path (file ("out.wav")), "--tail" });
    ASSERT_EQ (result.exitCode, exitSuccess) << result.error;
    // A tail of 0.15 s at 44100 Hz is 6615 samples, so 9615 are expected. ceil rounds a fractional
    // tail up so that its end is not cut.
    EXPECT_EQ (readAudio (file ("out.wav")).buffer.getNumSamples(), 3000 + (int) std::ceil (0.15 * 44100.0));
}

TEST_F (RenderTest, SummaryAndHelp)
{
    // 4800 samples at 48000 Hz give the "0.10 s" expected in the summary.
    writeAudio (file ("in.wav"), noise (2, 4800, 0.5f, 6), 48000.0);
    const auto result = run ({ path (file ("in.wav")), path (file ("out.wav")) });
    ASSERT_EQ (result.exitCode, exitSuccess);

    const auto line = summaryLine (result);
    EXPECT_FALSE (line.containsChar ('\n'));
    for (const auto* part : { "0.10 s stereo at 48000 Hz", "oversampling 4x", "in L ", "  R ", "| out L ", "x real time" })
        EXPECT_TRUE (line.contains (part)) << line;
    // The peak of 4800 random samples falls just short of the 0.5 limit, or -6.02 dB, hence the
    // tolerance of 0.1 dB.
    EXPECT_NEAR (result.inputLevels[0].peakDb, 20.0 * std::log10 (0.5), 0.1);

    // The help names every option with the plug-in's defaults.
    const auto help = helpText();
    // These fragments include the spacing of the help text, so a change to its layout has to be
    // matched here.
    for (const auto* part : { "--input DB", "(default 0.0 dB)", "--oversampling MODE  OFF|2x|4x|8x|16x (default 4x)",
                              "(default on)", "--state FILE", "--block N", "--float", "--quiet", "--tail", "--make-demo" })
        EXPECT_TRUE (help.contains (part)) << part;
}

// The loudness loop moves in steps of 12000 samples and stays clear of the final 2400. Its last
// window therefore runs from 264000 to 276000.
TEST (DemoSignal, IsStereoDeterministicAndBusyThroughout)
{
    const auto a = makeDemoSignal();
    const auto b = makeDemoSignal();
    ASSERT_EQ (a.getNumChannels(), 2);
    ASSERT_EQ (a.getNumSamples(), 6 * 48000);
    EXPECT_EQ (maxDifference (a, b), 0.0f);
    // The peak over both channels must sit at -3 dB, a gain of about 0.708.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (a.getMagnitude (0, a.getNumSamples())), -3.0f, 0.01f);

    // Something plays in every quarter second but the last fade, and the sides differ.
    for (int start = 0; start + 12000 <= a.getNumSamples() - 2400; start += 12000)
        EXPECT_GT (a.getRMSLevel (0, start, 12000), 0.02f) << start;
    // Left minus right: the left channel is copied, then the right is added with a gain of -1.
    // Identical channels would cancel to silence and fail the level check.
    juce::AudioBuffer<float> side (1, a.getNumSamples());
    side.copyFrom (0, 0, a, 0, 0, a.getNumSamples());
    side.addFrom (0, 0, a, 1, 0, a.getNumSamples(), -1.0f);
    EXPECT_GT (side.getRMSLevel (0, 0, side.getNumSamples()), 0.005f);
}
