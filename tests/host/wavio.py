# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Minimal WAV reading and writing for the host test (standard library only).

Reads PCM 16/24/32-bit and IEEE float 32/64-bit files, plain or WAVE_FORMAT_EXTENSIBLE,
and writes 32-bit float files. Samples are lists of floats per channel.
"""

import array
import math
import random
import struct
import sys

WAVE_FORMAT_PCM = 1
WAVE_FORMAT_IEEE_FLOAT = 3
WAVE_FORMAT_EXTENSIBLE = 0xFFFE


class WavError(Exception):
    pass


def read_wav(path):
    """Returns (sample_rate, channels) where channels is a list of lists of floats."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise WavError(f"{path}: not a RIFF/WAVE file")
    pos = 12
    fmt = None
    frames = None
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, nch, rate, _, align, bits = struct.unpack_from("<HHIIHH", body, 0)
            if tag == WAVE_FORMAT_EXTENSIBLE and len(body) >= 26:
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, nch, rate, align, bits)
        elif cid == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    if fmt is None or frames is None:
        raise WavError(f"{path}: missing fmt or data chunk")
    tag, nch, rate, align, bits = fmt
    if nch < 1:
        raise WavError(f"{path}: no channels")
    count = len(frames) // align
    frames = frames[:count * align]
    if tag == WAVE_FORMAT_IEEE_FLOAT and bits in (32, 64):
        values = array.array("f" if bits == 32 else "d")
        values.frombytes(frames)
        if sys.byteorder != "little":
            values.byteswap()
        values = list(values)
    elif tag == WAVE_FORMAT_PCM and bits == 16:
        values = array.array("h")
        values.frombytes(frames)
        if sys.byteorder != "little":
            values.byteswap()
        values = [v / 32768.0 for v in values]
    elif tag == WAVE_FORMAT_PCM and bits == 32:
        values = array.array("i")
        values.frombytes(frames)
        if sys.byteorder != "little":
            values.byteswap()
        values = [v / 2147483648.0 for v in values]
    elif tag == WAVE_FORMAT_PCM and bits == 24:
        values = []
        for i in range(0, len(frames), 3):
            v = frames[i] | (frames[i + 1] << 8) | (frames[i + 2] << 16)
            if v & 0x800000:
                v -= 0x1000000
            values.append(v / 8388608.0)
    else:
        raise WavError(f"{path}: unsupported format tag {tag} with {bits} bits")
    return rate, [values[c::nch] for c in range(nch)]


def write_wav_float(path, rate, channels):
    nch = len(channels)
    n = len(channels[0])
    if any(len(c) != n for c in channels):
        raise WavError("channels of different length")
    inter = array.array("f", [0.0]) * (n * nch)
    for c, samples in enumerate(channels):
        inter[c::nch] = array.array("f", samples)
    if sys.byteorder != "little":
        inter.byteswap()
    payload = inter.tobytes()
    fmt = struct.pack("<HHIIHHH", WAVE_FORMAT_IEEE_FLOAT, nch, rate, rate * nch * 4, nch * 4, 32, 0)
    fact = struct.pack("<I", n)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"fact" + struct.pack("<I", len(fact)) + fact
            + b"data" + struct.pack("<I", len(payload)) + payload)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def test_signal(rate, seconds, channels, seed):
    """A deterministic programme-like test signal.

    Each channel gets different content (so a swapped or duplicated channel shows up):
    a chord with a slow level swell that drives the tube stages from clean into
    saturation, a logarithmic sweep up to 0.45 * rate (exercising the oversampling
    filters near Nyquist), clicks (which make any misalignment between two renders
    obvious) and a little noise. A short silent lead-in shows that nothing leaks before
    the material starts.
    """
    rng = random.Random(seed)
    n = int(round(rate * seconds))
    lead = int(rate * 0.01)
    out = []
    for ch in range(channels):
        base = 110.0 * (1.5 if ch else 1.0)
        f0, f1 = 40.0 + 20.0 * ch, 0.45 * rate
        sweep_len = n - lead
        k = math.log(f1 / f0) / sweep_len
        phase = 0.0
        x = [0.0] * n
        for i in range(lead, n):
            t = (i - lead) / rate
            swell = 0.05 + 0.75 * (0.5 - 0.5 * math.cos(2.0 * math.pi * t / seconds))
            chord = (math.sin(2 * math.pi * base * t) + 0.5 * math.sin(2 * math.pi * base * 1.25 * t)
                     + 0.3 * math.sin(2 * math.pi * base * 3.01 * t))
            freq = f0 * math.exp(k * (i - lead))
            phase += 2.0 * math.pi * freq / rate
            x[i] = swell * 0.45 * chord + 0.12 * math.sin(phase) + 0.01 * (rng.random() - 0.5)
        period = int(rate * (0.173 + 0.05 * ch))
        for i in range(lead + period // 2, n, period):
            x[i] += 0.6 if (i // period) % 2 else -0.6
        out.append(x)
    return out
