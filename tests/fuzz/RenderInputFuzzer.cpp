// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes as an input file of tavo-render. The renderer's reading
// path runs on them as it runs on a file: our header check, then (for a file that passes)
// JUCE's reader over the checked view, reading every sample in blocks. It must never crash,
// hang, leak or allocate more than the input could need; a file that passes the check must
// open in JUCE with exactly the checked format and read completely.

#include "InputFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "render input fuzzer: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tavo::render;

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

    if (check.bext.getSize() > size || check.ixml.getSize() > size)
        fail ("carried more metadata than the file holds");
    if (check.dataOffset + check.numFrames * check.bytesPerFrame > (juce::int64) size)
        fail ("checked samples beyond the end of the file");

    CheckedReader reader (std::make_unique<juce::MemoryInputStream> (data, size, false), check);
    if (reader == nullptr)
        fail ("a checked file that JUCE's reader does not open as checked");

    constexpr int block = 1024;
    juce::AudioBuffer<float> buffer (check.numChannels, block);
    for (juce::int64 position = 0; position < check.numFrames; position += block)
    {
        const int n = (int) std::min<juce::int64> (block, check.numFrames - position);
        if (! reader->read (buffer.getArrayOfWritePointers(), check.numChannels, position, n))
            fail ("reading checked samples failed");
    }
    if (reader.hitShortRead())
        fail ("short read inside the checked samples");
    return 0;
}
