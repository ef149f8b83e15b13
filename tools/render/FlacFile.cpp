// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlacFile.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <climits>
#include <cstring>
#include <vector>

namespace tavo::render
{
namespace
{
using juce::int64;
using juce::uint32;
using juce::uint64;
using juce::uint8;

// Checks, reads and writes FLAC through libFLAC's stream callbacks. checkFlac walks the metadata
// and fills an InputCheck, from which FlacReader decodes by way of a FlacView that puts a rebuilt
// header in front of the original frames. Decoding is pulled: readSamples asks next() for a frame,
// libFLAC calls back for bytes and hands over samples, and finish() drains the rest to test the
// MD5 signature. FlacWriter runs the other way, and its finish() completes the file. Callbacks of
// the decoder leave their errors as text, which the reader copies into failure.
uint32 be24 (const uint8* p) { return ((uint32) p[0] << 16) | ((uint32) p[1] << 8) | (uint32) p[2]; }
// FLAC's own fields are big-endian, but the lengths inside a Vorbis comment block are
// little-endian, so both readers are needed.
uint32 le32 (const uint8* p) { return (uint32) p[0] | ((uint32) p[1] << 8) | ((uint32) p[2] << 16) | ((uint32) p[3] << 24); }

juce::String damaged (const juce::String& what) { return "damaged FLAC file: " + what; }


// A null result covers both the types passed over silently and those unknown here; checkFlac tells
// them apart by the type number.
const char* blockName (int type)
{
    switch (type)
    {
        case 2: return "application data";
        case 5: return "cue sheet";
        case 6: return "picture";
        default: return nullptr; // padding, seek table: nothing for the user
    }
}

constexpr int streamInfoBytes = 34;

// The stream libFLAC decodes: "fLaC", the checked STREAMINFO as the only metadata block, then
// the input's frames from where its metadata ended.
struct FlacView
{
    std::unique_ptr<juce::InputStream> file;
    // 42 bytes: the marker, a block header of 4 and the 34 of STREAMINFO. It starts out as zeros,
    // which the upper two bytes of the block's size rely on.
    uint8 header[4 + 4 + streamInfoBytes] {};
    int headerUsed = 0;
    int64 framesStart = 0;
    // The seek to the first frame happens once, on the first read that goes past the header. From
    // then on the stream simply advances.
    bool positioned = false;
    bool reachedEnd = false; // a read found nothing more

    FlacView (std::unique_ptr<juce::InputStream> stream, const InputCheck& check) : file (std::move (stream)), framesStart (check.dataOffset)
    {
        std::memcpy (header, "fLaC", 4);
        header[4] = 0x80; // the last metadata block, type 0 (STREAMINFO)
        header[7] = streamInfoBytes;
        std::memcpy (header + 8, check.flacStreamInfo, streamInfoBytes);
    }

    // Serves the header first and then the file, within one call if need be: a first request for
    // 8192 bytes gets 42 from the header and up to 8150 from the file. It may return less than
    // wanted.
    size_t read (uint8* dest, size_t wanted)
    {
        size_t done = 0;
        if (headerUsed < (int) sizeof (header))
        {
            done = std::min (wanted, sizeof (header) - (size_t) headerUsed);
            std::memcpy (dest, header + headerUsed, done);
            headerUsed += (int) done;
        }
        if (done < wanted)
        {
            if (! positioned)
            {
                if (! file->setPosition (framesStart))
                    return done;
                positioned = true;
            }
            // JUCE takes the count as an int, so a larger request is capped instead of wrapping to
            // a negative number.
            const int got = file->read (dest + done, (int) std::min<size_t> (wanted - done, INT_MAX));
            if (got > 0)
                done += (size_t) got;
        }
        // A short read does not count as the end, only one that yields nothing. The flag stays
        // set, since errorCallback may ask for it later.
        reachedEnd = reachedEnd || done == 0;
        return done;
    }
};
} // namespace

//==============================================================================
void checkFlac (juce::InputStream& stream, const juce::uint8* head, int64 start, int64 fileSize, InputCheck& c)
{
    c.container = Container::flac;
    // The first bytes come from `head`: a stream cannot go back for them.
    const auto readAt = [&stream, head] (int64 position, void* dest, int numBytes) {
        // Positions below headBytes are copied from head and the remainder, if any, is read from
        // the stream. A request may straddle the border, and one that lies wholly in head does not
        // touch the stream.
        auto* to = static_cast<uint8*> (dest);
        while (numBytes > 0 && position < headBytes)
        {
            *to++ = head[position++];
            --numBytes;
        }
        return numBytes == 0 || (stream.setPosition (position) && stream.read (to, numBytes) == numBytes);
    };
    uint8 marker[4];
    if (start + 4 > fileSize || ! readAt (start, marker, 4) || std::memcmp (marker, "fLaC", 4) != 0)
    {
        c.error = "not a supported audio file (WAV, AIFF, FLAC), or it is damaged";
        return;
    }

    juce::StringArray skipped;
    bool haveComment = false, last = false; // the first block is STREAMINFO, or the file is refused
    int64 pos = start + 4;
    for (int blocks = 0; ! last; ++blocks)
    {
        // Blocks may be empty, so the file size alone would permit a very long chain of 4-byte
        // headers; the count puts a limit on the walk.
        if (blocks >= maximumChunks)
        {
            c.error = damaged ("more than " + juce::String (maximumChunks) + " metadata blocks");
            return;
        }
        uint8 header[4];
        if (pos + 4 > fileSize || ! readAt (pos, header, 4))
        {
            c.error = damaged ("the metadata ends before its last block");
            return;
        }
        // The top bit marks the last block and the other seven give the type: 0x84 is a Vorbis
        // comment (type 4) that ends the metadata.
        last = (header[0] & 0x80) != 0;
        const int type = header[0] & 0x7f;
        const int64 size = be24 (header + 1);
        const int64 contents = pos + 4;
        // The header was found to fit, so the difference is not negative. Comparing with what
        // remains, before anything is allocated or read, keeps a false size from leading past the
        // end of the file.
        if (size > fileSize - contents)
        {
            c.error = damaged ("metadata block " + juce::String (type) + " at byte " + juce::String (pos) + " claims "
                               + juce::String (size) + " bytes but only " + juce::String (fileSize - contents) + " remain");
            return;
        }

        if (blocks == 0 && type != 0)
        {
            c.error = damaged ("the first metadata block is not STREAMINFO");
            return;
        }
        if (type == 0)
        {
            // c.flacStreamInfo holds exactly 34 bytes, so the size has to be tested before the
            // read. Refusing a second block keeps the first from being overwritten.
            if (blocks != 0 || size != streamInfoBytes || ! readAt (contents, c.flacStreamInfo, streamInfoBytes))
            {
                c.error = damaged (blocks != 0 ? "a second STREAMINFO block" : "a STREAMINFO block of " + juce::String (size) + " bytes");
                return;
            }
        }
        else if (type == 4 && ! haveComment)
        {
            // At most 16 MiB (the size field has 24 bits), so always carried.
            juce::MemoryBlock comment ((size_t) size);
            // An empty block has nothing to read, and the tests on size below keep its data from
            // being looked at.
            if (size > 0 && ! readAt (contents, comment.getData(), (int) size))
            {
                c.error = damaged ("cannot read the Vorbis comment block");
                return;
            }
            // Kept when it holds entries: every libFLAC writer leaves one with just its vendor.
            const auto* p = static_cast<const uint8*> (comment.getData());
            // Held in 64 bits so that a huge vendor length cannot wrap in the sums below.
            const uint64 vendor = size >= 4 ? le32 (p) : 0;
            // The entry count follows the vendor string, so both 4-byte fields and the string must
            // fit. In a block of 40 bytes a vendor of 32 just passes (32 <= 40 - 8), and the count
            // is read from bytes 36 to 39.
            if (size >= 8 && vendor <= (uint64) size - 8 && le32 (p + 4 + vendor) > 0)
                c.vorbisComment = std::move (comment);
            // Set even if the block was not kept. A further comment block matches none of the
            // branches and is passed over without a note.
            haveComment = true;
        }
        else if (type == 127)
        {
            c.error = damaged ("metadata block type 127 (invalid)");
            return;
        }
        else if (const auto* name = blockName (type))
        {
            // Each kind is listed once: a file with five pictures gives a single "picture".
            if (! skipped.contains (name))
                skipped.add (name);
        }
        else if (type > 6 && ! skipped.contains ("metadata block " + juce::String (type)))
        {
            skipped.add ("metadata block " + juce::String (type));
        }
        // After the last block this is the position of the first frame, which becomes dataOffset.
        pos = contents + size;
    }

    // STREAMINFO: block sizes (16 bits each), frame sizes (24 each), then 20 bits of sample
    // rate, 3 of channels - 1, 5 of bits - 1, 36 of total samples, and the MD5 signature.
    const uint8* si = c.flacStreamInfo;
    const uint32 minBlock = ((uint32) si[0] << 8) | si[1];
    const uint32 maxBlock = ((uint32) si[2] << 8) | si[3];
    // For 44,100 Hz (0x0AC44) the bytes are 0x0A, 0xC4 and a high nibble of 4: 0xA000 + 0xC40 + 4.
    const uint32 rate = ((uint32) si[10] << 12) | ((uint32) si[11] << 4) | ((uint32) si[12] >> 4);
    // With si[12] at 0x42 and si[13] at 0xF0, the three channel bits are 001, which means 2
    // channels. The bit depth is split over both bytes: 0 and 1111 make 15, which means 16 bits.
    const int channels = ((si[12] >> 1) & 7) + 1;
    const int bits = (((si[12] & 1) << 4) | (si[13] >> 4)) + 1;
    const uint64 total = ((uint64) (si[13] & 0x0f) << 32) | ((uint64) si[14] << 24) | ((uint64) si[15] << 16) | ((uint64) si[16] << 8) | si[17];

    if (channels > 2)
    {
        c.error = "input has " + juce::String (channels) + " channels; only mono and stereo files can be rendered";
        return;
    }
    c.numChannels = channels;
    if (bits < 8)
    {
        c.error = juce::String (bits) + "-bit integer samples are not supported: only 8 to 32-bit integer, 32 and 64-bit float, mu-law and A-law";
        return;
    }
    // Rounded up to whole bytes: 12 bits become 16, and 20 become 24. validBits keeps the true
    // depth, which the decoder needs for its shift and for comparing frames.
    c.bitsPerSample = (bits + 7) / 8 * 8;
    c.validBits = bits;
    c.outputBits = c.bitsPerSample;
    c.isFloat = false;
    c.formatName = juce::String (bits) + "-bit FLAC";
    c.bytesPerFrame = channels * c.bitsPerSample / 8;
    if (! (rate >= minimumInputSampleRate && rate <= maximumInputSampleRate))
    {
        c.error = "input sample rate " + juce::String ((int64) rate) + " Hz is not supported (allowed "
                  + juce::String (minimumInputSampleRate, 0) + " to " + juce::String (maximumInputSampleRate, 0) + " Hz)";
        return;
    }
    // FLAC allows no maximum block size below 16 samples, and a minimum above the maximum
    // contradicts itself.
    if (maxBlock < 16 || minBlock > maxBlock)
    {
        c.error = damaged ("STREAMINFO gives block sizes " + juce::String ((int) minBlock) + " to " + juce::String ((int) maxBlock));
        return;
    }

    c.sampleRate = (double) rate;
    c.dataOffset = pos;
    c.lengthUnknown = total == 0; // written to a pipe: the end is found by decoding
    // -1 stands for no announced length, while numFrames gets an upper bound instead. The total
    // has 36 bits, so the conversion to a signed 64-bit number cannot overflow.
    c.announcedFrames = total == 0 ? -1 : (int64) total;
    // Unknown: as much as a stream may hold, counted in 32-bit samples.
    c.numFrames = total == 0 ? maximumStreamBytes / (4 * channels) : (int64) total;
    if (! skipped.isEmpty())
        c.notes.add ("not carried: " + skipped.joinIntoString (", "));
}

//==============================================================================
struct FlacReader::Decoder
{
    // The callbacks count samples in owner.decoded and read owner.announced, so the reader must
    // outlive this object, which it does by owning it.
    FlacReader& owner;
    FlacView view;
    FLAC__StreamDecoder* decoder = nullptr;
    int channels, bits;
    uint32 rate;
    // Two are enough because checkFlac refuses more than two channels and writeCallback refuses
    // frames that differ from STREAMINFO.
    std::vector<int> frame[2]; // the decoded frame being handed out, at the top of 32 bits
    // Samples from frameUsed up to frameSize are still to be handed out. Equal values mean that
    // another frame is needed, which is also the state at the start.
    int frameSize = 0, frameUsed = 0;
    juce::String error;

    Decoder (FlacReader& r, std::unique_ptr<juce::InputStream> stream, const InputCheck& check)
        : owner (r), view (std::move (stream), check), channels (check.numChannels), bits (check.validBits),
          rate ((uint32) check.sampleRate)
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
        {
            error = "cannot start the FLAC decoder";
            return;
        }
        // Has to be set before the init call, since libFLAC accepts settings only on a decoder
        // that is not yet initialised. The verdict comes from FLAC__stream_decoder_finish.
        FLAC__stream_decoder_set_md5_checking (decoder, true);
        if (FLAC__stream_decoder_init_stream (decoder, readCallback, nullptr, nullptr, nullptr, nullptr, writeCallback, nullptr,
                                              errorCallback, this)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            error = "cannot start the FLAC decoder";
    }

    ~Decoder()
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
    {
        auto& self = *static_cast<Decoder*> (data);
        // After an error, nothing more: libFLAC would otherwise go on searching for the next
        // frame through whatever follows, an endless stream included.
        if (self.error.isNotEmpty())
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        *bytes = self.view.read (buffer, *bytes);
        // Zero bytes must be reported as the end of the stream; with CONTINUE, libFLAC would go on
        // asking.
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* data)
    {
        auto& self = *static_cast<Decoder*> (data);
        if (self.error.isNotEmpty())
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        const auto& h = frame->header;
        // Every frame header repeats the format. A third channel would overrun frame, and another
        // bit depth would make the shift below wrong, so a mismatch ends the decoding.
        if ((int) h.channels != self.channels || (int) h.bits_per_sample != self.bits || h.sample_rate != self.rate)
        {
            self.error = damaged ("the frame at sample " + juce::String (self.owner.decoded) + " has " + juce::String ((int) h.channels)
                                  + " channel(s) of " + juce::String ((int) h.bits_per_sample) + " bits at "
                                  + juce::String ((int64) h.sample_rate) + " Hz, not what STREAMINFO says");
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // 16-bit samples are shifted by 16, so 1 becomes 65536 and full scale is the same for all
        // depths. The shift is done unsigned because a left shift of a negative int was undefined
        // before C++20.
        const int n = (int) h.blocksize, shift = 32 - self.bits;
        for (int ch = 0; ch < self.channels; ++ch)
        {
            self.frame[ch].resize ((size_t) n); // at most 65535 samples
            for (int i = 0; i < n; ++i)
                self.frame[ch][(size_t) i] = (int) ((uint32) buffer[ch][i] << shift);
        }
        // Replaces the previous frame, so next() may be called only when that one is used up or
        // meant to be dropped.
        self.frameSize = n;
        self.frameUsed = 0;
        self.owner.decoded += n;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
    {
        auto& self = *static_cast<Decoder*> (data);
        // The first error is kept: one damaged spot can make libFLAC report several in a row, and
        // the later ones are mere consequences.
        if (self.error.isNotEmpty())
            return;
        const auto at = juce::String (self.owner.decoded);
        // The stream ended inside a frame: that is what the user needs to hear, whatever
        // libFLAC made of the missing bytes.
        if (self.view.reachedEnd)
            self.error = self.owner.announced > 0 ? "input file is truncated: its header announces " + juce::String (self.owner.announced)
                                                        + " samples but the file holds fewer"
                                                  : "input file is truncated: it ends inside the frame after sample " + at;
        else if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)
            self.error = damaged ("the frame at sample " + at + " fails its CRC check");
        else if (status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC)
            self.error = damaged ("bytes that are not a frame after sample " + at);
        else if (status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER)
            self.error = damaged ("a bad frame header after sample " + at);
        else
            self.error = damaged ("a frame after sample " + at + " cannot be decoded");
    }

    // Decodes the next frame; false when none came (the error, or the end, says why).
    bool next()
    {
        if (error.isNotEmpty())
            return false;
        // Handles one metadata block or one frame. The first call may thus consume just the
        // STREAMINFO, and next() then returns false with neither an error nor the end; callers
        // have to try again.
        const bool ok = FLAC__stream_decoder_process_single (decoder);
        const auto state = FLAC__stream_decoder_get_state (decoder);
        // The states after END_OF_STREAM in libFLAC's enumeration are failures. A message already
        // set by a callback is more precise and is left in place.
        if (error.isEmpty() && (! ok || state > FLAC__STREAM_DECODER_END_OF_STREAM))
            error = damaged ("decoding stopped after sample " + juce::String (owner.decoded));
        // Unread samples are the sign that writeCallback has delivered a frame during this call.
        return error.isEmpty() && frameUsed < frameSize;
    }

    bool atEnd() const { return FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM; }
};

FlacReader::FlacReader (std::unique_ptr<juce::InputStream> stream, const InputCheck& check) : juce::AudioFormatReader (nullptr, "FLAC file")
{
    sampleRate = check.sampleRate;
    bitsPerSample = (unsigned int) check.bitsPerSample;
    numChannels = (unsigned int) check.numChannels;
    lengthInSamples = check.numFrames;
    usesFloatingPointData = false;
    // 0 means that no length was announced, which switches off the truncation tests. numFrames
    // would be misleading here, as it is only an upper bound in that case.
    announced = check.lengthUnknown ? 0 : check.numFrames;
    decoder = std::make_unique<Decoder> (*this, std::move (stream), check);
    // If libFLAC could not start, failure is set from the outset, and neither readSamples nor
    // finish goes on to use the decoder.
    failure = decoder->error;
}

// Defined here because destroying the unique_ptr needs the complete Decoder type.
FlacReader::~FlacReader() = default;

bool FlacReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                              int numSamples)
{
    auto& d = *decoder;
    // The renderer reads from the start to the end, once; anything else is not for this reader.
    if (startSampleInFile != position && failure.isEmpty())
        failure = "FLAC is read from its start to its end only";

    int done = 0;
    while (done < numSamples && failure.isEmpty() && ! streamEnded)
    {
        if (d.frameUsed == d.frameSize)
        {
            if (announced > 0 && decoded >= announced)
                break; // all it announced; what follows is not read (as by libFLAC's own tools)
            if (! d.next())
            {
                if (d.error.isNotEmpty())
                    failure = d.error;
                else if (d.atEnd())
                {
                    if (announced > 0 && decoded < announced)
                        failure = "input file is truncated: its header announces " + juce::String (announced)
                                  + " samples but the file holds " + juce::String (decoded);
                    else
                        streamEnded = true;
                }
                // Back to the loop's conditions, which stop on a failure or the end. If only
                // metadata was consumed, they lead to another attempt.
                continue;
            }
        }
        // Copies up to the end of the request or of the frame, whichever comes first. With
        // 4096-sample frames, a request for 5000 takes 4096 from one frame and 904 from the next,
        // which stays in place for the following call.
        const int n = std::min (numSamples - done, d.frameSize - d.frameUsed);
        // Destination channels beyond the file's own repeat its last one, so mono fills both sides
        // of a stereo buffer. Null entries are channels the caller does not want.
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destSamples[ch] != nullptr)
                std::memcpy (destSamples[ch] + startOffsetInDestBuffer + done,
                             d.frame[std::min (ch, d.channels - 1)].data() + d.frameUsed, sizeof (int) * (size_t) n);
        d.frameUsed += n;
        done += n;
        position += n;
    }
    // A stream that ended, or the samples after a failure: silence, as any reader gives there.
    for (int ch = 0; ch < numDestChannels; ++ch)
        if (destSamples[ch] != nullptr && done < numSamples)
            std::memset (destSamples[ch] + startOffsetInDestBuffer + done, 0, sizeof (int) * (size_t) (numSamples - done));
    return failure.isEmpty();
}

// Call it after the last read. It returns an empty string if the whole stream decoded and matched,
// otherwise the first failure. A repeated call gives the same answer, because streamEnded and
// failure are kept.
juce::String FlacReader::finish()
{
    auto& d = *decoder;
    if (failure.isNotEmpty())
        return failure;
    // Whatever of the last frame was not asked for, and the end: decoded so the MD5 signature
    // covers the whole stream (libFLAC stops at the announced count by itself).
    while (! streamEnded && failure.isEmpty())
    {
        // Gives up what is left of the current frame. Otherwise next() would see unread samples
        // and report a frame even when none had come.
        d.frameUsed = d.frameSize;
        if (! d.next())
        {
            if (d.error.isNotEmpty())
                failure = d.error;
            else if (d.atEnd())
                streamEnded = true;
        }
    }
    if (failure.isEmpty() && announced > 0 && decoded < announced)
        failure = "input file is truncated: its header announces " + juce::String (announced) + " samples but the file holds "
                  + juce::String (decoded);
    // Reached only without an earlier failure, so a truncated or damaged file keeps its own
    // message rather than being reported as a signature mismatch.
    if (failure.isEmpty() && ! FLAC__stream_decoder_finish (d.decoder))
        failure = damaged ("the samples do not match the MD5 signature in STREAMINFO");
    return failure;
}

//==============================================================================
struct FlacWriter::Encoder
{
    FLAC__StreamEncoder* encoder = nullptr;
    // Borrowed: the stream belongs to the AudioFormatWriter base, which deletes it after this
    // object is gone.
    juce::OutputStream* out = nullptr;
    // libFLAC refers to this object without taking it over, so it has to live until the encoder
    // has finished and is freed here.
    FLAC__StreamMetadata* comment = nullptr;
    std::vector<FLAC__int32> scratch[2];
    // True once the init call has succeeded; finish() completes the stream only then.
    bool started = false;

    ~Encoder()
    {
        if (encoder != nullptr)
            FLAC__stream_encoder_delete (encoder);
        if (comment != nullptr)
            FLAC__metadata_object_delete (comment);
    }

    static FLAC__StreamEncoderWriteStatus writeCallback (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                         uint32_t, uint32_t, void* data)
    {
        auto& self = *static_cast<Encoder*> (data);
        return self.out->write (buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }

    // Needed at the end, when libFLAC goes back to write the final sample count and MD5 signature
    // into STREAMINFO.
    static FLAC__StreamEncoderSeekStatus seekCallback (const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data)
    {
        auto& self = *static_cast<Encoder*> (data);
        return self.out->setPosition ((int64) offset) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamEncoderTellStatus tellCallback (const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data)
    {
        auto& self = *static_cast<Encoder*> (data);
        *offset = (FLAC__uint64) self.out->getPosition();
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }
};

FlacWriter::FlacWriter (std::unique_ptr<juce::OutputStream> stream, double rate, int channels, int bits, const juce::MemoryBlock& vorbisComment)
    : juce::AudioFormatWriter (stream.release(), "FLAC file", rate, (unsigned int) channels, (unsigned int) bits), encoder (std::make_unique<Encoder>())
{
    auto& e = *encoder;
    e.out = output;
    e.encoder = FLAC__stream_encoder_new();
    // On this early return the encoder is never started, and failed makes write() return before it
    // uses scratch and its channel array, which have room for two channels.
    if (e.encoder == nullptr || output == nullptr || channels < 1 || channels > 2 || ! possibleBitDepths().contains (bits))
    {
        failed = true;
        return;
    }

    // The carried comments, entry by entry; the vendor string is libFLAC's own.
    if (! vorbisComment.isEmpty())
    {
        e.comment = FLAC__metadata_object_new (FLAC__METADATA_TYPE_VORBIS_COMMENT);
        const auto* p = static_cast<const uint8*> (vorbisComment.getData());
        const uint64 size = vorbisComment.getSize();
        uint64 at = 0;
        // at never exceeds size, so the subtraction cannot wrap. Written as at + n <= size, it
        // would depend on the sum not overflowing.
        const auto fits = [&] (uint64 n) { return n <= size - at; };
        if (e.comment != nullptr && fits (4) && fits (4 + (uint64) le32 (p)))
        {
            at += 4 + le32 (p);
            uint32 count = fits (4) ? le32 (p + at) : 0;
            at += fits (4) ? 4u : 0u;
            // The count comes from the file and may be far too high, but each round uses at least
            // 4 bytes or breaks off, so the block's size bounds the loop.
            for (; count > 0 && fits (4); --count)
            {
                const uint32 length = le32 (p + at);
                at += 4;
                // With the length of one entry wrong, the start of the next is unknown, so reading
                // stops here.
                if (! fits (length))
                {
                    ++dropped;
                    break;
                }
                FLAC__StreamMetadata_VorbisComment_Entry entry { length, const_cast<FLAC__byte*> (p + at) };
                // An illegal entry is skipped and counted, and the loop goes on. The final true
                // makes libFLAC copy the text, so the entry may point into the caller's block.
                if (! FLAC__format_vorbiscomment_entry_is_legal (entry.entry, entry.length)
                    || ! FLAC__metadata_object_vorbiscomment_append_comment (e.comment, entry, true))
                    ++dropped;
                at += length;
            }
        }
    }

    // All settings must precede the init call, as libFLAC refuses them afterwards.
    FLAC__stream_encoder_set_channels (e.encoder, (uint32_t) channels);
    FLAC__stream_encoder_set_bits_per_sample (e.encoder, (uint32_t) bits);
    FLAC__stream_encoder_set_sample_rate (e.encoder, (uint32_t) rate);
    FLAC__stream_encoder_set_compression_level (e.encoder, 5); // flac's own default
    // libFLAC decodes its own output again and compares it with the input; a difference makes the
    // encoding calls fail.
    FLAC__stream_encoder_set_verify (e.encoder, true);
    // Rates above 65535 Hz that are not a multiple of 10 Hz are outside the streamable subset
    // (a frame header cannot name them); such a file is valid FLAC all the same.
    FLAC__stream_encoder_set_streamable_subset (e.encoder, FLAC__format_sample_rate_is_subset ((uint32_t) rate));
    if (e.comment != nullptr)
        FLAC__stream_encoder_set_metadata (e.encoder, &e.comment, 1);

    failed = FLAC__stream_encoder_init_stream (e.encoder, Encoder::writeCallback, Encoder::seekCallback, Encoder::tellCallback,
                                               nullptr, encoder.get())
             != FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    e.started = ! failed;
}

FlacWriter::~FlacWriter()
{
    // Runs while the base class still holds the stream, so a writer destroyed without an explicit
    // finish() still completes its file.
    finish();
}

bool FlacWriter::write (const int** samplesToWrite, int numSamples)
{
    auto& e = *encoder;
    if (failed || finished)
        return false;
    // Samples arrive at the top of 32 bits: for 24 bits the shift is 8, and 0x12345600 becomes
    // 0x123456. Lower bits are cut off, not rounded.
    const int shift = 32 - (int) bitsPerSample;
    const FLAC__int32* channels[2] {};
    for (int ch = 0; ch < (int) numChannels; ++ch)
    {
        auto& s = e.scratch[ch];
        s.resize ((size_t) numSamples);
        // A null channel is filled from the first one, so samplesToWrite[0] itself must not be
        // null.
        const int* from = samplesToWrite[ch] != nullptr ? samplesToWrite[ch] : samplesToWrite[0];
        // The top bits, as JUCE's WAV writer keeps them.
        for (int i = 0; i < numSamples; ++i)
            s[(size_t) i] = from[i] >> shift;
        channels[ch] = s.data();
    }
    // A failure is permanent: later calls return false at the top, and finish() reports it as
    // well.
    if (! FLAC__stream_encoder_process (e.encoder, channels, (uint32_t) numSamples))
        failed = true;
    return ! failed;
}

bool FlacWriter::finish()
{
    if (! finished)
    {
        // Set first, so that the destructor's call after an explicit finish() does nothing more. A
        // repeated call just returns the outcome.
        finished = true;
        if (encoder->started && ! FLAC__stream_encoder_finish (encoder->encoder))
            failed = true;
        // Follows the encoder's finish, which still writes the last, usually partial, block and
        // the updated header.
        if (output != nullptr)
            output->flush();
    }
    return ! failed;
}
} // namespace tavo::render
