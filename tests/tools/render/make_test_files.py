#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes small WAV, BWF, AIFF and FLAC files for tavo-render's tests and its fuzzer's seeds.

    make_test_files.py OUT_DIR

OUT_DIR/valid/    files the renderer must render (every sample format, BWF with iXML, ...)
OUT_DIR/hostile/  files with lying or absurd headers, among them a reproduction of every
                  fault that JUCE's own readers had on crafted files (division by zero, a
                  loop that never ends, allocations of gigabytes, reads past a buffer)
OUT_DIR/expected.tsv  one line per file: path, then "rendered" or the words of its error
"""
import hashlib
import math
import os
import struct
import sys


def chunk(cid, body, declared=None):
    size = len(body) if declared is None else declared
    pad = b"\0" if declared is None and len(body) % 2 else b""
    return cid + struct.pack("<I", size) + body + pad


def riff(chunks, magic=b"RIFF"):
    body = b"WAVE" + b"".join(chunks)
    return magic + struct.pack("<I", len(body)) + body


def fmt(tag, channels, rate, bits, align=None):
    align = channels * bits // 8 if align is None else align
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, (rate * align) & 0xFFFFFFFF, align, bits))


def extensible(channels, rate, bits, sub):
    align = channels * bits // 8
    body = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * align, align, bits, 22, bits, 3)
    body += struct.pack("<I", sub) + bytes([0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    return chunk(b"fmt ", body)


def pcm16(frames, channels=2):
    return b"".join(struct.pack("<h", int(12000 * math.sin(i * 0.05 * (1 + c))))
                    for i in range(frames) for c in range(channels))


def data(frames=480, channels=2):
    return chunk(b"data", pcm16(frames, channels))


def achunk(cid, body, declared=None):
    size = len(body) if declared is None else declared
    pad = b"\0" if declared is None and len(body) % 2 else b""
    return cid + struct.pack(">I", size) + body + pad


def extended(rate):
    exponent = 16383 + int(math.floor(math.log2(rate)))
    mantissa = int(rate * (1 << (63 - (exponent - 16383))))
    return struct.pack(">HQ", exponent, mantissa)


def comm(channels, frames, bits, rate=44100, compression=None, rate_bytes=None):
    body = struct.pack(">hIh", channels, frames, bits) + (rate_bytes or extended(rate))
    if compression is not None:
        body += compression + b"\0\0"
    return achunk(b"COMM", body)


def ssnd(samples, offset=0):
    return achunk(b"SSND", struct.pack(">II", offset, 0) + samples)


def form(kind, chunks):
    body = kind + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def be16(frames, channels=2):
    return b"".join(struct.pack(">h", int(12000 * math.sin(i * 0.05 * (1 + c))))
                    for i in range(frames) for c in range(channels))


def bext(time_reference, description=b"Scene 12 take 3"):
    return (description.ljust(256, b"\0") + b"Tavo test".ljust(32, b"\0") + b"REF-0001".ljust(32, b"\0")
            + b"2026-01-02" + b"03:04:05" + struct.pack("<QH", time_reference, 1) + bytes(range(64))
            + bytes(190) + b"A=PCM,F=48000,W=16,M=stereo\r\n")


IXML = b'<?xml version="1.0"?><BWFXML><PROJECT>Night</PROJECT><SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED></BWFXML>'

def riffx(chunks):
    """A big-endian WAV: sizes, format fields and samples all big-endian."""
    body = b"WAVE" + b"".join(chunks)
    return b"RIFX" + struct.pack(">I", len(body)) + body


def xchunk(cid, body, declared=None):
    size = len(body) if declared is None else declared
    return cid + struct.pack(">I", size) + body + (b"\0" if declared is None and len(body) % 2 else b"")


def placeholder(wav, data_size, riff_size=None, cut=0):
    """A WAV as a writer that could not seek back leaves it: the data chunk's size (and the
    RIFF size) replaced, and `cut` bytes taken off the end (a recording cut off mid-frame)."""
    b = bytearray(wav)
    at = b.find(b"data")
    b[at + 4:at + 8] = struct.pack("<I", data_size)
    b[4:8] = struct.pack("<I", data_size if riff_size is None else riff_size)
    return bytes(b[:len(b) - cut])


def int_samples(frames, channels, valid_bits, container_bytes, big=False):
    """A sine at the top of each container, its unused low bits zero."""
    out = bytearray()
    for i in range(frames):
        for c in range(channels):
            v = int((2 ** (valid_bits - 1) - 1) * 0.7 * math.sin(i * 0.03 * (1 + c)))
            v = (v << (8 * container_bytes - valid_bits)) & ((1 << (8 * container_bytes)) - 1)
            out += v.to_bytes(container_bytes, "big" if big else "little")
    return bytes(out)


VALID = {
    "wav16-stereo.wav": riff([fmt(1, 2, 48000, 16), data()]),
    "wav24-mono.wav": riff([fmt(1, 1, 44100, 24), chunk(b"data", bytes((i * 7) & 255 for i in range(3 * 400)))]),
    "wav8-mono.wav": riff([fmt(1, 1, 22050, 8), chunk(b"data", bytes((i * 5) & 255 for i in range(401)))]),
    "wav-float.wav": riff([fmt(3, 2, 96000, 32), chunk(b"data", b"".join(struct.pack("<f", math.sin(i * 0.1)) for i in range(800)))]),
    "wav-extensible.wav": riff([extensible(2, 48000, 24, 1), chunk(b"data", bytes(6 * 300))]),
    "bwf-ixml.wav": riff([fmt(1, 2, 48000, 16), chunk(b"bext", bext(172800000)), chunk(b"iXML", IXML),
                          chunk(b"LIST", b"INFO" + chunk(b"INAM", b"take 3\0")), data()]),
    "rf64.wav": riff([chunk(b"ds64", struct.pack("<QQQI", 0, 480 * 4, 480, 0)), fmt(1, 2, 48000, 16),
                      chunk(b"data", pcm16(480), 0xFFFFFFFF)], b"RF64"),
    "aiff16.aif": form(b"AIFF", [comm(2, 480, 16), ssnd(be16(480))]),
    "aifc-sowt.aifc": form(b"AIFC", [achunk(b"FVER", struct.pack(">I", 0xA2805140)), comm(2, 480, 16, 48000, b"sowt"), ssnd(pcm16(480))]),
    "aifc-fl32.aifc": form(b"AIFC", [comm(1, 400, 32, 48000, b"fl32"), ssnd(b"".join(struct.pack(">f", math.sin(i * 0.1)) for i in range(400)))]),
    # What other programs write: odd bit counts, 64-bit float, G.711, big-endian WAV.
    "wav20-in-24.wav": riff([fmt(1, 2, 48000, 20, 6), chunk(b"data", int_samples(300, 2, 20, 3))]),
    "wav18-extensible.wav": riff([chunk(b"fmt ", struct.pack("<HHIIHHHHI", 0xFFFE, 1, 44100, 44100 * 3, 3, 24, 22, 18, 4)
                                        + struct.pack("<I", 1) + bytes([0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])),
                                  chunk(b"data", int_samples(300, 1, 18, 3))]),
    "wav12-in-16.wav": riff([fmt(1, 2, 48000, 12, 4), chunk(b"data", int_samples(300, 2, 12, 2))]),
    "wav-float64.wav": riff([fmt(3, 2, 48000, 64), chunk(b"data", b"".join(struct.pack("<d", math.sin(i * 0.01) / 3) for i in range(600)))]),
    "wav-mulaw.wav": riff([fmt(7, 1, 8000, 8), chunk(b"data", bytes(range(256)))]),
    "wav-alaw.wav": riff([fmt(6, 2, 8000, 8), chunk(b"data", bytes(range(256)) * 2)]),
    "rifx16.wav": riffx([xchunk(b"fmt ", struct.pack(">HHIIHH", 1, 2, 48000, 192000, 4, 16)), xchunk(b"data", be16(300))]),
    "aifc-ulaw.aifc": form(b"AIFC", [comm(1, 256, 16, 8000, b"ulaw"), ssnd(bytes(range(256)))]),
    "aifc-alaw.aifc": form(b"AIFC", [comm(1, 256, 16, 8000, b"alaw"), ssnd(bytes(range(256)))]),
    "aifc-fl64.aifc": form(b"AIFC", [comm(1, 300, 64, 48000, b"fl64"), ssnd(b"".join(struct.pack(">d", math.cos(i * 0.02)) for i in range(300)))]),
    # Sizes never filled in: 0, 0xFFFFFFFF, a streaming writer's 2 GB, and a recording cut mid-frame.
    "stream-size-0.wav": placeholder(riff([fmt(1, 2, 48000, 16), data(400)]), 0),
    "stream-size-ffffffff.wav": placeholder(riff([fmt(1, 2, 48000, 16), data(400)]), 0xFFFFFFFF),
    "stream-size-2g.wav": placeholder(riff([fmt(1, 2, 48000, 16), data(400)]), 0x7FFFF000, 0x7FFFF024),
    "cut-mid-frame.wav": riff([fmt(1, 2, 48000, 16), data(400)])[:-3],
    "rf64-ds64-size-0.wav": riff([chunk(b"ds64", struct.pack("<QQQI", 0, 0, 0, 0)), fmt(1, 2, 48000, 16),
                                  chunk(b"data", pcm16(400), 0xFFFFFFFF)], b"RF64"),
    "aiff-stream-sizes.aif": form(b"AIFF", [comm(2, 0x1FC00000, 16), achunk(b"SSND", struct.pack(">II", 0, 0) + be16(400), 0x7F000008)]),
    "aiff-ssnd-size-0.aif": form(b"AIFF", [comm(2, 0, 16), achunk(b"SSND", struct.pack(">II", 0, 0) + be16(400), 0)]),
}

# FLAC, written here bit by bit (uncompressed "verbatim" subframes, with their CRCs and the
# MD5 signature) so that the faults below sit exactly where they are meant to.
def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


class Bits:
    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, value, bits):
        self.value = (self.value << bits) | (value & ((1 << bits) - 1))
        self.count += bits

    def bytes(self):
        pad = -self.count % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big")


def flac_samples(frames, channels, bits):
    return [[int(((1 << (bits - 1)) - 1) * 0.8 * math.sin(i * 0.05 * (1 + c))) for c in range(channels)] for i in range(frames)]


def flac_block(kind, body, last=False):
    return bytes([(0x80 if last else 0) | kind]) + len(body).to_bytes(3, "big") + body


def flac(samples, rate=44100, bits=16, block=128, total=None, md5=None, blocks=(), frame_bits=None, rate_info=None, channels_info=None, bits_info=None):
    channels = len(samples[0])
    frame_bits = bits if frame_bits is None else frame_bits
    frames = b""
    for number, start in enumerate(range(0, len(samples), block)):
        part = samples[start:start + block]
        size_code = {8: 1, 16: 4, 24: 6}[frame_bits]
        header = bytes([0xFF, 0xF8, 0x70, ((channels - 1) << 4) | (size_code << 1), number]) + struct.pack(">H", len(part) - 1)
        header += bytes([crc8(header)])
        b = Bits()
        for c in range(channels):
            b.put(0x02, 8)  # a verbatim subframe
            for frame in part:
                b.put(frame[c], frame_bits)
        body = header + b.bytes()
        frames += body + struct.pack(">H", crc16(body))
    if md5 is None:
        width = (bits + 7) // 8
        md5 = hashlib.md5(b"".join(v.to_bytes(width, "little", signed=True) for frame in samples for v in frame)).digest()
    total = len(samples) if total is None else total
    info = Bits()
    info.put(block, 16)
    info.put(block, 16)
    info.put(0, 24)
    info.put(0, 24)
    info.put(rate if rate_info is None else rate_info, 20)
    info.put((channels if channels_info is None else channels_info) - 1, 3)
    info.put((bits if bits_info is None else bits_info) - 1, 5)
    info.put(total, 36)
    metadata = [flac_block(0, info.bytes() + md5)] + list(blocks)
    metadata[-1] = bytes([metadata[-1][0] | 0x80]) + metadata[-1][1:]
    return b"fLaC" + b"".join(metadata) + frames


def vorbis_comment(*entries):
    body = struct.pack("<I", 6) + b"tavo-t" + struct.pack("<I", len(entries))
    return flac_block(4, body + b"".join(struct.pack("<I", len(e)) + e for e in entries))


FLAC16 = flac_samples(300, 2, 16)
FLAC_METADATA = [flac_block(3, struct.pack(">QQH", 0, 0, 128)), vorbis_comment(b"TITLE=take 3", b"ARTIST=Tavo"),
                 flac_block(6, struct.pack(">I", 3) + struct.pack(">I", 9) + b"image/png" + bytes(4) + bytes(16) + struct.pack(">I", 8) + b"\x89PNG\r\n\x1a\n"),
                 flac_block(1, bytes(64))]


def flip(b, at):
    b = bytearray(b)
    b[at] ^= 0x10
    return bytes(b)


def id3v2(content):
    return b"ID3\x04\x00\x00" + bytes([0, 0, 0, 20]) + bytes(20) + content


VALID.update({
    "flac16-stereo.flac": flac(FLAC16, blocks=FLAC_METADATA),
    "flac24-mono.flac": flac(flac_samples(300, 1, 24), rate=96000, bits=24, block=100),
    "flac8-mono.flac": flac(flac_samples(200, 1, 8), rate=8000, bits=8),
    "flac-no-length.flac": flac(FLAC16, total=0, md5=bytes(16)),
    "flac-after-id3.flac": id3v2(flac(FLAC16)),
    "rifx32-extensible.wav": riffx([xchunk(b"fmt ", struct.pack(">HHIIHHHHII", 0xFFFE, 2, 48000, 384000, 8, 32, 22, 32, 3, 1)
                                          + bytes([0, 0, 0, 0x10, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])),
                                    xchunk(b"data", b"".join(struct.pack(">i", int(2e9 * math.sin(i * 0.03))) for i in range(600)))]),
})

GOOD_FLAC = flac(FLAC16)
GOOD_FMT = fmt(1, 2, 48000, 16)

# name: (bytes, "rendered" or the words the error must contain)
HOSTILE = {
    # JUCE 7.0.5's AIFF reader divides by the bits per sample: SIGFPE.
    # (The sound data comes first, so the frame count from COMM is not cut to zero.)
    "aiff-comm-0-bits.aif": (form(b"AIFF", [ssnd(be16(100)), comm(2, 100, 0)]), "0-bit integer samples are not supported"),
    "aiff-comm-32767-bits.aif": (form(b"AIFF", [comm(2, 100, 32767), ssnd(be16(100))]), "32767-bit integer samples"),
    "wav-4-bits.wav": (riff([fmt(1, 2, 48000, 4, 2), data()]), "4-bit integer samples"),
    # A LIST/adtl chunk longer than the file: JUCE's reader never finished.
    "wav-list-adtl-beyond-end.wav": (riff([GOOD_FMT, data(40), chunk(b"LIST", b"adtl" + chunk(b"labl", b"\1\0\0\0"), 0x7FFFFFF0)]),
                                     "chunk 'LIST' at byte 204 claims"),
    # A small file whose smpl chunk claims 2 GB and millions of loops: minutes and gigabytes in JUCE.
    "wav-smpl-millions-of-loops.wav": (riff([GOOD_FMT, data(40), chunk(b"smpl", bytes(28) + struct.pack("<II", 30000000, 0), 0x7FFFFFF0)]),
                                       "chunk 'smpl' at byte 204 claims"),
    # The same count in a chunk of honest size: we never parse smpl, so the file simply renders.
    "wav-smpl-loop-count-lies.wav": (riff([GOOD_FMT, chunk(b"smpl", bytes(28) + struct.pack("<II", 30000000, 0)), data(40)]), "rendered"),
    # Chunks whose size makes JUCE ask for 4 GB at once.
    "wav-inst-4gb.wav": (riff([GOOD_FMT, data(40), chunk(b"inst", b"\1\2\3\4\5\6\7", 0xFFFFFFF0)]), "chunk 'inst'"),
    "wav-smpl-4gb.wav": (riff([GOOD_FMT, data(40), chunk(b"smpl", bytes(36), 0xFFFFFFF0)]), "chunk 'smpl'"),
    "wav-cue-4gb.wav": (riff([GOOD_FMT, data(40), chunk(b"cue ", struct.pack("<I", 0x10000000), 0xFFFFFFF0)]), "chunk 'cue '"),
    "wav-bext-4gb.wav": (riff([GOOD_FMT, data(40), chunk(b"bext", bytes(602), 0xFFFFFFF0)]), "chunk 'bext'"),
    "aiff-inst-4gb.aif": (form(b"AIFF", [comm(2, 40, 16), ssnd(be16(40)), achunk(b"INST", bytes(20), 0xFFFFFFF0)]), "chunk 'INST'"),
    # Text ending in a cut UTF-8 sequence: JUCE's XML parser read past its buffer. Not parsed here.
    "wav-ixml-truncated-utf8.wav": (riff([GOOD_FMT, chunk(b"iXML", b"<BWFXML><NOTE>caf\xc3"), data()]), "rendered"),
    "wav-axml-truncated-utf8.wav": (riff([GOOD_FMT, chunk(b"axml", b"<ebuCoreMain>\xe2\x82"), data()]), "rendered"),
    # Channel counts JUCE's layout code and reader mishandle.
    "wav-129-channels.wav": (riff([fmt(1, 129, 48000, 16), data()]), "input has 129 channels"),
    "wav-65535-channels.wav": (riff([fmt(1, 65535, 48000, 16, 2), data()]), "input has 65535 channels"),
    "aiff-negative-channels.aif": (form(b"AIFF", [comm(-3, 100, 16), ssnd(be16(100))]), "input has -3 channels"),
    "wav-0-channels.wav": (riff([fmt(1, 0, 48000, 16, 4), data()]), "input has 0 channels"),
    # Rates, sizes and formats.
    "wav-rate-0.wav": (riff([fmt(1, 2, 0, 16), data()]), "input sample rate 0 Hz"),
    "wav-rate-4g.wav": (riff([fmt(1, 2, 0xFFFFFFFF, 16), data()]), "input sample rate 4294967295 Hz"),
    "aiff-rate-absurd.aif": (form(b"AIFF", [comm(2, 100, 16, rate_bytes=b"\x7f\xff" + bytes(8)), ssnd(be16(100))]), "input sample rate (unreadable)"),
    # Sizes a streaming writer leaves: the data runs to the end of the file.
    "wav-data-size-overflow.wav": (riff([GOOD_FMT, chunk(b"data", pcm16(10), 0xFFFFFFFF)]), "rendered"),
    "rf64-data-2e62.wav": (riff([chunk(b"ds64", struct.pack("<QQQI", 0, 1 << 62, 0, 0)), GOOD_FMT,
                                 chunk(b"data", pcm16(10), 0xFFFFFFFF)], b"RF64"), "rendered"),
    # A data chunk that is not the last one is held to its size: here the bytes after an empty
    # data chunk are a chunk that claims more than the file holds.
    "wav-data-0-not-last.wav": (riff([GOOD_FMT, chunk(b"data", b""), chunk(b"LIST", b"INFO", 0x7FFFFFF0)]), "chunk 'LIST'"),
    # In a stream the format must come before the samples; in a file it need not.
    "wav-data-before-fmt.wav": (riff([data(40), GOOD_FMT]), "rendered"),
    "wav-extensible-unknown.wav": (riff([extensible(2, 48000, 16, 0x1234), data()]), "extensible WAV with an unknown sub-format"),
    "aifc-unknown-compression.aifc": (form(b"AIFC", [comm(2, 100, 16, 44100, b"ima4"), ssnd(be16(100))]), "AIFF-C compression 'ima4'"),
    "wav-truncated-header.wav": (riff([GOOD_FMT, data()])[:30], "damaged WAV file"),
    "text.wav": (b"just some words, not audio\n", "not a supported audio file"),
    # FLAC: a damaged frame, a stream cut short, and STREAMINFO lying in every field we use.
    "flac-bad-crc.flac": (flip(GOOD_FLAC, len(GOOD_FLAC) - 200), "fails its CRC check"),
    "flac-truncated.flac": (GOOD_FLAC[:-300], "input file is truncated"),
    "flac-length-lies.flac": (flac(FLAC16, total=100000), "input file is truncated"),
    "flac-md5-wrong.flac": (flac(FLAC16, md5=bytes(range(16))), "MD5 signature"),
    "flac-rate-0.flac": (flac(FLAC16, rate_info=0), "input sample rate 0 Hz"),
    "flac-3-channels.flac": (flac(FLAC16, channels_info=3), "input has 3 channels"),
    "flac-4-bits.flac": (flac(FLAC16, bits_info=4), "4-bit integer samples"),
    "flac-frames-other-bits.flac": (flac(FLAC16, bits=24, frame_bits=16, md5=bytes(16)), "not what STREAMINFO says"),
    "flac-block-beyond-end.flac": (b"fLaC" + flac_block(0, bytes(34))[:1] + b"\xff\xff\xff" + bytes(34), "claims 16777215 bytes"),
    "flac-no-streaminfo.flac": (b"fLaC" + flac_block(1, bytes(8)) + GOOD_FLAC[4:], "not STREAMINFO"),
    "flac-garbage-frames.flac": (GOOD_FLAC[:42] + b"no frames here, only words " * 20, "not a frame"),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "valid"), exist_ok=True)
    os.makedirs(os.path.join(out, "hostile"), exist_ok=True)
    lines = []
    for name, content in VALID.items():
        with open(os.path.join(out, "valid", name), "wb") as f:
            f.write(content)
        lines.append(f"valid/{name}\trendered")
    for name, (content, expected) in HOSTILE.items():
        with open(os.path.join(out, "hostile", name), "wb") as f:
            f.write(content)
        lines.append(f"hostile/{name}\t{expected}")
    with open(os.path.join(out, "expected.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
