// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile and unusual input files: every lying or absurd header is refused by our own check
// with a one-line message, quickly, before JUCE's reader sees it; metadata chunks we do not
// carry are skipped unread, so files whose only fault is in such a chunk (the ones that made
// JUCE's own parsers divide by zero, loop, or ask for gigabytes) render normally.

#include "FileBuilder.h"
#include "InputFile.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
using namespace tavo::render;
using namespace tavo::test;

class InputFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavo-input-test", {});
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File dir;
};

const Bytes goodFmt = fmtChunk (1, 2, 48000, 16);
const Bytes goodData = chunk ("data", pcm16 (600));

Bytes aiffSamples (int frames) { return pcm16 (frames); }

// A LIST/adtl chunk that claims more bytes than the file holds.
Bytes lyingList()
{
    Bytes adtl;
    adtl.id ("adtl").append (chunk ("labl", Bytes().le32 (1).text ("marker"), 1000000));
    return chunk ("LIST", adtl, 100000);
}

// smpl with millions of loops in a chunk of 60 bytes.
Bytes hugeSmpl()
{
    Bytes s;
    s.zeros (28).le32 (30000000).le32 (0);
    return chunk ("smpl", s);
}

Bytes ixmlTruncatedUtf8()
{
    Bytes x;
    x.text ("<BWFXML><NOTE>caf").raw ({ 0xc3 });
    return chunk ("iXML", x);
}
} // namespace

TEST_F (InputFileTest, HostileHeadersAreRefusedWithTheirMessageAndOthersRenderUntouchedByJuce)
{
    Bytes manyChunks;
    for (int i = 0; i < 5000; ++i)
        manyChunks.append (chunk ("junk", {}));

    Bytes extensibleUnknown;
    extensibleUnknown.le16 (0xfffe).le16 (2).le32 (48000).le32 (192000).le16 (4).le16 (16).le16 (22).le16 (16).le32 (3);
    extensibleUnknown.le32 (0x1234).raw ({ 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 });

    Bytes rf64Huge;
    rf64Huge.le64 (100).le64 (uint64_t (1) << 62).le64 (0).le32 (0);

    Bytes badRate;
    badRate.raw ({ 0x7f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0 });

    struct Case
    {
        const char* name;
        Bytes file;
        const char* message; // nullptr: renders
    };
    const Case cases[] = {
        // Refused by our check.
        { "aiff-0-bits.aif", form ("AIFF", { comm (2, 100, 0, rate44100()), ssnd (aiffSamples (100)) }), "0-bit integer samples are not supported" },
        { "aiff-32767-bits.aif", form ("AIFF", { comm (2, 100, 32767, rate44100()), ssnd (aiffSamples (100)) }), "32767-bit integer samples" },
        { "wav-12-bits.wav", riff ({ fmtChunk (1, 2, 48000, 12, 4), goodData }), "12-bit integer samples" },
        { "wav-64-bit-float.wav", riff ({ fmtChunk (3, 2, 48000, 64), goodData }), "64-bit float samples" },
        { "list-adtl-beyond-end.wav", riff ({ goodFmt, lyingList(), goodData }), "chunk 'LIST' at byte 36 claims 100000 bytes" },
        { "wav-0-channels.wav", riff ({ fmtChunk (1, 0, 48000, 16, 4), goodData }), "input has 0 channels" },
        { "wav-129-channels.wav", riff ({ fmtChunk (1, 129, 48000, 16), goodData }), "input has 129 channels" },
        { "wav-65535-channels.wav", riff ({ fmtChunk (1, 65535, 48000, 16, 2), goodData }), "input has 65535 channels" },
        { "aiff-negative-channels.aif", form ("AIFF", { comm (-2, 100, 16, rate44100()), ssnd (aiffSamples (100)) }), "input has -2 channels" },
        { "wav-rate-0.wav", riff ({ fmtChunk (1, 2, 0, 16), goodData }), "input sample rate 0 Hz is not supported" },
        { "wav-rate-absurd.wav", riff ({ fmtChunk (1, 2, 0xffffffffu, 16), goodData }), "input sample rate 4294967295 Hz" },
        { "aiff-rate-absurd.aif", form ("AIFF", { comm (2, 100, 16, badRate), ssnd (aiffSamples (100)) }), "input sample rate (unreadable)" },
        { "wav-data-overflow.wav", riff ({ goodFmt, chunk ("data", pcm16 (10), 0xffffffff) }), "input file is truncated" },
        { "rf64-data-2e62.wav", riff ({ chunk ("ds64", rf64Huge), goodFmt, chunk ("data", pcm16 (10), 0xffffffff) }, "RF64"), "input file is truncated" },
        { "rf64-without-ds64.wav", riff ({ goodFmt, chunk ("data", pcm16 (10), 0xffffffff) }, "RF64"), "no 'ds64' chunk" },
        { "aiff-frames-beyond-end.aif", form ("AIFF", { comm (2, 4000000000u, 16, rate44100()), ssnd (aiffSamples (100)) }), "input file is truncated" },
        { "extensible-unknown.wav", riff ({ chunk ("fmt ", extensibleUnknown), goodData }), "extensible WAV with an unknown sub-format" },
        { "aifc-ima4.aifc", form ("AIFC", { comm (2, 100, 16, rate44100(), "ima4"), ssnd (aiffSamples (100)) }), "AIFF-C compression 'ima4' is not supported" },
        { "wav-adpcm.wav", riff ({ fmtChunk (2, 2, 48000, 4), goodData }), "WAV format tag 0x0002" },
        { "wav-short-fmt.wav", riff ({ chunk ("fmt ", Bytes().le16 (1).le16 (2)), goodData }), "too short for a format" },
        { "wav-no-data.wav", riff ({ goodFmt }), "no 'data' chunk" },
        { "wav-no-fmt.wav", riff ({ goodData }), "no 'fmt ' chunk" },
        { "wav-two-fmt.wav", riff ({ goodFmt, goodFmt, goodData }), "two 'fmt ' chunks" },
        { "wav-block-align.wav", riff ({ fmtChunk (1, 2, 48000, 16, 3), goodData }), "block size 3 does not fit" },
        { "wav-5000-chunks.wav", riff ({ goodFmt, manyChunks, goodData }), "more than 4096 chunks" },
        { "aiff-ssnd-offset.aif", form ("AIFF", { comm (2, 10, 16, rate44100()), ssnd (aiffSamples (10), 0x7fffffff) }), "data offset 2147483647 lies beyond" },
        { "aiff-ssnd-start-beyond-end.aif", form ("AIFF", { comm (2, 480, 16, rate44100()), aiffChunk ("SSND", Bytes().be32 (0x01005579).be32 (0), 0x07000088) }), "input file is truncated" }, // found by the fuzzer
        { "aiff-short-comm.aif", form ("AIFF", { aiffChunk ("COMM", Bytes().be16 (2)), ssnd (aiffSamples (10)) }), "too short for a format" },
        { "rifx.wav", riff ({ goodFmt, goodData }, "RIFX"), "big-endian WAV (RIFX) files are not supported" },
        { "three-bytes.wav", Bytes().text ("RIF"), "not a supported audio file" },
        { "riff-only.wav", Bytes().id ("RIFF").le32 (4).id ("WAVE"), "no 'fmt ' chunk" },
        // Faults inside metadata chunks we skip unread: these render.
        { "smpl-30-million-loops.wav", riff ({ goodFmt, hugeSmpl(), goodData }), nullptr },
        { "inst-cue-bext-odd.wav", riff ({ goodFmt, chunk ("inst", Bytes().raw ({ 1, 2, 3 })), chunk ("cue ", Bytes().le32 (0xffffffff)),
                                           chunk ("bext", Bytes().text ("short")), goodData }), nullptr },
        { "ixml-axml-truncated-utf8.wav", riff ({ goodFmt, ixmlTruncatedUtf8(), chunk ("axml", Bytes().text ("<a>").raw ({ 0xe2, 0x82 })), goodData }), nullptr },
        { "aiff-inst-mark-comt.aif", form ("AIFF", { comm (2, 100, 16, rate44100()), aiffChunk ("INST", Bytes().raw ({ 0xff })),
                                                     aiffChunk ("MARK", Bytes().be16 (65535)), aiffChunk ("COMT", Bytes().be16 (65535)),
                                                     ssnd (aiffSamples (100)) }), nullptr },
        { "aifc-sowt.aifc", form ("AIFC", { comm (2, 100, 16, rate48000(), "sowt"), ssnd (aiffSamples (100)) }), nullptr },
        { "trailing-garbage.wav", [] { auto b = riff ({ goodFmt, goodData }); b.id ("ID3 ").le32 (999999); return b; }(), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = dir.getChildFile (c.name);
        ASSERT_TRUE (c.file.writeTo (in));
        const auto out = dir.getChildFile ("out").withFileExtension (in.getFileExtension());

        const auto started = std::chrono::steady_clock::now();
        Options options;
        options.inputFile = in;
        options.outputFile = out;
        const auto result = render (options);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        if (c.message == nullptr)
        {
            EXPECT_EQ (result.exitCode, exitSuccess) << result.error;
            EXPECT_TRUE (out.existsAsFile());
        }
        else
        {
            EXPECT_EQ (result.exitCode, exitFailure);
            EXPECT_TRUE (result.error.contains (c.message)) << result.error;
            EXPECT_TRUE (result.error.endsWith (in.getFileName() + "'")) << result.error;
            EXPECT_FALSE (result.error.containsAnyOf ("\r\n"));
            EXPECT_FALSE (out.exists());
        }
        // A refusal is immediate; a render of 100-600 frames is too. A second is the promise,
        // the sanitizer build is several times slower, so the bound is generous.
        EXPECT_LT (seconds, 5.0);
        out.deleteFile();
        EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "left files behind";
        in.deleteFile();
    }
}

TEST_F (InputFileTest, CheckedViewReadsTheSameSamplesAsJucesOwnReader)
{
    // The view hands JUCE a header of ours; the samples must come out exactly as JUCE reads
    // the original file, for every sample format and both byte orders.
    struct Case
    {
        const char* name;
        Bytes file;
    };
    Bytes pcm24, float32, pcm8;
    for (int i = 0; i < 300; ++i)
    {
        pcm24.raw ({ uint8_t (i * 7), uint8_t (i * 13), uint8_t (i * 29) });
        const float value = std::sin ((float) i * 0.1f) * 1.5f;
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        float32.le32 (bits);
        pcm8.raw ({ uint8_t (i * 11) });
    }
    const Case cases[] = {
        { "16.wav", riff ({ goodFmt, chunk ("LIST", Bytes().id ("INFO")), goodData }) },
        { "24-mono.wav", riff ({ fmtChunk (1, 1, 44100, 24), chunk ("data", pcm24) }) },
        { "8.wav", riff ({ fmtChunk (1, 1, 22050, 8), chunk ("data", pcm8) }) },
        { "float.wav", riff ({ fmtChunk (3, 2, 96000, 32), chunk ("data", float32) }) },
        { "16.aif", form ("AIFF", { comm (2, 599, 16, rate44100()), ssnd (pcm16 (600), 4) }) },
        { "sowt.aifc", form ("AIFC", { comm (2, 600, 16, rate48000(), "sowt"), ssnd (pcm16 (600)) }) },
        { "fl32.aifc", form ("AIFC", { comm (1, 300, 32, rate48000(), "fl32"), ssnd (float32) }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryInputStream forCheck (c.file.data.data(), c.file.size(), false);
        const auto check = checkInput (forCheck);
        ASSERT_TRUE (check.ok()) << check.error;

        CheckedReader ours (std::make_unique<juce::MemoryInputStream> (c.file.data.data(), c.file.size(), false), check);
        ASSERT_FALSE (ours == nullptr);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> theirs (
            formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (c.file.data.data(), c.file.size(), false)));
        ASSERT_NE (theirs, nullptr);
        ASSERT_EQ (ours->lengthInSamples, theirs->lengthInSamples);
        ASSERT_EQ (ours->numChannels, theirs->numChannels);
        EXPECT_EQ (ours->sampleRate, theirs->sampleRate);

        const int n = (int) theirs->lengthInSamples, channels = (int) theirs->numChannels;
        juce::AudioBuffer<float> a (channels, n), b (channels, n);
        ASSERT_TRUE (ours->read (a.getArrayOfWritePointers(), channels, 0, n));
        ASSERT_TRUE (theirs->read (b.getArrayOfWritePointers(), channels, 0, n));
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n), 0);
        EXPECT_FALSE (ours.hitShortRead());
    }
}
