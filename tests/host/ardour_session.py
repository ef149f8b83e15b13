# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Driving Debian's Ardour 7 headless: session creation, Lua steps, audio, export.

Ardour 7.3's Lua interpreter cannot import audio without its GUI, so the test audio is
added by editing the saved session file: one mono source per channel (two sources on one
stereo file gave garbage in one channel), one region on the track's playlist and the
session range around it. Each step runs in its own process with a timeout, because one
interpreter that creates, closes and reloads sessions can hang.
"""

import os
import re
import shutil
import subprocess
import xml.etree.ElementTree as ET

import wavio

LUA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lua")
STEP_TIMEOUT = 120
EXPORT_TIMEOUT = 40
EXPORT_ATTEMPTS = 4
ARDOUR_LIB = "/usr/lib/ardour7"


class HostError(Exception):
    pass


class Ardour:
    """Runs Ardour's tools with configuration, caches and home inside a scratch folder."""

    def __init__(self, scratch, vst3_dir, lv2_dir, log):
        self.scratch = scratch
        home = os.path.join(scratch, "home")
        os.makedirs(os.path.join(home, ".config"), exist_ok=True)
        os.makedirs(os.path.join(home, ".cache"), exist_ok=True)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            # Only our bundles: other plug-ins on the machine cannot interfere or slow
            # the scan down.
            "VST3_PATH": vst3_dir,
            "LV2_PATH": lv2_dir,
            "TAVO_HOST_LUA_DIR": LUA_DIR,
        })
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.log = log
        self.export_retries = 0

    def run(self, label, cmd, timeout=STEP_TIMEOUT, env=None):
        """Runs one tool; returns (exit code, stdout). A hang is an error."""
        self.log.write(f"\n$ {' '.join(cmd)}\n")
        self.log.flush()
        try:
            p = subprocess.run(["nice", "-n", "10"] + cmd, env=env or self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=timeout)
        except subprocess.TimeoutExpired as e:
            self.log.write((e.stdout or b"").decode("utf-8", "replace"))
            raise HostError(f"{label}: no result after {timeout} s")
        out = p.stdout.decode("utf-8", "replace")
        self.log.write(out)
        self.log.write(f"[exit {p.returncode}]\n")
        return p.returncode, out

    def lua(self, label, script, *args):
        """Runs a Lua session step and returns its REPORT lines as a dict.

        The interpreter sometimes aborts in its own teardown after the work is done, so the
        step is judged by its reports ("saved", "done"), not by the exit code alone.
        """
        code, out = self.run(label, ["ardour7-lua", os.path.join(LUA_DIR, script)] + [str(a) for a in args])
        rep = {}
        for line in out.splitlines():
            m = re.match(r"^REPORT (\S+) ?(.*)$", line)
            if m:
                rep[m.group(1)] = m.group(2)
        if "error" in rep:
            raise HostError(f"{label}: {rep['error']}")
        err = re.search(r"^Error: (.*)$", out, re.M)
        if err:
            raise HostError(f"{label}: Lua error: {err.group(1)}")
        if "saved" not in rep and "done" not in rep:
            raise HostError(f"{label}: step did not finish (exit code {code}); see the log")
        return rep

    def install_vst3_preset(self, path):
        """Puts a .vstpreset file where Ardour looks for the VST3's presets on Linux.

        Ardour searches ~/.vst3/presets/<vendor>/<plug-in>/, /usr/share/vst3/presets/... and
        /usr/local/share/vst3/presets/...; the scratch home's is the one the test may fill. The
        file sits in the build in the same <vendor>/<plug-in> folders.
        """
        plugin_dir = os.path.dirname(os.path.abspath(path))
        vendor_dir = os.path.dirname(plugin_dir)
        dest = os.path.join(self.scratch, "home", ".vst3", "presets", os.path.basename(vendor_dir),
                            os.path.basename(plugin_dir))
        os.makedirs(dest, exist_ok=True)
        shutil.copy(path, dest)
        self.vst3_preset_path = path
        with open(path, "rb") as f:
            # The class ID of the component the preset is for, as 32 ASCII characters.
            self.vst3_preset_class_id = f.read(40)[8:].decode("ascii", "replace")

    def scan_vst3(self, bundle):
        # The scanner is not wrapped by a launcher script like the other tools.
        env = dict(self.env)
        env["LD_LIBRARY_PATH"] = ARDOUR_LIB + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
        code, out = self.run("VST3 scan", [os.path.join(ARDOUR_LIB, "ardour-vst3-scanner"), "-f", bundle], env=env)
        if code != 0:
            raise HostError(f"ardour-vst3-scanner failed on {bundle} (exit code {code})")
        return out

    def new_session(self, parent, name, rate, master_channels):
        path = os.path.join(parent, name)
        if os.path.exists(path):
            shutil.rmtree(path)
        code, _ = self.run("new session", ["ardour7-new_session", "-s", str(rate), "-m", str(master_channels),
                                           path, name])
        if code != 0 or not os.path.isfile(os.path.join(path, name + ".ardour")):
            raise HostError(f"ardour7-new_session could not create {path}")
        return path

    def export(self, session_dir, name, out_wav):
        """Freewheel export of the session range through the master bus, 32-bit float.

        An export takes a few seconds. Now and then ardour7-export 7.3 stalls before its
        first cycle (about one export in ten here); such an attempt is abandoned after
        EXPORT_TIMEOUT seconds and started again, up to EXPORT_ATTEMPTS times (counted in
        self.export_retries, which the report shows).
        """
        cmd = ["ardour7-export", "-b", "float", "-o", out_wav, session_dir, name]
        for attempt in range(1, EXPORT_ATTEMPTS + 1):
            if os.path.exists(out_wav):
                os.remove(out_wav)
            try:
                code, out = self.run("export", cmd, timeout=EXPORT_TIMEOUT)
                break
            except HostError:
                if attempt == EXPORT_ATTEMPTS:
                    raise
                self.export_retries += 1
        if not os.path.isfile(out_wav) or os.path.getsize(out_wav) <= 44:
            raise HostError(f"export of {name} wrote no audio (exit code {code})")
        return wavio.read_wav(out_wav)


def add_audio_to_session(session_dir, name, wav_path, track=None):
    """Puts the channels of wav_path on the session's only track (or the one named `track`),
    from time zero.

    Writes one mono float file per channel into the session's audio folder and adds the
    matching sources, a region on the track's playlist and the session range. Region fades
    are switched off, so the first and last samples reach the plug-in unchanged.
    """
    rate, chans = wavio.read_wav(wav_path)
    n = len(chans[0])
    path = os.path.join(session_dir, name + ".ardour")
    tree = ET.parse(path)
    root = tree.getroot()
    if int(root.get("sample-rate")) != rate:
        raise HostError(f"session rate {root.get('sample-rate')} differs from the file's {rate}")
    tempo = root.find("TempoMap")
    sc_per_s = int(tempo.get("superclocks-per-second")) if tempo is not None else 282240000
    if (sc_per_s * n) % rate:
        raise HostError("file length is not a whole number of superclocks")
    end = f"a{sc_per_s * n // rate}"
    # A duration in Ardour 7 is written as "<distance>@<position>".
    length = end + "@a0"

    next_id = int(root.get("id-counter")) + 1000

    def new_id():
        nonlocal next_id
        next_id += 1
        return str(next_id)

    audio_dir = os.path.join(session_dir, "interchange", name, "audiofiles")
    os.makedirs(audio_dir, exist_ok=True)
    sources = root.find("Sources")
    source_ids = []
    for c, samples in enumerate(chans):
        fname = f"tavo-test-{c}.wav"
        wavio.write_wav_float(os.path.join(audio_dir, fname), rate, [samples])
        sid = new_id()
        source_ids.append(sid)
        ET.SubElement(sources, "Source", {
            "name": fname, "type": "audio", "flags": "", "id": sid, "captured-for": "",
            "take-id": "", "channel": "0", "origin": "", "gain": "1",
        })

    def region_attrs(rid, whole):
        a = {
            "name": "tavo-test", "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
            "automatic": "0", "whole-file": "1" if whole else "0", "import": "0", "external": "0",
            "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
            "position-locked": "0", "valid-transients": "0", "start": "a0", "length": length,
            "position": "a0", "beat": "0", "sync-position": "a0", "ancestral-start": "a0",
            "ancestral-length": length, "stretch": "1", "shift": "1", "layering-index": "0",
            "envelope-active": "0", "default-fade-in": "0", "default-fade-out": "0",
            "fade-in-active": "0", "fade-out-active": "0", "scale-amplitude": "1", "id": rid,
            "type": "audio", "first-edit": "nothing", "channels": str(len(chans)),
        }
        for c, sid in enumerate(source_ids):
            a[f"source-{c}"] = sid
            a[f"master-source-{c}"] = sid
        return a

    ET.SubElement(root.find("Regions"), "Region", region_attrs(new_id(), True))
    playlists = root.find("Playlists").findall("Playlist")
    audio_playlists = [p for p in playlists if p.get("type") == "audio"]
    if track is not None:
        ids = {r.get("id") for r in root.iter("Route") if r.get("name") == track}
        audio_playlists = [p for p in audio_playlists if p.get("orig-track-id") in ids]
    if len(audio_playlists) != 1:
        raise HostError(f"expected one audio playlist, found {len(audio_playlists)}")
    ET.SubElement(audio_playlists[0], "Region", region_attrs(new_id(), False))

    locations = root.find("Locations")
    for loc in list(locations):
        if "IsSessionRange" in loc.get("flags", ""):
            locations.remove(loc)
    ET.SubElement(locations, "Location", {
        "id": new_id(), "name": "session", "start": "a0", "end": end, "flags": "IsSessionRange",
        "locked": "0", "timestamp": "0", "cue": "0",
    })

    for opt in root.find("Config").findall("Option"):
        if opt.get("name") == "use-region-fades":
            opt.set("value", "0")
    root.set("id-counter", str(next_id + 1))
    tree.write(path, encoding="UTF-8", xml_declaration=True)
    return n
