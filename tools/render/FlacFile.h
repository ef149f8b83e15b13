// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// FLAC files, read and written through libFLAC (the reference codec).
//
// As with WAV and AIFF, our own code reads the stream's header first: the metadata blocks'
// headers, the STREAMINFO block (checked against what we render) and the Vorbis comment block
// (copied raw, carried into a FLAC output). Every other block (seek table, picture, cue sheet,
// application data, padding) is skipped unread. libFLAC then sees a view of the stream with
// nothing but that STREAMINFO block and the audio frames, and decodes the frames strictly:
// any decoding error (a frame failing its CRC, lost sync, a frame that contradicts
// STREAMINFO), a stream that ends before the samples STREAMINFO announces, and samples that do
// not match its MD5 signature each end the render with a message instead of audio with a
// silent gap in it.
//
// We call libFLAC ourselves rather than through JUCE's FLAC format: that reader ignores
// decoding errors (a frame with a bad CRC becomes silence, without a word), holds the length
// in 32 bits, needs a seekable stream (it decodes a file twice when STREAMINFO has no
// length), and its writer carries no Vorbis comments.

#include "InputFile.h"

#include <memory>

namespace tavo::render
{
// Checks a FLAC stream whose "fLaC" marker is at `start` (after an ID3v2 tag some taggers put
// in front of it); `head` holds its first headBytes bytes, already read. Fills `c` like
// checkInput() does; called by it.
constexpr int headBytes = 12;
void checkFlac (juce::InputStream& stream, const juce::uint8* head, juce::int64 start, juce::int64 fileSize, InputCheck& c);

// Decodes a checked FLAC stream, frame by frame, in the order it is read (the renderer never
// seeks). Integer samples come out at the top of 32 bits, as JUCE's WAV reader gives them, so
// the same values render the same whatever container they came in.
class FlacReader : public juce::AudioFormatReader
{
public:
    FlacReader (std::unique_ptr<juce::InputStream> stream, const InputCheck& check);
    ~FlacReader() override;

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // Decodes what remains up to the announced end and checks the MD5 signature; the error
    // when something is wrong (then also in error()), empty otherwise.
    juce::String finish();

    // Why decoding stopped, one line; empty while all is well.
    const juce::String& error() const { return failure; }
    // True once a stream of unannounced length has ended.
    bool ended() const { return streamEnded; }
    juce::int64 framesDelivered() const { return decoded; }

private:
    struct Decoder;
    std::unique_ptr<Decoder> decoder;
    juce::String failure;
    bool streamEnded = false;
    juce::int64 decoded = 0;  // frames decoded so far
    juce::int64 position = 0; // the next frame readSamples() hands out
    juce::int64 announced = 0; // 0: unknown
};

// A writer of FLAC files at 8, 16 or 24 bits. `vorbisComment` is the contents of a Vorbis
// comment block to carry (a FLAC input's; empty for none); entries that are not well formed
// are dropped. The output must be seekable: STREAMINFO is completed when the file is finished.
class FlacWriter : public juce::AudioFormatWriter
{
public:
    FlacWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int numChannels, int bitsPerSample,
                const juce::MemoryBlock& vorbisComment);
    ~FlacWriter() override;

    bool write (const int** samplesToWrite, int numSamples) override;

    // Completes the file (STREAMINFO's length and MD5 signature) after libFLAC has verified
    // every frame it wrote by decoding it again. False when something failed.
    bool finish();

    // False when libFLAC did not take the format or a write failed.
    bool ok() const { return ! failed; }

    // Entries of the carried comment that could not be written (not NAME=value).
    int droppedComments() const { return dropped; }

    static juce::Array<int> possibleBitDepths() { return { 8, 16, 24 }; }

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder;
    int dropped = 0;
    bool failed = false, finished = false;
};
} // namespace tavo::render
