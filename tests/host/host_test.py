#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tavo Kesto as a host sees it: Ardour 7 renders, latency, presets, saved state, LV2 data.

Usage: host_test.py --vst3 BUNDLE --vst3-preset FILE --lv2 BUNDLE --render TAVO_RENDER [--work DIR]
                    [--keep] [--only SUBSTRING]

Every render puts a synthesised test file on an Ardour track, inserts the plug-in, sets
its parameters through Ardour's own controls, saves, reopens and exports the session
(freewheeling), then compares the export with tavo-render of the same file and settings.
Ardour compensates the latency the plug-in reports, so both must line up sample for
sample. Prints a table of the measured differences and latencies; exits non-zero on any
failure.
"""

import argparse
import base64
import collections
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wavio  # noqa: E402
from ardour_session import Ardour, HostError, add_audio_to_session  # noqa: E402

PLUGIN_NAME = "Tavo Kesto"
LV2_URI = "https://tavo.audio/plugins/kesto"
PRESET = "Vazavor Ezered Azur"
CHOICES = ["OFF", "2x", "4x", "8x", "16x"]
# Latency of each oversampling choice, in samples at the host rate.
EXPECTED_LATENCY = {"OFF": 103, "2x": 103, "4x": 134, "8x": 150, "16x": 156}
# (lower, upper, default) in plain units, the order the host lists them in.
EXPECTED_PARAMS = collections.OrderedDict([
    ("Input", (-18.0, 18.0, 0.0)),
    ("Output", (-18.0, 18.0, 0.0)),
    ("Oversampling", (0.0, 4.0, 2.0)),
    ("Power", (0.0, 1.0, 1.0)),
])
# JUCE's VST3 wrapper adds a host bypass parameter of its own; the LV2's host bypass is its
# control input with the lv2:enabled designation, which Ardour lists as "Enabled".
VST3_WRAPPER_PARAMS = {"Bypass"}
LV2_WRAPPER_PARAMS = {"Enabled"}

TOLERANCE = 1e-5  # -100 dB
# The test files start with silence. From a cold start the tube stages settle (their bias
# and coupling filters) within about 0.4 s, while inside Ardour the plug-in has long
# settled before the export starts; the comparison therefore begins at SETTLE_SECONDS,
# still inside the silence, so pre-echo from a misaligned render is caught too.
LEAD_SECONDS = 0.6
SETTLE_SECONDS = 0.5
MATERIAL_SECONDS = 1.2
MAX_LAG = 400

Case = collections.namedtuple("Case", "name fmt rate channels input output oversampling power preset reload strict "
                                       "known automate")


def case(name, fmt, rate, channels, input_db, output_db, oversampling, power=True, preset=None, reload=False,
         strict=True, known=None, automate=None):
    """known: one line naming a host limitation this case runs into. Audio mismatches of such a
    case are reported as KNOWN and do not fail the run; all its other checks still do.
    automate: (output dB after the step, step time in seconds): the output trim is automated
    from `output_db` to that value at that time."""
    return Case(name, fmt, rate, channels, input_db, output_db, oversampling, power, preset, reload, strict, known,
                automate)


# Ardour 7.3 runs a stereo VST3 on a mono strict-I/O track by asking for stereo in and mono
# out while it keeps passing two channels each way (the track on both inputs) and takes the
# first output. The plug-in refuses the arrangement and stays stereo; its first output is the
# processed track.


# Trims are chosen so that most of them are exact in VST3's normalised 0..1 values, and
# some (6 dB, -3 dB, -12 dB) are not, as a user's would be.
RENDER_CASES = [
    case("vst3-stereo-OFF", "VST3", 48000, 2, 6.0, -3.0, "OFF"),
    case("vst3-stereo-16x", "VST3", 48000, 2, -4.5, 7.5, "16x", reload=True),
    # A mono track as Ardour creates it (strict I/O): the VST3 runs 2 in / 1 out.
    case("vst3-mono-16x", "VST3", 44100, 1, 13.5, -9.0, "16x"),
    # A mono track with flexible I/O: Ardour runs the plug-in stereo with the track's
    # signal on its first input, and the first output must still be the mono render.
    case("vst3-mono-flexible-OFF", "VST3", 48000, 1, -12.0, 4.5, "OFF", strict=False),
    case("vst3-stereo-power-off", "VST3", 48000, 2, 9.0, -9.0, "8x", power=False),
    case("lv2-stereo-OFF", "LV2", 48000, 2, 6.0, -3.0, "OFF"),
    case("lv2-stereo-16x", "LV2", 48000, 2, -4.5, 7.5, "16x", reload=True),
    case("lv2-mono-OFF", "LV2", 44100, 1, -12.0, 4.5, "OFF"),
    # Non-default settings, then the factory preset: the render must be the defaults'.
    case("lv2-stereo-preset", "LV2", 48000, 2, 9.0, -13.5, "16x", power=False, preset=PRESET),
    # An automation lane on the output trim's control: +6 dB, then -6 dB from 1.2 s on.
    case("lv2-stereo-automated", "LV2", 48000, 2, 3.0, 6.0, "8x", automate=(-6.0, 1.2)),
]
# Around an automated step the trim glides across the block it falls in; the comparison
# leaves this many samples on either side of it out.
AUTOMATION_MARGIN = 2048


class Results:
    def __init__(self, quiet=False):
        self.quiet = quiet  # a trial comparison: record, print nothing
        self.failures = []
        self.checks = 0
        self.renders = []
        self.latencies = collections.OrderedDict()
        self.notes = []
        self.known = []  # (case name, reason, what) of mismatches a known host limitation explains

    def check(self, ok, what, known=None):
        """A failed check fails the run, unless `known` = (case name, reason) says which known
        host limitation it belongs to: then it is reported as KNOWN."""
        self.checks += 1
        if not ok:
            if known:
                self.known.append(known + (what,))
                if not self.quiet:
                    print(f"  KNOWN {what}", flush=True)
            else:
                self.failures.append(what)
                if not self.quiet:
                    print(f"  FAIL {what}", flush=True)
        return ok


def db(x):
    return "-inf" if x <= 0 else f"{20 * math.log10(x):.1f}"


def max_diff(a, b, start):
    # NaN in the reference marks samples left out of the comparison.
    return max((abs(x - y) for x, y in zip(a[start:], b[start:]) if y == y), default=0.0)


def best_lag(a, b, start):
    """Lag (in samples) of a against b that fits best, searched within +-MAX_LAG."""
    n = min(len(a), len(b))
    best = (float("inf"), 0)
    idx = range(start + MAX_LAG, n - MAX_LAG, 3)
    for lag in range(-MAX_LAG, MAX_LAG + 1):
        err = 0.0
        for i in idx:
            d = a[i] - b[i - lag]
            err += d * d
        if err < best[0]:
            best = (err, lag)
    return best[1]


def render_reference(tavo_render, src, dst, c):
    cmd = [tavo_render, src, dst, "--float", "--quiet"]
    if c.preset is None:
        # With the factory preset loaded the defaults apply: no options.
        cmd += ["--input", repr(c.input), "--output", repr(c.output), "--oversampling", c.oversampling,
                "--power", "on" if c.power else "off"]
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if p.returncode != 0:
        raise HostError(f"tavo-render failed: {p.stdout.decode('utf-8', 'replace').strip()}")
    return wavio.read_wav(dst)


def compare(res, label, rate, got, ref, dry, known=None):
    """Checks an Ardour export against the reference; returns the largest difference."""
    start = int(SETTLE_SECONDS * rate)
    known = (label, known) if known else None
    res.check(len(got) == len(ref), f"{label}: {len(got)} channels exported, {len(ref)} expected", known)
    res.check(len(got[0]) == len(ref[0]), f"{label}: {len(got[0])} samples exported, {len(ref[0])} expected", known)
    worst = 0.0
    for ch in range(min(len(got), len(ref))):
        d = max_diff(got[ch], ref[ch], start)
        worst = max(worst, d)
        if d > TOLERANCE:
            lag = best_lag(got[ch], ref[ch], start)
            res.check(False, f"{label}: channel {ch} differs by {d:.3g} ({db(d)} dB); best fit at a lag of "
                             f"{lag} samples", known)
        # A render that matched because nothing was processed would prove nothing.
        res.check(max(abs(v) for v in got[ch][start:]) > 0.05, f"{label}: channel {ch} is (nearly) silent", known)
    res.check(worst <= TOLERANCE, f"{label}: max difference {worst:.3g} above {TOLERANCE:g}", known)
    return worst


def host_values(c):
    opts = [f"oversampling={CHOICES.index(c.oversampling)}", f"power={1 if c.power else 0}",
            f"input={c.input!r}", f"output={c.output!r}"]
    if c.preset:
        opts.append(f"preset={c.preset}")
    if not c.strict:
        opts.append("strict=0")
    if c.automate:
        opts.append(f"automate=Output:{c.output!r}:{c.automate[0]!r}:{c.automate[1]!r}")
    return opts


def run_render_case(res, ardour, tavo_render, work, c):
    t0 = time.monotonic()
    print(f"[{c.name}] {c.fmt}, {c.channels} ch at {c.rate} Hz, input {c.input:+g} dB, output {c.output:+g} dB, "
          f"{c.oversampling}, power {'on' if c.power else 'off'}" + (f", then preset '{c.preset}'" if c.preset else ""),
          flush=True)
    cdir = os.path.join(work, c.name)
    os.makedirs(cdir, exist_ok=True)
    src = os.path.join(cdir, "input.wav")
    lead = [0.0] * int(LEAD_SECONDS * c.rate)
    material = wavio.test_signal(c.rate, MATERIAL_SECONDS, c.channels, seed=len(c.name))
    dry = [lead + ch for ch in material]
    wavio.write_wav_float(src, c.rate, dry)
    ref_rate, ref = render_reference(tavo_render, src, os.path.join(cdir, "tavo-render.wav"), c)
    if c.automate:
        # Before the step the export is the render at the first value, after it the render at
        # the second: the output trim acts after the tube stages, so nothing else changes.
        _, after = render_reference(tavo_render, src, os.path.join(cdir, "tavo-render-after.wav"),
                                    c._replace(output=c.automate[0]))
        step = int(c.automate[1] * c.rate)
        ref = [r[:step - AUTOMATION_MARGIN] + [float("nan")] * (2 * AUTOMATION_MARGIN) + a[step + AUTOMATION_MARGIN:]
               for r, a in zip(ref, after)]

    name = "kesto"
    sdir = ardour.new_session(cdir, name, c.rate, c.channels)
    rep = ardour.lua(f"{c.name} setup", "setup.lua", sdir, name, c.fmt, c.channels, *host_values(c))
    res.check(rep.get("plugin.name") == PLUGIN_NAME, f"{c.name}: plug-in listed as {rep.get('plugin.name')!r}")
    if c.strict:
        res.check(rep.get("insert.io") == f"{c.channels} {c.channels}",
                  f"{c.name}: plug-in runs {rep.get('insert.io')} in/out on a {c.channels}-channel track")
        res.check(rep.get("track.io") == f"{c.channels} {c.channels}", f"{c.name}: track I/O {rep.get('track.io')}")
    res.check(rep.get("insert.count") == "1", f"{c.name}: {rep.get('insert.count')} plug-in instances on the track")
    if c.preset:
        res.check(rep.get("preset.loaded") == c.preset, f"{c.name}: preset not loaded")
    lat = int(rep.get("latency.plugin", "-1"))
    expected_lat = EXPECTED_LATENCY["4x" if c.preset else c.oversampling]
    if c.rate == 48000:
        res.check(lat == expected_lat, f"{c.name}: Ardour reports latency {lat}, expected {expected_lat}")

    n = add_audio_to_session(sdir, name, src)
    rate, got = ardour.export(sdir, name, os.path.join(cdir, "ardour.wav"))
    res.check(rate == c.rate, f"{c.name}: export at {rate} Hz")
    # Now and then, under load, ardour7-export 7.3 writes a whole export shifted against the
    # plug-in's output (seen: 16 samples early, in either format), and the same saved session
    # exported again lines up. An export that differs only by such a shift is made once more
    # and the retry is noted; a shift that stays, or any other difference, fails.
    probe = Results(quiet=True)
    compare(probe, c.name, c.rate, got, ref, dry, c.known)
    if probe.failures and not c.known:
        lag = best_lag(got[0], ref[0], int(SETTLE_SECONDS * c.rate))
        if lag != 0:
            res.notes.append(f"{c.name}: the first export was shifted by {lag} samples; exported again")
            rate, got = ardour.export(sdir, name, os.path.join(cdir, "ardour-again.wav"))
    known_before = len(res.known)
    worst = compare(res, c.name, c.rate, got, ref, dry, c.known)
    if not c.power and c.preset is None:
        # With the power off the plug-in hands back its input delayed by the latency it
        # reports, which Ardour compensates: the export is the input file itself.
        _, written = wavio.read_wav(src)
        diff = max(max_diff(got[ch], written[ch], 0) for ch in range(min(len(got), len(written))))
        res.check(len(got) == len(written) and len(got[0]) == len(written[0]) and diff == 0.0,
                  f"{c.name}: power-off export differs from its input file by {diff:.3g}")
    if c.known and len(res.known) == known_before:
        res.notes.append(f"{c.name}: the known host limitation did not show up this time ({c.known})")
    reload_same = None
    if c.reload:
        rep2 = ardour.lua(f"{c.name} reopen", "check.lua", sdir, name, c.fmt)
        for ch in range(c.channels):
            res.check(rep2.get(f"connected.{ch}") == "1", f"{c.name}: output {ch} not connected after reload")
        res.check(rep2.get("latency.plugin") == str(lat),
                  f"{c.name}: latency {rep2.get('latency.plugin')} after reload, {lat} before")
        if c.fmt == "VST3" or rep2.get("lv2.controls") == "ports":
            # Ardour reads VST3 values back from the plug-in and keeps LV2 control port values
            # in the session. The LV2 property controls of JUCE's client only echoed what the
            # host last sent, so there the renders are the proof.
            for pname, want in (("Input", c.input), ("Output", c.output),
                                ("Oversampling", CHOICES.index(c.oversampling)), ("Power", 1 if c.power else 0)):
                got_v = float(rep2.get(f"param.{pname}", "nan"))
                res.check(abs(got_v - want) < 1e-4, f"{c.name}: {pname} is {got_v} after reload, {want} was saved")
        rate2, again = ardour.export(sdir, name, os.path.join(cdir, "ardour-reloaded.wav"))
        reload_same = again == got
        res.check(reload_same, f"{c.name}: the export after save, close and reopen differs from the first "
                               f"(max {max(max_diff(a, b, 0) for a, b in zip(again, got)):.3g})")
    secs = time.monotonic() - t0
    res.renders.append((c, lat, worst, reload_same, secs, n))
    print(f"  latency {lat}, max |Ardour - tavo-render| = {worst:.3g} ({db(worst)} dB)"
          + ("" if reload_same is None else f", reload identical: {'yes' if reload_same else 'NO'}")
          + f"  [{secs:.1f} s]", flush=True)


# A session saved with the JUCE-based LV2 (tests/host/fixtures/ardour7-juce-lv2): the plug-in's
# settings live only in its saved state string. The current LV2 must restore them.
JUCE_SESSION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "ardour7-juce-lv2")
JUCE_SESSION_CASE = case("lv2-juce-session", "LV2", 48000, 2, -7.5, 4.5, "8x")


def run_juce_session_case(res, ardour, tavo_render, work):
    c = JUCE_SESSION_CASE
    t0 = time.monotonic()
    print(f"[{c.name}] the Ardour session saved with the JUCE-based LV2 ({c.input:+g} dB, {c.output:+g} dB, "
          f"{c.oversampling}), exported with this LV2", flush=True)
    cdir = os.path.join(work, c.name)
    os.makedirs(cdir, exist_ok=True)
    name = "juce-lv2"
    sdir = os.path.join(cdir, name)
    shutil.copytree(JUCE_SESSION, sdir)
    src = os.path.join(cdir, "input.wav")
    lead = [0.0] * int(LEAD_SECONDS * c.rate)
    material = wavio.test_signal(c.rate, MATERIAL_SECONDS, c.channels, seed=7)
    dry = [lead + ch for ch in material]
    wavio.write_wav_float(src, c.rate, dry)
    ref_rate, ref = render_reference(tavo_render, src, os.path.join(cdir, "tavo-render.wav"), c)
    n = add_audio_to_session(sdir, name, src)
    rep = ardour.lua(f"{c.name} reopen", "check.lua", sdir, name, c.fmt)
    lat = int(rep.get("latency.plugin", "-1"))
    res.check(lat == EXPECTED_LATENCY[c.oversampling],
              f"{c.name}: latency {lat} after loading the old session, expected {EXPECTED_LATENCY[c.oversampling]}")
    # The old session restores its free-wheeling flag (0) by index into this LV2; that index
    # must not be an input a user sees, above all not the power switch.
    power = float(rep.get("param.Power", "nan"))
    res.check(power == 1.0, f"{c.name}: the Power control reads {power} after loading the old session, expected on")
    rate, got = ardour.export(sdir, name, os.path.join(cdir, "ardour.wav"))
    worst = compare(res, c.name, c.rate, got, ref, dry)
    secs = time.monotonic() - t0
    res.renders.append((c, lat, worst, None, secs, n))
    print(f"  latency {lat}, max |Ardour - tavo-render| = {worst:.3g} ({db(worst)} dB)  [{secs:.1f} s]", flush=True)


def run_inspect(res, ardour, work, fmt):
    t0 = time.monotonic()
    print(f"[{fmt.lower()}-host-view] what Ardour shows of the plug-in", flush=True)
    cdir = os.path.join(work, f"{fmt.lower()}-host-view")
    os.makedirs(cdir, exist_ok=True)
    sdir = ardour.new_session(cdir, "view", 48000, 2)
    setup = ardour.lua(f"{fmt} setup", "setup.lua", sdir, "view", fmt, 2)
    # Ardour 7.3 cannot load a VST3 preset file of a JUCE plug-in: see VST3_PRESET_LOAD_KNOWN.
    rep = ardour.lua(f"{fmt} inspect", "inspect.lua", sdir, "view", fmt,
                     *(["load_preset=0"] if fmt == "VST3" else []))
    res.check(rep.get("plugin.name") == PLUGIN_NAME, f"{fmt}: name {rep.get('plugin.name')!r}")
    names = rep.get("controls", "").split("|") if rep.get("controls") else []
    want = list(EXPECTED_PARAMS)
    extra = [n for n in names if n not in want]
    res.check([n for n in names if n in want] == want, f"{fmt}: parameters {names}, expected {want} in this order")
    res.check(set(extra) <= (VST3_WRAPPER_PARAMS if fmt == "VST3" else LV2_WRAPPER_PARAMS),
              f"{fmt}: unexpected parameters {extra}")
    for pname, (lo, hi, default) in EXPECTED_PARAMS.items():
        vals = rep.get(f"control.{pname}", "").split()
        if not res.check(len(vals) == 4, f"{fmt}: no control {pname}"):
            continue
        lower, upper, normal = (float(v) for v in vals[:3])
        if fmt == "LV2":
            # JUCE's LV2 parameters are patch properties in plain units.
            res.check((lower, upper, normal) == (lo, hi, default),
                      f"{fmt}: {pname} range {lower}..{upper} default {normal}, expected {lo}..{hi} default {default}")
        else:
            # VST3 parameters are normalised; the default in plain units follows from it.
            res.check((lower, upper) == (0.0, 1.0), f"{fmt}: {pname} normalised range {lower}..{upper}")
            plain = lo + normal * (hi - lo)
            res.check(abs(plain - default) < 1e-6, f"{fmt}: {pname} default {plain}, expected {default}")
    res.check(rep.get("control.Power", "x x x 0").split()[3] == "1" or fmt == "LV2",
              f"{fmt}: Power is not shown as a switch")
    presets = rep.get("presets", "0").split(" ", 1)
    listed = presets[1].split("|") if len(presets) > 1 and presets[1] else []
    res.check(listed == [PRESET], f"{fmt}: presets {listed}, expected [{PRESET!r}]")
    if fmt == "LV2":
        # Ardour does not read LV2 property values back after a preset, but the latency
        # shows that the preset put Oversampling back from 16x to 4x; the render case
        # lv2-stereo-preset checks all four values.
        res.check(rep.get("latency.after_preset") == str(EXPECTED_LATENCY["4x"]),
                  f"{fmt}: latency {rep.get('latency.after_preset')} after the factory preset")
    else:
        check_vst3_preset_file(res, ardour, setup, os.path.join(sdir, "view.ardour"))
    lats = {}
    for choice in CHOICES:
        vals = rep.get(f"latency.{choice}", "-1 -1").split()
        plugin_lat, track_lat = int(vals[0]), int(vals[1])
        lats[choice] = (plugin_lat, track_lat)
        res.check(plugin_lat == EXPECTED_LATENCY[choice],
                  f"{fmt}: latency {plugin_lat} at {choice}, expected {EXPECTED_LATENCY[choice]}")
        res.check(track_lat == plugin_lat, f"{fmt}: track latency {track_lat} at {choice}, plug-in {plugin_lat}")
    res.latencies[fmt] = lats
    print(f"  parameters {names}, presets {listed}, latency "
          + ", ".join(f"{k} {v[0]}" for k, v in lats.items()) + f"  [{time.monotonic() - t0:.1f} s]", flush=True)


# Ardour 7.3 takes its lock on the plug-in's processing in VST3Plugin::load_preset, and its
# restartComponent takes the same lock again; JUCE's VST3 controller calls restartComponent from
# setComponentState, so loading any .vstpreset of a JUCE plug-in (a user's saved one too) hangs
# Ardour 7.3. Ardour 7.4 fixed it ("VST3: fix deadlock when loading a preset in some plugins").
VST3_PRESET_LOAD_KNOWN = ("Ardour 7.3 hangs loading a VST3 preset file of a JUCE plug-in (fixed in Ardour 7.4); "
                          "the preset is listed, not loaded")
JUCE_PRIVATE_DATA = b"JUCEPrivateData"


def vstpreset_chunks(data):
    """(class ID, {chunk ID: bytes}) of a VST3 preset stream, the format of .vstpreset files and of
    the VST3 state Ardour keeps in a session."""
    if data[:4] != b"VST3":
        raise HostError("not a VST3 preset stream")
    class_id = data[8:40].decode("ascii", "replace")
    (list_offset,) = struct.unpack_from("<q", data, 40)
    if data[list_offset:list_offset + 4] != b"List":
        raise HostError("no chunk list in the VST3 preset stream")
    (count,) = struct.unpack_from("<i", data, list_offset + 4)
    chunks = {}
    for i in range(count):
        entry = list_offset + 8 + 20 * i
        offset, size = struct.unpack_from("<qq", data, entry + 4)
        chunks[data[entry:entry + 4].decode("ascii", "replace")] = data[offset:offset + size]
    return class_id, chunks


def processor_state(component_state):
    """The processor's state block in a component state of JUCE's VST3 client (its trailer removed)."""
    if component_state.endswith(JUCE_PRIVATE_DATA):
        (private_size,) = struct.unpack_from("<q", component_state, len(component_state) - len(JUCE_PRIVATE_DATA) - 8)
        return component_state[:len(component_state) - private_size - len(JUCE_PRIVATE_DATA) - 16]
    return component_state


def check_vst3_preset_file(res, ardour, setup, session_file):
    """The factory preset file against the plug-in as Ardour runs it: the class ID Ardour reads from
    the plug-in, and the state block the plug-in saved at its defaults into the session."""
    res.check(setup.get("plugin.id") == ardour.vst3_preset_class_id,
              f"VST3: the preset file's class ID {ardour.vst3_preset_class_id} is not the plug-in's "
              f"{setup.get('plugin.id')}")
    with open(ardour.vst3_preset_path, "rb") as f:
        preset_class, preset = vstpreset_chunks(f.read())
    chunks = [c for c in ET.parse(session_file).getroot().iter("chunk")]
    if not res.check(len(chunks) == 1, f"VST3: {len(chunks)} plug-in states in the session, expected 1"):
        return
    saved_class, saved = vstpreset_chunks(base64.b64decode(chunks[0].text))
    res.check(saved_class == preset_class, f"VST3: the session's state is for class {saved_class}, the preset's "
                                           f"for {preset_class}")
    same = "Comp" in saved and "Comp" in preset and processor_state(saved["Comp"]) == processor_state(preset["Comp"])
    res.check(same, "VST3: the preset's state block differs from the one the plug-in saved at its defaults")
    res.known.append(("vst3-host-view", VST3_PRESET_LOAD_KNOWN, "VST3 preset not loaded"))
    print(f"  VST3 preset: class ID {preset_class}, state block {'equals' if same else 'DIFFERS FROM'} "
          f"the plug-in's at its defaults", flush=True)


def ntriples(text):
    """Parses sordi's N-Triples output into (s, p, o) tuples of strings."""
    term = r'(<[^>]*>|_:\S+|"(?:[^"\\]|\\.)*"(?:\^\^<[^>]*>|@[\w-]+)?)'
    out = []
    for line in text.splitlines():
        m = re.match(r"^\s*" + term + r"\s+" + term + r"\s+" + term + r"\s*\.\s*$", line)
        if m:
            out.append(m.groups())
    return out


def literal(o):
    m = re.match(r'^"((?:[^"\\]|\\.)*)"', o)
    return m.group(1) if m else None


def check_lv2_bundle(res, bundle):
    print("[lv2-bundle] manifest, data files and lv2info", flush=True)
    LV2 = "http://lv2plug.in/ns/lv2core#"
    RDF_TYPE = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>"
    RDFS_LABEL = "<http://www.w3.org/2000/01/rdf-schema#label>"
    ttls = sorted(f for f in os.listdir(bundle) if f.endswith(".ttl"))
    res.check("manifest.ttl" in ttls, "LV2: no manifest.ttl")
    triples = []
    for f in ttls:
        path = os.path.join(bundle, f)
        uri = "file://" + urllib.parse.quote(os.path.abspath(path))
        p = subprocess.run(["sordi", "-i", "turtle", "-o", "ntriples", uri], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        t = ntriples(p.stdout.decode("utf-8", "replace"))
        err = p.stderr.decode("utf-8", "replace").strip()
        res.check(p.returncode == 0 and not err and t, f"LV2: sordi cannot parse {f}: {err or 'no triples'}")
        # sordi numbers blank nodes per file: keep those of different files apart.
        triples += [tuple(f"_:{f}/{x[2:]}" if x.startswith("_:") else x for x in triple) for triple in t]
    plugins = [s for s, p, o in triples if p == RDF_TYPE and o == f"<{LV2}Plugin>"]
    res.check(len(set(plugins)) == 1, f"LV2: {len(set(plugins))} plug-ins declared")
    uri = plugins[0][1:-1] if plugins else ""
    parts = urllib.parse.urlparse(uri)
    res.check(parts.scheme in ("http", "https", "urn") and (parts.netloc or parts.scheme == "urn")
              and not uri.startswith("file:"), f"LV2: plug-in URI {uri!r} is not absolute")
    res.check(uri == LV2_URI, f"LV2: plug-in URI {uri!r}, expected {LV2_URI}")
    binaries = [o for s, p, o in triples if s == f"<{uri}>" and p == f"<{LV2}binary>"]
    res.check(len(binaries) == 1 and os.path.isfile(urllib.parse.unquote(urllib.parse.urlparse(binaries[0][1:-1]).path)),
              f"LV2: binary {binaries} missing from the bundle")
    name = [literal(o) for s, p, o in triples if s == f"<{uri}>" and p == "<http://usefulinc.com/ns/doap#name>"]
    res.check(name == [PLUGIN_NAME], f"LV2: doap:name {name}")
    # The manifest and the preset's own file may both say it: count each statement once.
    triples_once = set(triples)
    presets = {s for s, p, o in triples_once if p == RDF_TYPE and o == "<http://lv2plug.in/ns/ext/presets#Preset>"}
    labels = [literal(o) for s, p, o in triples_once if s in presets and p == RDFS_LABEL]
    applies = [o for s, p, o in triples_once if s in presets and p == f"<{LV2}appliesTo>"]
    res.check(labels == [PRESET] and applies == [f"<{uri}>"], f"LV2: presets {labels} applying to {applies}")
    # The four parameters are control ports; lv2_hosts.py (lv2-validate) checks them as lilv
    # reads them. Here: each is declared once, with its name, range and default.
    for pname, rng in EXPECTED_PARAMS.items():
        indexed = {s for s, p, o in triples if p == f"<{LV2}index>"}  # ports, not a preset's port values
        ports = list({s for s, p, o in triples if p == f"<{LV2}symbol>" and literal(o) == pname.lower()} & indexed)
        got = None
        if len(ports) == 1:
            props = {p: o for s2, p, o in triples if s2 == ports[0]}
            got = (literal(props.get(f"<{LV2}name>", '""')),) + tuple(
                float(literal(props.get(f"<{LV2}{k}>", '"nan"'))) for k in ("minimum", "maximum", "default"))
        res.check(got == (pname,) + rng, f"LV2: control port {pname.lower()}: name/min/max/default {got}, "
                                         f"expected {(pname,) + rng}")

    env = dict(os.environ, LV2_PATH=os.path.dirname(os.path.abspath(bundle)))
    p = subprocess.run(["lv2info", LV2_URI], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    info = p.stdout.decode("utf-8", "replace")
    res.check(p.returncode == 0 and "Plugin not found" not in info, "LV2: lv2info does not find the plug-in")
    res.check(re.search(r"^\s*Name:\s+Tavo Kesto\s*$", info, re.M) is not None, "LV2: lv2info shows another name")
    res.check(re.search(r"Has latency:\s+yes", info) is not None, "LV2: lv2info shows no latency port")
    # One block per port; an enumeration lists its scale points between the types and the symbol.
    ports = re.findall(r"Port (\d+):\s*\n\s*Type:\s+(.*?)\n\s+(.*?)\n.*?Symbol:\s+(\S+)", info, re.S)
    kinds = {sym: (a.strip().rsplit("#", 1)[-1], b.strip().rsplit("#", 1)[-1]) for _, a, b, sym in ports}
    for sym, want in (("audio_in_1", ("AudioPort", "InputPort")), ("audio_in_2", ("AudioPort", "InputPort")),
                      ("audio_out_1", ("AudioPort", "OutputPort")), ("audio_out_2", ("AudioPort", "OutputPort")),
                      ("latency", ("ControlPort", "OutputPort"))):
        res.check(sym in kinds and set(kinds[sym]) == set(want), f"LV2: lv2info port {sym}: {kinds.get(sym)}")
    audio = sorted(s for s, k in kinds.items() if "AudioPort" in k)
    res.check(audio == ["audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2"], f"LV2: audio ports {audio}")
    m = re.search(r"Presets:\s*\n((?:\s{9,}.*\n)+)", info)
    listed = [l.strip() for l in m.group(1).splitlines()] if m else []
    res.check(listed == [PRESET], f"LV2: lv2info presets {listed}")
    print(f"  {len(ttls)} data files, {len(triples)} triples, URI {uri}, ports {sorted(kinds)}, presets {listed}",
          flush=True)


def print_tables(res):
    print("\nArdour 7 export against tavo-render (same file and settings; compared from "
          f"{SETTLE_SECONDS} s on, tolerance {TOLERANCE:g}):")
    print(f"  {'case':<24}{'fmt':<6}{'rate':>7}{'ch':>4}  {'settings':<34}{'latency':>8}{'max |diff|':>12}"
          f"{'dB':>8}  {'reload':<7}{'time':>7}")
    known_cases = {name for name, _, _ in res.known}
    for c, lat, worst, same, secs, n in res.renders:
        settings = (f"preset after {c.input:+g}/{c.output:+g}/{c.oversampling}" if c.preset
                    else f"in {c.input:+g} out {c.output:+g}"
                    + (f"->{c.automate[0]:+g}@{c.automate[1]:g}s" if c.automate else "")
                    + f" {c.oversampling}" + ("" if c.power else " pwr off*"))
        reload = "-" if same is None else ("same" if same else "DIFF")
        print(f"  {c.name:<24}{c.fmt:<6}{c.rate:>7}{c.channels:>4}  {settings:<34}{lat:>8}{worst:>12.3g}"
              f"{db(worst):>8}  {reload:<7}{secs:>6.1f}s" + ("  KNOWN" if c.name in known_cases else ""))
    if res.latencies:
        print("\nLatency Ardour reports (plug-in / track, samples at 48 kHz):")
        print("  " + f"{'':<6}" + "".join(f"{c:>12}" for c in CHOICES))
        for fmt, lats in res.latencies.items():
            print("  " + f"{fmt:<6}" + "".join(f"{f'{lats[c][0]} / {lats[c][1]}':>12}" for c in CHOICES))
        print("  " + f"{'want':<6}" + "".join(f"{EXPECTED_LATENCY[c]:>12}" for c in CHOICES))
    if any(not c.power for c, *_ in res.renders):
        print("  * power off: the export must also equal the input file exactly (the plug-in delays its "
              "input by the latency it reports, which Ardour compensates)")
    for n in res.notes:
        print(f"Note: {n}")
    reasons = collections.OrderedDict()
    for name, reason, _ in res.known:
        reasons.setdefault(name, reason)
    for name, reason in reasons.items():
        print(f"KNOWN {name}: {reason} (not counted as a failure; see tests/host/README.md)")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--vst3", required=True, help="Tavo Kesto.vst3 bundle")
    ap.add_argument("--vst3-preset", required=True, help="the factory preset's .vstpreset file")
    ap.add_argument("--lv2", required=True, help="Tavo Kesto.lv2 bundle")
    ap.add_argument("--render", required=True, help="tavo-render executable")
    ap.add_argument("--work", help="scratch folder (default: a new temporary folder)")
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder")
    ap.add_argument("--only", help="run only the parts whose name contains this text")
    args = ap.parse_args()

    t0 = time.monotonic()
    work = args.work or tempfile.mkdtemp(prefix="tavo-host-")
    os.makedirs(work, exist_ok=True)
    log_path = os.path.join(work, "ardour.log")
    res = Results()
    selected = (lambda name: args.only is None or args.only in name)
    with open(log_path, "w") as log:
        # Ardour's caches and configuration live in the scratch folder, never in $HOME.
        ardour = Ardour(work, os.path.dirname(os.path.abspath(args.vst3)), os.path.dirname(os.path.abspath(args.lv2)),
                        log)
        ardour.install_vst3_preset(args.vst3_preset)
        try:
            if selected("lv2-bundle"):
                check_lv2_bundle(res, args.lv2)
            # Ardour's Lua tool only reads the VST3 cache; the scanner fills it.
            try:
                scan = ardour.scan_vst3(os.path.abspath(args.vst3))
                vst3_ok = res.check(f"Found Plugin: {PLUGIN_NAME}" in scan,
                                    "VST3: ardour-vst3-scanner did not find the plug-in")
            except HostError as e:
                vst3_ok = res.check(False, str(e))
            for fmt in ("VST3", "LV2"):
                if fmt == "VST3" and not vst3_ok:
                    continue
                if selected(f"{fmt.lower()}-host-view"):
                    try:
                        run_inspect(res, ardour, work, fmt)
                    except HostError as e:
                        res.check(False, f"{fmt} host view: {e}")
            for c in RENDER_CASES:
                if selected(c.name) and (c.fmt != "VST3" or vst3_ok):
                    try:
                        run_render_case(res, ardour, args.render, work, c)
                    except HostError as e:
                        res.check(False, f"{c.name}: {e}")
            if selected(JUCE_SESSION_CASE.name):
                try:
                    run_juce_session_case(res, ardour, args.render, work)
                except HostError as e:
                    res.check(False, f"{JUCE_SESSION_CASE.name}: {e}")
        except HostError as e:
            res.check(False, str(e))
    print_tables(res)
    if ardour.export_retries:
        print(f"Note: {ardour.export_retries} export(s) stalled at the start and were run again")
    elapsed = time.monotonic() - t0
    keep = args.keep or args.work or res.failures
    print(f"\n{res.checks} checks, {len(res.failures)} failed"
          + (f", {len(res.known)} explained by a known host limitation" if res.known else "") + f", {elapsed:.0f} s."
          + (f" Sessions, renders and Ardour's output ({os.path.basename(log_path)}) are in {work}" if keep else ""))
    if res.failures:
        print("FAILED:")
        for f in res.failures:
            print(f"  {f}")
    if not keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if res.failures else 0


if __name__ == "__main__":
    sys.exit(main())
