// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builds WAV and AIFF files byte by byte, so a test can write exactly the header a hostile
// or unusual file has, lies included.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tavo::test
{
// A growing byte buffer whose append methods return the object itself, so a header can be written
// as one chain in file order. The values go in as given, with no check that they agree, which is
// what lets a test write a false header. A chain started on a temporary is valid until the end of
// the full expression, long enough to be copied into a chunk.
struct Bytes
{
    std::vector<uint8_t> data;

    // Copies exactly four characters and no terminator, so shorter names need their spaces, as in
    // "fmt " and "cue ".
    Bytes& id (const char* four)
    {
        data.insert (data.end(), four, four + 4);
        return *this;
    }
    // Keeps the low 16 bits and drops the rest without a warning: 0x12345 is stored as 45 23.
    Bytes& le16 (uint32_t v) { return raw ({ uint8_t (v), uint8_t (v >> 8) }); }
    Bytes& le32 (uint32_t v) { return raw ({ uint8_t (v), uint8_t (v >> 8), uint8_t (v >> 16), uint8_t (v >> 24) }); }
    // The low half goes first, so 0x123456789 becomes 89 67 45 23 01 00 00 00.
    Bytes& le64 (uint64_t v) { return le32 (uint32_t (v)).le32 (uint32_t (v >> 32)); }
    Bytes& be16 (uint32_t v) { return raw ({ uint8_t (v >> 8), uint8_t (v) }); }
    Bytes& be32 (uint32_t v) { return raw ({ uint8_t (v >> 24), uint8_t (v >> 16), uint8_t (v >> 8), uint8_t (v) }); }
    Bytes& raw (std::initializer_list<uint8_t> bytes)
    {
        data.insert (data.end(), bytes);
        return *this;
    }
    Bytes& append (const Bytes& other)
    {
        data.insert (data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    Bytes& text (const std::string& s)
    {
        data.insert (data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& zeros (size_t n)
    {
        data.insert (data.end(), n, 0);
        return *this;
    }
    size_t size() const { return data.size(); }

    bool writeTo (const juce::File& file) const { return file.replaceWithData (data.data(), data.size()); }
    juce::MemoryBlock block() const { return { data.data(), data.size() }; }
};

// A RIFF chunk; `declared` overrides the size field (a lying header), the contents stay as given.
inline Bytes chunk (const char* id, const Bytes& contents, int64_t declared = -1)
{
    Bytes b;
    // The override is 64 bits wide so that 0xffffffff stays a positive size and is not taken for
    // the -1 that means "use the real size". An override of 0 is valid too.
    b.id (id).le32 (declared >= 0 ? uint32_t (declared) : uint32_t (contents.size())).append (contents);
    // Chunks start on even offsets, so odd contents get a pad byte that the size field does not
    // count: 3 bytes give a size of 3 and 12 bytes in all. With an overridden size nothing is
    // padded.
    if (declared < 0 && (contents.size() & 1) != 0)
        b.zeros (1);
    return b;
}

inline Bytes fmtChunk (uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, int blockAlign = -1)
{
    // Derived as channels times bits over 8, so stereo 16-bit gives 4. The division rounds down:
    // 20-bit stereo would give 5, so a test that stores such samples in 3 bytes passes 6 itself.
    const uint32_t align = blockAlign >= 0 ? uint32_t (blockAlign) : channels * bits / 8;
    Bytes f;
    f.le16 (tag).le16 (channels).le32 (rate).le32 (rate * align).le16 (align).le16 (bits);
    return chunk ("fmt ", f);
}

// A stereo 16-bit ramp of `frames` frames.
inline Bytes pcm16 (int frames, int channels = 2)
{
    // Interleaved values rising by 37 and wrapping at 65536, so neighbouring samples differ and a
    // shift by one sample or one channel is visible. Frame 0 holds 0 and 37, frame 1 holds 74 and
    // 111.
    Bytes d;
    for (int i = 0; i < frames * channels; ++i)
        d.le16 (uint32_t ((i * 37) & 0xffff));
    return d;
}

inline Bytes riff (std::initializer_list<Bytes> chunks, const char* magic = "RIFF")
{
    Bytes body;
    body.id ("WAVE");
    for (const auto& c : chunks)
        body.append (c);
    Bytes b;
    // The size counts "WAVE" and the chunks but not the eight bytes before them. It is the true
    // size for RF64 and BW64 as well, because only the first four characters change.
    b.id (magic).le32 (uint32_t (body.size())).append (body);
    return b;
}

// Like chunk, with the size in big-endian order. RIFX files are built from these chunks too.
inline Bytes aiffChunk (const char* id, const Bytes& contents, int64_t declared = -1)
{
    Bytes b;
    b.id (id).be32 (declared >= 0 ? uint32_t (declared) : uint32_t (contents.size())).append (contents);
    if (declared < 0 && (contents.size() & 1) != 0)
        b.zeros (1);
    return b;
}

// 80-bit extended 44100 and 48000.
inline Bytes rate44100() { Bytes b; return b.raw ({ 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }); }
// The exponent 0x400e less the bias 16383 is 15, so the top mantissa bit is worth 2^15 and the
// leading word 0xbb80 reads directly as 48000.
inline Bytes rate48000() { Bytes b; return b.raw ({ 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }); }

inline Bytes comm (int channels, uint32_t frames, int bits, const Bytes& rate, const char* compression = nullptr)
{
    Bytes c;
    c.be16 (uint32_t (channels)).be32 (frames).be16 (uint32_t (bits)).append (rate);
    // AIFF-C adds the compression type and its name. The two zeros are an empty name, one length
    // byte and one pad byte, which keeps the chunk even.
    if (compression != nullptr)
        c.id (compression).raw ({ 0, 0 });
    return aiffChunk ("COMM", c);
}

// The offset is only declared and no bytes are inserted for it, so a reader that honours it skips
// real samples: an offset of 4 with 600 stereo 16-bit frames leaves 599.
inline Bytes ssnd (const Bytes& samples, uint32_t offset = 0)
{
    Bytes s;
    s.be32 (offset).be32 (0).append (samples);
    return aiffChunk ("SSND", s);
}

inline Bytes form (const char* type, std::initializer_list<Bytes> chunks)
{
    Bytes body;
    body.id (type);
    for (const auto& c : chunks)
        body.append (c);
    Bytes b;
    b.id ("FORM").be32 (uint32_t (body.size())).append (body);
    return b;
}

// A bext chunk's contents (version 1: with a UMID and nothing in the loudness fields).
inline Bytes bextContents (uint64_t timeReference, const std::string& description, const std::string& history)
{
    Bytes b;
    // Writes exactly n bytes: longer text is cut and shorter text is filled with zeros. Text that
    // fills its field, such as the 8-character time, gets no terminator.
    auto fixed = [&b] (const std::string& s, size_t n) {
        b.text (s.substr (0, n)).zeros (n - std::min (n, s.size()));
    };
    fixed (description, 256);
    fixed ("Tavo test", 32);
    fixed ("REF-0001", 32);
    fixed ("2026-01-02", 10);
    fixed ("03:04:05", 8);
    b.le64 (timeReference).le16 (1);
    for (int i = 0; i < 64; ++i)
        b.raw ({ uint8_t (0xa0 + i) }); // UMID
    b.zeros (190);
    b.text (history);
    return b;
}
} // namespace tavo::test
