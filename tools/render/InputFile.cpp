// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputFile.h"

#include <cstring>
#include <functional>

namespace tavo::render
{
namespace
{
using juce::int64;
using juce::uint16;
using juce::uint32;
using juce::uint64;
using juce::uint8;

uint32 le32 (const uint8* p) { return (uint32) p[0] | ((uint32) p[1] << 8) | ((uint32) p[2] << 16) | ((uint32) p[3] << 24); }
uint16 le16 (const uint8* p) { return (uint16) (p[0] | (p[1] << 8)); }
uint64 le64 (const uint8* p) { return (uint64) le32 (p) | ((uint64) le32 (p + 4) << 32); }
uint32 be32 (const uint8* p) { return ((uint32) p[0] << 24) | ((uint32) p[1] << 16) | ((uint32) p[2] << 8) | (uint32) p[3]; }
uint16 be16 (const uint8* p) { return (uint16) ((p[0] << 8) | p[1]); }

bool isId (const uint8* p, const char* id) { return std::memcmp (p, id, 4) == 0; }

// A chunk id for a message: printable as it is, anything else as hex escapes.
juce::String idText (const uint8* p)
{
    juce::String text;
    for (int i = 0; i < 4; ++i)
    {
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

bool readAt (juce::InputStream& stream, int64 position, void* dest, int numBytes)
{
    return stream.setPosition (position) && stream.read (dest, numBytes) == numBytes;
}

const juce::String unsupportedFile = "not a supported audio file (WAV, AIFF), or it is damaged";

juce::String channelsError (int numChannels)
{
    return "input has " + juce::String (numChannels) + " channels; only mono and stereo files can be rendered";
}

juce::String bitsError (int bits, bool isFloat)
{
    return juce::String (bits) + "-bit " + (isFloat ? "float" : "integer")
           + " samples are not supported: only 8, 16, 24 and 32-bit integer and 32-bit float";
}

juce::String rateError (const juce::String& rate)
{
    return "input sample rate " + rate + " Hz is not supported (allowed " + juce::String (minimumInputSampleRate, 0) + " to "
           + juce::String (maximumInputSampleRate, 0) + " Hz)";
}

juce::String truncatedError (uint64 announcedFrames)
{
    return "input file is truncated: its header announces " + juce::String ((int64) std::min<uint64> (announcedFrames, (uint64) INT64_MAX))
           + " samples but the file holds fewer";
}

bool isSupportedBits (int bits, bool isFloat)
{
    return isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// Chunks every writer adds that carry nothing for the user; not worth a note.
bool isQuietChunk (const uint8* id)
{
    for (const auto* quiet : { "JUNK", "junk", "PAD ", "FLLR", "fact", "ds64", "FVER", "MARK", "COMT" })
        if (isId (id, quiet))
            return true;
    return false;
}

struct Walk
{
    InputCheck& check;
    juce::StringArray skipped;

    void skip (const uint8* id)
    {
        if (! isQuietChunk (id) && ! skipped.contains (idText (id)))
            skipped.add (idText (id));
    }

    // Copies a metadata chunk we carry, unless it is beyond what we would carry.
    void carry (juce::InputStream& stream, const uint8* id, int64 contents, uint64 size, juce::MemoryBlock& into)
    {
        if (size > (uint64) maximumCarriedChunkBytes)
        {
            check.notes.add (idText (id) + " chunk of " + juce::String ((int64) size) + " bytes not carried (larger than "
                             + juce::String (maximumCarriedChunkBytes >> 20) + " MiB)");
            return;
        }
        if (! into.isEmpty())
        {
            check.notes.add ("a second " + idText (id) + " chunk was not carried");
            return;
        }
        into.setSize ((size_t) size, false);
        if (! readAt (stream, contents, into.getData(), (int) size))
            into.reset();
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
    const bool rf64 = isId (head, "RF64");
    c.container = rf64 ? Container::rf64 : Container::wav;
    const juce::String kind = rf64 ? "RF64" : "WAV";
    const auto damaged = [&kind] (const juce::String& what) { return "damaged " + kind + " file: " + what; };

    const uint64 riffSize = le32 (head + 4);
    const int64 riffEnd = (! rf64 && riffSize >= 4) ? (int64) std::min<uint64> (8 + riffSize, (uint64) fileSize) : fileSize;

    Walk walk { c, {} };
    uint8 fmt[40] {};
    uint64 fmtSize = 0, dataSize = 0, ds64DataSize = 0;
    bool haveFmt = false, haveData = false, haveDs64 = false;
    int64 dataStart = 0;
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
            c.error = damaged ("cannot read the chunk at byte " + juce::String (pos));
            return;
        }
        uint64 size = le32 (header + 4);
        const int64 contents = pos + 8;
        const uint64 remaining = (uint64) (fileSize - contents);

        if (isId (header, "data"))
        {
            if (haveData)
            {
                c.error = damaged ("two 'data' chunks");
                return;
            }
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
            if (size > remaining)
                break; // truncated: reported once the format is known
            pos = contents + (int64) size + (int64) (size & 1);
            continue;
        }

        if (size > remaining)
        {
            // Bytes after the end of the RIFF (a tag appended by some tool) are not ours to judge.
            if (pos >= riffEnd && haveFmt && haveData)
                break;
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
            if (! readAt (stream, contents, fmt, (int) std::min<uint64> (size, sizeof (fmt))))
            {
                c.error = damaged ("cannot read the 'fmt ' chunk");
                return;
            }
        }
        else if (isId (header, "ds64"))
        {
            uint8 ds64[28];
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

        pos = contents + (int64) size + (int64) (size & 1);
    }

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

    const uint16 tag = le16 (fmt);
    bool isFloat = false;
    if (tag == 3)
    {
        isFloat = true;
    }
    else if (tag == 0xfffe)
    {
        if (fmtSize < 40 || le16 (fmt + 16) < 22)
        {
            c.error = damaged ("the extensible 'fmt ' chunk is too short");
            return;
        }
        // The sub-format GUID: PCM (1) or float (3) followed by the standard tail.
        static const uint8 tail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        const uint32 sub = le32 (fmt + 24);
        if ((sub != 1 && sub != 3) || std::memcmp (fmt + 28, tail, sizeof (tail)) != 0)
        {
            juce::String guid;
            for (int i = 24; i < 40; ++i)
                guid << juce::String::toHexString ((int) fmt[i]).paddedLeft ('0', 2);
            c.error = "extensible WAV with an unknown sub-format (" + guid + "): only PCM and float are supported";
            return;
        }
        isFloat = sub == 3;
    }
    else if (tag != 1)
    {
        c.error = "WAV format tag 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4)
                  + " (compressed or unknown) is not supported: only PCM and float";
        return;
    }

    const int channels = le16 (fmt + 2);
    const uint32 rate = le32 (fmt + 4);
    const int blockAlign = le16 (fmt + 12);
    const int bits = le16 (fmt + 14);

    if (channels < 1 || channels > 2)
    {
        c.error = channelsError (channels);
        return;
    }
    if (! isSupportedBits (bits, isFloat))
    {
        c.error = bitsError (bits, isFloat);
        return;
    }
    const int bytesPerFrame = channels * bits / 8;
    if (blockAlign != bytesPerFrame)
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
    if (dataSize > (uint64) (fileSize - dataStart))
    {
        c.error = truncatedError (dataSize / (uint64) bytesPerFrame);
        return;
    }

    c.numChannels = channels;
    c.bitsPerSample = bits;
    c.isFloat = isFloat;
    c.littleEndian = true;
    c.sampleRate = (double) rate;
    c.bytesPerFrame = bytesPerFrame;
    c.dataOffset = dataStart;
    c.numFrames = (int64) (dataSize / (uint64) bytesPerFrame);
    walk.finishNotes();
}

//==============================================================================
void checkAiff (juce::InputStream& stream, const uint8* head, int64 fileSize, InputCheck& c)
{
    const bool aifc = isId (head + 8, "AIFC");
    c.container = aifc ? Container::aifc : Container::aiff;
    const juce::String kind = aifc ? "AIFF-C" : "AIFF";
    const auto damaged = [&kind] (const juce::String& what) { return "damaged " + kind + " file: " + what; };

    const uint64 formSize = be32 (head + 4);
    const int64 formEnd = formSize >= 4 ? (int64) std::min<uint64> (8 + formSize, (uint64) fileSize) : fileSize;

    Walk walk { c, {} };
    uint8 comm[22] {};
    uint64 commSize = 0, ssndSize = 0;
    bool haveComm = false, haveSsnd = false;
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
            ssndSize = size;
            if (size > remaining)
                break; // truncated: reported once the format is known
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
    if (commSize < (aifc ? 22u : 18u))
    {
        c.error = damaged ("the 'COMM' chunk is " + juce::String ((int64) commSize) + " bytes, too short for a format");
        return;
    }

    const int channels = (juce::int16) be16 (comm);
    const uint32 frames = be32 (comm + 2);
    const int bits = (juce::int16) be16 (comm + 6);
    const uint8* rate = comm + 8;

    bool isFloat = false, littleEndian = false;
    if (aifc)
    {
        const uint8* compression = comm + 18;
        if (isId (compression, "sowt"))
            littleEndian = true;
        else if (isId (compression, "fl32") || isId (compression, "FL32"))
            isFloat = true;
        else if (! isId (compression, "NONE") && ! isId (compression, "twos"))
        {
            c.error = "AIFF-C compression " + idText (compression) + " is not supported: only NONE, twos, sowt and fl32";
            return;
        }
    }

    if (channels < 1 || channels > 2)
    {
        c.error = channelsError (channels);
        return;
    }
    if (! isSupportedBits (bits, isFloat))
    {
        c.error = bitsError (bits, isFloat);
        return;
    }

    // The rate is an 80-bit extended float. Taken as JUCE takes it (the whole-number part of
    // a positive value below 2^30); anything else is no sample rate.
    const int exponent = be16 (rate);
    if ((rate[0] & 0x80) != 0 || exponent < 0x4000 || exponent > 0x401c)
    {
        c.error = rateError ("(unreadable)");
        return;
    }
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

    const int bytesPerFrame = channels * bits / 8;
    const uint64 needed = (uint64) frames * (uint64) bytesPerFrame;
    uint8 ssnd[8];
    if (ssndSize < 8 || ! readAt (stream, ssndContents, ssnd, 8))
    {
        c.error = frames == 0 ? damaged ("the 'SSND' chunk is too short") : truncatedError (frames);
        return;
    }
    const uint64 offset = be32 (ssnd);
    if (offset > ssndSize - 8)
    {
        c.error = damaged ("the 'SSND' chunk's data offset " + juce::String ((int64) offset) + " lies beyond the chunk");
        return;
    }
    // (The chunk may claim more than the file holds, so the start itself can lie beyond it.)
    const int64 dataStart = ssndContents + 8 + (int64) offset;
    if (needed > ssndSize - 8 - offset || dataStart > fileSize || needed > (uint64) (fileSize - dataStart))
    {
        c.error = truncatedError (frames);
        return;
    }

    c.numChannels = channels;
    c.bitsPerSample = bits;
    c.isFloat = isFloat;
    c.littleEndian = littleEndian;
    c.sampleRate = (double) wholeRate;
    std::memcpy (c.aiffRate, rate, 10);
    c.bytesPerFrame = bytesPerFrame;
    c.dataOffset = dataStart;
    c.numFrames = (int64) frames;
    walk.finishNotes();
}

//==============================================================================
void putLe16 (juce::MemoryOutputStream& out, int v) { out.writeShort ((short) v); }
void putLe32 (juce::MemoryOutputStream& out, uint32 v) { out.writeInt ((int) v); }
void putId (juce::MemoryOutputStream& out, const char* id) { out.write (id, 4); }

// The canonical header the view starts with: a format chunk of our own and the data chunk's
// header; the checked samples follow it.
juce::MemoryBlock canonicalHeader (const InputCheck& c)
{
    juce::MemoryOutputStream out;
    const uint64 dataBytes = (uint64) c.numFrames * (uint64) c.bytesPerFrame;

    if (c.container == Container::wav || c.container == Container::rf64)
    {
        const bool large = dataBytes + 36 > 0xffffffffu;
        putId (out, large ? "RF64" : "RIFF");
        putLe32 (out, large ? 0xffffffffu : (uint32) (dataBytes + 36));
        putId (out, "WAVE");
        if (large)
        {
            putId (out, "ds64");
            putLe32 (out, 28);
            out.writeInt64 ((int64) (dataBytes + 36 + 36));
            out.writeInt64 ((int64) dataBytes);
            out.writeInt64 (c.numFrames);
            putLe32 (out, 0);
        }
        putId (out, "fmt ");
        putLe32 (out, 16);
        putLe16 (out, c.isFloat ? 3 : 1);
        putLe16 (out, c.numChannels);
        putLe32 (out, (uint32) c.sampleRate);
        putLe32 (out, (uint32) c.sampleRate * (uint32) c.bytesPerFrame);
        putLe16 (out, c.bytesPerFrame);
        putLe16 (out, c.bitsPerSample);
        putId (out, "data");
        putLe32 (out, large ? 0xffffffffu : (uint32) dataBytes);
    }
    else
    {
        const bool aifc = c.container == Container::aifc;
        const uint32 commSize = aifc ? 24 : 18;
        putId (out, "FORM");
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
    const int64 fileSize = stream.getTotalLength();
    uint8 head[12];

    if (fileSize < 12 || ! readAt (stream, 0, head, 12))
        c.error = unsupportedFile;
    else if ((isId (head, "RIFF") || isId (head, "RF64")) && isId (head + 8, "WAVE"))
        checkWav (stream, head, fileSize, c);
    else if (isId (head, "RIFX") || isId (head, "BW64"))
        c.error = juce::String (isId (head, "RIFX") ? "big-endian WAV (RIFX)" : "BW64") + " files are not supported";
    else if (isId (head, "FORM") && (isId (head + 8, "AIFF") || isId (head + 8, "AIFC")))
        checkAiff (stream, head, fileSize, c);
    else
        c.error = unsupportedFile;

    if (! c.ok())
    {
        c.bext.reset();
        c.ixml.reset();
    }
    return c;
}

//==============================================================================
// The file as JUCE's reader sees it: our header, then the checked stretch of samples.
class CheckedReader::View : public juce::InputStream
{
public:
    View (std::unique_ptr<juce::InputStream> source, juce::MemoryBlock headerBytes, int64 dataOffset, int64 dataBytes)
        : file (std::move (source)), header (std::move (headerBytes)), offset (dataOffset), length (dataBytes)
    {
    }

    int64 getTotalLength() override { return (int64) header.getSize() + length; }
    bool isExhausted() override { return position >= getTotalLength(); }
    int64 getPosition() override { return position; }

    bool setPosition (int64 newPosition) override
    {
        position = juce::jlimit ((int64) 0, getTotalLength(), newPosition);
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        auto* dest = static_cast<char*> (destBuffer);
        int done = 0;
        const auto headerSize = (int64) header.getSize();

        if (position < headerSize && maxBytesToRead > 0)
        {
            const int n = (int) std::min<int64> (maxBytesToRead, headerSize - position);
            std::memcpy (dest, static_cast<const char*> (header.getData()) + position, (size_t) n);
            position += n;
            done += n;
        }

        const int64 wanted = std::min<int64> (maxBytesToRead - done, getTotalLength() - position);
        if (wanted > 0)
        {
            int got = 0;
            if (file->setPosition (offset + position - headerSize))
                got = file->read (dest + done, (int) wanted);
            if (got < wanted)
                shortRead = true;
            got = std::max (0, got);
            position += got;
            done += got;
        }
        return done;
    }

    bool shortRead = false;

private:
    std::unique_ptr<juce::InputStream> file;
    juce::MemoryBlock header;
    int64 offset, length, position = 0;
};

CheckedReader::CheckedReader (std::unique_ptr<juce::InputStream> stream, const InputCheck& check)
{
    if (! check.ok() || stream == nullptr)
        return;

    auto owned = std::make_unique<View> (std::move (stream), canonicalHeader (check), check.dataOffset,
                                         check.numFrames * check.bytesPerFrame);
    auto* raw = owned.get();

    const bool wav = check.container == Container::wav || check.container == Container::rf64;
    std::unique_ptr<juce::AudioFormat> format;
    if (wav)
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
    view = raw;
}

CheckedReader::~CheckedReader() = default;

bool CheckedReader::hitShortRead() const { return view != nullptr && view->shortRead; }

//==============================================================================
juce::int64 bextTimeReference (const juce::MemoryBlock& bext)
{
    // description 256, originator 32, reference 32, date 10, time 8, then the reference.
    constexpr size_t at = 256 + 32 + 32 + 10 + 8;
    if (bext.getSize() < at + 8)
        return -1;
    const auto* p = static_cast<const uint8*> (bext.getData()) + at;
    return (int64) le64 (p);
}

std::vector<ChunkPosition> listWavChunks (juce::InputStream& stream)
{
    std::vector<ChunkPosition> chunks;
    const int64 fileSize = stream.getTotalLength();
    for (int64 pos = 12; pos + 8 <= fileSize && chunks.size() < (size_t) maximumChunks;)
    {
        uint8 header[8];
        if (! readAt (stream, pos, header, 8))
            break;
        const uint64 size = le32 (header + 4);
        chunks.push_back ({ juce::String::fromUTF8 ((const char*) header, 4), pos + 8, (int64) size });
        pos += 8 + (int64) size + (int64) (size & 1);
    }
    return chunks;
}
} // namespace tavo::render
