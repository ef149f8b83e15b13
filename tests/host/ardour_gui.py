#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tavo Kesto's window inside Ardour 7's own window, VST3 and LV2, on a mono and a stereo track.

Usage: ardour_gui.py --vst3 BUNDLE --lv2 BUNDLE --snapshot TAVO_EDITOR_SNAPSHOT
                     [--work DIR] [--shots DIR] [--keep] [--only SUBSTRING]

Ardour's GUI runs on a virtual display of its own (Xvfb) with a light window manager
(openbox), on its "None (Dummy)" audio backend. For each format a session made with
ardour7-lua holds a mono and a stereo track with the plug-in, both windows marked open, as
Ardour itself saves a session whose plug-in windows are open. Then, with the GUI up:

- both windows open with the session; the plug-in's own view in each is drawn as
  tavo-editor-snapshot draws the editor at the same size (IMAGE_TOLERANCE), and is not blank;
- playback of a loud region on the mono track, its input trim automated: the needles and the
  knob move on screen, and the needles come back to rest once the transport stops; a drag on
  the output knob reaches Ardour's control (the saved session);
- the stereo window resized by the window manager: the view follows at the editor's aspect; the
  editor's corner dragged: Ardour's window follows the view;
- keys typed into the stereo window after a click in it (Tab, Shift-Tab, arrows, Home/End,
  Page keys, space, Escape, letters, modifiers) never take Ardour down; Tab and Shift-Tab move
  the focus ring through the controls in the editor's order, and the value keys step the
  controls as the editor's keyboard tests expect: the session Ardour saves holds the values;
- space on the editor itself (no control focused) is tried on Ardour's transport, and whether
  it rolls is reported for each format;
- the mono window closed with the window manager's close: Ardour saves it closed and the stereo
  one open, and on reopening shows only the stereo one, drawn like tavo-editor-snapshot with the
  values the keys left;
- from the mixer strip, 50 open/close cycles (double-click and Ardour's edit click by turns) with
  the resident memory held, two windows at once, a plug-in removed with its window open;
- Ardour's output shows no X error; Ctrl+S then Ctrl+Q ends Ardour with exit code 0.

Screenshots (the views, the references, the screen at a failure) stay in --shots (default: in
the work folder) after a failed run, or with --keep. Exits non-zero on any failure.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ardour_session import Ardour, HostError, add_audio_to_session  # noqa: E402
import wavio  # noqa: E402

import numpy as np  # noqa: E402
from PIL import Image, ImageGrab  # noqa: E402

PLUGIN_NAME = "Tavo Kesto"
LV2_URI = "https://tavo.audio/plugins/kesto"
SCREEN = (1920, 1080)
# The editor's opening size, and its width : height.
EDITOR_SIZE = (1224, 194)
# The view on screen against tavo-editor-snapshot at the same size: the same JUCE drawing code
# with the same fonts, so only antialiasing noise may differ. Per pixel, the largest channel
# difference; at most IMAGE_TOLERANCE["mean"] on average, and at most IMAGE_TOLERANCE["share"]
# of the pixels off by more than IMAGE_TOLERANCE["level"] (of 255).
IMAGE_TOLERANCE = {"mean": 0.05, "level": 32, "share": 0.0005}
# Measured: bit-identical but for a few pixels at the window's edge (mean 0.0005 at most); the
# power lamp alone, lit or not, changes 0.15% of the pixels and a mean of 0.26.
# A blank or black window: almost no variation.
BLANK_STDDEV = 8.0
# Resident memory after the open/close cycles, against after the first.
MEMORY_BOUND_MIB = 64
X_ERROR = re.compile(r"X Window System error|BadAtom|BadWindow|BadMatch|BadDrawable|BadValue|"
                     r"X Error of failed request|XIO:|Gdk-ERROR|segmentation fault|SIGSEGV", re.I)


# Ardour (openbox gives the X input focus to the plug-in window's own top level) sends the
# keys to the view under the pointer, so the editor's controls work from the keyboard; JUCE then
# sees its window as not focused, and the focus change a click in the view asks for is dropped.
CLICK_KEEPS_FOCUS = ("a click in the view leaves the keyboard focus (and its ring) on the control: JUCE takes "
                     "its embedded window for unfocused, as Ardour's top level holds the X input focus")


class Failure(Exception):
    pass


def wait_for(what, condition, timeout, interval=0.1):
    """Polls `condition` until it returns something true; raises Failure after `timeout` seconds."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"{what}: not within {timeout} s")
        time.sleep(interval)


def run(cmd, env, timeout=20, check=True):
    p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    if check and p.returncode != 0:
        raise Failure(f"{' '.join(cmd)}: exit {p.returncode}: {p.stderr.decode('utf-8', 'replace').strip()}")
    return p.stdout.decode("utf-8", "replace")


class VirtualDisplay:
    """Xvfb on a free display number, with openbox as its window manager."""

    def __init__(self, log):
        self.log = log
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                                      "-nolisten", "tcp"], pass_fds=(w,), stdout=log, stderr=log)
        os.close(w)
        number = b""
        with os.fdopen(r, "rb") as f:
            while not number.endswith(b"\n"):
                c = f.read(1)
                if not c:
                    raise Failure("Xvfb did not start")
                number += c
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=log, stderr=log)
        wait_for("openbox", lambda: subprocess.run(["wmctrl", "-m"], env=self.env, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL).returncode == 0, 20)

    def close(self):
        for p in (self.wm, self.xvfb):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()

    def move_pointer(self, x, y):
        # Not `mousemove --sync`: it waits for a motion, forever when the pointer is already there.
        self.xdo("mousemove", x, y)
        wait_for("the pointer", lambda: re.match(rf"x:{x} y:{y} ", self.xdo("getmouselocation")), 5, 0.02)

    def active_window(self):
        """The window manager's active window, 0 while there is none."""
        out = run(["xdotool", "getactivewindow"], self.env, check=False).strip()
        return int(out) if out.isdigit() else 0

    def wmctrl(self, *args):
        return run(["wmctrl"] + [str(a) for a in args], self.env)

    def xdo(self, *args):
        return run(["xdotool"] + [str(a) for a in args], self.env)

    def windows(self):
        """Top-level windows: (id, pid, x, y, w, h, title)."""
        out = run(["wmctrl", "-l", "-p", "-G"], self.env, check=False)
        wins = []
        for line in out.splitlines():
            f = line.split(None, 8)
            if len(f) >= 8:
                wins.append((int(f[0], 16), int(f[2]), int(f[3]), int(f[4]), int(f[5]), int(f[6]),
                             f[8] if len(f) > 8 else ""))
        return wins

    def tree(self, wid):
        """Every window below `wid`: (id, x, y, w, h) with x, y on the screen, mapped ones only."""
        out = run(["xwininfo", "-tree", "-id", str(wid)], self.env, check=False)
        found = []
        for line in out.splitlines():
            m = re.match(r"\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$", line)
            if m:
                found.append((int(m.group(1), 16), int(m.group(4)), int(m.group(5)), int(m.group(2)),
                              int(m.group(3))))
        return found

    def is_viewable(self, wid):
        out = run(["xwininfo", "-id", str(wid)], self.env, check=False)
        return "IsViewable" in out

    def screenshot(self):
        return ImageGrab.grab(xdisplay=self.name).convert("RGB")


def image_difference(got, ref):
    """(mean of the per-pixel largest channel difference, share of pixels off by more than the level)."""
    a = np.asarray(got, dtype=np.int16)
    b = np.asarray(ref, dtype=np.int16)
    d = np.abs(a - b).max(axis=2)
    return float(d.mean()), float((d > IMAGE_TOLERANCE["level"]).mean())


class Results:
    def __init__(self):
        self.failures = []
        self.checks = 0
        self.rows = []
        self.notes = []
        self.known = []

    def check(self, ok, what):
        self.checks += 1
        if not ok:
            self.failures.append(what)
            print(f"  FAIL {what}", flush=True)
        return ok


def vst3_class_id(ardour):
    """The VST3's class ID, Ardour's ID of the plug-in, from the scanner's cache."""
    cache = os.path.join(ardour.env["XDG_CACHE_HOME"], "ardour7", "vst")
    for root, _, files in os.walk(cache):
        for f in files:
            if f.endswith(".v3i"):
                for el in ET.parse(os.path.join(root, f)).getroot().iter("VST3Info"):
                    if el.get("name") == PLUGIN_NAME:
                        return el.get("uid")
    raise HostError("the VST3 is not in Ardour's scan cache")


def write_gui_config(ardour):
    """Ardour's user configuration for a GUI on the dummy backend, without the first-run wizard.

    Debian's build hides the "None (Dummy)" backend; with it shown, started at once and saved as
    the engine in use, a session opens without the audio set-up dialog.
    """
    cfg = os.path.join(ardour.env["XDG_CONFIG_HOME"], "ardour7")
    os.makedirs(cfg, exist_ok=True)
    os.makedirs(os.path.join(ardour.env["XDG_DATA_HOME"]), exist_ok=True)
    open(os.path.join(cfg, ".a7"), "w").close()  # the first-run wizard has been seen
    with open(os.path.join(cfg, "config"), "w") as f:
        f.write("""<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0"
               input-channels="0" output-channels="0" active="1" use-buffered-io="0" midi-option=""
               lm-input="" lm-output=""><MIDIDevices/></State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
""")


def plugin_windows_in_session(path):
    """{track name: (window name, visible)} of the plug-in windows the session file names."""
    root = ET.parse(path).getroot()
    ids = {}
    for route in root.iter("Route"):
        for proc in route.iter("Processor"):
            if proc.get("type") in ("vst3", "lv2"):
                ids[f"P-{route.get('id')}-{proc.get('id')}"] = route.get("name")
    found = {}
    for ui in root.iter("UI"):
        for w in ui.iter("Window"):
            if w.get("name") in ids:
                found[ids[w.get("name")]] = (w.get("name"), w.get("visible") == "1")
    return ids, found


def mark_plugin_windows_open(path):
    """Marks every plug-in window of the session open, the line Ardour writes when a session is
    saved with the window open."""
    tree = ET.parse(path)
    root = tree.getroot()
    ids, _ = plugin_windows_in_session(path)
    extra = root.find("Extra")
    if extra is None:
        extra = ET.SubElement(root, "Extra")
    ui = extra.find("UI")
    if ui is None:
        ui = ET.SubElement(extra, "UI")
    for w in list(ui.findall("Window")):
        if w.get("name") in ids:
            ui.remove(w)
    for name in ids:
        ET.SubElement(ui, "Window", {"name": name, "visible": "1", "x-off": "-1", "y-off": "-1", "x-size": "-1",
                                     "y-size": "-1"})
    tree.write(path, encoding="UTF-8", xml_declaration=True)
    return ids


def plugin_parameters(path):
    """{track name: {parameter label or port symbol: value}} as the session file keeps them."""
    root = ET.parse(path).getroot()
    out = {}
    for route in root.iter("Route"):
        for proc in route.iter("Processor"):
            if proc.get("type") not in ("vst3", "lv2"):
                continue
            values = {}
            for c in proc.iter("Controllable"):
                if c.get("name") and c.get("value") is not None:
                    values[c.get("name")] = float(c.get("value"))
            out[route.get("name")] = values
    return out


class ArdourGui:
    """One run of Ardour's GUI on a session, on the virtual display."""

    def __init__(self, display, ardour, session_dir, log_path):
        self.display = display
        self.log_path = log_path
        env = dict(ardour.env)
        env["DISPLAY"] = display.name
        env["ARDOUR_TRY_AUTOSTART_ENGINE"] = "1"
        self.log = open(log_path, "w")
        self.proc = subprocess.Popen(["ardour", session_dir], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL)
        self.name = os.path.basename(session_dir.rstrip("/"))
        self.main = wait_for("Ardour's main window", self.main_window, 90, 0.25)

    def alive(self):
        return self.proc.poll() is None

    def output(self):
        self.log.flush()
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def main_window(self):
        if not self.alive():
            raise Failure(f"Ardour ended (exit code {self.proc.returncode}) before its window showed")
        for w in self.display.windows():
            if w[6] == f"{self.name} - Ardour":
                return w[0]
        return None

    def plugin_windows(self):
        """{track name: window id} of the plug-in windows on screen ("TRACK: Tavo Kesto ...")."""
        found = {}
        for w in self.display.windows():
            m = re.match(r"^(.*?): " + re.escape(PLUGIN_NAME), w[6])
            if m:
                found[m.group(1)] = w[0]
        return found

    def rss_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def activate(self, wid):
        self.display.xdo("windowactivate", wid)
        wait_for("the window becoming active", lambda: self.display.active_window() == wid, 10, 0.05)

    def keys(self, wid, *keys):
        self.activate(wid)
        self.display.xdo("key", "--clearmodifiers", "--delay", "40", *keys)

    def save_and_quit(self, session_file, timeout=60):
        """Ctrl+S (waiting until the session file is written), then Ctrl+Q in the main window;
        returns Ardour's exit code."""
        before = os.stat(session_file).st_mtime_ns
        self.keys(self.main, "ctrl+s")
        wait_for("Ctrl+S saving the session", lambda: os.stat(session_file).st_mtime_ns != before, 20, 0.1)
        self.keys(self.main, "ctrl+q")
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"Ardour did not quit within {timeout} s of Ctrl+Q")

    def kill(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def find_view(display, wid):
    """(id, x, y, w, h) of the plug-in's own view in the host window `wid`: the innermost window
    at the editor's aspect."""
    aspect = EDITOR_SIZE[0] / EDITOR_SIZE[1]
    views = [t for t in display.tree(wid) if t[3] >= 200 and abs(t[3] / t[4] - aspect) < 0.03 * aspect]
    return views[-1] if views else None


def crop(shot, view):
    _, x, y, w, h = view
    return shot.crop((x, y, x + w, y + h))


def is_blank(img):
    return float(np.asarray(img, dtype=np.float32).std()) < BLANK_STDDEV


class Run:
    def __init__(self, args, res, work, shots, display, ardour):
        self.args, self.res, self.work, self.shots, self.display, self.ardour = args, res, work, shots, display, ardour
        self.refs = {}

    def reference(self, w, h, settings=()):
        """tavo-editor-snapshot of the editor at w x h, meters at rest, at its defaults or with the
        snapshot options `settings`."""
        key = (w, h, tuple(settings))
        if key not in self.refs:
            tag = "-after-keys" if settings else ""
            path = os.path.join(self.shots, f"reference{tag}-{w}x{h}.png")
            run([self.args.snapshot, "--size", f"{w}x{h}", *settings, "-o", path], dict(os.environ), timeout=60)
            self.refs[key] = Image.open(path).convert("RGB")
        return self.refs[key]

    # What the keys leave on the stereo track, as tavo-editor-snapshot's options.
    AFTER_KEYS_SNAPSHOT = ("--input", "0.5", "--output", "-5.5", "--oversampling", "3", "--power", "off")

    def save_shot(self, img, name):
        img.save(os.path.join(self.shots, name + ".png"))

    def without_rings(self, img):
        """The picture with the controls' focus-ring boxes blanked."""
        img = img.copy()
        k = img.width / 1536.0
        for cx, cy, r in self.RINGS.values():
            img.paste((0, 0, 0), (int((cx - r - 4) * k), int((cy - r - 4) * k), int((cx + r + 4) * k) + 1,
                                  int((cy + r + 4) * k) + 1))
        return img

    def compare_view(self, label, view, wait=20, settings=(), rings=True):
        """Waits until the view is drawn like the reference (or the time is up) and checks it.
        With `rings` False, a focus ring on a control is no difference."""
        ref = self.reference(view[3], view[4], settings)
        if not rings:
            ref = self.without_rings(ref)
        last = {}

        def drawn():
            img = crop(self.display.screenshot(), view)
            if not rings:
                img = self.without_rings(img)
            last["img"] = img
            last["diff"] = image_difference(img, ref)
            return last["diff"][0] <= IMAGE_TOLERANCE["mean"] and last["diff"][1] <= IMAGE_TOLERANCE["share"]

        try:
            wait_for(label, drawn, wait, 0.3)
        except Failure:
            pass
        img = last["img"]
        self.save_shot(img, label)
        mean, share = last["diff"]
        self.res.check(not is_blank(img), f"{label}: the view is blank")
        self.res.check(mean <= IMAGE_TOLERANCE["mean"] and share <= IMAGE_TOLERANCE["share"],
                       f"{label}: the view differs from tavo-editor-snapshot at {view[3]}x{view[4]}: mean "
                       f"{mean:.2f}, {share * 100:.2f}% of the pixels off by more than {IMAGE_TOLERANCE['level']}")
        return mean, share

    def session(self, fmt):
        """A new session with the plug-in on a mono and a stereo track, windows marked open."""
        cdir = os.path.join(self.work, fmt.lower())
        os.makedirs(cdir, exist_ok=True)
        name = f"kesto-{fmt.lower()}"
        sdir = self.ardour.new_session(cdir, name, 48000, 2)
        uid = vst3_class_id(self.ardour) if fmt == "VST3" else LV2_URI
        self.ardour.lua(f"{fmt} session", "gui_setup.lua", sdir, name, fmt, uid)
        path = os.path.join(sdir, name + ".ardour")
        # A loud region on the mono track: a 440 Hz tone at -6 dBFS for 10 s.
        tone = os.path.join(cdir, "tone.wav")
        rate = 48000
        wavio.write_wav_float(tone, rate, [(0.5 * np.sin(2 * np.pi * 440 * np.arange(10 * rate) / rate)).tolist()])
        add_audio_to_session(sdir, name, tone, track="Mono")
        ids = mark_plugin_windows_open(path)
        self.res.check(sorted(ids.values()) == ["Mono", "Stereo"], f"{fmt}: plug-ins on tracks {sorted(ids.values())}")
        return sdir, path

    def start(self, fmt, sdir, tag):
        return ArdourGui(self.display, self.ardour, sdir, os.path.join(self.work, f"ardour-{fmt.lower()}-{tag}.log"))

    def check_output(self, label, gui):
        bad = [line for line in gui.output().splitlines() if X_ERROR.search(line)]
        self.res.check(not bad, f"{label}: Ardour's output shows an X error or a crash: {bad[:3]}")

    def wait_views(self, fmt, gui, tracks=("Mono", "Stereo"), place=True, timeout=60):
        """{track: (window id, view)} once every track's window and view are on screen."""

        def ready():
            wins = gui.plugin_windows()
            if not all(t in wins for t in tracks):
                if not gui.alive():
                    raise Failure(f"Ardour ended (exit code {gui.proc.returncode})")
                return None
            found = {}
            for t in tracks:
                view = find_view(self.display, wins[t])
                if view is None or not self.display.is_viewable(view[0]):
                    return None
                found[t] = (wins[t], view)
            return found

        found = wait_for(f"{fmt}: the plug-in windows of {', '.join(tracks)}", ready, timeout,
                         0.05 if not place else 0.3)
        if not place:
            return found
        # Ardour opens them all at one place: side by side, each is seen whole.
        for i, t in enumerate(tracks):
            wid = found[t][0]
            self.display.wmctrl("-i", "-r", hex(wid), "-e", f"0,{self.PLACES[i][0]},{self.PLACES[i][1]},-1,-1")

        def placed():
            views = {}
            for i, t in enumerate(tracks):
                view = find_view(self.display, found[t][0])
                if view is None or abs(view[2] - self.PLACES[i][1]) > 80 or abs(view[1] - self.PLACES[i][0]) > 40:
                    return None
                views[t] = (found[t][0], view)
            return views

        return wait_for(f"{fmt}: the plug-in windows moved apart", placed, 10, 0.2)

    # Where the plug-in windows go (their top-left corners), one above the other below Ardour's
    # toolbar and the mixer strips' plug-in entries (which a window must not cover).
    PLACES = [(40, 430), (40, 700)]

    # Focus rings of the controls at the editor's 1536 x 244 layout (centre x, y and radius),
    # as the editor's keyboard tests place them, in the editor's Tab order.
    RINGS = {"Input": (157, 112, 51), "Power": (286, 117, 26), "Oversampling": (768, 113, 34),
             "Output": (1375, 112, 51)}
    TAB_ORDER = ["Input", "Power", "Oversampling", "Output", "editor"]

    def ring_changes(self, before, after, view):
        """{control: changed pixels inside its focus ring's box} between two pictures of the view."""
        k = view[3] / 1536.0
        d = np.abs(np.asarray(before, dtype=np.int16) - np.asarray(after, dtype=np.int16)).max(axis=2) > 24
        out = {}
        for name, (cx, cy, r) in self.RINGS.items():
            x0, x1 = int((cx - r - 4) * k), int((cx + r + 4) * k) + 1
            y0, y1 = int((cy - r - 4) * k), int((cy + r + 4) * k) + 1
            out[name] = int(d[max(y0, 0):y1, max(x0, 0):x1].sum())
        return out

    def steady(self, view, timeout=5):
        """A picture of the view once two in a row are the same (the view has finished drawing)."""
        last = {"img": None}

        def same():
            img = crop(self.display.screenshot(), view)
            prev, last["img"] = last["img"], img
            return prev is not None and np.array_equal(np.asarray(prev), np.asarray(img))

        try:
            wait_for("a steady picture", same, timeout, 0.15)
        except Failure:
            pass
        return last["img"]

    def press(self, gui, *keys):
        """Keys to whatever has the X input focus (the plug-in's view after a click in it)."""
        self.display.xdo("key", "--delay", "60", *keys)
        if not gui.alive():
            raise Failure(f"Ardour ended (exit code {gui.proc.returncode}) after the keys {' '.join(keys)}")

    def focus_step(self, label, gui, view, key, before_focus, expected):
        """Presses a focus key and checks that the focus ring went from `before_focus` to `expected`."""
        before = self.steady(view)
        self.press(gui, key)
        want = {n for n in (before_focus, expected) if n != "editor"}
        got = {}

        def moved():
            after = crop(self.display.screenshot(), view)
            changes = self.ring_changes(before, after, view)
            got["changes"] = changes
            got["img"] = after
            return {n for n, c in changes.items() if c > 20} == want

        try:
            wait_for(label, moved, 5, 0.15)
            return True
        except Failure:
            self.save_shot(got["img"], label.replace(" ", "-").replace(":", ""))
            changed = {n: c for n, c in got["changes"].items() if c > 20}
            return self.res.check(False, f"{label}: {key} should move the focus from {before_focus} to {expected}; "
                                         f"the rings that changed: {changed or 'none'}")

    def click_faceplate(self, view, wid=None):
        """A click on the faceplate between the input knob and the power lamp, away from every control.

        The pointer stays there: X sends the keys to the window under it inside the focused top
        level. With `wid`, waits until the window manager has given that window the input focus.
        """
        _, x, y, w, h = view
        self.display.move_pointer(x + int(w * 225 / 1536), y + int(h * 40 / 244))
        self.display.xdo("click", "1")
        if wid is not None:
            wait_for("the plug-in window taking the input focus",
                     lambda: run(["xdotool", "getwindowfocus"], self.display.env, check=False).strip() == str(wid),
                     10, 0.1)

    # The parts of the faceplate, on the 1536 x 244 canvas: (x, y, w, h).
    INPUT_KNOB = (106, 61, 102, 102)
    OUTPUT_KNOB = (1324, 61, 102, 102)
    METERS = [(364, 21, 258, 164), (908, 21, 258, 164)]
    # A part has changed when this many of its pixels differ by more than 24 (of 255).
    PART_CHANGED = 40

    def part_changes(self, a, b, view, part):
        k = view[3] / 1536.0
        x, y, w, h = part
        box = (int(x * k), int(y * k), int((x + w) * k) + 1, int((y + h) * k) + 1)
        d = np.abs(np.asarray(a.crop(box), dtype=np.int16) - np.asarray(b.crop(box), dtype=np.int16)).max(axis=2)
        return int((d > 24).sum())

    def playback_case(self, fmt, gui, path, view, row):
        """The mono track plays its loud region with its input trim automated: the input knob turns
        on screen and both needles move; stopped, the needles come back to rest. Then a drag on
        the output knob, which must reach Ardour's own control (the saved session)."""
        label = f"{fmt.lower()}-mono"
        rest = self.steady(view)
        gui.keys(gui.main, "space")  # Ardour's transport rolls
        shots = []

        def moving():
            img = crop(self.display.screenshot(), view)
            if shots and self.part_changes(shots[-1], img, view, self.INPUT_KNOB) > self.PART_CHANGED:
                shots.append(img)
            elif not shots and all(self.part_changes(rest, img, view, m) > self.PART_CHANGED for m in self.METERS):
                shots.append(img)
            return len(shots) >= 2

        try:
            wait_for(f"{label}: the knob and the needles moving during playback", moving, 10, 0.2)
        except Failure:
            self.save_shot(crop(self.display.screenshot(), view), f"{label}-during-playback")
            self.res.check(False, f"{label}: during playback of a loud region with the input trim automated, the "
                                  f"needles or the automated knob did not move on screen")
        if shots:
            self.save_shot(shots[-1], f"{label}-during-playback")
            row["needles moved"] = [self.part_changes(rest, shots[-1], view, m) for m in self.METERS]
            row["knob turned"] = self.part_changes(rest, shots[-1], view, self.INPUT_KNOB)
        gui.keys(gui.main, "space")  # stopped

        def at_rest():
            img = self.steady(view, 2)
            return img if all(self.part_changes(rest, img, view, m) <= 4 for m in self.METERS) else None

        try:
            wait_for(f"{label}: the needles back at rest", at_rest, 10, 0.2)
        except Failure:
            self.save_shot(crop(self.display.screenshot(), view), f"{label}-stopped")
            self.res.check(False, f"{label}: the needles did not come back to rest with the transport stopped")
        # Meters at rest, the transport stopped: no needle moves any more.
        a = self.steady(view)
        b = self.steady(view)
        self.res.check(all(self.part_changes(a, b, view, m) == 0 for m in self.METERS),
                       f"{label}: the needles move with the transport stopped")

        # A drag upwards on the output knob, as a user turns it.
        _, x, y, w, h = view
        k = w / 1536.0
        cx = x + int((self.OUTPUT_KNOB[0] + self.OUTPUT_KNOB[2] / 2) * k)
        cy = y + int((self.OUTPUT_KNOB[1] + self.OUTPUT_KNOB[3] / 2) * k)
        self.display.move_pointer(cx, cy)
        self.display.xdo("mousedown", "1")
        for step in range(1, 9):
            self.display.move_pointer(cx, cy - 8 * step)
        self.display.xdo("mouseup", "1")
        self.res.check(gui.alive(), f"{label}: Ardour ended after a drag on the output knob")

    def window_size(self, wid):
        for w in self.display.windows():
            if w[0] == wid:
                return w[4], w[5]
        raise Failure("the plug-in window is gone")

    def resize_case(self, fmt, gui, track, wid, view, row):
        """The host window made larger by the window manager: the view follows at the editor's
        aspect and is drawn like tavo-editor-snapshot at its new size. Then the editor's corner
        dragged up and left: the host window follows the view."""
        label = f"{fmt.lower()}-{track.lower()}"
        aspect = EDITOR_SIZE[0] / EDITOR_SIZE[1]
        w0, h0 = self.window_size(wid)
        # Wider by 60 and taller by 10 only: off the aspect, which the editor keeps. (Larger: a
        # GTK window is never made smaller than what its contents ask for.)
        target = (w0 + 60, h0 + 10)
        last = {"v": view, "sent": 0.0}

        def followed():
            # The window manager drops a request that comes while the window is still settling:
            # sent again each second until the window has taken a new size.
            if self.window_size(wid) == (w0, h0) and time.monotonic() - last["sent"] > 1:
                self.display.wmctrl("-i", "-r", hex(wid), "-e", f"0,-1,-1,{target[0]},{target[1]}")
                last["sent"] = time.monotonic()
            v = find_view(self.display, wid)
            if v is None:
                return None
            last["v"] = v
            return v if v[3] >= view[3] + 40 and abs(v[3] / v[4] - aspect) < 0.005 * aspect \
                and self.display.is_viewable(v[0]) else None

        try:
            grown = wait_for(f"{label}: the view following the host window", followed, 15, 0.1)
        except Failure:
            v = last["v"]
            return self.res.check(False, f"{label}: the host window made larger ({self.window_size(wid)}), the view "
                                         f"is {v[3]}x{v[4]}, not larger at the editor's aspect")
        grown = self.steady_view(wid, grown)
        row["host resize"] = (f"window {w0}x{h0} asked {target[0]}x{target[1]}, got {'x'.join(map(str, self.window_size(wid)))}: "
                              f"view {view[3]}x{view[4]} -> {grown[3]}x{grown[4]}")
        self.res.check(abs(grown[3] / grown[4] - aspect) < 0.01 * aspect,
                       f"{label}: the view resized by the host is {grown[3]}x{grown[4]}, off the editor's aspect")
        mean, share = self.compare_view(f"{label}-host-resized", grown, 10, self.AFTER_KEYS_SNAPSHOT)
        row["resized diff"] = (mean, share)

        # The corner: the editor's resizer at its bottom right, dragged out by 160 pixels (the
        # editor stops at 1536 wide). Outwards: the LV2's host window grows with what the view
        # asks for, and is never made smaller than its allocation.
        _, x, y, w, h = grown
        cx, cy = x + w - 4, y + h - 4
        wg, hg = self.window_size(wid)
        self.display.move_pointer(cx, cy)
        self.display.xdo("mousedown", "1")
        # In four steps, each once the host window has followed the last (or after a second): a
        # host that is still resizing when the next step comes can leave the LV2's view larger
        # than its window (seen once in Ardour).
        for step in range(1, 5):
            before = self.window_size(wid)
            self.display.move_pointer(cx + 40 * step, cy + 6 * step)
            try:
                wait_for("the host window following a step of the corner", lambda: self.window_size(wid) != before,
                         1, 0.05)
            except Failure:
                pass
        self.display.xdo("mouseup", "1")

        def host_followed():
            v = find_view(self.display, wid)
            ws = self.window_size(wid)
            return (v, ws) if v and v[3] >= min(grown[3] + 40, 1530) and ws[0] >= wg + v[3] - grown[3] - 2 and \
                abs(v[3] / v[4] - aspect) < 0.005 * aspect else None

        try:
            v, ws = wait_for(f"{label}: the host window following the corner", host_followed, 10, 0.1)
        except Failure:
            v = find_view(self.display, wid)
            return self.res.check(False, f"{label}: the editor's corner dragged, the view is {v and v[3:]} and the host "
                                         f"window {self.window_size(wid)} (was {wg}x{hg})")
        v = self.steady_view(wid, v)
        ws = self.window_size(wid)
        row["corner resize"] = f"view {grown[3]}x{grown[4]} -> {v[3]}x{v[4]}: window {wg}x{hg} -> {ws[0]}x{ws[1]}"
        self.res.check(abs(v[3] / v[4] - aspect) < 0.01 * aspect,
                       f"{label}: the view resized by its corner is {v[3]}x{v[4]}, off the editor's aspect")
        # The host window holds the view, with what it had around it before.
        self.res.check(abs((ws[0] - v[3]) - (wg - grown[3])) <= 2 and abs((ws[1] - v[4]) - (hg - grown[4])) <= 2,
                       f"{label}: after the corner the host window is {ws[0]}x{ws[1]} around a {v[3]}x{v[4]} view "
                       f"(before: {wg}x{hg} around {grown[3]}x{grown[4]})")
        # The click on the corner may bring back the focus ring of the control that had the
        # focus last (the KNOWN click finding).
        self.compare_view(f"{label}-corner-resized", v, 10, self.AFTER_KEYS_SNAPSHOT, rings=False)
        # Left at this size for the session to be saved with it: the window reopens at it, the
        # view filling it (checked when the session is opened again).
        row["saved view"] = (v[3], v[4])
        row["saved window"] = ws
        return True

    def steady_view(self, wid, view, timeout=5):
        """The view once its place and size have stopped changing."""
        last = {"v": view}

        def same():
            v = find_view(self.display, wid)
            prev, last["v"] = last["v"], v
            return v is not None and v == prev

        try:
            wait_for("a steady view", same, timeout, 0.2)
        except Failure:
            pass
        return last["v"]

    def keys_case(self, fmt, gui, track, wid, view):
        """Keys after a click: focus moves as in the editor's keyboard tests, values reach Ardour."""
        label = f"{fmt.lower()}-{track.lower()}"
        self.click_faceplate(view, wid)
        order = self.TAB_ORDER
        ok = True
        for i in range(len(order)):
            prev = order[i - 1] if i else "editor"
            ok &= self.focus_step(f"{label}: Tab {i + 1}", gui, view, "Tab", prev, order[i])
        for i in range(len(order) - 1, 0, -1):
            ok &= self.focus_step(f"{label}: Shift+Tab", gui, view, "shift+Tab", order[i], order[i - 1])
        # Now on the input knob: values, as the keyboard tests step them.
        self.press(gui, "Up", "Up", "Down")                    # input +0.5
        self.press(gui, "Tab", "Tab")                          # oversampling
        self.press(gui, "Home", "Right", "Page_Up", "End", "Left")  # 0, 1, 3, 4, 3: 8x
        self.press(gui, "Tab")                                 # output
        self.press(gui, "Page_Down", "Page_Down", "Up")        # -6, then -5.5
        self.press(gui, "shift+Tab", "shift+Tab", "space")     # power off
        # A click in the view should take the ring away (the editor takes the focus back).
        before = self.steady(view)
        self.click_faceplate(view)
        after = self.steady(view)
        if self.ring_changes(before, after, view)["Power"] > 20:
            self.press(gui, "Tab")  # from the editor itself to the input knob: no change, it had none
            self.press(gui, "shift+Tab")
        else:
            self.res.known.append(f"{label}: {CLICK_KEEPS_FOCUS}")
            self.press(gui, "Tab", "Tab", "Tab")  # power -> oversampling -> output -> the editor
        # Keys the editor does not use, and modifiers, on the editor itself: nothing may break.
        # (Not Return, Delete or BackSpace: in the host they have work to do.)
        self.press(gui, "Escape", "a", "Z", "shift+x", "alt+y", "ctrl+Left", "super+Right", "F5", "Insert", "KP_Add")
        self.res.check(gui.alive(), f"{label}: Ardour ended after the keys")
        return ok

    def toolbar(self, gui):
        """Ardour's clocks and transport row (below the menu bar, whose DSP load changes all the time)."""
        out = run(["xwininfo", "-id", str(gui.main)], self.display.env)
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", out).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", out).group(1))
        w = int(re.search(r"Width:\s+(\d+)", out).group(1))
        return np.asarray(self.display.screenshot().crop((x, y + 28, x + w, y + 95)))

    def space_reaches_host(self, gui, view):
        """Space on the editor itself (no control has the focus): does Ardour's transport roll?

        The editor leaves space to the host when no control has the focus; whether the key gets
        there is the format's (and the host's) business. Rolling shows within a second on Ardour's
        clocks; the transport is stopped again from Ardour's own window.
        """
        before = self.toolbar(gui)
        self.press(gui, "space")
        try:
            wait_for("the transport", lambda: not np.array_equal(before, self.toolbar(gui)), 2, 0.2)
            rolled = True
        except Failure:
            rolled = False
        if rolled:
            gui.keys(gui.main, "space")
        return rolled

    # The fill of a plug-in's entry in a mixer strip's processor box (Ardour 7.3's default theme).
    PLUGIN_ENTRY_COLOUR = (104, 50, 50)
    CYCLES = 50

    def mixer_entries(self, gui):
        """Shows the mixer and finds the plug-in's entry in each strip: [(x, y)] left to right."""
        gui.keys(gui.main, "alt+m")
        colour = np.array(self.PLUGIN_ENTRY_COLOUR)

        def entries():
            img = np.asarray(self.display.screenshot(), dtype=np.int16)
            ys, xs = np.nonzero(np.abs(img - colour).max(axis=2) <= 8)
            if len(xs) < 200:
                return None
            # One run of columns per strip.
            cols = np.unique(xs)
            groups, start = [], cols[0]
            for a, b in zip(cols[:-1], cols[1:]):
                if b - a > 6:
                    groups.append((start, a))
                    start = b
            groups.append((start, cols[-1]))
            found = []
            for x0, x1 in groups:
                sel = (xs >= x0) & (xs <= x1)
                if x1 - x0 >= 40:
                    found.append((int((x0 + x1) // 2), int(np.median(ys[sel]))))
            return found if len(found) == 2 else None

        return wait_for("the plug-in's entries in the mixer strips", entries, 15, 0.3)

    # Longer than GTK's double-click time (250 ms): two clicks this far apart are two clicks.
    CLICK_GAP = 0.35

    def open_from_strip(self, fmt, gui, at, track, row, how="double-click"):
        """Opens the plug-in's window from its entry in the mixer strip, as a user does: a click on
        the entry, then a double-click on it ("double-click"), or Ardour's edit click, Ctrl and the
        right button ("edit-click", its keyboard preferences' "Edit using"). Returns (window, view).

        The click first: measured, without it every second double-click is taken as one click, as
        if the first press after a window opened from the strip went to end the click that opened
        it; with it, every double-click opens the window (within 0.2 s).
        """
        # The click that would make the mixer's window active is not part of the gesture.
        gui.activate(gui.main)
        self.display.move_pointer(at[0], at[1])
        for attempt in range(2):
            if how == "double-click":
                self.display.xdo("click", "1")
                time.sleep(self.CLICK_GAP)
                self.display.xdo("click", "--repeat", "2", "--delay", "60", "1")
            else:
                self.display.xdo("keydown", "ctrl")
                self.display.xdo("click", "3")
                self.display.xdo("keyup", "ctrl")
            try:
                return self.wait_views(fmt, gui, (track,), place=False, timeout=5)[track]
            except Failure:
                row[f"{how}s made again"] = row.get(f"{how}s made again", 0) + 1
        raise Failure(f"a {how} on the {track} strip's plug-in entry opens no window")

    def cycles_case(self, fmt, gui, path, row):
        """Open and close the stereo window many times from the mixer strip, then two windows at once,
        then the mono plug-in removed while its window is open."""
        entries = dict(zip(("Mono", "Stereo"), self.mixer_entries(gui)))
        rss = []
        for i in range(self.CYCLES):
            # Both ways by turns.
            how = "double-click" if i % 2 == 0 else "edit-click"
            wid, view = self.open_from_strip(fmt, gui, entries["Stereo"], "Stereo", row, how)
            if i == 0:
                img = self.steady(view)
                self.res.check(not is_blank(img), f"{fmt}: the view is blank when opened from the mixer strip")
            rss.append(gui.rss_kib())
            row["cycles done"] = i
            self.display.wmctrl("-i", "-c", hex(wid))
            wait_for(f"{fmt}: the window closing (cycle {i + 1})", lambda: "Stereo" not in gui.plugin_windows(), 10,
                     0.05)
            if not gui.alive():
                raise Failure(f"Ardour ended after {i + 1} open/close cycles")
        grown = (rss[-1] - rss[0]) / 1024
        print(f"  {self.CYCLES} open/close cycles: resident memory {rss[0] / 1024:.0f} MiB after the first, "
              f"{rss[-1] / 1024:.0f} MiB after the last", flush=True)
        row["cycles"] = self.CYCLES
        row["memory growth"] = grown
        self.res.check(grown <= MEMORY_BOUND_MIB, f"{fmt}: resident memory grew by {grown:.1f} MiB over "
                                                  f"{self.CYCLES} open/close cycles (bound {MEMORY_BOUND_MIB} MiB)")
        # Both windows at once, from the strips; then the mono plug-in deleted with its window open.
        wid, _ = self.open_from_strip(fmt, gui, entries["Mono"], "Mono", row)
        # Where Ardour first puts it, it covers the strips: out of the way of the next double-click.
        x, y = self.PLACES[1]
        self.display.wmctrl("-i", "-r", hex(wid), "-e", f"0,{x},{y},-1,-1")
        wait_for(f"{fmt}: the Mono window moved", lambda: (find_view(self.display, wid) or (0, 0, 0))[2] > y - 80, 10,
                 0.1)
        self.open_from_strip(fmt, gui, entries["Stereo"], "Stereo", row)
        views = self.wait_views(fmt, gui)  # both, moved apart (off the strips)
        for t in ("Mono", "Stereo"):
            self.res.check(not is_blank(self.steady(views[t][1])), f"{fmt}: the {t} view is blank beside the other")
        self.display.move_pointer(entries["Mono"][0], entries["Mono"][1])
        self.display.xdo("click", "1")
        self.display.xdo("key", "Delete")
        wait_for(f"{fmt}: the Mono window going with its plug-in", lambda: "Mono" not in gui.plugin_windows(), 10,
                 0.1)
        self.res.check(gui.alive(), f"{fmt}: Ardour ended when the plug-in was removed with its window open")

    # What the keys above leave on the stereo track, in plain units.
    AFTER_KEYS = {"Input": 0.5, "Output": -5.5, "Oversampling": 3.0, "Power": 0.0}
    DEFAULTS = {"Input": 0.0, "Output": 0.0, "Oversampling": 2.0, "Power": 1.0}

    def plain_values(self, fmt, path, track):
        """{parameter: value in plain units} as the saved session has them."""
        out = {}
        for name, got in plugin_parameters(path).get(track, {}).items():
            if fmt == "VST3" and name in ("Input", "Output", "Oversampling", "Power"):
                lo, hi = {"Input": (-18, 18), "Output": (-18, 18), "Oversampling": (0, 4), "Power": (0, 1)}[name]
                got = lo + got * (hi - lo)
            out[name] = got
        return out

    def check_values(self, fmt, path, track, want):
        values = self.plain_values(fmt, path, track)
        for name, plain in want.items():
            got = values.get(name)
            self.res.check(got is not None and abs(got - plain) < 1e-3,
                           f"{fmt} {track}: {name} is {got} in the saved session, {plain} expected")

    def format_case(self, fmt):
        t0 = time.monotonic()
        print(f"[{fmt.lower()}-window] Ardour's GUI, {PLUGIN_NAME} on a mono and a stereo track", flush=True)
        sdir, path = self.session(fmt)
        gui = self.start(fmt, sdir, "first")
        row = {"format": fmt}
        try:
            views = self.wait_views(fmt, gui)
            row["open"] = time.monotonic() - t0
            for t in ("Mono", "Stereo"):
                view = views[t][1]
                mean, share = self.compare_view(f"{fmt.lower()}-{t.lower()}-opened", view)
                row[f"{t} size"] = f"{view[3]}x{view[4]}"
                row[f"{t} diff"] = (mean, share)
            self.playback_case(fmt, gui, path, views["Mono"][1], row)
            self.keys_case(fmt, gui, "Stereo", *views["Stereo"])
            row["space to Ardour"] = "yes" if self.space_reaches_host(gui, views["Stereo"][1]) else "no"
            self.resize_case(fmt, gui, "Stereo", *views["Stereo"], row)
            # Closed by the window manager (the title bar's close button): Ardour must save it closed.
            self.display.wmctrl("-i", "-c", hex(views["Mono"][0]))
            wait_for(f"{fmt}: the Mono window closing", lambda: "Mono" not in gui.plugin_windows(), 10, 0.2)
            self.res.check(gui.alive(), f"{fmt}: Ardour ended when a plug-in window was closed")
            self.check_output(f"{fmt} first run", gui)
            code = gui.save_and_quit(path)
            self.res.check(code == 0, f"{fmt}: Ardour's exit code {code} after Ctrl+S, Ctrl+Q")
        except Exception:
            self.save_shot(self.display.screenshot(), f"{fmt.lower()}-screen-at-failure")
            raise
        finally:
            gui.kill()
        self.check_values(fmt, path, "Stereo", self.AFTER_KEYS)
        # The mono track: its input trim automated, its output trim dragged up.
        self.check_values(fmt, path, "Mono", {n: v for n, v in self.DEFAULTS.items() if n not in ("Input", "Output")})
        dragged = self.plain_values(fmt, path, "Mono").get("Output")
        self.res.check(dragged is not None and dragged > 0.5,
                       f"{fmt} Mono: Output is {dragged} dB in the saved session after a drag up on the knob")
        row["dragged output"] = dragged
        _, windows = plugin_windows_in_session(path)
        self.res.check(windows.get("Stereo", (None, False))[1],
                       f"{fmt}: the session saved with the Stereo window open does not say so")
        self.res.check(not windows.get("Mono", (None, True))[1],
                       f"{fmt}: the session saved with the Mono window closed does not say so")

        # The saved session opens the window that was open, showing the keys' settings, and only that.
        gui = self.start(fmt, sdir, "reopened")
        try:
            views = self.wait_views(fmt, gui, ("Stereo",))
            view = views["Stereo"][1]
            row["reopened diff"] = self.compare_view(f"{fmt.lower()}-stereo-reopened", view, 10, self.AFTER_KEYS_SNAPSHOT)
            row["reopened size"] = f"{view[3]}x{view[4]}"
            saved, saved_window = row.get("saved view"), row.get("saved window")
            if saved:
                ws = self.window_size(views["Stereo"][0])
                self.res.check(abs(view[3] - saved[0]) <= 2 and abs(view[4] - saved[1]) <= 2,
                               f"{fmt}: the window saved with a {saved[0]}x{saved[1]} view reopens with a "
                               f"{view[3]}x{view[4]} view")
                self.res.check(abs((ws[0] - view[3]) - (saved_window[0] - saved[0])) <= 2
                               and abs((ws[1] - view[4]) - (saved_window[1] - saved[1])) <= 2,
                               f"{fmt}: the reopened window is {ws[0]}x{ws[1]} around a {view[3]}x{view[4]} view "
                               f"(saved: {saved_window[0]}x{saved_window[1]} around {saved[0]}x{saved[1]})")
            self.res.check("Mono" not in gui.plugin_windows(), f"{fmt}: the Mono window, saved closed, opened")
            # From the mixer, with the stereo window closed first.
            self.display.wmctrl("-i", "-c", hex(views["Stereo"][0]))
            wait_for(f"{fmt}: the Stereo window closing", lambda: not gui.plugin_windows(), 10, 0.1)
            self.cycles_case(fmt, gui, path, row)
            self.check_output(f"{fmt} reopened", gui)
            code = gui.save_and_quit(path)
            self.res.check(code == 0, f"{fmt}: Ardour's exit code {code} after Ctrl+S, Ctrl+Q (reopened)")
        except Exception:
            self.save_shot(self.display.screenshot(), f"{fmt.lower()}-screen-at-failure-reopened")
            raise
        finally:
            gui.kill()
        row["time"] = time.monotonic() - t0
        self.res.rows.append(row)
        print(f"  done [{row['time']:.1f} s]", flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--vst3", required=True, help="Tavo Kesto.vst3 bundle")
    ap.add_argument("--lv2", required=True, help="Tavo Kesto.lv2 bundle")
    ap.add_argument("--snapshot", required=True, help="tavo-editor-snapshot executable")
    ap.add_argument("--work", help="scratch folder (default: a new temporary folder)")
    ap.add_argument("--shots", help="folder for the screenshots (default: in the scratch folder)")
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder")
    ap.add_argument("--only", help="run only the parts whose name contains this text (vst3-window, lv2-window)")
    args = ap.parse_args()
    for tool in ("ardour", "ardour7-lua", "Xvfb", "openbox", "xdotool", "wmctrl", "xwininfo"):
        if shutil.which(tool) is None:
            print(f"SKIP Ardour's window: {tool} is missing (scripts/install-deps.sh --with-hosts)")
            return 0

    t0 = time.monotonic()
    # Beside the other host tests' folders when they share --work.
    work = os.path.join(args.work, "ardour-gui") if args.work else tempfile.mkdtemp(prefix="tavo-ardour-gui-")
    os.makedirs(work, exist_ok=True)
    shots = args.shots or os.path.join(work, "screenshots")
    os.makedirs(shots, exist_ok=True)
    res = Results()
    log_path = os.path.join(work, "ardour-tools.log")
    display = None
    with open(log_path, "w") as log:
        try:
            ardour = Ardour(work, os.path.dirname(os.path.abspath(args.vst3)),
                            os.path.dirname(os.path.abspath(args.lv2)), log)
            write_gui_config(ardour)
            display = VirtualDisplay(log)
            r = Run(args, res, work, shots, display, ardour)
            scan = ardour.scan_vst3(os.path.abspath(args.vst3))
            vst3_ok = res.check(f"Found Plugin: {PLUGIN_NAME}" in scan, "VST3: ardour-vst3-scanner did not find it")
            for fmt in ("VST3", "LV2"):
                if args.only and args.only not in f"{fmt.lower()}-window":
                    continue
                if fmt == "VST3" and not vst3_ok:
                    continue
                try:
                    r.format_case(fmt)
                except (Failure, HostError, subprocess.TimeoutExpired) as e:
                    res.check(False, f"{fmt}: {e}")
        except (Failure, HostError) as e:
            res.check(False, str(e))
        finally:
            if display:
                display.close()
    print(f"\nArdour's window: {res.checks} checks, {len(res.failures)} failed, {time.monotonic() - t0:.0f} s.")
    if res.rows:
        print(f"  View against tavo-editor-snapshot: mean difference / share of pixels off by more than "
              f"{IMAGE_TOLERANCE['level']} (tolerance {IMAGE_TOLERANCE['mean']} / {IMAGE_TOLERANCE['share']:.2%})")
        print(f"  {'format':<7}{'windows up':>11}  {'mono':<26}{'stereo':<26}{'reopened stereo':<20}"
              f"{'space to Ardour':<17}{'time':>6}")

        def diff(d):
            return f"{d[0]:.4f} / {d[1]:.2%}" if d else "-"

        for row in res.rows:
            print(f"  {row['format']:<7}{row.get('open', 0):>10.1f}s  "
                  f"{row.get('Mono size', '?') + ' ' + diff(row.get('Mono diff')):<26}"
                  f"{row.get('Stereo size', '?') + ' ' + diff(row.get('Stereo diff')):<26}"
                  f"{diff(row.get('reopened diff')):<20}{row.get('space to Ardour', '-'):<17}{row['time']:>5.1f}s")
        for row in res.rows:
            if "memory growth" in row:
                print(f"  {row['format']}: {row['cycles']} open/close cycles from the mixer strip, resident memory "
                      f"{row['memory growth']:+.1f} MiB (bound {MEMORY_BOUND_MIB} MiB), made again: "
                      f"{row.get('double-clicks made again', 0)} double-clicks, "
                      f"{row.get('edit-clicks made again', 0)} edit clicks")
        for row in res.rows:
            for key in ("host resize", "corner resize"):
                if key in row:
                    print(f"  {row['format']} {key}: {row[key]}")
            if "saved view" in row and "reopened size" in row:
                saved, window = row["saved view"], row["saved window"]
                print(f"  {row['format']} reopened: saved with a {saved[0]}x{saved[1]} view in a {window[0]}x{window[1]} "
                      f"window, reopened with a {row['reopened size']} view")
            if "needles moved" in row:
                print(f"  {row['format']} playback: pixels changed by the needles {row['needles moved']}, by the "
                      f"automated input knob {row.get('knob turned')}; output after the drag {row.get('dragged output')}")
    for n in res.notes:
        print(f"Note: {n}")
    for k in res.known:
        print(f"KNOWN {k} (not counted as a failure; see tests/host/README.md)")
    keep = args.keep or args.work or res.failures
    if keep:
        print(f"Sessions, Ardour's output and the screenshots are in {work}" + ("" if shots.startswith(work) else
                                                                              f" and {shots}"))
    if res.failures:
        print("FAILED:")
        for f in res.failures:
            print(f"  {f}")
    if not keep:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(shots, ignore_errors=True)  # kept for a failed run only
    return 1 if res.failures else 0


if __name__ == "__main__":
    sys.exit(main())
