// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The batch form, in-process: parallel renders equal single-file renders, a broken file fails
// alone, existing outputs are kept, colliding names are refused before anything is written,
// an interrupted batch leaves nothing partial, and bext/iXML reach the output.

#include "Batch.h"
#include "FileBuilder.h"
#include "InputFile.h"
#include "JuceCompat.h"
#include "Render.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace tavo::render;
using namespace tavo::test;

// Gives each test its own scratch folder, with helpers to fill it, run the batch form in this
// process and look at what is left. Inputs and outputs both live below that folder, so a listing
// of it shows every file a run added there or left behind.
class BatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = tavo::test::freshTempDirectory ("tavo-batch-test");
        // A fatal failure here makes GoogleTest skip the test body but still call TearDown, so no
        // test writes into a folder that could not be created.
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    // Creates the parent folders as a side effect, but not the file or folder named. file
    // ("out/one.wav") therefore makes "out" exist, while file ("in") alone creates nothing below
    // the scratch folder.
    juce::File file (const juce::String& relative) const
    {
        auto f = dir.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        return f;
    }

    // What one command left behind, whichever stage it ended in. A refusal fills error and leaves
    // table empty. A batch that ran fills table and leaves error empty, even when files failed, so
    // the reasons for those are in the table and in plan.items.
    struct Run
    {
        int exitCode = exitSuccess;
        juce::String error, table;
        BatchPlan plan;
    };

    // Takes a command line through the same three stages in order: parse, plan, run. The first
    // stage that does not succeed ends it with its own code and message, so a refused command
    // never reaches runBatch, the stage that renders.
    Run runBatchCommand (const juce::StringArray& arguments, const std::atomic<bool>* cancel = nullptr,
                         const std::function<void (const BatchProgress&)>& progress = {})
    {
        Run run;
        const auto commandLine = parseCommandLine (arguments);
        if (commandLine.exitCode != exitSuccess)
        {
            run.exitCode = commandLine.exitCode;
            run.error = commandLine.error;
            return run;
        }
        // A non-fatal check, because GoogleTest's ASSERT macros return without a value and cannot
        // be used in a function that returns a Run.
        EXPECT_EQ (commandLine.action, CommandLine::Action::batch);
        run.plan = planBatch (commandLine);
        if (run.plan.exitCode != exitSuccess)
        {
            run.exitCode = run.plan.exitCode;
            run.error = run.plan.error;
            return run;
        }
        run.exitCode = runBatch (run.plan, commandLine.options, commandLine.jobs, progress, cancel);
        // Must come after runBatch, which records each file's result in the plan that the table is
        // made from.
        run.table = summaryTable (run.plan);
        return run;
    }

    // Every file below `folder`, hidden ones included, relative to it.
    juce::StringArray listing (const juce::File& folder) const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
            names.add (f.getRelativePathFrom (folder));
        // Directory order depends on the file system, so the names are sorted, with case counting,
        // to let tests compare the listing with a fixed array.
        names.sort (false);
        return names;
    }

    juce::File dir;
};

// Writes a test signal in the format the file's extension selects. Each channel has a sine of its
// own frequency, so swapped channels would show, plus noise that depends only on the seed. The
// peak stays within 0.6 + 0.2 * 0.5 = 0.7, so nothing clips at any bit depth.
void writeAudio (const juce::File& f, int channels, int length, double rate, int bits, int seed, const char* format = nullptr)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, 0.6f * std::sin ((float) i * 0.01f * (float) (ch + 1)) + 0.2f * (random.nextFloat() - 0.5f));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* fmt = formats.findFormatForFileExtension (format != nullptr ? format : f.getFileExtension().toRawUTF8());
    ASSERT_NE (fmt, nullptr);
    // JUCE's FileOutputStream opens an existing file at its end instead of emptying it, so a
    // leftover file would end up in front of the new header.
    f.deleteFile();
    auto fileStream = std::make_unique<juce::FileOutputStream> (f);
    std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
    auto writer = tavo::createAudioWriter (*fmt, stream, rate, channels, bits);
    ASSERT_NE (writer, nullptr);
    // The file is complete only once the writer is destroyed at the closing brace, when the header
    // gets its final sizes. Callers can therefore read it as soon as this function returns. The
    // ASSERTs here leave only this function; the calling test goes on.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, length));
}

// A file that cannot be read gives an empty block, so two missing files would compare equal. A
// caller that compares two files has to check separately that there is something in them.
juce::MemoryBlock contents (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

// Returns -1 for a missing or unreadable file, which matches no real bit depth, so one comparison
// checks both that the file is audio and that it has the right format.
int bitsOf (const juce::File& f)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
    return reader == nullptr ? -1 : (int) reader->bitsPerSample;
}

juce::String path (const juce::File& f) { return f.getFullPathName(); }
} // namespace

TEST_F (BatchTest, ParallelRendersEqualSingleFileRendersAndABrokenFileFailsAlone)
{
    writeAudio (file ("in/a-stereo24.wav"), 2, 7000, 48000.0, 24, 1);
    writeAudio (file ("in/b-mono16.aif"), 1, 5000, 44100.0, 16, 2);
    writeAudio (file ("in/c-float.wav"), 2, 6000, 96000.0, 32, 3);
    writeAudio (file ("in/d-mono16.wav"), 1, 3000, 22050.0, 16, 4);
    // Chosen for the batch by its name and refused only when its content is read, so it counts as
    // a fifth item, while notes.txt below is never an item.
    file ("in/broken.wav").replaceWithText ("a text file with an audio name\n");
    file ("in/notes.txt").replaceWithText ("not audio, not in the batch\n");

    // Three jobs for five files, so at least one worker has to take a second file after finishing
    // its first.
    const auto run = runBatchCommand ({ path (file ("in")), "-o", path (dir.getChildFile ("out")), "-j", "3", "--oversampling", "2x" });
    // One failed file is enough for a failing exit code, although the other four were rendered.
    EXPECT_EQ (run.exitCode, exitFailure) << run.error;
    ASSERT_EQ (run.plan.items.size(), 5u);

    // The table: one row per input, the broken one failed with its reason, the others ok.
    EXPECT_TRUE (run.table.contains ("File")) << run.table;
    int brokenRows = 0, okRows = 0;
    for (const auto& line : juce::StringArray::fromLines (run.table))
    {
        // The space after the name matches the padded file column of a row, and not a message that
        // quotes the name.
        if (line.contains ("broken.wav "))
        {
            ++brokenRows;
            EXPECT_TRUE (line.contains ("FAILED: not a supported audio file")) << line;
        }
        else if (line.contains ("-stereo24") || line.contains ("-mono16") || line.contains ("-float"))
        {
            okRows += line.trimEnd().endsWith ("ok") ? 1 : 0;
        }
    }
    EXPECT_EQ (brokenRows, 1) << run.table;
    EXPECT_EQ (okRows, 4) << run.table;
    EXPECT_TRUE (run.table.contains ("4 of 5 files rendered, 1 failed")) << run.table;
    EXPECT_FALSE (dir.getChildFile ("out/broken.wav").exists());

    // Each output equals the single-file render of its input byte for byte, and keeps the
    // input's sample format.
    const std::pair<const char*, int> expected[] = { { "a-stereo24.wav", 24 }, { "b-mono16.aif", 16 }, { "c-float.wav", 32 }, { "d-mono16.wav", 16 } };
    for (const auto& [name, bits] : expected)
    {
        SCOPED_TRACE (name);
        const auto single = file (juce::String ("single/") + name);
        // The options have to match those of the batch above, or the bytes would differ for
        // reasons that have nothing to do with running in parallel.
        const auto commandLine = parseCommandLine ({ path (file (juce::String ("in/") + name)), path (single), "--oversampling", "2x" });
        ASSERT_EQ (render (commandLine.options).exitCode, exitSuccess);
        const auto batch = dir.getChildFile (juce::String ("out/") + name);
        EXPECT_EQ (contents (batch), contents (single));
        EXPECT_EQ (bitsOf (batch), bits);
        // Rules out that the comparison above passed on two empty blocks.
        EXPECT_GT (batch.getSize(), 1000);
    }
    // The listing includes hidden files, so exactly four also means that no temporary file stayed
    // behind, not even from the broken input.
    EXPECT_EQ (listing (dir.getChildFile ("out")).size(), 4) << listing (dir.getChildFile ("out")).joinIntoString (" ");
}

TEST_F (BatchTest, ExistingOutputsAreKeptUnlessOverwriteIsGiven)
{
    writeAudio (file ("in/one.wav"), 2, 2000, 48000.0, 16, 5);
    writeAudio (file ("in/two.wav"), 2, 2000, 48000.0, 16, 6);
    file ("out/one.wav").replaceWithText ("an earlier render");
    const juce::StringArray args { path (file ("in")), "-o", path (dir.getChildFile ("out")), "--oversampling", "OFF" };

    const auto kept = runBatchCommand (args);
    EXPECT_EQ (kept.exitCode, exitFailure);
    EXPECT_EQ (file ("out/one.wav").loadFileAsString(), "an earlier render");
    EXPECT_TRUE (kept.table.contains ("FAILED: output exists, not replaced (use --overwrite)")) << kept.table;
    EXPECT_GT (file ("out/two.wav").getSize(), 1000); // the other file still rendered

    auto withFlag = args;
    withFlag.add ("--overwrite");
    const auto replaced = runBatchCommand (withFlag);
    // Both outputs exist by now, since the first run wrote two.wav, so success here means that
    // both were replaced.
    EXPECT_EQ (replaced.exitCode, exitSuccess) << replaced.table;
    EXPECT_EQ (bitsOf (file ("out/one.wav")), 16);
    EXPECT_EQ (listing (dir.getChildFile ("out")), juce::StringArray ({ "one.wav", "two.wav" }));
}

TEST_F (BatchTest, CollisionsAndUnusableCommandLinesAreRefusedBeforeAnythingIsWritten)
{
    writeAudio (file ("x/take.wav"), 1, 500, 48000.0, 16, 7);
    writeAudio (file ("y/take.wav"), 1, 500, 48000.0, 16, 8);
    writeAudio (file ("y/Other.wav"), 1, 500, 48000.0, 16, 9);
    writeAudio (file ("z/other.WAV"), 1, 500, 48000.0, 16, 9);
    file ("empty").createDirectory();
    const auto out = path (dir.getChildFile ("out"));

    // One command line that must be refused, with its exit code and a part of the message. The
    // refusal may come from parsing or from planning; runBatchCommand reports both in the same
    // way.
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        { { path (file ("x")), path (file ("y")), "-o", out }, exitUsage, "would both be written to" },
        { { path (file ("x/take.wav")), path (file ("y/take.wav")), "-o", out }, exitUsage, "would both be written to" },
        { { path (file ("x/take.wav")), path (file ("x/take.wav")), "-o", out }, exitUsage, "would both be written to" },
        { { path (file ("y/Other.wav")), path (file ("z/other.WAV")), "-o", out }, exitUsage, "would both be written to" },
        { { path (file ("x")), "-o", path (file ("x")) }, exitUsage, "would overwrite its input" },
        { { path (file ("empty")), "-o", out }, exitUsage, "no audio files" },
        { { "-o", out }, exitUsage, "missing INPUT files or folders" },
        { { path (file ("x")), "-o", path (file ("x/take.wav")) }, exitUsage, "the output folder is a file" },
        { { path (file ("x")), "-o", out, "-j", "0" }, exitUsage, "-j '0' is out of range" },
        { { path (file ("x")), "-o", out, "--bits", "12" }, exitUsage, "--bits '12' is not a choice" },
        { { path (file ("x/take.wav")), path (file ("y/take.wav")), path (file ("y/Other.wav")) }, exitUsage, "several inputs need an output folder" },
        { { path (file ("x")), path (file ("o.wav")), "-r" }, exitUsage, "--recursive needs an output folder" },
        { { path (file ("x")), "-", "-o", out }, exitUsage, "'-' (standard input) cannot be part of a batch" },
        { { path (file ("x")), "-o", "-" }, exitUsage, "-o -: a batch writes files into a folder" },
    };
    // Taken after all inputs are written, so any difference later comes from a command that should
    // have been refused.
    const auto before = listing (dir);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runBatchCommand (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.error.contains (c.message)) << run.error;
        EXPECT_EQ (listing (dir), before);
        // The listing holds files only, so an output folder created and left empty would show up
        // only here.
        EXPECT_FALSE (dir.getChildFile ("out").exists());
    }
}

TEST_F (BatchTest, FoldersGiveTheirAudioFilesAndSubfoldersOnlyWhenRecursive)
{
    writeAudio (file ("session/kick.wav"), 1, 500, 48000.0, 16, 1);
    writeAudio (file ("session/drums/snare.wav"), 1, 500, 48000.0, 16, 2);
    writeAudio (file ("session/.hidden.wav"), 1, 500, 48000.0, 16, 3);
    file ("session/readme.txt").replaceWithText ("text");

    const auto flat = runBatchCommand ({ path (file ("session")), "-o", path (dir.getChildFile ("flat")), "--oversampling", "OFF" });
    EXPECT_EQ (flat.exitCode, exitSuccess) << flat.error << flat.table;
    // The listing would show .hidden.wav if it had been rendered, so this also proves that hidden
    // files in a folder are passed over.
    EXPECT_EQ (listing (dir.getChildFile ("flat")), juce::StringArray ({ "kick.wav" }));

    const auto deep = runBatchCommand ({ path (file ("session")), "-r", "-o", path (dir.getChildFile ("deep")), "--oversampling", "OFF" });
    EXPECT_EQ (deep.exitCode, exitSuccess) << deep.error << deep.table;
    // A recursive batch repeats the subfolder below the output folder instead of putting all files
    // side by side.
    EXPECT_EQ (listing (dir.getChildFile ("deep")), juce::StringArray ({ "drums/snare.wav", "kick.wav" }));
}

TEST_F (BatchTest, InterruptedBatchLeavesNoPartialOrTemporaryFile)
{
    // Long enough at 16x with small blocks that every worker is mid-file at the first progress
    // report (after 200 ms; one file takes well over a second even on a fast machine); the
    // first report stops the batch.
    constexpr int length = 20 * 48000;
    for (int i = 0; i < 3; ++i)
        writeAudio (file ("in/long" + juce::String (i) + ".wav"), 2, length, 48000.0, 24, i);

    // Atomic because the progress callback sets it while worker threads are rendering. It outlives
    // them, as runBatchCommand returns only after the batch has ended.
    std::atomic<bool> cancel { false };
    const auto run = runBatchCommand ({ path (file ("in")), "-o", path (dir.getChildFile ("out")), "-j", "2", "--oversampling", "16x",
                                        "--block", "32" },
                                      &cancel, [&cancel] (const BatchProgress&) { cancel = true; });
    EXPECT_EQ (run.exitCode, exitFailure);
    int interrupted = 0;
    for (const auto& item : run.plan.items)
    {
        if (item.result.exitCode != exitSuccess)
        {
            ++interrupted;
            EXPECT_TRUE (item.result.error.contains ("interrupted")) << item.result.error;
        }
    }
    // With two jobs the third file has not been started when the batch stops, and it must be
    // reported as interrupted like the two that were under way.
    EXPECT_EQ (interrupted, 3);
    // Nothing at all, or only complete files: no temporary, no partial output.
    for (const auto& name : listing (dir.getChildFile ("out")))
    {
        EXPECT_FALSE (name.startsWithChar ('.')) << name;
        juce::FileInputStream in (dir.getChildFile ("out").getChildFile (name));
        // The frame count is compared with the full 20 * 48000 = 960000, so a readable file that
        // was cut short fails too. If nothing was written, the loop has no names to check.
        EXPECT_EQ (checkInput (in).numFrames, length) << name;
    }
}

TEST_F (BatchTest, BroadcastWaveTimeReferenceAndIxmlReachTheOutputUnchanged)
{
    const uint64_t timeReference = 0x123456789ull; // beyond 32 bits: 1 h 41 min at 48 kHz is far less, but both halves count
    const auto bext = bextContents (timeReference, "Scene 12 take 3", "A=PCM,F=48000,W=16,M=stereo\r\n"); // odd size
    Bytes ixml;
    ixml.text ("<?xml version=\"1.0\"?><BWFXML><PROJECT>Night</PROJECT><NOTE>caf").raw ({ 0xc3, 0xa9 }).text ("</NOTE></BWFXML>");
    const auto input = riff ({ fmtChunk (1, 2, 48000, 16), chunk ("bext", bext), chunk ("LIST", Bytes().id ("INFO")), chunk ("iXML", ixml),
                               chunk ("data", pcm16 (4800)) });
    ASSERT_TRUE (input.writeTo (file ("in/take3.wav")));

    // Returns the content of the first chunk with this id, or an empty block when there is none,
    // so a lost chunk fails the comparison with the original bytes.
    const auto chunkBytes = [] (const juce::File& f, const char* id) {
        juce::FileInputStream in (f);
        for (const auto& c : listWavChunks (in))
            if (c.id == id)
            {
                juce::MemoryBlock block ((size_t) c.size);
                in.setPosition (c.offset);
                in.read (block.getData(), (int) c.size);
                return block;
            }
        return juce::MemoryBlock();
    };

    const auto batch = runBatchCommand ({ path (file ("in")), "-o", path (dir.getChildFile ("out")), "--oversampling", "OFF" });
    ASSERT_EQ (batch.exitCode, exitSuccess) << batch.table;
    EXPECT_TRUE (batch.table.contains ("take3.wav: not carried: 'LIST' chunk")) << batch.table;

    const auto single = file ("single-float.wav");
    const auto result = render (parseCommandLine ({ path (file ("in/take3.wav")), path (single), "--float" }).options);
    ASSERT_EQ (result.exitCode, exitSuccess) << result.error;
    // The value is 4886718345, with 1 in its upper 32 bits and 0x23456789 in the lower, so losing
    // or swapping a half changes it.
    EXPECT_EQ (result.timeReference, (juce::int64) timeReference);

    for (const auto& out : { dir.getChildFile ("out/take3.wav"), single })
    {
        SCOPED_TRACE (out.getFileName());
        // An odd-sized chunk is followed by a pad byte that its size field does not count, so
        // equality also shows that the padding was not taken for content.
        EXPECT_EQ (chunkBytes (out, "bext"), bext.block());
        EXPECT_EQ (chunkBytes (out, "iXML"), ixml.block());

        // A reader that knows BWF finds the time reference where the original had it.
        juce::WavAudioFormat wav;
        // The reader takes over the released stream, and the true argument has the stream deleted
        // if opening fails, so it is not leaked either way.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->metadataValues[juce::WavAudioFormat::bwavTimeReference], juce::String ((juce::int64) timeReference));
        EXPECT_EQ (reader->metadataValues[juce::WavAudioFormat::bwavDescription], "Scene 12 take 3");
        EXPECT_EQ (reader->lengthInSamples, 4800);
    }

    // An AIFF output cannot hold them, and says so.
    const auto aiff = render (parseCommandLine ({ path (file ("in/take3.wav")), path (file ("take3.aif")) }).options);
    // Metadata the format has no place for is reported in a note and does not make the render
    // fail.
    ASSERT_EQ (aiff.exitCode, exitSuccess) << aiff.error;
    EXPECT_TRUE (aiff.notes.joinIntoString ("|").contains ("bext/iXML not carried")) << aiff.notes.joinIntoString ("|");
}
