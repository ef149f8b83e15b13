// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes as an input file of tavo-render. The renderer's reading
// path runs on them as it runs on a file: our header check, then (for a file that passes)
// JUCE's reader over the checked view, reading every sample in blocks; and again as a stream
// on standard input is read (forward only, no length). It must never crash,
// hang, leak or allocate more than the input could need; a file that passes the check must
// open in JUCE with exactly the checked format and read completely. A FLAC file that passes
// the check is decoded by libFLAC, which may still find a damaged frame: then the read fails
// with a one-line reason, and reading stops there.

#include "InputFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "render input fuzzer: %s\n", what);
    std::abort();
}

bool isOneLine (const juce::String& message) { return message.isNotEmpty() && ! message.containsAnyOf ("\r\n"); }

// The same bytes as standard input presents them: no length, no going back.
class ForwardOnlyStream : public juce::InputStream
{
public:
    ForwardOnlyStream (const uint8_t* d, size_t n) : data (d), size ((juce::int64) n) {}
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return position >= size; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        if (p < position)
            return false;
        position = std::min (p, size);
        return p <= size;
    }
    int read (void* dest, int n) override
    {
        const int got = (int) std::min<juce::int64> (n, size - position);
        std::memcpy (dest, data + position, (size_t) got);
        position += got;
        return got;
    }

private:
    const uint8_t* data;
    juce::int64 size, position = 0;
};

// Reads a stream's samples in blocks until it ends; it must end within what the bytes hold.
void readStream (const uint8_t* data, size_t size)
{
    using namespace tavo::render;
    auto stream = std::make_unique<ForwardOnlyStream> (data, size);
    const auto check = checkInput (*stream);
    if (! check.ok())
    {
        if (check.error.containsAnyOf ("\r\n") || check.error.isEmpty())
            fail ("an error message that is not one line (stream)");
        return;
    }
    if (! check.streamed || check.numFrames > maximumStreamBytes / check.bytesPerFrame)
        fail ("a stream checked as a file, or allowed beyond the most a stream may hold");

    CheckedReader reader (std::move (stream), check);
    if (reader == nullptr)
        fail ("a checked stream that JUCE's reader does not open as checked");

    constexpr int block = 1024;
    juce::AudioBuffer<float> buffer (check.numChannels, block);
    for (juce::int64 position = 0; position < check.numFrames && ! reader.hitShortRead(); position += block)
    {
        const int n = (int) std::min<juce::int64> (block, check.numFrames - position);
        if (! reader->read (buffer.getArrayOfWritePointers(), check.numChannels, position, n))
        {
            if (check.container == Container::flac && isOneLine (reader.error()))
                return;
            fail ("reading a checked stream failed");
        }
    }
    if (check.container == Container::flac)
    {
        if (const auto error = reader.finish(); error.isNotEmpty() && ! isOneLine (error))
            fail ("a FLAC stream's end checked with a message that is not one line");
    }
    // (FLAC compresses: a frame of a few bytes may hold thousands of samples.)
    else if (reader.framesDelivered() * check.bytesPerFrame > (juce::int64) size)
        fail ("a stream delivered more samples than its bytes hold");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tavo::render;

    readStream (data, size);

    juce::MemoryInputStream forCheck (data, size, false);
    const auto check = checkInput (forCheck);

    // The chunk lister used on our own outputs must cope with anything too.
    {
        juce::MemoryInputStream forList (data, size, false);
        (void) listWavChunks (forList);
    }
    (void) bextTimeReference (check.bext);

    if (! check.ok())
    {
        if (check.error.containsAnyOf ("\r\n") || check.error.isEmpty())
            fail ("an error message that is not one line");
        return 0;
    }

    if (check.bext.getSize() > size || check.ixml.getSize() > size || check.vorbisComment.getSize() > size)
        fail ("carried more metadata than the file holds");
    const bool flac = check.container == Container::flac;
    if (! flac && check.dataOffset + check.numFrames * check.bytesPerFrame > (juce::int64) size)
        fail ("checked samples beyond the end of the file");

    CheckedReader reader (std::make_unique<juce::MemoryInputStream> (data, size, false), check);
    if (reader == nullptr)
        fail ("a checked file that JUCE's reader does not open as checked");

    constexpr int block = 1024;
    juce::AudioBuffer<float> buffer (check.numChannels, block);
    for (juce::int64 position = 0; position < check.numFrames && ! (flac && reader.hitShortRead()); position += block)
    {
        const int n = (int) std::min<juce::int64> (block, check.numFrames - position);
        if (! reader->read (buffer.getArrayOfWritePointers(), check.numChannels, position, n))
        {
            if (flac && isOneLine (reader.error()))
                return 0;
            fail ("reading checked samples failed");
        }
    }
    if (flac)
    {
        if (const auto error = reader.finish(); error.isNotEmpty() && ! isOneLine (error))
            fail ("a FLAC file's end checked with a message that is not one line");
    }
    else if (reader.hitShortRead())
        fail ("short read inside the checked samples");
    return 0;
}
