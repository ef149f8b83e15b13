# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Driving Debian's Audacity 3.2 headless through its mod-script-pipe module.

What it takes (found out the hard way, kept here so nobody has to again):
- Audacity reads its settings from $XDG_CONFIG_HOME/audacity/audacity.cfg. The file needs a
  [Version] group, or Audacity takes it for an old one and rewrites it. Its project files
  go to [Directories] TempDir, which we point into the scratch folder too.
- The pipe module loads only with [Module] mod-script-pipe=1, its path in [ModulePath] and
  the module file's modification time (ISO, seconds, local time) in [ModuleDateTime];
  otherwise Audacity takes it for a new module and leaves it off.
- On its first start Audacity registers new plug-ins in a child process that loads the
  pipe module too, and breaks the parent's pipe. So a first run, with the pipe off,
  registers the plug-in (Audacity writes pluginregistry.cfg, then sits in its window and
  is stopped); a second run, with the pipe on, is driven.
- The pipe (/tmp/audacity_script_pipe.{to,from}.UID, names fixed by the module) serves one
  client per run: every command goes through one connection.
- A failed command answers "Failed!"; an effect that fails still lets Export2 write the
  untouched audio, so every reply is checked.
- An effect's command is its name without spaces. Audacity 3.2.4 answers OK to an LV2
  effect's command with its control inputs as parameters (by port name, all of them, in
  range) but runs the effect with its defaults: GetInfo lists no parameters for LV2 effects
  and the values never reach the plug-in. A user preset does: written into
  pluginsettings.cfg in Audacity's own form (every control input by port name) and applied
  with Use_Preset="User Preset:NAME", its values reach the control ports.
"""

import base64
import ctypes
import ctypes.util
import datetime
import os
import queue
import re
import select
import shutil
import signal
import struct
import subprocess
import threading
import time
import zlib

MODULE = "/usr/lib/audacity/modules/mod-script-pipe.so"
START_TIMEOUT = 90
COMMAND_TIMEOUT = 90


class AudacityError(Exception):
    pass


class Xvfb:
    """A virtual display of our own. Display numbers from FIRST_DISPLAY up: the low ones are
    left alone, because a JUCE plug-in without $DISPLAY connects to :0 (as the VST3 in the
    Ardour steps that run beside these hosts does), and must not find our display there."""

    FIRST_DISPLAY = 150

    def __init__(self, log):
        self.proc = None
        self.fd = None
        for num in range(self.FIRST_DISPLAY, self.FIRST_DISPLAY + 100):
            if os.path.exists(f"/tmp/.X{num}-lock") or os.path.exists(f"/tmp/.X11-unix/X{num}"):
                continue
            if self._try(num, log):
                self.display = f":{num}"
                return
        raise AudacityError("Xvfb did not start on any free display")

    def _try(self, num, log):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", f":{num}", "-displayfd", str(w), "-screen", "0", "1280x800x24",
                                      "-nolisten", "tcp"], pass_fds=(w,), stdout=log, stderr=log,
                                     start_new_session=True)
        os.close(w)
        # Xvfb writes the number and a newline once it serves the display, and ends if it
        # cannot (the display was taken meanwhile). The pipe stays open until Xvfb is stopped.
        self.fd = r
        got = ""
        deadline = time.monotonic() + 20
        while not got.endswith("\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([r], [], [], 1)
            if ready:
                chunk = os.read(r, 64).decode()
                if not chunk:
                    break
                got += chunk
        if got.strip() == str(num):
            return True
        self.stop()
        return False

    def screenshot(self, path, width=1280, height=800):
        """Writes the screen to a PNG (for a failure's diagnosis); best effort. Returns the
        share of pixels that are not black, or None."""
        try:
            x = ctypes.CDLL(ctypes.util.find_library("X11"))
            x.XOpenDisplay.restype = ctypes.c_void_p
            x.XDefaultRootWindow.restype = ctypes.c_ulong
            x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]

            class XImage(ctypes.Structure):
                _fields_ = [(n, ctypes.c_int) for n in ("width", "height", "xoffset", "format")] + [
                    ("data", ctypes.POINTER(ctypes.c_ubyte))] + [
                    (n, ctypes.c_int) for n in ("byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad",
                                                "depth", "bytes_per_line", "bits_per_pixel")]

            x.XGetImage.restype = ctypes.POINTER(XImage)
            x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
            d = x.XOpenDisplay(self.display.encode())
            if not d:
                return
            im = x.XGetImage(d, x.XDefaultRootWindow(d), 0, 0, width, height, 0xFFFFFFFF, 2).contents
            raw = ctypes.string_at(im.data, im.bytes_per_line * height)
            lit = sum(1 for i in range(0, len(raw), 4 * 7) if raw[i] or raw[i + 1] or raw[i + 2])
            rows = bytearray()
            for y in range(height):
                line = raw[y * im.bytes_per_line:y * im.bytes_per_line + 4 * width]
                rgb = bytearray(3 * width)
                rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
                rows += b"\0" + rgb

            def chunk(t, data):
                return struct.pack(">I", len(data)) + t + data + struct.pack(">I", zlib.crc32(t + data) & 0xFFFFFFFF)

            with open(path, "wb") as f:
                f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                        + chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))
            return lit / (len(raw) / (4 * 7))
        except Exception:  # noqa: BLE001 - a picture for diagnosis must never hide the real failure
            return None

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


class Audacity:
    """One Audacity with its settings, plug-in cache and project files inside `scratch`."""

    def __init__(self, scratch, lv2_dir, log):
        self.scratch = scratch
        self.log = log
        self.cfg_dir = os.path.join(scratch, "config", "audacity")
        self.temp_dir = os.path.join(scratch, "projects")
        for d in (self.cfg_dir, self.temp_dir, os.path.join(scratch, "home"), os.path.join(scratch, "data"),
                  os.path.join(scratch, "cache"), os.path.join(scratch, "tmp")):
            os.makedirs(d, exist_ok=True)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": os.path.join(scratch, "home"),
            "XDG_CONFIG_HOME": os.path.join(scratch, "config"),
            "XDG_DATA_HOME": os.path.join(scratch, "data"),
            "XDG_CACHE_HOME": os.path.join(scratch, "cache"),
            "TMPDIR": os.path.join(scratch, "tmp"),
            # Only our bundle: nothing else on the machine is scanned or can get in the way.
            "LV2_PATH": lv2_dir,
            "LADSPA_PATH": os.path.join(scratch, "none"),
            "VST_PATH": os.path.join(scratch, "none"),
            "TZ": "UTC",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        uid = os.getuid()
        self.pipe_to = f"/tmp/audacity_script_pipe.to.{uid}"
        self.pipe_from = f"/tmp/audacity_script_pipe.from.{uid}"
        self.proc = None
        self.xvfb = None
        self.to_fd = None
        self.replies = queue.Queue()
        self.commands = []

    # ---- settings ---------------------------------------------------------------------------
    def write_config(self, pipe_on):
        mtime = datetime.datetime.fromtimestamp(int(os.path.getmtime(MODULE)), datetime.timezone.utc)
        groups = {}
        path = os.path.join(self.cfg_dir, "audacity.cfg")
        # Keep what Audacity wrote in the first run, except what this run must have its way.
        if os.path.exists(path):
            group = ""
            for line in open(path, encoding="utf-8", errors="replace"):
                line = line.rstrip("\n")
                m = re.match(r"^\[(.*)\]$", line)
                if m:
                    group = m.group(1)
                    groups.setdefault(group, [])
                elif line:
                    groups.setdefault(group, []).append(line)
        groups.pop("ActiveProjects", None)  # projects of a stopped run: no recovery dialog
        want = {
            "Version": ["Major=3", "Minor=2", "Micro=4"],
            "GUI": ["ShowSplashScreen=0"],
            "Directories": [f"TempDir={self.temp_dir}"],
            "Module": [f"mod-script-pipe={1 if pipe_on else 0}"],
            "ModulePath": [f"mod-script-pipe={MODULE}"],
            "ModuleDateTime": ["mod-script-pipe=" + mtime.strftime("%Y-%m-%dT%H:%M:%S")],
            # Export2 writes WAV as 32-bit float (libsndfile's SF_FORMAT_FLOAT for SF_FORMAT_WAV).
            "FileFormats/ExportFormat_SF1_Type": ["WAV_10000=6"],
            "Warnings": ["FirstProjectSave=0", "MixMono=0", "MixStereo=0", "MixUnknownChannels=0"],
        }
        for g, lines in want.items():
            keys = {l.split("=", 1)[0] for l in lines}
            groups[g] = [l for l in groups.get(g, []) if l.split("=", 1)[0] not in keys] + lines
        with open(path, "w", encoding="utf-8") as f:
            for line in groups.pop("", []):
                f.write(line + "\n")
            for g, lines in groups.items():
                f.write(f"[{g}]\n" + "".join(l + "\n" for l in lines))

    def registry_entry(self, uri):
        """The plug-in registry's entry for `uri` as a dict, or None."""
        path = os.path.join(self.cfg_dir, "pluginregistry.cfg")
        if not os.path.exists(path):
            return None
        text = open(path, encoding="utf-8", errors="replace").read()
        for block in re.split(r"\n(?=\[)", text):
            if re.search(rf"^Path={re.escape(uri)}$", block, re.M):
                return dict(re.findall(r"^(\w+)=(.*)$", block, re.M))
        return None

    # ---- runs -------------------------------------------------------------------------------
    def _start(self, label):
        if self.xvfb is None:
            self.xvfb = Xvfb(self.log)
        env = dict(self.env, DISPLAY=self.xvfb.display)
        self.log.write(f"\n$ audacity ({label}, display {self.xvfb.display})\n")
        self.log.flush()
        self.proc = subprocess.Popen(["audacity"], env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT, cwd=self.scratch, start_new_session=True)

    def _stop_process(self, grace=15):
        if self.proc is None:
            return
        if self.proc.poll() is None:
            try:
                self.proc.wait(grace)
            except subprocess.TimeoutExpired:
                self.proc.terminate()
                try:
                    self.proc.wait(10)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait()
        self.log.write(f"[audacity exit {self.proc.returncode}]\n")
        self.proc = None

    def register(self, uri):
        """First run, pipe off: Audacity scans and registers the plug-in, then is stopped."""
        self.write_config(pipe_on=False)
        self._start("registering plug-ins")
        deadline = time.monotonic() + START_TIMEOUT
        entry = None
        while time.monotonic() < deadline and self.proc.poll() is None:
            entry = self.registry_entry(uri)
            if entry is not None:
                time.sleep(1.0)  # let Audacity finish writing the file
                entry = self.registry_entry(uri)
                break
            time.sleep(0.5)
        if entry is None:
            self.screenshot("registering")
        self.proc.terminate()
        self._stop_process(0)
        for f in os.listdir(self.temp_dir):
            os.remove(os.path.join(self.temp_dir, f))
        if entry is None:
            raise AudacityError("Audacity did not register the plug-in within "
                                f"{START_TIMEOUT} s (no entry in pluginregistry.cfg)")
        return entry

    def add_user_presets(self, vendor, name, presets):
        """Writes user presets of the effect into pluginsettings.cfg: {preset: {port name: value}}."""
        path = os.path.join(self.cfg_dir, "pluginsettings.cfg")
        text = open(path, encoding="utf-8").read() if os.path.exists(path) else "pluginsettingsversion=1.0\n"
        if "[pluginsettings]" not in text:
            text += "[pluginsettings]\n"
        key = base64.b64encode(f"Effect_LV2_{vendor}_{name}".encode()).decode().replace("=", "\\=")
        group = f"pluginsettings/base64\\:{key}/private/UserPresets"
        text += f"[{group}]\n"
        for preset, values in presets.items():
            params = " ".join(f'{k}="{v:g}"' for k, v in values.items())
            text += f"[{group}/{preset}]\nParameters={params}\n"
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def enable(self, uri):
        """Marks the plug-in enabled and valid in the registry (what Manage Plugins does)."""
        path = os.path.join(self.cfg_dir, "pluginregistry.cfg")
        text = open(path, encoding="utf-8").read()
        blocks = re.split(r"\n(?=\[)", text)
        for i, block in enumerate(blocks):
            if re.search(rf"^Path={re.escape(uri)}$", block, re.M):
                blocks[i] = re.sub(r"^(Enabled|Valid)=0$", r"\1=1", block, flags=re.M)
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(blocks))

    def start_driven(self):
        """Second run, pipe on: starts Audacity and connects to its pipe."""
        self.write_config(pipe_on=True)
        for p in (self.pipe_to, self.pipe_from):
            if os.path.exists(p) and not self._pipe_in_use(p):
                os.remove(p)
        self._start("driven through mod-script-pipe")
        deadline = time.monotonic() + START_TIMEOUT
        while self.to_fd is None:
            if self.proc.poll() is not None:
                raise AudacityError(f"Audacity ended (exit code {self.proc.returncode}) before its pipe opened")
            if time.monotonic() > deadline:
                self.screenshot("no-pipe")
                raise AudacityError(f"mod-script-pipe did not open within {START_TIMEOUT} s")
            try:
                # Fails (ENXIO) until the module has opened its end for reading.
                self.to_fd = os.open(self.pipe_to, os.O_WRONLY | os.O_NONBLOCK)
            except (FileNotFoundError, OSError):
                time.sleep(0.3)
        os.set_blocking(self.to_fd, True)
        threading.Thread(target=self._read_replies, daemon=True).start()
        # The first command of a connection is answered with an empty line only and not
        # carried out (seen every time with 3.2.4): a harmless one goes first. Then a
        # message with a text of its own is echoed back; replies before that echo, whatever
        # they are, belong to the start and are dropped, so every later reply is paired with
        # its own command.
        os.write(self.to_fd, b"SelectNone:\n")
        deadline = time.monotonic() + 30
        while True:
            token = f"tavo-sync-{int(time.monotonic() * 1000)}"
            os.write(self.to_fd, f'Message: Text="{token}"\n'.encode())
            try:
                while token not in (self.replies.get(timeout=5) or token):
                    pass
                break
            except queue.Empty:
                if time.monotonic() > deadline:
                    self.screenshot("sync")
                    raise AudacityError("mod-script-pipe does not answer")
        time.sleep(0.5)
        while not self.replies.empty():
            self.replies.get_nowait()

    @staticmethod
    def _pipe_in_use(path):
        # Another Audacity of this user holds the pipe: two cannot share the fixed names.
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    for fd in os.listdir(f"/proc/{pid}/fd"):
                        if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                            return True
                except OSError:
                    continue
        return False

    def _read_replies(self):
        try:
            with open(self.pipe_from, "r", encoding="utf-8", errors="replace") as f:
                lines = []
                for line in f:
                    line = line.rstrip("\n")
                    if line == "" and lines and lines[-1].startswith("BatchCommand finished:"):
                        self.replies.put("\n".join(lines))
                        lines = []
                    elif line or lines:
                        lines.append(line)
        except OSError as e:
            self.replies.put(f"Failed! reading the pipe: {e}")
        self.replies.put(None)

    def command(self, text, timeout=COMMAND_TIMEOUT):
        """Sends one scripting command; returns the reply, raises on "Failed!" or a timeout."""
        self.log.write(f"> {text}\n")
        self.log.flush()
        self.commands.append(text)
        while not self.replies.empty():  # a late answer to the swallowed first command
            self.log.write(f"(dropped a reply: {self.replies.get_nowait()!r})\n")
        os.write(self.to_fd, (text + "\n").encode("utf-8"))
        try:
            reply = self.replies.get(timeout=timeout)
        except queue.Empty:
            self.screenshot(f"command-{len(self.commands)}")
            raise AudacityError(f"no reply to '{text}' within {timeout} s")
        if reply is None:
            raise AudacityError(f"the pipe closed before a reply to '{text}' (Audacity exit code "
                                f"{self.proc.poll() if self.proc else '?'})")
        self.log.write(reply + "\n")
        if "Failed!" in reply or "BatchCommand finished: OK" not in reply:
            raise AudacityError(f"'{text}' failed: " + " | ".join(reply.splitlines()[-3:]))
        return reply

    def quit(self):
        """Closes the project unsaved and ends Audacity; stops it if it does not end."""
        if self.to_fd is not None:
            try:
                if self.proc and self.proc.poll() is None:
                    for cmd in ("SelectAll:", "RemoveTracks:"):
                        try:
                            self.command(cmd, timeout=20)
                        except AudacityError:
                            break
                    os.write(self.to_fd, b"Exit:\n")
            except OSError:
                pass
            os.close(self.to_fd)
            self.to_fd = None
        self._stop_process(3)

    def screenshot(self, what):
        if self.xvfb is not None:
            self.xvfb.screenshot(os.path.join(self.scratch, f"screen-{what}.png"))

    def close(self):
        """Ends everything this object started and removes the pipes and project files it left."""
        try:
            if self.proc is not None:
                self.quit()
        finally:
            if self.xvfb is not None:
                self.xvfb.stop()
                self.xvfb = None
            for p in (self.pipe_to, self.pipe_from):
                if os.path.exists(p) and not self._pipe_in_use(p):
                    os.remove(p)
            shutil.rmtree(self.temp_dir, ignore_errors=True)


def quote(path):
    return '"' + path.replace('"', '\\"') + '"'


__all__ = ["Audacity", "AudacityError", "Xvfb", "quote", "signal"]
