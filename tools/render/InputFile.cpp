// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputFile.h"

#include "FlacFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <unistd.h>

namespace tavo::render
{
namespace
{
using juce::int64;
using juce::uint16;
using juce::uint32;
using juce::uint64;
using juce::uint8;

// Each byte is widened to 32 bits before its shift; a plain int would overflow at p[3] << 24 once
// that byte reaches 0x80. The bytes 44 AC 00 00 give 0xAC44, which is 44100.
uint32 le32 (const uint8* p) { return (uint32) p[0] | ((uint32) p[1] << 8) | ((uint32) p[2] << 16) | ((uint32) p[3] << 24); }
uint16 le16 (const uint8* p) { return (uint16) (p[0] | (p[1] << 8)); }
uint64 le64 (const uint8* p) { return (uint64) le32 (p) | ((uint64) le32 (p + 4) << 32); }
uint32 be32 (const uint8* p) { return ((uint32) p[0] << 24) | ((uint32) p[1] << 16) | ((uint32) p[2] << 8) | (uint32) p[3]; }
uint16 be16 (const uint8* p) { return (uint16) ((p[0] << 8) | p[1]); }

// Compares exactly four bytes, so `p` must have four readable ones. Case and trailing spaces
// count: "fmt " matches only with its space.
bool isId (const uint8* p, const char* id) { return std::memcmp (p, id, 4) == 0; }

// A chunk id for a message: printable as it is, anything else as hex escapes.
juce::String idText (const uint8* p)
{
    juce::String text;
    for (int i = 0; i < 4; ++i)
    {
        // The quote character is escaped as well, so the quotes put around the id always mark its
        // real ends. A zero byte comes out as \x00, padded to two digits.
        if (p[i] >= 0x20 && p[i] < 0x7f && p[i] != '\'')
            text << (char) p[i];
        else
            text << "\\x" << juce::String::toHexString ((int) p[i]).paddedLeft ('0', 2);
    }
    return "'" + text + "'";
}

// What a chunk that claims more bytes than the file holds is told with.
juce::String overrunText (const uint8* id, int64 position, int64 claimed, int64 remaining)
{
    return "chunk " + idText (id) + " at byte " + juce::String (position) + " claims " + juce::String (claimed)
           + " bytes but only " + juce::String (remaining) + " remain";
}

// Succeeds only when every byte asked for arrives; after a short read `dest` may be partly written
// and must not be used. On a SequentialInputStream a position behind the current one is refused,
// so the chunk walks ask for rising offsets.
bool readAt (juce::InputStream& stream, int64 position, void* dest, int numBytes)
{
    return stream.setPosition (position) && stream.read (dest, numBytes) == numBytes;
}

const juce::String unsupportedFile = "not a supported audio file (WAV, AIFF, FLAC), or it is damaged";

juce::String channelsError (int numChannels)
{
    return "input has " + juce::String (numChannels) + " channels; only mono and stereo files can be rendered";
}

juce::String bitsError (int bits, bool isFloat)
{
    return juce::String (bits) + "-bit " + (isFloat ? "float" : "integer")
           + " samples are not supported: only 8 to 32-bit integer, 32 and 64-bit float, mu-law and A-law";
}

juce::String rateError (const juce::String& rate)
{
    return "input sample rate " + rate + " Hz is not supported (allowed " + juce::String (minimumInputSampleRate, 0) + " to "
           + juce::String (maximumInputSampleRate, 0) + " Hz)";
}

juce::String truncatedError (uint64 announcedFrames)
{
    // The count is clamped before the cast, because a value above INT64_MAX would print as a
    // negative number.
    return "input file is truncated: its header announces " + juce::String ((int64) std::min<uint64> (announcedFrames, (uint64) INT64_MAX))
           + " samples but the file holds fewer";
}

// The sample format once the container's fields are read: what the file holds, and what
// JUCE's reader is shown. Returns an error, empty when the format is one we render.
juce::String describeSamples (InputCheck& c, int containerBits, int validBits, bool isFloat, Decoding decoding)
{
    // c.numChannels must be set before this call, since every bytesPerFrame below is computed from
    // it. bytesPerFrame describes a frame as the source stores it, while bitsPerSample describes a
    // sample after decodeFrames(), and the two need not agree.
    c.decoding = decoding;
    c.validBits = validBits;
    c.isFloat = isFloat;

    if (decoding == Decoding::muLaw || decoding == Decoding::aLaw)
    {
        // A G.711 code takes one byte in the file and expands to a 16-bit sample. Stereo therefore
        // reads 2 bytes per frame and yields 4. The valid bits are not examined on this path.
        c.bitsPerSample = 16;
        c.isFloat = false;
        c.outputBits = 16;
        c.formatName = decoding == Decoding::muLaw ? "mu-law" : "A-law";
        c.bytesPerFrame = c.numChannels;
        return {};
    }
    if (isFloat)
    {
        if (containerBits != 32 && containerBits != 64)
            return bitsError (containerBits, true);
        // This replaces whatever byte-order decoding the caller passed. decodeFrames() takes the
        // byte order of doubles from sourceBigEndian instead, so a big-endian double is not
        // swapped twice.
        if (containerBits == 64)
            c.decoding = Decoding::float64;
        // Doubles are shown to the reader as 32-bit floats, so bitsPerSample is 32 for both
        // widths. bytesPerFrame keeps the stored size: 16 for stereo doubles, 8 for stereo floats.
        c.bitsPerSample = 32;
        c.outputBits = 32;
        c.formatName = juce::String (containerBits) + "-bit float";
        c.bytesPerFrame = c.numChannels * containerBits / 8;
        return {};
    }
    // Integers: the significant bits sit at the top of a container of whole bytes.
    if (validBits < 8 || validBits > 32 || containerBits < validBits || containerBits > 32)
        return bitsError (validBits, false);
    // Rounds up to whole bytes: 12 bits become (12 + 7) / 8 * 8 = 16, and 20 become 24. Only the
    // format name and validBits keep the narrower figure.
    containerBits = (containerBits + 7) / 8 * 8;
    c.bitsPerSample = containerBits;
    c.outputBits = containerBits;
    c.formatName = juce::String (validBits) + "-bit integer";
    c.bytesPerFrame = c.numChannels * containerBits / 8;
    return {};
}

// Chunks every writer adds that carry nothing for the user; not worth a note.
bool isQuietChunk (const uint8* id)
{
    for (const auto* quiet : { "JUNK", "junk", "PAD ", "FLLR", "fact", "ds64", "FVER", "MARK", "COMT" })
        if (isId (id, quiet))
            return true;
    return false;
}

// Whether another chunk's header (a printable id) follows at `pos`. A data chunk of size 0 or
// 0xFFFFFFFF followed by one is not the last chunk and is held to its size; followed by
// anything else, its size was never filled in and the samples run to the end of the file.
bool chunkFollows (juce::InputStream& stream, int64 pos, int64 fileSize)
{
    // A failed read or fewer than eight bytes left counts as "no chunk", which makes the caller
    // run the samples to the end of the file. Samples that begin with silence fail the printable
    // test at their first zero byte.
    uint8 header[8];
    if (pos + 8 > fileSize || ! readAt (stream, pos, header, 8))
        return false;
    for (int i = 0; i < 4; ++i)
        if (header[i] < 0x20 || header[i] > 0x7e)
            return false;
    return true;
}

// The sizes a writer leaves when it cannot go back to fill them in.
bool isPlaceholderSize (uint64 size) { return size == 0 || size == 0xffffffffu; }

// State for one pass over a file's chunks. `check` is a reference, so notes and carried chunks
// land directly in the caller's result, while the skipped ids are held back until finishNotes()
// joins them into a single line.
struct Walk
{
    InputCheck& check;
    juce::StringArray skipped;

    void skip (const uint8* id)
    {
        // Ids are compared in their printable form, so ten chunks of one kind are named once, in
        // the order they first appeared.
        if (! isQuietChunk (id) && ! skipped.contains (idText (id)))
            skipped.add (idText (id));
    }

    // Copies a metadata chunk we carry, unless it is beyond what we would carry.
    void carry (juce::InputStream& stream, const uint8* id, int64 contents, uint64 size, juce::MemoryBlock& into)
    {
        // Tested before anything is read, so an oversized claim costs no memory. It is a note
        // rather than an error, and the walk goes on past the chunk.
        if (size > (uint64) maximumCarriedChunkBytes)
        {
            check.notes.add (idText (id) + " chunk of " + juce::String ((int64) size) + " bytes not carried (larger than "
                             + juce::String (maximumCarriedChunkBytes >> 20) + " MiB)");
            return;
        }
        // The first chunk with contents wins. An empty one leaves `into` empty, so a later chunk
        // of the same id is still taken.
        if (! into.isEmpty())
        {
            check.notes.add ("a second " + idText (id) + " chunk was not carried");
            return;
        }
        // In pieces, so a stream that ends early has cost no more than what it delivered.
        juce::MemoryOutputStream copy;
        uint8 piece[65536];
        // `complete` drops to false on a failed seek, a short read or a failed write, and ends the
        // loop at once.
        bool complete = stream.setPosition (contents);
        for (uint64 left = size; complete && left > 0;)
        {
            const int n = (int) std::min<uint64> (left, sizeof (piece));
            complete = stream.read (piece, n) == n && copy.write (piece, (size_t) n);
            left -= (uint64) n;
        }
        // `into` is assigned only from a full copy, so it never holds part of a chunk.
        if (complete)
            into = copy.getMemoryBlock();
    }

    void finishNotes()
    {
        if (! skipped.isEmpty())
            check.notes.add ("not carried: " + skipped.joinIntoString (", ") + " chunk" + (skipped.size() > 1 ? "s" : ""));
    }
};

//==============================================================================
void checkWav (juce::InputStream& stream, const uint8* head, int64 fileSize, InputCheck& c)
{
    // The walk below only collects: it remembers the format bytes and where the samples lie, and
    // copies metadata. The fields are judged after the loop, because in a seekable file the format
    // may come after the data. Each failure sets c.error and returns.
    const bool rf64 = isId (head, "RF64");
    const bool rifx = isId (head, "RIFX");
    c.container = rf64 ? Container::rf64 : (rifx ? Container::rifx : Container::wav);
    const juce::String kind = rf64 ? "RF64" : (rifx ? "RIFX" : "WAV");
    const auto damaged = [&kind] (const juce::String& what) { return "damaged " + kind + " file: " + what; };
    // RIFX has the same layout as RIFF with big-endian numbers, so every number of the header goes
    // through these two helpers. The ds64 fields are the exception: that chunk is accepted in RF64
    // only, which is little-endian.
    const auto u32 = [rifx] (const uint8* p) { return rifx ? be32 (p) : le32 (p); };
    const auto u16 = [rifx] (const uint8* p) { return rifx ? be16 (p) : le16 (p); };

    // The size counts what follows its own field, hence the 8 added for the id and the size. A
    // value below 4 could not even cover "WAVE" and is taken as never filled in. riffEnd serves
    // only to tell trailing bytes from a damaged chunk.
    const uint64 riffSize = u32 (head + 4);
    const int64 riffEnd = (! rf64 && riffSize >= 4) ? (int64) std::min<uint64> (8 + riffSize, (uint64) fileSize) : fileSize;

    Walk walk { c, {} };
    // Zeroed, so the fields a short chunk does not reach read as 0; fmtSize keeps the size the
    // chunk claimed.
    uint8 fmt[40] {};
    uint64 fmtSize = 0, dataSize = 0, ds64DataSize = 0;
    bool haveFmt = false, haveData = false, haveDs64 = false, dataToEnd = false;
    int64 dataStart = 0;
    int chunks = 0;

    for (int64 pos = 12; pos + 8 <= fileSize;)
    {
        // Each step moves on by at least the eight header bytes, so the walk ends by itself. This
        // limit keeps a large file made of tiny chunks from taking millions of reads.
        if (++chunks > maximumChunks)
        {
            c.error = damaged ("more than " + juce::String (maximumChunks) + " chunks");
            return;
        }

        uint8 header[8];
        if (! readAt (stream, pos, header, 8))
        {
            if (c.streamed)
                break; // the stream ended: what is missing is said below
            c.error = damaged ("cannot read the chunk at byte " + juce::String (pos));
            return;
        }
        uint64 size = u32 (header + 4);
        const int64 contents = pos + 8;
        // Cannot wrap: the loop condition guarantees that the header, and so `contents`, lies
        // within fileSize.
        const uint64 remaining = (uint64) (fileSize - contents);

        if (isId (header, "data"))
        {
            if (haveData)
            {
                c.error = damaged ("two 'data' chunks");
                return;
            }
            // In RF64 this value means "see ds64", whose 64-bit size replaces it. Any other value
            // in the field is used as it stands. The ds64 chunk must have come first, since the
            // size is needed here to find the next chunk.
            if (rf64 && size == 0xffffffffu)
            {
                if (! haveDs64)
                {
                    c.error = damaged ("no 'ds64' chunk before the data gives its size");
                    return;
                }
                size = ds64DataSize;
            }
            haveData = true;
            dataStart = contents;
            dataSize = size;
            // For a stream the walk stops at the data header, leaving the samples unread for the
            // reader that follows. Chunks behind the samples are therefore neither carried nor
            // mentioned.
            if (c.streamed)
            {
                // A stream cannot come back for a format that follows the samples.
                if (! haveFmt)
                {
                    c.error = damaged ("the 'data' chunk comes before the 'fmt ' chunk, which a stream cannot go back for");
                    return;
                }
                dataToEnd = isPlaceholderSize (size);
                break;
            }
            // The samples are the last chunk when the size runs past the end of the file, or
            // when it is a placeholder and what follows is not a sequence of chunks.
            if (size > remaining
                || (isPlaceholderSize (size) && ! chunkFollows (stream, contents + (int64) size + (int64) (size & 1), fileSize)))
            {
                // The chunks behind this point are not walked, since the size that would lead to
                // them is not usable.
                dataToEnd = true;
                break;
            }
            // Chunks start at even offsets, so an odd size is followed by a pad byte: contents at
            // 44 with size 5 lead to 50. A size beyond the file has already left the loop above,
            // so the cast cannot turn negative.
            pos = contents + (int64) size + (int64) (size & 1);
            continue;
        }

        if (size > remaining)
        {
            // Bytes after the end of the RIFF (a tag appended by some tool) are not ours to judge.
            if (pos >= riffEnd && haveFmt && haveData)
                break;
            // An overrun is fatal inside the RIFF, and also past its end while the format or the
            // samples are still to be found.
            c.error = damaged (overrunText (header, pos, (int64) size, (int64) remaining));
            return;
        }

        if (isId (header, "fmt "))
        {
            if (haveFmt)
            {
                c.error = damaged ("two 'fmt ' chunks");
                return;
            }
            haveFmt = true;
            fmtSize = size;
            // Reads at most the 40 bytes of the extensible form. A longer chunk is accepted and
            // its rest is passed over by the step at the end of the loop.
            if (! readAt (stream, contents, fmt, (int) std::min<uint64> (size, sizeof (fmt))))
            {
                c.error = damaged ("cannot read the 'fmt ' chunk");
                return;
            }
        }
        else if (isId (header, "ds64"))
        {
            uint8 ds64[28];
            // The 28 bytes are three 64-bit numbers (RIFF size, data size, sample count) and a
            // 32-bit table length. Only the data size, at byte 8, is used.
            if (! rf64 || haveDs64 || size < 28 || ! readAt (stream, contents, ds64, 28))
            {
                c.error = damaged ("unexpected or short 'ds64' chunk");
                return;
            }
            haveDs64 = true;
            ds64DataSize = le64 (ds64 + 8);
        }
        else if (isId (header, "bext"))
        {
            walk.carry (stream, header, contents, size, c.bext);
        }
        else if (isId (header, "iXML"))
        {
            walk.carry (stream, header, contents, size, c.ixml);
        }
        else
        {
            walk.skip (header);
        }

        // Always computed from the chunk's start and size, not from where the last read stopped.
        // Skipped chunks and partly read ones therefore need no handling of their own; a
        // forward-only stream reads and discards the difference.
        pos = contents + (int64) size + (int64) (size & 1);
    }

    // A stream that ended during the walk arrives here too, so its message names the first thing
    // still lacking.
    if (! haveFmt)
    {
        c.error = damaged ("no 'fmt ' chunk");
        return;
    }
    if (fmtSize < 16)
    {
        c.error = damaged ("the 'fmt ' chunk is " + juce::String ((int64) fmtSize) + " bytes, too short for a format");
        return;
    }

    // Offsets in the chunk: tag 0, channels 2, rate 4, byte rate 8, block size 12, bits 14. The
    // byte rate is not consulted, since it follows from the other fields.
    const uint16 tag = u16 (fmt);
    const int channels = u16 (fmt + 2);
    const uint32 rate = u32 (fmt + 4);
    const int blockAlign = u16 (fmt + 12);
    const int bits = u16 (fmt + 14);
    int validBits = bits;
    uint32 format = tag;

    if (tag == 0xfffe)
    {
        // Both the chunk and its own extension size must cover the 22 extra bytes. Otherwise the
        // sub-format below would be read from the zeros `fmt` started with.
        if (fmtSize < 40 || u16 (fmt + 16) < 22)
        {
            c.error = damaged ("the extensible 'fmt ' chunk is too short");
            return;
        }
        // The sub-format GUID: PCM (1), float (3), A-law (6) or mu-law (7), then the standard
        // 0000-0010-8000-00aa00389b71. Its first three fields are numbers in the file's byte
        // order (big-endian in RIFX); the last eight are bytes.
        static const uint8 tail[8] = { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        // The first field of the GUID takes the place of the format tag, so the code after this
        // branch handles plain and extensible files alike. The numeric fields go through u32 and
        // u16, the last eight bytes through memcmp.
        const uint32 sub = u32 (fmt + 24);
        if ((sub != 1 && sub != 3 && sub != 6 && sub != 7) || u16 (fmt + 28) != 0x0000 || u16 (fmt + 30) != 0x0010
            || std::memcmp (fmt + 32, tail, sizeof (tail)) != 0)
        {
            juce::String guid;
            for (int i = 24; i < 40; ++i)
                guid << juce::String::toHexString ((int) fmt[i]).paddedLeft ('0', 2);
            c.error = "extensible WAV with an unknown sub-format (" + guid + "): only PCM, float, mu-law and A-law are supported";
            return;
        }
        format = sub;
        // 0 means "all of them"; a count above the container is no count.
        if (const int valid = u16 (fmt + 18); valid != 0)
            validBits = valid;
    }
    else if (tag != 1 && tag != 3 && tag != 6 && tag != 7)
    {
        c.error = "WAV format tag 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4)
                  + " (compressed or unknown) is not supported: only PCM, float, mu-law and A-law";
        return;
    }

    if (channels < 1 || channels > 2)
    {
        c.error = channelsError (channels);
        return;
    }
    c.numChannels = channels;

    const bool law = format == 6 || format == 7;
    // describeSamples() assumes one byte per sample for the two laws without looking at the bit
    // count, so any other count has to be stopped here.
    if (law && bits != 8)
    {
        c.error = damaged (juce::String (format == 7 ? "mu-law" : "A-law") + " with " + juce::String (bits) + "-bit samples");
        return;
    }
    // Applies to integers and 32-bit floats. RIFX samples are turned round to little-endian,
    // because the view's header is a little-endian WAV.
    const Decoding integerDecoding = rifx ? Decoding::swapBytes : Decoding::asIs;
    const auto samplesError = describeSamples (c, bits, validBits, format == 3,
                                               format == 7 ? Decoding::muLaw : (format == 6 ? Decoding::aLaw : integerDecoding));
    if (samplesError.isNotEmpty())
    {
        c.error = samplesError;
        return;
    }
    c.sourceBigEndian = rifx;
    // Requires the file's own frame size to match the computed one: 24-bit stereo must say 6. With
    // a mismatch each frame would be read from the wrong offset, and the channels would drift into
    // each other.
    if (blockAlign != c.bytesPerFrame)
    {
        c.error = damaged ("block size " + juce::String (blockAlign) + " does not fit " + juce::String (channels)
                           + " channel(s) of " + juce::String (bits) + " bits");
        return;
    }
    if (! (rate >= minimumInputSampleRate && rate <= maximumInputSampleRate))
    {
        c.error = rateError (juce::String ((int64) rate));
        return;
    }
    if (! haveData)
    {
        c.error = damaged ("no 'data' chunk");
        return;
    }

    // Never zero, as there is at least one channel of at least one byte, so the divisions below
    // are defined.
    const auto frameBytes = (uint64) c.bytesPerFrame;
    c.sampleRate = (double) rate;
    // True for RIFX as well: by the time JUCE sees the samples, decodeFrames() has swapped them.
    c.littleEndian = true;
    c.dataOffset = dataStart;
    if (c.streamed)
    {
        // -1 stands for a length the header does not give. numFrames still gets a finite value,
        // the most a stream may hold, because the view's header must state a length; the real end
        // then shows as a short read.
        c.announcedFrames = dataToEnd ? -1 : (int64) std::min<uint64> (dataSize / frameBytes, (uint64) INT64_MAX);
        c.numFrames = (int64) std::min<uint64> (dataToEnd ? UINT64_MAX : dataSize / frameBytes,
                                                (uint64) maximumStreamBytes / frameBytes);
    }
    else if (dataToEnd)
    {
        // announcedFrames keeps the header's claim and numFrames what is there. With 4-byte
        // frames, a claim of 4000 bytes and 1002 present, they are 1000 and 250; the last two
        // bytes are no whole frame and are left out.
        c.announcedFrames = isPlaceholderSize (dataSize) ? -1 : (int64) std::min<uint64> (dataSize / frameBytes, (uint64) INT64_MAX);
        c.numFrames = (fileSize - dataStart) / (int64) frameBytes;
        c.sizesRepaired = true;
    }
    else
    {
        c.numFrames = (int64) (dataSize / frameBytes);
        c.announcedFrames = c.numFrames;
    }
    // Reached only on success, so the list of skipped chunks is not added to a file that was
    // refused.
    walk.finishNotes();
}

//==============================================================================
void checkAiff (juce::InputStream& stream, const uint8* head, int64 fileSize, InputCheck& c)
{
    // Same plan as checkWav(): collect COMM and SSND in one walk, then judge them. All header
    // numbers are big-endian here, whichever way the samples are stored.
    const bool aifc = isId (head + 8, "AIFC");
    c.container = aifc ? Container::aifc : Container::aiff;
    const juce::String kind = aifc ? "AIFF-C" : "AIFF";
    const auto damaged = [&kind] (const juce::String& what) { return "damaged " + kind + " file: " + what; };

    const uint64 formSize = be32 (head + 4);
    const int64 formEnd = formSize >= 4 ? (int64) std::min<uint64> (8 + formSize, (uint64) fileSize) : fileSize;

    Walk walk { c, {} };
    // Room for the 18 bytes of plain AIFF plus the four-byte compression type of AIFF-C. The
    // compression name that follows the type is not read.
    uint8 comm[22] {};
    uint64 commSize = 0, ssndSize = 0;
    bool haveComm = false, haveSsnd = false, ssndToEnd = false;
    int64 ssndContents = 0;
    int chunks = 0;

    for (int64 pos = 12; pos + 8 <= fileSize;)
    {
        if (++chunks > maximumChunks)
        {
            c.error = damaged ("more than " + juce::String (maximumChunks) + " chunks");
            return;
        }

        uint8 header[8];
        if (! readAt (stream, pos, header, 8))
        {
            if (c.streamed)
                break; // the stream ended: what is missing is said below
            c.error = damaged ("cannot read the chunk at byte " + juce::String (pos));
            return;
        }
        const uint64 size = be32 (header + 4);
        const int64 contents = pos + 8;
        const uint64 remaining = (uint64) (fileSize - contents);

        if (isId (header, "SSND"))
        {
            if (haveSsnd)
            {
                c.error = damaged ("two 'SSND' chunks");
                return;
            }
            haveSsnd = true;
            ssndContents = contents;
            // This size includes the eight bytes of offset and block size that stand before the
            // samples, so it is always compared less 8 further down.
            ssndSize = size;
            if (c.streamed)
            {
                // The COMM fields decide how to read the samples, and a stream cannot return to
                // the samples after looking for COMM behind them.
                if (! haveComm)
                {
                    c.error = damaged ("the 'SSND' chunk comes before the 'COMM' chunk, which a stream cannot go back for");
                    return;
                }
                ssndToEnd = isPlaceholderSize (size);
                break;
            }
            if (size > remaining
                || (isPlaceholderSize (size) && ! chunkFollows (stream, contents + (int64) size + (int64) (size & 1), fileSize)))
            {
                ssndToEnd = true; // the sound data is the last chunk: reported once the format is known
                break;
            }
            pos = contents + (int64) size + (int64) (size & 1);
            continue;
        }

        if (size > remaining)
        {
            if (pos >= formEnd && haveComm && haveSsnd)
                break;
            c.error = damaged (overrunText (header, pos, (int64) size, (int64) remaining));
            return;
        }

        if (isId (header, "COMM"))
        {
            if (haveComm)
            {
                c.error = damaged ("two 'COMM' chunks");
                return;
            }
            haveComm = true;
            commSize = size;
            if (! readAt (stream, contents, comm, (int) std::min<uint64> (size, sizeof (comm))))
            {
                c.error = damaged ("cannot read the 'COMM' chunk");
                return;
            }
        }
        else
        {
            walk.skip (header);
        }

        pos = contents + (int64) size + (int64) (size & 1);
    }

    if (! haveComm)
    {
        c.error = damaged ("no 'COMM' chunk");
        return;
    }
    // Past this test every field read from `comm` lies within the bytes the chunk supplied,
    // including the compression type for AIFF-C.
    if (commSize < (aifc ? 22u : 18u))
    {
        c.error = damaged ("the 'COMM' chunk is " + juce::String ((int64) commSize) + " bytes, too short for a format");
        return;
    }

    // Read as signed, as the format defines it: 0xffff becomes -1 and fails the channel test
    // below. A negative sample size fails in describeSamples() in the same way.
    const int channels = (juce::int16) be16 (comm);
    const uint32 frames = be32 (comm + 2);
    const int bits = (juce::int16) be16 (comm + 6);
    const uint8* rate = comm + 8;

    // AIFF-C: the compression type says how the samples are stored; for the floats and the
    // G.711 laws it also says their size, whatever the sample size field says.
    Decoding decoding = Decoding::asIs;
    bool isFloat = false, littleEndian = false;
    int containerBits = bits;
    if (aifc)
    {
        // The type follows the ten-byte rate, which fills bytes 8 to 17. "NONE" and "twos" need no
        // branch: big-endian integers are what the defaults above describe.
        const uint8* compression = comm + 18;
        if (isId (compression, "sowt"))
            littleEndian = true;
        else if (isId (compression, "fl32") || isId (compression, "FL32"))
            isFloat = true, containerBits = 32;
        else if (isId (compression, "fl64") || isId (compression, "FL64"))
            isFloat = true, containerBits = 64;
        else if (isId (compression, "ulaw") || isId (compression, "ULAW"))
            decoding = Decoding::muLaw, containerBits = 8;
        else if (isId (compression, "alaw") || isId (compression, "ALAW"))
            decoding = Decoding::aLaw, containerBits = 8;
        else if (! isId (compression, "NONE") && ! isId (compression, "twos"))
        {
            c.error = "AIFF-C compression " + idText (compression)
                      + " is not supported: only NONE, twos, sowt, fl32, fl64, ulaw and alaw";
            return;
        }
    }

    if (channels < 1 || channels > 2)
    {
        c.error = channelsError (channels);
        return;
    }
    c.numChannels = channels;
    // For floats the width from the compression type is passed as both sizes. For the two laws the
    // sample size field still goes along as the valid bits, but it decides nothing there.
    const auto samplesError = describeSamples (c, containerBits, isFloat ? containerBits : bits, isFloat, decoding);
    if (samplesError.isNotEmpty())
    {
        c.error = samplesError;
        return;
    }
    // Among the accepted types only sowt is little-endian. decodeFrames() needs this for doubles
    // and for streams shown as WAV.
    c.sourceBigEndian = ! littleEndian;

    // The rate is an 80-bit extended float. Taken as JUCE takes it (the whole-number part of
    // a positive value below 2^30); anything else is no sample rate.
    const int exponent = be16 (rate);
    // The exponent is biased by 16383, so the accepted range 0x4000 to 0x401c means values from 2
    // to just under 2^30. It also keeps the shift below between 2 and 30, within what a 32-bit
    // shift allows.
    if ((rate[0] & 0x80) != 0 || exponent < 0x4000 || exponent > 0x401c)
    {
        c.error = rateError ("(unreadable)");
        return;
    }
    // Takes the top 32 bits of the mantissa and shifts the fraction out. For 44100 the exponent is
    // 0x400e (16398) and the bits are 0xac440000; a shift of 16414 - 16398 = 16 leaves 0xac44,
    // which is 44100.
    const uint32 wholeRate = be32 (rate + 2) >> (16414 - exponent);
    if (! (wholeRate >= minimumInputSampleRate && wholeRate <= maximumInputSampleRate))
    {
        c.error = rateError (juce::String ((int64) wholeRate));
        return;
    }

    if (! haveSsnd)
    {
        c.error = damaged ("no 'SSND' chunk");
        return;
    }

    const int bytesPerFrame = c.bytesPerFrame;
    // Computed in 64 bits, since a 32-bit frame count times the frame size can exceed 32 bits.
    const uint64 needed = (uint64) frames * (uint64) bytesPerFrame;
    uint8 ssnd[8];
    // Reads the offset and block size. In a file this goes back to where the walk found the chunk;
    // in a stream the walk stopped exactly here. An SSND that runs to the end of the file has no
    // usable size, so only the read itself is tested.
    if ((! ssndToEnd && ssndSize < 8) || ! readAt (stream, ssndContents, ssnd, 8))
    {
        c.error = frames == 0 ? damaged ("the 'SSND' chunk is too short") : truncatedError (frames);
        return;
    }
    const uint64 offset = be32 (ssnd);
    // The test above ensures ssndSize is at least 8 here, so the subtraction cannot wrap.
    if (! ssndToEnd && offset > ssndSize - 8)
    {
        c.error = damaged ("the 'SSND' chunk's data offset " + juce::String ((int64) offset) + " lies beyond the chunk");
        return;
    }
    // (The chunk may claim more than the file holds, so the start itself can lie beyond it.)
    const int64 dataStart = ssndContents + 8 + (int64) offset;
    c.announcedFrames = (int64) frames;
    // A stream takes 0 frames as "not known", because a writer that cannot go back leaves the
    // count empty.
    if (c.streamed)
    {
        // Up to the announced count, or the end of the stream when the sizes are placeholders.
        c.numFrames = std::min<int64> (ssndToEnd || frames == 0 ? INT64_MAX : (int64) frames, maximumStreamBytes / bytesPerFrame);
        if (ssndToEnd || frames == 0)
            c.announcedFrames = -1;
    }
    else if (ssndToEnd)
    {
        // Must come before `available` is computed, which would otherwise be negative.
        if (dataStart > fileSize)
        {
            c.error = truncatedError (frames);
            return;
        }
        // The whole frames up to the end of the file; the announced count when it is one that fits.
        const int64 available = (fileSize - dataStart) / bytesPerFrame;
        // With 1000 frames available, a count of 500 is kept and nothing counts as repaired. A
        // count of 1500 or 0 gives 1000 frames and sets sizesRepaired.
        c.numFrames = frames != 0 && (int64) frames <= available ? (int64) frames : available;
        c.sizesRepaired = c.numFrames != (int64) frames;
    }
    else
    {
        // The samples must fit both the chunk and the file. `offset` is at most ssndSize - 8 by
        // now, and dataStart is compared before it is subtracted, so neither difference can go
        // below zero.
        if (needed > ssndSize - 8 - offset || dataStart > fileSize || needed > (uint64) (fileSize - dataStart))
        {
            c.error = truncatedError (frames);
            return;
        }
        c.numFrames = (int64) frames;
    }

    // A stream's count may not fit AIFF's header: JUCE is shown it as a WAV.
    if (c.streamed && c.decoding == Decoding::asIs)
        c.decoding = Decoding::aiffToWav;
    c.littleEndian = littleEndian;
    c.sampleRate = (double) wholeRate;
    // The ten bytes are kept as they were, so the view's header can repeat the rate exactly
    // instead of encoding it again.
    std::memcpy (c.aiffRate, rate, 10);
    c.dataOffset = dataStart;
    walk.finishNotes();
}

//==============================================================================
void putLe16 (juce::MemoryOutputStream& out, int v) { out.writeShort ((short) v); }
// writeInt() takes a signed value; the cast keeps the bit pattern, so 0xffffffff is written as
// four FF bytes.
void putLe32 (juce::MemoryOutputStream& out, uint32 v) { out.writeInt ((int) v); }
void putId (juce::MemoryOutputStream& out, const char* id) { out.write (id, 4); }

// The canonical header the view starts with: a format chunk of our own and the data chunk's
// header; the checked samples follow it.
juce::MemoryBlock canonicalHeader (const InputCheck& c)
{
    juce::MemoryOutputStream out;
    // Counts bytes as the reader will see them, not as the file stores them: 1000 mono mu-law
    // frames take 1000 bytes in the file and 2000 here.
    const uint64 dataBytes = (uint64) c.numFrames * (uint64) c.viewBytesPerFrame();
    const int bytesPerFrame = c.viewBytesPerFrame();

    if (c.viewIsWav())
    {
        // 36 is what follows the RIFF size field besides the samples: "WAVE" (4), the format chunk
        // (8 + 16) and the data header (8). When the sum does not fit 32 bits the header becomes
        // RF64, with its real sizes in ds64.
        const bool large = dataBytes + 36 > 0xffffffffu;
        putId (out, large ? "RF64" : "RIFF");
        putLe32 (out, large ? 0xffffffffu : (uint32) (dataBytes + 36));
        putId (out, "WAVE");
        if (large)
        {
            putId (out, "ds64");
            putLe32 (out, 28);
            // The second 36 is the ds64 chunk itself, 8 bytes of header and 28 of contents, which
            // the RIFF size has to include.
            out.writeInt64 ((int64) (dataBytes + 36 + 36));
            out.writeInt64 ((int64) dataBytes);
            out.writeInt64 (c.numFrames);
            // The table of further chunk sizes has no entries.
            putLe32 (out, 0);
        }
        putId (out, "fmt ");
        putLe32 (out, 16);
        // The plain 16-byte format is enough even for an extensible source. Its valid bit count is
        // not repeated, because samples sit at the top of their container and read correctly at
        // full width.
        putLe16 (out, c.isFloat ? 3 : 1);
        putLe16 (out, c.numChannels);
        putLe32 (out, (uint32) c.sampleRate);
        putLe32 (out, (uint32) c.sampleRate * (uint32) bytesPerFrame);
        putLe16 (out, bytesPerFrame);
        putLe16 (out, c.bitsPerSample);
        putId (out, "data");
        putLe32 (out, large ? 0xffffffffu : (uint32) dataBytes);
    }
    else
    {
        const bool aifc = c.container == Container::aifc;
        // AIFF-C adds the four-byte compression type and two bytes for an empty name.
        const uint32 commSize = aifc ? 24 : 18;
        putId (out, "FORM");
        // Everything behind the size field: form type (4), COMM header (8) and contents, SSND
        // header (8), offset and block size (8), samples. For plain AIFF that is 46 plus the
        // samples.
        out.writeIntBigEndian ((int) (4 + 8 + commSize + 8 + 8 + (uint32) dataBytes));
        putId (out, aifc ? "AIFC" : "AIFF");
        putId (out, "COMM");
        out.writeIntBigEndian ((int) commSize);
        out.writeShortBigEndian ((short) c.numChannels);
        out.writeIntBigEndian ((int) (uint32) c.numFrames);
        out.writeShortBigEndian ((short) c.bitsPerSample);
        out.write (c.aiffRate, 10);
        if (aifc)
        {
            // Spelling variants are evened out here: FL32 is written as fl32, and twos as NONE.
            putId (out, c.isFloat ? "fl32" : (c.littleEndian ? "sowt" : "NONE"));
            out.writeShort (0); // an empty name and its pad byte
        }
        putId (out, "SSND");
        out.writeIntBigEndian ((int) (8 + (uint32) dataBytes));
        out.writeIntBigEndian (0); // offset
        out.writeIntBigEndian (0); // block size
    }
    return out.getMemoryBlock();
}
} // namespace

//==============================================================================
InputCheck checkInput (juce::InputStream& stream)
{
    InputCheck c;
    // A stream without a known length is walked forward only, as if it were as long as the
    // most a stream may hold; its end shows when a read comes back short.
    const int64 totalLength = stream.getTotalLength();
    // A negative length is how the stream says it does not know its size. The flag changes how
    // both walks treat a failed read and the data chunk.
    c.streamed = totalLength < 0;
    const int64 fileSize = c.streamed ? maximumStreamBytes : totalLength;
    uint8 head[12];

    // Twelve bytes cover the id, the size and the form type. A forward-only stream cannot read
    // them again, which is why `head` is passed on to each check.
    if (fileSize < 12 || ! readAt (stream, 0, head, 12))
        c.error = unsupportedFile;
    else if ((isId (head, "RIFF") || isId (head, "RF64") || isId (head, "RIFX")) && isId (head + 8, "WAVE"))
        checkWav (stream, head, fileSize, c);
    else if (isId (head, "BW64"))
        c.error = "BW64 files are not supported";
    else if (isId (head, "FORM") && (isId (head + 8, "AIFF") || isId (head + 8, "AIFC")))
        checkAiff (stream, head, fileSize, c);
    else if (isId (head, "OggS"))
        c.error = "Ogg files (Ogg FLAC, Vorbis, Opus) are not supported: convert to FLAC or WAV first (flac -d, sox)";
    else if (isId (head, "fLaC"))
        checkFlac (stream, head, 0, fileSize, c);
    else if (head[0] == 'I' && head[1] == 'D' && head[2] == '3' && head[3] < 0xff && head[4] < 0xff
             && ((head[6] | head[7] | head[8] | head[9]) & 0x80) == 0)
    {
        // An ID3v2 tag that some taggers put before a FLAC stream: its size is four 7-bit
        // bytes, plus a footer when the flags say so. Whatever follows must be "fLaC".
        const int64 tagSize = 10 + (((int64) head[6] << 21) | ((int64) head[7] << 14) | ((int64) head[8] << 7) | head[9])
                              + ((head[5] & 0x10) != 0 ? 10 : 0);
        // Size bytes 00 00 02 01 mean 2 * 128 + 1 = 257, so the marker is expected at byte 267, or
        // at 277 with a footer. `head` holds the start of the tag here, not of the FLAC stream.
        checkFlac (stream, head, tagSize, fileSize, c);
    }
    else
        c.error = unsupportedFile;

    // A check can fail after metadata was copied. Clearing it means a refused input hands nothing
    // on.
    if (! c.ok())
    {
        c.bext.reset();
        c.ixml.reset();
        c.vorbisComment.reset();
    }
    return c;
}

//==============================================================================
bool SequentialInputStream::setPosition (juce::int64 newPosition)
{
    // Moves forward only, by reading and discarding: from 100 to 10000 takes reads of 4096, 4096
    // and 1708 bytes. Asking for the current position succeeds without reading, so callers may
    // seek before every read. When the stream ends first, the result is false and the position
    // stays at the end.
    if (newPosition < position)
        return false;
    char scratch[4096];
    while (position < newPosition)
        if (read (scratch, (int) std::min<int64> ((int64) sizeof (scratch), newPosition - position)) <= 0)
            return false;
    return true;
}

int SequentialInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int done = 0;
    // A pipe may deliver less than asked for, so this loops until the request is filled or the
    // stream ends. Callers can therefore take a short count as the end.
    while (done < maxBytesToRead && ! ended)
    {
        const auto got = ::read (fd, dest + done, (size_t) (maxBytesToRead - done));
        // A signal interrupted the call before any data arrived; this is not the end of the
        // stream.
        if (got < 0 && errno == EINTR)
            continue;
        // An error ends the stream just as its end does. `ended` stays set, so the descriptor is
        // not read again.
        if (got <= 0)
            ended = true;
        else
            done += (int) got;
    }
    // Advances by what was delivered, not by what was asked for; setPosition() measures its
    // progress by this.
    position += done;
    return done;
}

//==============================================================================
namespace
{
// G.711's expansions, as the reference tables give them: mu-law to +-32124, A-law to +-32256.
juce::int16 expandMuLaw (uint8 code)
{
    // Mu-law codes are stored with all bits inverted. The low four bits are the step and the next
    // three the segment, with a bias of 0x84 added before the shift and removed after it. Code
    // 0x80 becomes 0x7f: (120 + 132) << 7 = 32256, less 132 gives 32124.
    code = (uint8) ~code;
    int t = ((code & 0x0f) << 3) + 0x84;
    t <<= (code & 0x70) >> 4;
    return (juce::int16) ((code & 0x80) != 0 ? 0x84 - t : t - 0x84);
}

juce::int16 expandALaw (uint8 code)
{
    // Undoes the inversion of every other bit. A set top bit then means positive, the reverse of
    // mu-law. Code 0xaa becomes 0xff: step 240, segment 7, (240 + 264) << 6 = 32256. Segment 0 has
    // no leading bit to add, only the half step of 8.
    code ^= 0x55;
    int t = (code & 0x0f) << 4;
    const int segment = (code & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return (juce::int16) ((code & 0x80) != 0 ? t : -t);
}

// Turns `frames` frames as the file holds them into frames as JUCE's reader is shown them.
// Returns true when a 64-bit float did not fit a 32-bit float exactly.
bool decodeFrames (const InputCheck& c, const uint8* from, uint8* to, int frames)
{
    // `from` and `to` must not overlap, and `to` needs room for this many samples of bitsPerSample
    // each. Nothing is read or written for 0 frames.
    const int samples = frames * c.numChannels;
    bool lost = false;
    switch (c.decoding)
    {
        case Decoding::asIs:
            std::memcpy (to, from, (size_t) (samples * c.bitsPerSample / 8));
            break;
        case Decoding::swapBytes:
        {
            // Reverses each sample on its own: the 24-bit bytes 12 34 56 become 56 34 12.
            // Single-byte samples pass unchanged.
            const int n = c.bitsPerSample / 8;
            for (int i = 0; i < samples; ++i, from += n, to += n)
                for (int b = 0; b < n; ++b)
                    to[b] = from[n - 1 - b];
            break;
        }
        case Decoding::aiffToWav:
        {
            const int n = c.bitsPerSample / 8;
            for (int i = 0; i < samples; ++i, from += n, to += n)
            {
                // AIFF stores 8-bit samples signed and WAV stores them unsigned. Flipping the top
                // bit adds 128: 0x80 (-128) becomes 0x00, and silence becomes 0x80.
                if (n == 1)
                    to[0] = (uint8) (from[0] ^ 0x80);
                else
                    for (int b = 0; b < n; ++b)
                        to[b] = from[c.sourceBigEndian ? n - 1 - b : b];
            }
            break;
        }
        case Decoding::muLaw:
        case Decoding::aLaw:
            for (int i = 0; i < samples; ++i)
            {
                const auto v = (uint16) (c.decoding == Decoding::muLaw ? expandMuLaw (from[i]) : expandALaw (from[i]));
                // Written low byte first by hand, so the result is little-endian on any host.
                to[2 * i] = (uint8) v;
                to[2 * i + 1] = (uint8) (v >> 8);
            }
            break;
        case Decoding::float64:
            for (int i = 0; i < samples; ++i, from += 8, to += 4)
            {
                const uint64 bits = c.sourceBigEndian ? ((uint64) be32 (from) << 32) | be32 (from + 4) : le64 (from);
                double value;
                std::memcpy (&value, &bits, sizeof (value));
                // Rounded to the nearest float; beyond the float range it is an infinity (a
                // cast would be undefined there), as in any other decoder's float output.
                float rounded;
                // NaN has to be named here, because it fails every comparison and would otherwise
                // end up as an infinity.
                if (std::isnan (value) || std::abs (value) <= (double) std::numeric_limits<float>::max())
                    rounded = (float) value;
                else
                    rounded = value > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
                // These comparisons are false for NaN, which therefore does not count as lost;
                // neither does an infinity that stays one. 0.5 converts exactly, while 0.1 does
                // not and sets the flag, as does a finite value that became an infinity.
                if (std::isless ((double) rounded, value) || std::isgreater ((double) rounded, value))
                    lost = true;
                uint32 out;
                std::memcpy (&out, &rounded, sizeof (out));
                to[0] = (uint8) out;
                to[1] = (uint8) (out >> 8);
                to[2] = (uint8) (out >> 16);
                to[3] = (uint8) (out >> 24);
            }
            break;
    }
    return lost;
}
} // namespace

// The file as JUCE's reader sees it: our header, then the checked stretch of samples, decoded
// frame by frame where JUCE does not read them as they are.
class CheckedReader::View : public juce::InputStream
{
public:
    // Takes over the source and the header. What is needed of `checked` is copied, so it may go
    // away afterwards. `offset` counts source bytes and `length` view bytes, two units that differ
    // whenever samples are decoded.
    View (std::unique_ptr<juce::InputStream> source, juce::MemoryBlock headerBytes, const InputCheck& checked)
        : file (std::move (source)), header (std::move (headerBytes)), check (layoutOf (checked)), offset (checked.dataOffset),
          length (checked.numFrames * checked.viewBytesPerFrame()), sourceFrameBytes (checked.bytesPerFrame),
          viewFrameBytes (checked.viewBytesPerFrame())
    {
        if (check.decoding != Decoding::asIs)
        {
            // A fixed stretch at a time, whatever is asked for: the memory stays the same for any file.
            sourceScratch.resize ((size_t) (scratchFrames * sourceFrameBytes));
            // For stereo doubles this is 2048 * 8 = 16384 bytes, with 32768 on the source side.
            viewScratch.resize ((size_t) (scratchFrames * viewFrameBytes));
        }
    }

    int64 getTotalLength() override { return (int64) header.getSize() + length; }
    bool isExhausted() override { return position >= getTotalLength(); }
    int64 getPosition() override { return position; }

    bool setPosition (int64 newPosition) override
    {
        // Only the view's own position moves; the source is positioned when samples are next read.
        // Out-of-range positions are clamped rather than refused.
        position = juce::jlimit ((int64) 0, getTotalLength(), newPosition);
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        auto* dest = static_cast<char*> (destBuffer);
        int done = 0;
        const auto headerSize = (int64) header.getSize();

        // A request may span the header and the samples: at position 40 of a 44-byte header, 100
        // bytes are 4 from the header and 96 from the samples.
        if (position < headerSize && maxBytesToRead > 0)
        {
            const int n = (int) std::min<int64> (maxBytesToRead, headerSize - position);
            std::memcpy (dest, static_cast<const char*> (header.getData()) + position, (size_t) n);
            position += n;
            done += n;
        }

        // Limited to the checked length, so reaching the regular end is not a short read.
        const int64 wanted = std::min<int64> (maxBytesToRead - done, getTotalLength() - position);
        if (wanted > 0)
        {
            const int got = check.decoding == Decoding::asIs ? readAsIs (dest + done, (int) wanted, position - headerSize)
                                                             : readDecoded (dest + done, (int) wanted, position - headerSize);
            // Set when the source gave less than the check promised, and never cleared. For a
            // stream of unknown length this is how its end is noticed.
            if (got < wanted)
                shortRead = true;
            position += got;
            done += got;
            // The furthest point reached, so reading a stretch twice does not count it twice.
            delivered = std::max (delivered, position - headerSize);
        }
        return done;
    }

    bool shortRead = false, lostPrecision = false;
    int64 delivered = 0; // bytes of the samples handed out, counted from their start

    // Rounds down: a frame handed out in part is not counted.
    int64 framesDelivered() const { return delivered / viewFrameBytes; }

private:
    // Here the source and the view have the same layout, so an offset into the samples is the same
    // in both.
    int readAsIs (char* dest, int wanted, int64 at)
    {
        int got = 0;
        if (file->setPosition (offset + at))
            got = file->read (dest, wanted);
        return std::max (0, got);
    }

    int readDecoded (char* dest, int wanted, int64 at)
    {
        int done = 0;
        while (done < wanted)
        {
            // `at` counts view bytes and need not lie on a frame boundary. For mono mu-law, at 5
            // and wanted 4 give frame 2, byte 1 within it and 3 frames to read; 4 of the 6 decoded
            // bytes are copied.
            const int64 frame = at / viewFrameBytes;
            const int within = (int) (at % viewFrameBytes);
            const int frames = (int) std::min<int64> (scratchFrames, (within + (wanted - done) + viewFrameBytes - 1) / viewFrameBytes);

            int got = 0;
            // The source is always read from the start of a frame. A request that stops inside a
            // frame makes the next one read that frame again, so over a forward-only source
            // requests have to end on frame boundaries.
            if (file->setPosition (offset + frame * sourceFrameBytes))
                got = std::max (0, file->read (sourceScratch.data(), frames * sourceFrameBytes));
            // Bytes of an incomplete last frame are dropped here and never decoded.
            const int whole = got / sourceFrameBytes;
            if (decodeFrames (check, sourceScratch.data(), viewScratch.data(), whole))
                lostPrecision = true;

            const int n = std::min (whole * viewFrameBytes - within, wanted - done);
            // Happens when no whole frame arrived: n is then 0, or negative by the bytes already
            // passed within the frame.
            if (n <= 0)
                break;
            std::memcpy (dest + done, viewScratch.data() + within, (size_t) n);
            done += n;
            at += n;
            // The source came back short, so asking again would bring nothing more.
            if (whole < frames)
                break;
        }
        return done;
    }

    static constexpr int scratchFrames = 2048;

    // What decodeFrames() needs, without the metadata a check carries.
    static InputCheck layoutOf (const InputCheck& c)
    {
        InputCheck layout;
        layout.decoding = c.decoding;
        layout.numChannels = c.numChannels;
        layout.bitsPerSample = c.bitsPerSample;
        layout.sourceBigEndian = c.sourceBigEndian;
        return layout;
    }

    std::unique_ptr<juce::InputStream> file;
    juce::MemoryBlock header;
    // Holds only the four fields layoutOf() copies; the others have their default values and must
    // not be relied on in this class.
    const InputCheck check;
    // `position` counts from the start of the view's header, so a sample's offset is position less
    // the header's size.
    int64 offset, length, position = 0;
    int sourceFrameBytes, viewFrameBytes;
    std::vector<uint8> sourceScratch, viewScratch;
};

// On any failure `reader` stays null, and so do `view` and `flac`. Those two only point into what
// `reader` owns, and tell the methods below which kind of input they serve.
CheckedReader::CheckedReader (std::unique_ptr<juce::InputStream> stream, const InputCheck& check)
{
    if (! check.ok() || stream == nullptr)
        return;

    if (check.container == Container::flac)
    {
        auto owned = std::make_unique<FlacReader> (std::move (stream), check);
        // A reader that failed while being set up is dropped here together with its stream, and
        // its message is not kept.
        if (owned->error().isEmpty())
        {
            flac = owned.get();
            reader = std::move (owned);
        }
        return;
    }

    auto owned = std::make_unique<View> (std::move (stream), canonicalHeader (check), check);
    // Kept because createReaderFor() takes ownership of the view, and its counters are still
    // needed afterwards.
    auto* raw = owned.get();

    std::unique_ptr<juce::AudioFormat> format;
    if (check.viewIsWav())
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();

    reader.reset (format->createReaderFor (owned.release(), true)); // deletes the view on failure
    if (reader == nullptr)
        return;

    // What JUCE read from our header must be what we checked; anything else means the two
    // disagree about a format and the samples would be misread.
    if ((int) reader->numChannels != check.numChannels || (int) reader->bitsPerSample != check.bitsPerSample
        || reader->usesFloatingPointData != check.isFloat || reader->lengthInSamples != check.numFrames
        || ! std::equal_to<double>() (reader->sampleRate, check.sampleRate)) // exact: the header stores it as is
    {
        reader.reset();
        return;
    }
    // Set last on purpose: resetting `reader` above deletes the view, and an earlier assignment
    // would leave this pointing at freed memory.
    view = raw;
}

CheckedReader::~CheckedReader() = default;

bool CheckedReader::hitShortRead() const
{
    // For FLAC this is the end of a stream whose length was not announced. Other failures of a
    // FLAC input show in error().
    if (flac != nullptr)
        return flac->ended();
    return view != nullptr && view->shortRead;
}

juce::int64 CheckedReader::framesDelivered() const
{
    if (flac != nullptr)
        return flac->framesDelivered();
    return view != nullptr ? view->framesDelivered() : 0;
}

// Only FLAC input has messages of its own. For the other containers a problem during reading shows
// in hitShortRead().
juce::String CheckedReader::error() const { return flac != nullptr ? flac->error() : juce::String(); }

// Must be called after the last samples are read for a FLAC input's remaining frames and MD5
// signature to be checked. The other containers carry nothing to compare, so the result is empty.
juce::String CheckedReader::finish() { return flac != nullptr ? flac->finish() : juce::String(); }

// Only 64-bit float input can set this, and only for the samples read so far.
bool CheckedReader::lostPrecision() const { return view != nullptr && view->lostPrecision; }

//==============================================================================
juce::int64 bextTimeReference (const juce::MemoryBlock& bext)
{
    // description 256, originator 32, reference 32, date 10, time 8, then the reference.
    constexpr size_t at = 256 + 32 + 32 + 10 + 8;
    // The reference is at byte 338 and takes eight, so a chunk under 346 bytes has none; -1 says
    // so.
    if (bext.getSize() < at + 8)
        return -1;
    const auto* p = static_cast<const uint8*> (bext.getData()) + at;
    return (int64) le64 (p);
}

std::vector<ChunkPosition> listWavChunks (juce::InputStream& stream)
{
    std::vector<ChunkPosition> chunks;
    const int64 fileSize = stream.getTotalLength();
    // Starts behind the 12-byte RIFF header without looking at it. A stream of unknown length
    // reports a negative size and gives an empty list.
    for (int64 pos = 12; pos + 8 <= fileSize && chunks.size() < (size_t) maximumChunks;)
    {
        uint8 header[8];
        if (! readAt (stream, pos, header, 8))
            break;
        // Read as little-endian and listed as claimed, even if it exceeds the file; such a chunk
        // is the last one listed, since the next position lies beyond the end.
        const uint64 size = le32 (header + 4);
        // The position stored is that of the chunk's contents, eight bytes after its header.
        chunks.push_back ({ juce::String::fromUTF8 ((const char*) header, 4), pos + 8, (int64) size });
        pos += 8 + (int64) size + (int64) (size & 1);
    }
    return chunks;
}
} // namespace tavo::render
