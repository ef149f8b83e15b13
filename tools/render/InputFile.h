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
    aifc, // FORM/AIFC
    rifx, // RIFX/WAVE (big-endian WAV)
    flac  // fLaC, decoded by libFLAC (FlacFile.h)
};

// How the file's samples become what JUCE's reader is shown. Formats JUCE reads as they are
// pass through; the others are turned, frame by frame, into a PCM or float WAV of the same
// values: byte order swapped, mu-law and A-law expanded to the 16-bit values of G.711's
// tables, 64-bit float rounded to 32-bit float.
enum class Decoding
{
    asIs,
    swapBytes, // big-endian integer or float samples shown as little-endian
    aiffToWav, // AIFF samples shown as WAV ones: little-endian, 8-bit unsigned (a stream's
               // length may not fit AIFF's 32-bit frame count, so it is shown as RF64)
    muLaw,     // 8-bit G.711 mu-law shown as 16-bit PCM
    aLaw,      // 8-bit G.711 A-law shown as 16-bit PCM
    float64    // 64-bit float shown as 32-bit float (the byte order is sourceBigEndian)
};

// Limits of what we accept; beyond them a file is refused or a chunk not carried.
constexpr int maximumChunks = 4096;                          // a real file has a dozen
constexpr juce::int64 maximumCarriedChunkBytes = 1 << 24;    // bext or iXML larger than this is not carried
constexpr double minimumInputSampleRate = 8000.0;
constexpr double maximumInputSampleRate = 768000.0;

// A stream (standard input) has no end we can see in advance: its sample data is read until
// the stream ends or the header's count is reached, whichever comes first, never further
// than this many bytes of one file.
constexpr juce::int64 maximumStreamBytes = (juce::int64) 1 << 50;

struct InputCheck
{
    juce::String error; // one line without the file name; empty when the file can be rendered
    bool ok() const { return error.isEmpty(); }

    Container container = Container::wav;
    int numChannels = 0;

    // The samples as JUCE's reader is shown them (see Decoding): 8, 16, 24 or 32 bits,
    // integer or float, in the container's byte order (AIFF) or little-endian (WAV).
    int bitsPerSample = 0;
    bool isFloat = false;
    bool littleEndian = true;
    double sampleRate = 0.0;
    juce::uint8 aiffRate[10] {}; // AIFF: the 80-bit rate exactly as stored

    // The samples as the file holds them.
    Decoding decoding = Decoding::asIs;
    bool sourceBigEndian = false;
    int validBits = 0;   // the significant bits of an integer sample (20 in a 24-bit container...)
    int outputBits = 0;  // what an output keeps by default: 8, 16 or 24-bit integer, 32 = float
    juce::String formatName; // e.g. "20-bit integer", "64-bit float", "mu-law"

    juce::int64 dataOffset = 0; // first byte of the samples in the file
    juce::int64 numFrames = 0;  // for a stream: the most it may hold (it may end before)
    int bytesPerFrame = 0;      // in the file

    bool streamed = false;      // read from a stream: no seeking, the end found by reading
    bool sizesRepaired = false; // the header's sizes were placeholders or ran past the end of
                                // the file; numFrames counts the whole frames up to that end
    juce::int64 announcedFrames = -1; // what the header said (-1: nothing usable)

    // Bytes per frame of what JUCE's reader sees.
    int viewBytesPerFrame() const { return numChannels * bitsPerSample / 8; }
    // The view is a WAV file unless the input is an AIFF that JUCE reads as it is.
    bool viewIsWav() const
    {
        return container == Container::wav || container == Container::rf64 || container == Container::rifx
               || decoding != Decoding::asIs;
    }

    // FLAC: the STREAMINFO block as checked, and whether it gives no length (a stream
    // written to a pipe): then numFrames is the most it may hold and the end is found by
    // decoding, as for a stream.
    juce::uint8 flacStreamInfo[34] {};
    bool lengthUnknown = false;

    juce::MemoryBlock bext, ixml; // raw chunk contents, carried into a WAV output unchanged
    juce::MemoryBlock vorbisComment; // FLAC: the Vorbis comment block's contents, carried into a FLAC output
    juce::StringArray notes;      // things not carried, for the user (one line each)
};

// Walks the stream's chunks (from its start) and checks them. Reads a bounded number of
// small pieces, so it answers quickly whatever the file says. A stream whose total length
// is unknown (getTotalLength() < 0, standard input) is read forward only: the walk stops at
// the sample data, which must follow the format, and leaves the stream there.
InputCheck checkInput (juce::InputStream& stream);

// A sequential stream over a file descriptor (standard input): no total length, positions
// only forward (skipped bytes are read and dropped through a fixed buffer).
class SequentialInputStream : public juce::InputStream
{
public:
    explicit SequentialInputStream (int fileDescriptor) : fd (fileDescriptor) {}

    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return ended; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    int read (void* destBuffer, int maxBytesToRead) override;

private:
    int fd;
    juce::int64 position = 0;
    bool ended = false;
};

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

    // True when the file delivered fewer bytes than checked (it shrank while being read, or
    // a stream ended); JUCE's reader fills the gap with silence, so the caller must look here
    // after reading.
    bool hitShortRead() const;

    // Whole frames the source has delivered so far (the end of a stream is found this way).
    juce::int64 framesDelivered() const;

    // True once a 64-bit float sample did not fit 32-bit float exactly.
    bool lostPrecision() const;

    // FLAC: why decoding stopped (a damaged frame, a truncated stream), one line; empty while
    // all is well, and always for WAV and AIFF, whose samples need no decoding to be checked.
    juce::String error() const;

    // Called once every sample has been read: FLAC decodes to the end of the stream and
    // checks the MD5 signature. The error, or empty.
    juce::String finish();

private:
    class View;
    View* view = nullptr; // owned by the reader
    class FlacReader* flac = nullptr; // owned by the reader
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
