// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile and unusual input files: every lying or absurd header is refused by our own check
// with a one-line message, quickly, before JUCE's reader sees it; metadata chunks we do not
// carry are skipped unread, so files whose only fault is in such a chunk (the ones that made
// JUCE's own parsers divide by zero, loop, or ask for gigabytes) render normally.

#include "FileBuilder.h"
#include "InputFile.h"
#include "Render.h"

#include "TempFolder.h"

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
        dir = tavo::test::freshTempDirectory ("tavo-input-test");
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File dir;
};

// The plain parts that most of the WAV cases share: 48 kHz stereo with 16 bits, and 600 frames or
// 2400 bytes of samples. What a case adds or replaces is then the only unusual thing about its
// file.
const Bytes goodFmt = fmtChunk (1, 2, 48000, 16);
const Bytes goodData = chunk ("data", pcm16 (600));

// The ramp is little-endian even inside an AIFF file. The cases that use it check messages, exit
// codes and frame counts, not sample values, so only its size of 4 bytes per frame matters.
Bytes aiffSamples (int frames) { return pcm16 (frames); }

// A LIST/adtl chunk that claims more bytes than the file holds.
Bytes lyingList()
{
    // Both sizes lie: the label claims 1000000 bytes and the list around it 100000. The outer one
    // is met first and is the one the expected message names.
    Bytes adtl;
    adtl.id ("adtl").append (chunk ("labl", Bytes().le32 (1).text ("marker"), 1000000));
    return chunk ("LIST", adtl, 100000);
}

// smpl with millions of loops in a chunk of 60 bytes.
Bytes hugeSmpl()
{
    // The loop count sits at byte 28 of a smpl chunk, hence the 28 zeros before it. No loop record
    // follows, so a parser that believed the count would read or allocate far beyond the chunk.
    Bytes s;
    s.zeros (28).le32 (30000000).le32 (0);
    return chunk ("smpl", s);
}

// 0xc3 opens a two-byte UTF-8 character whose second byte is missing, so a decoder that does not
// check the length would read past the end of the chunk.
Bytes ixmlTruncatedUtf8()
{
    Bytes x;
    x.text ("<BWFXML><NOTE>caf").raw ({ 0xc3 });
    return chunk ("iXML", x);
}
} // namespace

TEST_F (InputFileTest, HostileHeadersAreRefusedWithTheirMessageAndOthersRenderUntouchedByJuce)
{
    // Each empty chunk is just an 8-byte header, so 5000 of them pass the limit of 4096 in a file
    // of only about 40 KB. The limit has to stop the walk before it reaches the data chunk behind
    // them.
    Bytes manyChunks;
    for (int i = 0; i < 5000; ++i)
        manyChunks.append (chunk ("junk", {}));

    // A consistent extensible header: 48000 frames of 4 bytes make 192000 bytes per second, and
    // the last 12 bytes are the usual tail of the sub-format id. Only the leading 0x1234 is
    // unknown, so nothing else can cause the refusal.
    Bytes extensibleUnknown;
    extensibleUnknown.le16 (0xfffe).le16 (2).le32 (48000).le32 (192000).le16 (4).le16 (16).le16 (22).le16 (16).le32 (3);
    extensibleUnknown.le32 (0x1234).raw ({ 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 });

    // The three 64-bit fields are the RIFF size, the data size and the sample count. The data size
    // of 2^62 bytes lies far beyond the file, and this case is still expected to render what is
    // there.
    Bytes rf64Huge;
    rf64Huge.le64 (100).le64 (uint64_t (1) << 62).le64 (0).le32 (0);

    // An exponent with all bits set means infinity in the 80-bit format, so there is no rate to
    // print and the message says "(unreadable)".
    Bytes badRate;
    badRate.raw ({ 0x7f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0 });

    struct Case
    {
        const char* name;
        Bytes file;
        const char* message; // nullptr: renders
    };
    // Several rows pass a block size by hand so that only one field is wrong. The 33-bit file, for
    // example, gives 10, which fits two channels of 5 bytes, and the file without channels gives 4
    // where the derived value would be 0. The LIST chunk is reported at byte 36 because 12 bytes
    // of RIFF header and 24 of format chunk come before it.
    const Case cases[] = {
        // Refused by our check.
        { "aiff-0-bits.aif", form ("AIFF", { comm (2, 100, 0, rate44100()), ssnd (aiffSamples (100)) }), "0-bit integer samples are not supported" },
        { "aiff-32767-bits.aif", form ("AIFF", { comm (2, 100, 32767, rate44100()), ssnd (aiffSamples (100)) }), "32767-bit integer samples" },
        { "wav-4-bits.wav", riff ({ fmtChunk (1, 2, 48000, 4, 2), goodData }), "4-bit integer samples" },
        { "wav-33-bits.wav", riff ({ fmtChunk (1, 2, 48000, 33, 10), goodData }), "33-bit integer samples" },
        { "wav-16-bit-float.wav", riff ({ fmtChunk (3, 2, 48000, 16), goodData }), "16-bit float samples" },
        { "wav-mu-law-16-bits.wav", riff ({ fmtChunk (7, 2, 48000, 16), goodData }), "mu-law with 16-bit samples" },
        { "list-adtl-beyond-end.wav", riff ({ goodFmt, lyingList(), goodData }), "chunk 'LIST' at byte 36 claims 100000 bytes" },
        { "wav-0-channels.wav", riff ({ fmtChunk (1, 0, 48000, 16, 4), goodData }), "input has 0 channels" },
        { "wav-129-channels.wav", riff ({ fmtChunk (1, 129, 48000, 16), goodData }), "input has 129 channels" },
        { "wav-65535-channels.wav", riff ({ fmtChunk (1, 65535, 48000, 16, 2), goodData }), "input has 65535 channels" },
        { "aiff-negative-channels.aif", form ("AIFF", { comm (-2, 100, 16, rate44100()), ssnd (aiffSamples (100)) }), "input has -2 channels" },
        { "wav-rate-0.wav", riff ({ fmtChunk (1, 2, 0, 16), goodData }), "input sample rate 0 Hz is not supported" },
        { "wav-rate-absurd.wav", riff ({ fmtChunk (1, 2, 0xffffffffu, 16), goodData }), "input sample rate 4294967295 Hz" },
        { "aiff-rate-absurd.aif", form ("AIFF", { comm (2, 100, 16, badRate), ssnd (aiffSamples (100)) }), "input sample rate (unreadable)" },
        { "stream-data-before-fmt.wav", riff ({ goodData, goodFmt }), nullptr }, // a file can go back for the format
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
        { "bw64.wav", riff ({ goodFmt, goodData }, "BW64"), "BW64 files are not supported" },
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
        // Sizes a streaming writer leaves, and a recording cut off: read to the end of the file.
        { "wav-data-overflow.wav", riff ({ goodFmt, chunk ("data", pcm16 (10), 0xffffffff) }), nullptr },
        { "rf64-data-2e62.wav", riff ({ chunk ("ds64", rf64Huge), goodFmt, chunk ("data", pcm16 (10), 0xffffffff) }, "RF64"), nullptr },
        { "trailing-garbage.wav", [] { auto b = riff ({ goodFmt, goodData }); b.id ("ID3 ").le32 (999999); return b; }(), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = dir.getChildFile (c.name);
        ASSERT_TRUE (c.file.writeTo (in));
        // The output takes the input's extension, so an AIFF input is rendered to AIFF and a WAV
        // input to WAV.
        const auto out = dir.getChildFile ("out").withFileExtension (in.getFileExtension());

        const auto started = std::chrono::steady_clock::now();
        Options options;
        options.inputFile = in;
        options.outputFile = out;
        const auto result = render (options);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        // A case without a message has to render and leave an output; a case with one has to fail
        // and leave none.
        if (c.message == nullptr)
        {
            EXPECT_EQ (result.exitCode, exitSuccess) << result.error;
            EXPECT_TRUE (out.existsAsFile());
        }
        else
        {
            EXPECT_EQ (result.exitCode, exitFailure);
            EXPECT_TRUE (result.error.contains (c.message)) << result.error;
            // The message has to end with the quoted file name and, as checked next, stay on one
            // line, so it still says which file it means when many are processed.
            EXPECT_TRUE (result.error.endsWith (in.getFileName() + "'")) << result.error;
            EXPECT_FALSE (result.error.containsAnyOf ("\r\n"));
            EXPECT_FALSE (out.exists());
        }
        // A refusal is immediate; a render of 100-600 frames is too. A second is the promise,
        // the sanitizer build is several times slower, so the bound is generous.
        EXPECT_LT (seconds, 5.0);
        // With the output gone only the input may remain, so the count is 1. A temporary file left
        // by the render would make it 2.
        out.deleteFile();
        EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "left files behind";
        // Removed so that the count for the next case starts from an empty folder again.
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
    // Three sample streams of 300 values each. The cases share them: the float values are 300 mono
    // frames in one file and 150 stereo frames in another.
    Bytes pcm24, float32, pcm8;
    for (int i = 0; i < 300; ++i)
    {
        pcm24.raw ({ uint8_t (i * 7), uint8_t (i * 13), uint8_t (i * 29) });
        // A peak of 1.5 goes beyond full scale, so a reading path that clipped float samples to 1
        // would differ from JUCE's reader.
        const float value = std::sin ((float) i * 0.1f) * 1.5f;
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        float32.le32 (bits);
        pcm8.raw ({ uint8_t (i * 11) });
    }
    // 16.aif declares a data offset of 4, which skips one stereo frame, so its COMM chunk says 599
    // frames although 600 are stored. 16.wav has a LIST chunk between format and data that the
    // reader has to step over.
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
        // The check and the reader each get their own stream, so the position where the check
        // stopped does not matter to the reader. The false argument means the bytes are not
        // copied, so the case's data has to outlive both streams.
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
        // Fatal, together with the channel count below it, because both buffers are sized from
        // JUCE's reader and the two are compared over that length.
        ASSERT_EQ (ours->lengthInSamples, theirs->lengthInSamples);
        ASSERT_EQ (ours->numChannels, theirs->numChannels);
        EXPECT_EQ (ours->sampleRate, theirs->sampleRate);

        const int n = (int) theirs->lengthInSamples, channels = (int) theirs->numChannels;
        juce::AudioBuffer<float> a (channels, n), b (channels, n);
        ASSERT_TRUE (ours->read (a.getArrayOfWritePointers(), channels, 0, n));
        ASSERT_TRUE (theirs->read (b.getArrayOfWritePointers(), channels, 0, n));
        // Compared as bytes, so a NaN equals the same NaN and the two zeros differ. This matters
        // for fl32.aifc, where little-endian floats are read as big-endian and become arbitrary
        // bit patterns.
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n), 0);
        // Each frame the check promised was asked for, so a short read here would mean that the
        // check counted more frames than the data holds.
        EXPECT_FALSE (ours.hitShortRead());
    }
}

namespace
{
// The samples our reading path gives, interleaved, or nothing when the check refuses the file.
std::vector<float> decodeOurs (const Bytes& file, InputCheck* checkOut = nullptr)
{
    // Checks, opens and decodes in the order a render needs. An empty result can mean a refusal, a
    // reader that did not open, a failed read or a valid file without frames, so callers pass
    // checkOut and look at ok() to tell them apart.
    juce::MemoryInputStream forCheck (file.data.data(), file.size(), false);
    const auto check = checkInput (forCheck);
    if (checkOut != nullptr)
        *checkOut = InputCheck (check); // copied, then moved in: JUCE 7's MemoryBlock copy-assignment
                                        // hands memcpy a null pointer for an empty block
    if (! check.ok())
        return {};
    CheckedReader reader (std::make_unique<juce::MemoryInputStream> (file.data.data(), file.size(), false), check);
    if (reader == nullptr)
        return {};
    const int n = (int) check.numFrames, channels = check.numChannels;
    // At least one sample is allocated so that a file with no frames still gets a valid buffer;
    // the read is then skipped and the result is empty.
    juce::AudioBuffer<float> buffer (channels, std::max (1, n));
    if (n > 0 && ! reader->read (buffer.getArrayOfWritePointers(), channels, 0, n))
        return {};
    std::vector<float> samples;
    // Goes frame by frame and then channel by channel, the order in which the reference programs
    // write raw samples, so the two vectors can be compared index by index.
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < channels; ++ch)
            samples.push_back (buffer.getSample (ch, i));
    return samples;
}

// Runs a program to its end. (Its exit code is not to be trusted from JUCE's ChildProcess on
// Linux once it has been waited for; the callers check what it wrote instead.)
bool runTool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    // True means only that the program started and ended within 60 seconds. The flags of 0 capture
    // none of its output, so there is no pipe that could fill up and block it.
    return process.start (arguments, 0) && process.waitForProcessToFinish (60000);
}

// Reads headerless 32-bit floats in the machine's byte order. A missing file gives an empty vector
// and leftover bytes at the end are dropped: 7 bytes give one sample. Callers notice a failed tool
// by the size.
std::vector<float> readFloats (const juce::File& raw)
{
    juce::MemoryBlock block;
    raw.loadFileAsData (block);
    std::vector<float> samples (block.getSize() / sizeof (float));
    std::memcpy (samples.data(), block.getData(), samples.size() * sizeof (float));
    return samples;
}

// "command -v" is built into the shell and cannot be started as a program, hence sh -c. It prints
// something only when the tool is found, so the output is the answer.
bool haveTool (const char* name)
{
    juce::ChildProcess process;
    return process.start ({ "sh", "-c", juce::String ("command -v ") + name }) && process.readAllProcessOutput().trim().isNotEmpty();
}

// Integer samples at the top of their containers (the unused low bits zero), a sine near full scale.
Bytes intSamples (int frames, int channels, int validBits, int containerBytes, bool bigEndian)
{
    Bytes b;
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            // With 20 valid bits the largest value is 524287, and 0.9 of it about 471858. The
            // frequency depends on the channel, so swapped channels would not match.
            const auto v = (int64_t) ((double) ((int64_t (1) << (validBits - 1)) - 1) * 0.9 * std::sin (i * 0.05 * (1 + ch)));
            // Moves the value to the top of its container: 20 bits in 3 bytes are shifted by 4.
            // The cast keeps the two's complement bits of negative values, so -1 with 12 bits in 2
            // bytes becomes 0xfff0 and is written as f0 ff in little-endian order.
            const auto u = uint64_t (v) << (8 * containerBytes - validBits);
            for (int k = 0; k < containerBytes; ++k)
                b.raw ({ uint8_t (u >> (8 * (bigEndian ? containerBytes - 1 - k : k))) });
        }
    return b;
}

// One frame for each of the 256 possible codes, so a decoding table is checked completely. Each
// channel gets the same code: stereo starts 0, 0, 1, 1.
Bytes allCodes (int channels)
{
    Bytes b;
    for (int i = 0; i < 256 * channels; ++i)
        b.raw ({ uint8_t (i / channels) });
    return b;
}

Bytes doubles (int count, bool bigEndian)
{
    Bytes b;
    for (int i = 0; i < count; ++i)
    {
        // Values a float cannot hold exactly, small ones among them.
        const double value = std::sin (i * 0.0123) * std::pow (10.0, -(i % 5));
        uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        // The big-endian form writes the upper half first and each half in big-endian order, which
        // gives the eight bytes exactly reversed from le64.
        if (bigEndian)
            b.be32 (uint32_t (bits >> 32)).be32 (uint32_t (bits));
        else
            b.le64 (bits);
    }
    return b;
}

// The big-endian twin of riff. It converts only its own size field, so the chunks handed in must
// already be big-endian in header and contents, as rifxFmt and aiffChunk make them.
Bytes rifx (std::initializer_list<Bytes> chunks)
{
    Bytes body;
    body.id ("WAVE");
    for (const auto& c : chunks)
        body.append (c);
    Bytes b;
    b.id ("RIFX").be32 (uint32_t (body.size())).append (body);
    return b;
}

Bytes rifxFmt (uint32_t tag, uint32_t channels, uint32_t bits)
{
    // Bits are rounded up to whole bytes, so 20 bits would take 3 bytes per channel, while 8, 16
    // and 24 stay exact.
    const uint32_t align = channels * ((bits + 7) / 8);
    Bytes f;
    f.be16 (tag).be16 (channels).be32 (48000).be32 (48000 * align).be16 (align).be16 (bits);
    return aiffChunk ("fmt ", f);
}

// The extensible layout in RIFX: every number big-endian, the GUID's first three fields too.
Bytes rifxExtensibleFmt (uint32_t channels, uint32_t bits, uint32_t sub)
{
    const uint32_t align = channels * bits / 8;
    Bytes f;
    f.be16 (0xfffe).be16 (channels).be32 (48000).be32 (48000 * align).be16 (align).be16 (bits);
    f.be16 (22).be16 (bits).be32 (channels == 1 ? 4 : 3).be32 (sub).raw ({ 0, 0, 0, 0x10, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 });
    return aiffChunk ("fmt ", f);
}

// The container size and the valid bits are separate fields here. The block size follows the
// container: one channel of 18 valid bits in 24 takes 3 bytes. The sub value is the ordinary
// format tag, 1 for integer samples and 7 for mu-law.
Bytes extensibleFmt (uint32_t channels, uint32_t containerBits, uint32_t validBits, uint32_t sub)
{
    const uint32_t align = channels * containerBits / 8;
    Bytes f;
    f.le16 (0xfffe).le16 (channels).le32 (44100).le32 (44100 * align).le16 (align).le16 (containerBits);
    f.le16 (22).le16 (validBits).le32 (0).le32 (sub).raw ({ 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 });
    return chunk ("fmt ", f);
}
} // namespace

TEST_F (InputFileTest, OtherProgramsFormatsDecodeToExactlyWhatSoxDecodes)
{
    if (! haveTool ("sox") || ! haveTool ("sndfile-convert"))
        GTEST_SKIP() << "sox and sndfile-convert are needed (scripts/install-deps.sh installs them)";

    enum class Reference
    {
        sox,          // sox's decoding, bit for bit
        soxRaw,       // sox's decoding of the same codes as a headerless stream (it has no AIFF-C G.711)
        libsndfile,   // libsndfile's float decoding of 64-bit float, bit for bit (sox 14.4 passes
                      // doubles through its 32-bit integers and lands up to 2^-25 away)
        libsndfileInt // libsndfile's 32-bit integer decoding, scaled to float (sox 14.4 has none)
    };
    struct Case
    {
        const char* name;
        Bytes file;
        Reference reference;
        const char* rawType = nullptr; // soxRaw: sox's type for the codes
        int outputBits;                // what an output keeps by default
    };
    const Bytes muCodes = allCodes (1), aCodes = allCodes (2);
    const Case cases[] = {
        // sox 14.4 refuses odd bit counts in WAV ("unsupported data size", "padded samples"):
        // compared with libsndfile there, and with sox in AIFF, which it reads.
        { "20-in-24.wav", riff ({ fmtChunk (1, 2, 48000, 20, 6), chunk ("data", intSamples (500, 2, 20, 3, false)) }), Reference::libsndfileInt, nullptr, 24 },
        { "18-extensible.wav", riff ({ extensibleFmt (1, 24, 18, 1), chunk ("data", intSamples (500, 1, 18, 3, false)) }), Reference::libsndfileInt, nullptr, 24 },
        { "12-in-16.wav", riff ({ fmtChunk (1, 2, 48000, 12, 4), chunk ("data", intSamples (500, 2, 12, 2, false)) }), Reference::libsndfileInt, nullptr, 16 },
        { "28-in-32.wav", riff ({ fmtChunk (1, 1, 48000, 28, 4), chunk ("data", intSamples (500, 1, 28, 4, false)) }), Reference::libsndfileInt, nullptr, 32 },
        { "20.aif", form ("AIFF", { comm (2, 500, 20, rate44100()), ssnd (intSamples (500, 2, 20, 3, true)) }), Reference::sox, nullptr, 24 },
        { "mu-law.wav", riff ({ fmtChunk (7, 1, 8000, 8), chunk ("data", muCodes) }), Reference::sox, nullptr, 16 },
        { "a-law-stereo.wav", riff ({ fmtChunk (6, 2, 8000, 8), chunk ("data", aCodes) }), Reference::sox, nullptr, 16 },
        { "mu-law-extensible.wav", riff ({ extensibleFmt (1, 8, 8, 7), chunk ("data", muCodes) }), Reference::sox, nullptr, 16 },
        { "ulaw.aifc", form ("AIFC", { comm (1, 256, 16, rate48000(), "ulaw"), ssnd (muCodes) }), Reference::soxRaw, "ul", 16 },
        { "alaw.aifc", form ("AIFC", { comm (2, 256, 16, rate48000(), "alaw"), ssnd (aCodes) }), Reference::soxRaw, "al", 16 },
        { "rifx-16.wav", rifx ({ rifxFmt (1, 2, 16), aiffChunk ("data", intSamples (500, 2, 16, 2, true)) }), Reference::sox, nullptr, 16 },
        { "rifx-24.wav", rifx ({ rifxFmt (1, 1, 24), aiffChunk ("data", intSamples (500, 1, 24, 3, true)) }), Reference::sox, nullptr, 24 },
        { "rifx-8.wav", rifx ({ rifxFmt (1, 1, 8), aiffChunk ("data", allCodes (1)) }), Reference::sox, nullptr, 8 },
        // (sox 14.4 reads no extensible RIFX)
        { "rifx-extensible-32.wav", rifx ({ rifxExtensibleFmt (2, 32, 1), aiffChunk ("data", intSamples (500, 2, 32, 4, true)) }), Reference::libsndfileInt, nullptr, 32 },
        { "rifx-extensible-16-mono.wav", rifx ({ rifxExtensibleFmt (1, 16, 1), aiffChunk ("data", intSamples (500, 1, 16, 2, true)) }), Reference::libsndfileInt, nullptr, 16 },
        { "float64.wav", riff ({ fmtChunk (3, 2, 48000, 64), chunk ("data", doubles (1000, false)) }), Reference::libsndfile, nullptr, 32 },
        { "fl64.aifc", form ("AIFC", { comm (1, 1000, 64, rate48000(), "fl64"), ssnd (doubles (1000, true)) }), Reference::libsndfile, nullptr, 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = dir.getChildFile (c.name);
        const auto raw = dir.getChildFile ("decoded.raw");
        ASSERT_TRUE (c.file.writeTo (in));

        InputCheck check;
        const auto ours = decodeOurs (c.file, &check);
        ASSERT_TRUE (check.ok()) << check.error;
        EXPECT_EQ (check.outputBits, c.outputBits);
        ASSERT_FALSE (ours.empty());

        bool decoded = false;
        switch (c.reference)
        {
            case Reference::sox:
                // -D: sox would otherwise dither whatever it reads with more than 24 bits.
                decoded = runTool ({ "sox", "-D", in.getFullPathName(), "-t", "f32", raw.getFullPathName() });
                break;
            case Reference::soxRaw:
            {
                const auto codes = dir.getChildFile ("codes.raw");
                const auto& samples = juce::String (c.rawType) == "ul" ? muCodes : aCodes;
                ASSERT_TRUE (samples.writeTo (codes));
                decoded = runTool ({ "sox", "-D", "-t", c.rawType, "-r", "48000", "-c", juce::String (check.numChannels), codes.getFullPathName(),
                                     "-t", "f32", raw.getFullPathName() });
                break;
            }
            case Reference::libsndfile:
                decoded = runTool ({ "sndfile-convert", "-float32", in.getFullPathName(), raw.getFullPathName() });
                break;
            case Reference::libsndfileInt:
                // (Its float output of integers is normalised to the file's peak; its 32-bit
                // integer output is the samples themselves.)
                decoded = runTool ({ "sndfile-convert", "-pcm32", in.getFullPathName(), raw.getFullPathName() });
                break;
        }
        ASSERT_TRUE (decoded);
        auto theirs = readFloats (raw);
        if (c.reference == Reference::libsndfileInt)
            for (auto& sample : theirs)
            {
                int32_t value;
                std::memcpy (&value, &sample, sizeof (value));
                sample = (float) value * (1.0f / 2147483648.0f);
            }
        ASSERT_EQ (ours.size(), theirs.size());

        int differing = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            if (std::memcmp (&ours[i], &theirs[i], sizeof (float)) != 0)
                ++differing;
        EXPECT_EQ (differing, 0);
        raw.deleteFile();
    }
}

TEST_F (InputFileTest, PlaceholderAndOverrunningSizesReadToTheEndInWholeFrames)
{
    // 400 stereo 16-bit frames; how each writer left the sizes around them.
    const Bytes samples = pcm16 (400);
    // The same samples with the two bytes of each swapped, so the AIFF cases decode to the values
    // of the WAV ones and can share one reference.
    Bytes beSamples;
    for (size_t i = 0; i < samples.size(); i += 2)
        beSamples.raw ({ samples.data[i + 1], samples.data[i] });
    // Takes its own copy and drops the last n bytes, while the sizes in the header stay as they
    // were, as in a recording that was cut off.
    const auto cut = [] (Bytes b, size_t n) {
        b.data.resize (b.size() - n);
        return b;
    };
    // A ds64 chunk that was reserved but never filled in: RIFF size, data size and sample count
    // are zero and the table is empty.
    Bytes ds64Zero;
    ds64Zero.le64 (0).le64 (0).le64 (0).le32 (0);
    const Bytes listInfo = chunk ("LIST", Bytes().id ("INFO").append (chunk ("INAM", Bytes().text ("take"))));

    struct Case
    {
        const char* name;
        Bytes file;
        juce::int64 frames;
        bool repaired;
    };
    // Frames are 4 bytes, so 1600 bytes less 3 leave 399 whole frames and less 5 leave 398; the
    // remainder is dropped. A size of 0 in the last chunk means read to the end, but before a LIST
    // chunk it means no audio. The AIFF file with an honest frame count needs no repair although
    // its SSND size is 0.
    const Case cases[] = {
        { "size-0", riff ({ goodFmt, chunk ("data", samples, 0) }), 400, true },
        { "size-ffffffff", riff ({ goodFmt, chunk ("data", samples, 0xffffffff) }), 400, true },
        { "size-2g-streamed", riff ({ goodFmt, chunk ("data", samples, 0x7ffff000) }), 400, true },
        { "cut-mid-frame", cut (riff ({ goodFmt, chunk ("data", samples) }), 3), 399, true },
        { "size-0-cut-mid-frame", cut (riff ({ goodFmt, chunk ("data", samples, 0) }), 1), 399, true },
        { "rf64-ds64-0", riff ({ chunk ("ds64", ds64Zero), goodFmt, chunk ("data", samples, 0xffffffff) }, "RF64"), 400, true },
        { "riff-size-0-too", [&] { auto b = riff ({ goodFmt, chunk ("data", samples, 0) }); b.data[4] = b.data[5] = b.data[6] = b.data[7] = 0; return b; }(), 400, true },
        { "aiff-ssnd-ffffffff", form ("AIFF", { comm (2, 0, 16, rate44100()), aiffChunk ("SSND", Bytes().be32 (0).be32 (0).append (beSamples), 0xffffffff) }), 400, true },
        { "aiff-cut", cut (form ("AIFF", { comm (2, 400, 16, rate44100()), ssnd (beSamples) }), 5), 398, true },
        { "aiff-ssnd-placeholder-comm-honest", form ("AIFF", { comm (2, 400, 16, rate44100()), aiffChunk ("SSND", Bytes().be32 (0).be32 (0).append (beSamples), 0) }), 400, false },
        // Not the last chunk: held to what it says.
        { "empty-data-then-list", riff ({ goodFmt, chunk ("data", {}), listInfo }), 0, false },
        { "honest-data-then-list", riff ({ goodFmt, chunk ("data", samples), listInfo }), 400, false },
    };

    // The reference is the same audio with correct sizes, decoded by the same path, so the cases
    // differ from it only in how their length was found.
    const auto reference = decodeOurs (riff ({ goodFmt, chunk ("data", samples) }));
    ASSERT_EQ (reference.size(), 800u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InputCheck check;
        const auto ours = decodeOurs (c.file, &check);
        ASSERT_TRUE (check.ok()) << check.error;
        EXPECT_EQ (check.numFrames, c.frames);
        EXPECT_EQ (check.sizesRepaired, c.repaired);
        // Fatal, because the comparison below walks both vectors over this length. A shortened
        // file is compared with the beginning of the reference: 399 frames with its first 798
        // values.
        ASSERT_EQ (ours.size(), (size_t) c.frames * 2);
        EXPECT_TRUE (std::equal (ours.begin(), ours.end(), reference.begin(),
                                 [] (float a, float b) { return std::memcmp (&a, &b, sizeof (a)) == 0; }));
    }

    // Rendered: exit 0 and the one note, word for word.
    const auto in = dir.getChildFile ("streamed.wav");
    // Both faults at once: a size far beyond the file and two bytes missing at the end. The
    // remaining 1598 bytes hold 399 whole frames, the number expected in the output and in the
    // note.
    ASSERT_TRUE (cut (riff ({ goodFmt, chunk ("data", samples, 0x7ffff000) }), 2).writeTo (in));
    Options options;
    options.inputFile = in;
    options.outputFile = dir.getChildFile ("out.wav");
    const auto result = render (options);
    ASSERT_EQ (result.exitCode, exitSuccess) << result.error;
    EXPECT_TRUE (result.sizesRepaired);
    EXPECT_EQ (result.outputSamples, 399);
    EXPECT_TRUE (result.notes.contains ("header sizes not filled in: read 399 frames to the end of the file"))
        << result.notes.joinIntoString ("\n");
}

namespace
{
// The same bytes as standard input presents them: no length, no going back.
class ForwardOnlyStream : public juce::InputStream
{
public:
    explicit ForwardOnlyStream (juce::MemoryBlock bytes) : data (std::move (bytes)) {}
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return position >= (juce::int64) data.getSize(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        if (p < position)
            return false;
        position = std::min (p, (juce::int64) data.getSize());
        return p <= (juce::int64) data.getSize();
    }
    int read (void* dest, int n) override
    {
        const int got = (int) std::min<juce::int64> (n, (juce::int64) data.getSize() - position);
        std::memcpy (dest, static_cast<const char*> (data.getData()) + position, (size_t) got);
        position += got;
        return got;
    }

private:
    juce::MemoryBlock data;
    juce::int64 position = 0;
};

// The samples our reading path gives a file, interleaved, as the integers at the top of 32
// bits that every integer format is read into; read as a file or as a stream. Empty, with
// the reason in *error, when the file is refused or fails to decode.
std::vector<int> decodeInts (const juce::File& file, bool asStream, juce::String* error = nullptr)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    const auto open = [&]() -> std::unique_ptr<juce::InputStream> {
        if (asStream)
            return std::make_unique<ForwardOnlyStream> (bytes);
        return std::make_unique<juce::MemoryInputStream> (bytes, false);
    };
    auto stream = open();
    const auto check = checkInput (*stream);
    if (error != nullptr)
        *error = check.error;
    if (! check.ok())
        return {};
    CheckedReader reader (asStream ? std::move (stream) : open(), check);
    if (reader == nullptr)
        return {};
    const int channels = check.numChannels, block = 4096;
    std::vector<int> left (block), right (block), samples;
    int* destinations[2] = { left.data(), right.data() };
    for (juce::int64 position = 0; position < check.numFrames && ! reader.hitShortRead(); position += block)
    {
        const int n = (int) std::min<juce::int64> (block, check.numFrames - position);
        if (! reader->read (destinations, channels, position, n, false))
        {
            if (error != nullptr)
                *error = reader.error();
            return {};
        }
        const int got = reader.hitShortRead() ? (int) (reader.framesDelivered() - position) : n;
        for (int i = 0; i < got; ++i)
            for (int ch = 0; ch < channels; ++ch)
                samples.push_back (destinations[ch][i]);
    }
    if (const auto end = reader.finish(); end.isNotEmpty())
    {
        if (error != nullptr)
            *error = end;
        return {};
    }
    return samples;
}

bool runShell (const juce::String& command)
{
    juce::ChildProcess process;
    // (Not its standard error: flac and sox warn there about chunks they skip.)
    return process.start (juce::StringArray { "sh", "-c", "{ " + command + "; } 2> /dev/null && echo done" }, juce::ChildProcess::wantStdOut)
           && process.readAllProcessOutput().trim() == "done";
}
} // namespace

TEST_F (InputFileTest, FlacFromFlacAndSoxDecodesToExactlyWhatFlacDecodes)
{
    if (! haveTool ("flac") || ! haveTool ("sox"))
        GTEST_SKIP() << "flac and sox are needed (scripts/install-deps.sh installs them)";

    // Each file is made from a sox signal by `flac` or by sox, with the metadata writers put
    // in; flac -d's WAV of it, read by our WAV path (itself compared with sox above), is the
    // reference, as a file and as a stream on standard input.
    struct Case
    {
        const char* name;
        int bits, rate, channels;
        const char* make; // shell command: $SRC is the signal as WAV, $OUT the FLAC to write
    };
    const Case cases[] = {
        { "flac-16-44k-stereo", 16, 44100, 2, "flac -s -o $OUT $SRC" }, // a seek table and padding, as flac writes by default
        { "flac-24-96k-mono-tags-picture", 24, 96000, 1,
          "printf 'not really a png' > pic && flac -s -T TITLE=take -T 'ARTIST=Tavo Kesto' --picture='3|image/png|cover|1x1x24/0|pic' -o $OUT $SRC" },
        { "flac-8-8k-mono-bare", 8, 8000, 1, "flac -s --no-seektable --no-padding -o $OUT $SRC" },
        { "flac-24-192k-stereo-best", 24, 192000, 2, "flac -s -8 -o $OUT $SRC" },
        { "flac-32-48k-stereo", 32, 48000, 2, "flac -s -o $OUT $SRC" },
        { "flac-16-22k-piped-no-length", 16, 22050, 2,
          "sox $SRC -t raw - | flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=22050 -c - | cat > $OUT" },
        { "flac-16-11k-blocksize-16", 16, 11025, 1, "flac -s -b 16 -o $OUT $SRC" },
        { "sox-16-48k-stereo", 16, 48000, 2, "sox $SRC $OUT" },
        { "sox-24-88k-mono", 24, 88200, 1, "sox $SRC -C 8 $OUT" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto src = dir.getChildFile ("src.wav"), flac = dir.getChildFile (juce::String (c.name) + ".flac"),
                   reference = dir.getChildFile ("reference.wav");
        const juce::String channels = c.channels == 1 ? "sine 440" : "sine 440 pinknoise";
        ASSERT_TRUE (runShell ("cd '" + dir.getFullPathName() + "' && sox -n -r " + juce::String (c.rate) + " -b " + juce::String (c.bits)
                               + " -c " + juce::String (c.channels) + " src.wav synth 0.3 " + channels + " vol 0.9"));
        ASSERT_TRUE (runShell ("cd '" + dir.getFullPathName() + "' && SRC=src.wav OUT='" + flac.getFileName() + "' && " + c.make));
        ASSERT_TRUE (runShell ("flac -d -s -f -o '" + reference.getFullPathName() + "' '" + flac.getFullPathName() + "'"));

        juce::String error;
        const auto theirs = decodeInts (reference, false, &error);
        ASSERT_FALSE (theirs.empty()) << error;
        const auto fromFile = decodeInts (flac, false, &error);
        EXPECT_TRUE (fromFile == theirs) << error << " " << fromFile.size() << " vs " << theirs.size();
        const auto fromStream = decodeInts (flac, true, &error);
        EXPECT_TRUE (fromStream == theirs) << error << " " << fromStream.size() << " vs " << theirs.size();

        juce::FileInputStream in (flac);
        const auto check = checkInput (in);
        EXPECT_EQ (check.outputBits, (c.bits + 7) / 8 * 8);
        EXPECT_EQ (check.numChannels, c.channels);
        EXPECT_EQ (check.sampleRate, (double) c.rate);
        flac.deleteFile();
    }
}
