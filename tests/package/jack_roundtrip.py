# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays a known stereo signal into the running Standalone app through JACK, records what
comes out, and compares it with tavo-render's rendering of the same signal.

usage: jack_roundtrip.py CLIENT TAVO_RENDER WORK_DIR

CLIENT is the app's JACK client name. The script takes over the app's four ports (every other
connection of them is removed), plays the signal from its own two outputs into the app's
inputs and records the app's outputs, all inside the same JACK cycles, so what it records is
the app's output sample for sample, only later by a whole number of samples.

Alignment: the recording is later than the input by the plug-in's latency plus JACK's own
delay (in a loop probe -> app -> probe the probe reads, in each cycle, what the app wrote in
the one before: one period). The script finds the lag by cross-correlation against the
rendering (which has the latency removed), checks that it is the reported latency plus a whole
number of periods, and compares the aligned signals sample by sample.
"""
import os
import subprocess
import sys
import threading
import time

import jack
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import wavio  # noqa: E402

# Plug-in latency in host samples for each oversampling choice (default "4x").
LATENCY_4X = 134
# A difference below this counts as equal: far below the 24-bit floor, and what float
# rounding in a differently sized first block could leave. Reported exactly below.
TOLERANCE = 1e-6


def make_signal(rate):
    """2.5 s stereo: silence, a log sweep on the left, a chord with seeded noise on the right,
    silence. Levels are moderate so the tubes colour it without clipping."""
    n = int(rate * 2.5)
    t = np.arange(n) / rate
    active = (t >= 0.25) & (t < 2.0)
    f0, f1, dur = 40.0, 12000.0, 1.75
    tt = np.clip(t - 0.25, 0, dur)
    k = np.log(f1 / f0)
    sweep = 0.35 * np.sin(2 * np.pi * f0 * dur / k * (np.exp(tt / dur * k) - 1))
    rng = np.random.default_rng(2126)
    chord = sum(0.12 * np.sin(2 * np.pi * f * t) for f in (110.0, 138.6, 164.8))
    noise = 0.05 * rng.standard_normal(n)
    fade = np.clip(np.minimum(t - 0.25, 2.0 - t) / 0.01, 0, 1)
    left = np.where(active, sweep, 0) * fade
    right = np.where(active, chord + noise, 0) * fade
    return np.stack([left, right]).astype(np.float32)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    app, render, work = sys.argv[1:]

    client = jack.Client("tavo-package-probe", no_start_server=True)
    rate, period = client.samplerate, client.blocksize
    signal = make_signal(rate)
    length = signal.shape[1]
    extra = 8 * period + 4096  # room for latency and JACK's delay at the end
    recorded = np.zeros((2, length + extra), np.float32)
    outs = [client.outports.register(f"out_{i + 1}") for i in range(2)]
    ins = [client.inports.register(f"in_{i + 1}") for i in range(2)]
    state = {"pos": -1, "xruns": 0}
    done = threading.Event()

    @client.set_process_callback
    def process(frames):
        pos = state["pos"]
        for c in range(2):
            buf = outs[c].get_array()
            if pos < 0:
                buf[:] = 0
                continue
            chunk = signal[c, pos:pos + frames]
            buf[:len(chunk)] = chunk
            buf[len(chunk):] = 0
            rec = ins[c].get_array()
            end = min(pos + frames, recorded.shape[1])
            recorded[c, pos:end] = rec[:end - pos]
        if pos >= 0:
            state["pos"] = pos + frames
            if state["pos"] >= recorded.shape[1]:
                state["pos"] = -1
                done.set()

    @client.set_xrun_callback
    def xrun(delay):
        state["xruns"] += 1

    with client:
        for port in client.get_ports(app + ":"):
            for other in client.get_all_connections(port):
                client.disconnect(port, other) if port.is_output else client.disconnect(other, port)
        for i in range(2):
            client.connect(outs[i], f"{app}:in_{i + 1}")
            client.connect(f"{app}:out_{i + 1}", ins[i])
        time.sleep(0.5)
        state["xruns"] = 0
        state["pos"] = 0
        if not done.wait(timeout=60):
            print("jack_roundtrip: the recording did not finish in 60 s", file=sys.stderr)
            return 1
        xruns = state["xruns"]

    # The same signal through the installed renderer, in the app's block size.
    dry = os.path.join(work, "roundtrip-dry.wav")
    wet = os.path.join(work, "roundtrip-rendered.wav")
    wavio.write_wav_float(dry, rate, [list(ch) for ch in signal.astype(float)])
    subprocess.run([render, dry, wet, "--float", "--block", str(period), "--quiet"], check=True)
    wet_rate, wet_channels = wavio.read_wav(wet)
    rendered = np.array(wet_channels, np.float32)
    wavio.write_wav_float(os.path.join(work, "roundtrip-recorded.wav"), rate, [list(ch) for ch in recorded.astype(float)])

    # Lag by cross-correlation of the left channel (the sweep), found as a whole number.
    n = rendered.shape[1]
    size = 1 << int(np.ceil(np.log2(n + recorded.shape[1])))
    corr = np.fft.irfft(np.fft.rfft(recorded[0], size) * np.conj(np.fft.rfft(rendered[0], size)), size)
    lag = int(np.argmax(corr[:extra]))
    aligned = recorded[:, lag:lag + n]
    diff = np.abs(aligned.astype(np.float64) - rendered.astype(np.float64))
    max_diff = float(diff.max())
    peak = float(np.abs(rendered).max())
    jack_delay = lag - LATENCY_4X
    print(f"jack_roundtrip: {rate} Hz, period {period}, xruns {xruns}; lag {lag} samples = "
          f"latency {LATENCY_4X} + JACK {jack_delay} ({jack_delay / period:.2f} periods); "
          f"output peak {peak:.3f}; max |app - tavo-render| = {max_diff:.3g}"
          + (" (bit-identical)" if max_diff == 0 else f" ({20 * np.log10(max_diff / peak):.1f} dB below peak)"))

    failures = []
    if wet_rate != rate:
        failures.append(f"tavo-render wrote {wet_rate} Hz, JACK runs at {rate} Hz")
    if xruns:
        failures.append(f"{xruns} xrun(s) during the recording: the comparison is not meaningful")
    if jack_delay < 0 or jack_delay % period != 0:
        failures.append(f"the lag is not the latency plus whole JACK periods")
    if peak < 0.05:
        failures.append("the app's output is (nearly) silent: is its input muted?")
    if max_diff > TOLERANCE:
        worst = np.unravel_index(int(np.argmax(diff)), diff.shape)
        failures.append(f"the app's output differs from tavo-render by {max_diff:.3g} "
                        f"(channel {worst[0] + 1}, sample {worst[1]})")
    for f in failures:
        print("jack_roundtrip: FAIL: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
