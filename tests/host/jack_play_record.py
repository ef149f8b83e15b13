# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays a WAV file into JACK ports and records other JACK ports at the same time.

Usage (with JACK_DEFAULT_SERVER naming the server):
  python3 jack_play_record.py IN.wav OUT.wav --to PORT[,PORT] --from PORT[,PORT] [--tail SECONDS]

Connects its outputs to the --to ports and the --from ports to its inputs, plays the file
once from the first cycle after everything is connected, goes on recording for --tail
seconds, and writes what it recorded (as many channels as --from names) as 32-bit float.
Reports "xruns N" on stdout: a recording with xruns is not contiguous.
Needs python3-jack-client (the `jack` module); the test runs it with an interpreter that has it.
"""

import argparse
import array
import os
import sys
import threading

import jack

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wavio  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("src")
    ap.add_argument("dst")
    ap.add_argument("--to", required=True)
    ap.add_argument("--from", dest="frm", required=True)
    ap.add_argument("--tail", type=float, default=0.5)
    ap.add_argument("--name", default="tavo-play-record")
    args = ap.parse_args()

    rate, chans = wavio.read_wav(args.src)
    to_ports, from_ports = args.to.split(","), args.frm.split(",")
    client = jack.Client(args.name, no_start_server=True)
    if client.samplerate != rate:
        sys.exit(f"JACK runs at {client.samplerate} Hz, the file at {rate} Hz")
    n = len(chans[0])
    total = n + int(args.tail * rate)
    play = [array.array("f", c + [0.0] * (total - n)) for c in chans]
    outs = [client.outports.register(f"out_{i + 1}") for i in range(len(to_ports))]
    ins = [client.inports.register(f"in_{i + 1}") for i in range(len(from_ports))]
    rec = [array.array("f", bytes(4 * total)) for _ in ins]
    state = {"pos": 0, "started": False, "xruns": 0}
    done = threading.Event()

    @client.set_xrun_callback
    def xrun(delay):  # noqa: ARG001
        if state["started"]:
            state["xruns"] += 1

    @client.set_process_callback
    def process(frames):
        if not state["started"]:
            for p in outs:
                p.get_buffer()[:] = bytes(4 * frames)
            return
        pos = state["pos"]
        k = min(frames, total - pos)
        for p, src in zip(outs, play):
            buf = p.get_buffer()
            buf[:4 * k] = src[pos:pos + k].tobytes()
            if k < frames:
                buf[4 * k:] = bytes(4 * (frames - k))
        for p, dst in zip(ins, rec):
            dst[pos:pos + k] = array.array("f", bytes(p.get_buffer()[:4 * k]))
        state["pos"] = pos + k
        if state["pos"] >= total:
            state["started"] = False
            done.set()

    with client:
        for p, dest in zip(outs, to_ports):
            client.connect(p, dest)
        for p, src in zip(ins, from_ports):
            client.connect(src, p)
        state["started"] = True
        if not done.wait(timeout=total / rate + 30):
            sys.exit("the recording did not finish")
    wavio.write_wav_float(args.dst, rate, [list(r) for r in rec])
    print(f"xruns {state['xruns']}")


if __name__ == "__main__":
    main()
