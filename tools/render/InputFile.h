// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading input files without trusting them.
//
// A file shared by someone else can say anything in its header. JUCE's WAV and AIFF readers
// parse every chunk they know (loops, markers, instrument data, text lists, XML) as they open
// a file, and some of those parsers divide by header fields, allocate what a count asks for
// or read past a buffer. So our own code walks the file first: it reads only the chunk
// headers, the format chunk and the sample-data position, checks every size against the
// file and every field against what we render, and copies the two metadata chunks we carry
// (bext, iXML) as raw bytes without interpreting them. Everything else is skipped unread.
//
// JUCE's reader then sees a view of the file that holds nothing but a canonical format
// chunk we wrote ourselves and the checked sample data, so its conversion of the samples
// (the part that has to match every other render bit for bit) runs on bytes we vouch for,
// and none of its metadata parsers runs at all.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tavo::render
{
enum class Container
{
    wav,  // RIFF/WAVE
    rf64, // RF64/WAVE (64-bit sizes in a ds64 chunk)
    aiff, // FORM/AIFF
    aifc  // FORM/AIFC
};

// Limits of what we accept; beyond them a file is refused or a chunk not carried.
constexpr int maximumChunks = 4096;                          // a real file has a dozen
constexpr juce::int64 maximumCarriedChunkBytes = 1 << 24;    // bext or iXML larger than this is not carried
constexpr double minimumInputSampleRate = 8000.0;
constexpr double maximumInputSampleRate = 768000.0;

struct InputCheck
{
    juce::String error; // one line without the file name; empty when the file can be rendered
    bool ok() const { return error.isEmpty(); }

    Container container = Container::wav;
    int numChannels = 0;
    int bitsPerSample = 0; // 8, 16, 24 or 32
    bool isFloat = false;
    bool littleEndian = true;
    double sampleRate = 0.0;
    juce::uint8 aiffRate[10] {}; // AIFF: the 80-bit rate exactly as stored

    juce::int64 dataOffset = 0; // first byte of the samples in the file
    juce::int64 numFrames = 0;
    int bytesPerFrame = 0;

    juce::MemoryBlock bext, ixml; // raw chunk contents, carried into a WAV output unchanged
    juce::StringArray notes;      // things not carried, for the user (one line each)
};

// Walks the stream's chunks (from its start) and checks them. Reads a bounded number of
// small pieces, so it answers quickly whatever the file says.
InputCheck checkInput (juce::InputStream& stream);

// A JUCE reader for a file that passed checkInput(), reading `stream` through a view with
// only a canonical format chunk and the checked sample data. Returns nullptr if JUCE does not
// take the view (never for a passed check).
class CheckedReader
{
public:
    CheckedReader (std::unique_ptr<juce::InputStream> stream, const InputCheck& check);
    ~CheckedReader();

    juce::AudioFormatReader* get() const { return reader.get(); }
    juce::AudioFormatReader* operator->() const { return reader.get(); }
    bool operator== (std::nullptr_t) const { return reader == nullptr; }

    // True when the file delivered fewer bytes than checked (it shrank while being read);
    // JUCE's reader fills the gap with silence, so the caller must look here after reading.
    bool hitShortRead() const;

private:
    class View;
    View* view = nullptr; // owned by the reader
    std::unique_ptr<juce::AudioFormatReader> reader;
};

// The 32-bit time reference of a bext chunk's contents (samples since midnight); -1 when the
// chunk is too short to hold one.
juce::int64 bextTimeReference (const juce::MemoryBlock& bext);

// A WAV file's chunks as (id, offset of the contents, size), for patching our own outputs.
struct ChunkPosition
{
    juce::String id;
    juce::int64 offset = 0, size = 0;
};
std::vector<ChunkPosition> listWavChunks (juce::InputStream& stream);
} // namespace tavo::render
