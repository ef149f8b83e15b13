#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tavo Kesto's LV2 in the LV2 hosts of Debian 12 besides Ardour, each run headless.

Usage: lv2_hosts.py --lv2 BUNDLE --render TAVO_RENDER [--work DIR] [--keep] [--only NAME]

- lv2-validate: the bundle's Turtle against the LV2 schemas Debian ships (sord_validate),
  and what lilv makes of it (lv2info): the ports, the latency port and the factory preset.
- lv2file, lv2apply and ecasound: offline renders with parameters set through the control ports;
  neither host compensates latency, so the shift they leave in is measured and must be the
  latency the plug-in reports, and after removing it the output must equal tavo-render.
- jalv: a JACK server on the dummy back end (a name of its own), jalv with control values
  from its command line, a JACK client of ours that plays a test file through it and
  records the output, which must equal tavo-render once aligned; JACK must carry the
  plug-in's latency on jalv's ports. jalv.gtk3's window, made larger, must have the view
  follow; keys typed into it must leave jalv running, and Ctrl+Q must end it with exit 0.
- audacity: Audacity 3.2 on a virtual display, driven through its mod-script-pipe: the
  effect with parameters applied to a file, exported as 32-bit float and compared with
  tavo-render; then the factory preset applied by name.

A host whose program is missing is skipped with a message. Prints a table and exits
non-zero on any failure.
"""

import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wavio  # noqa: E402
from audacity_host import Audacity, AudacityError, Xvfb, quote  # noqa: E402
from host_test import (CHOICES, EXPECTED_LATENCY, LEAD_SECONDS, LV2_URI, MATERIAL_SECONDS, PLUGIN_NAME,  # noqa: E402
                       PRESET, SETTLE_SECONDS, TOLERANCE, Results, best_lag, db, max_diff)

HERE = os.path.dirname(os.path.abspath(__file__))
# The four parameters' control ports: symbol, name, (minimum, maximum, default).
PARAM_PORTS = collections.OrderedDict([
    ("input", ("Input", (-18.0, 18.0, 0.0))),
    ("output", ("Output", (-18.0, 18.0, 0.0))),
    ("oversampling", ("Oversampling", (0.0, 4.0, 2.0))),
    ("power", ("Power", (0.0, 1.0, 1.0))),
])
RUN_TIMEOUT = 120

Render = collections.namedtuple("Render", "name host rate channels input output oversampling power preset")


def render(name, host, rate, channels, input_db, output_db, oversampling, power=True, preset=None):
    return Render(name, host, rate, channels, input_db, output_db, oversampling, power, preset)


# One row per host in the summary: loads, parameters, latency, window, difference.
HostRow = collections.namedtuple("HostRow", "host loads params latency window diff note")


class Lv2Hosts:
    def __init__(self, args, work, log):
        self.bundle = os.path.abspath(args.lv2)
        self.lv2_dir = os.path.dirname(self.bundle)
        self.render_tool = args.render
        self.work = work
        self.log = log
        self.res = Results()
        self.rows = collections.OrderedDict()
        self.renders = []
        self.ports = []
        self.notes = []
        self.window = None
        self.env = dict(os.environ, LV2_PATH=self.lv2_dir)

    # ---- plumbing ---------------------------------------------------------------------------
    def run(self, label, cmd, timeout=RUN_TIMEOUT, env=None, cwd=None, check=False):
        self.log.write(f"\n$ {' '.join(cmd)}\n")
        self.log.flush()
        try:
            p = subprocess.run(cmd, env=env or self.env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, timeout=timeout)
        except subprocess.TimeoutExpired as e:
            self.log.write((e.stdout or b"").decode("utf-8", "replace"))
            raise HostFailure(f"{label}: no result after {timeout} s")
        out = p.stdout.decode("utf-8", "replace")
        self.log.write(out + f"[exit {p.returncode}]\n")
        if check and p.returncode != 0:
            tail = "; ".join(out.strip().splitlines()[-3:])
            raise HostFailure(f"{label}: exit code {p.returncode}: {tail}")
        return p.returncode, out

    def case_dir(self, name):
        d = os.path.join(self.work, name)
        os.makedirs(d, exist_ok=True)
        return d

    def material(self, c, cdir):
        """Writes the test file of a render (silence, then the test signal) and tavo-render's output."""
        src = os.path.join(cdir, "input.wav")
        lead = [0.0] * int(LEAD_SECONDS * c.rate)
        dry = [lead + ch for ch in wavio.test_signal(c.rate, MATERIAL_SECONDS, c.channels, seed=len(c.name))]
        wavio.write_wav_float(src, c.rate, dry)
        ref_path = os.path.join(cdir, "tavo-render.wav")
        cmd = [self.render_tool, src, ref_path, "--float", "--quiet"]
        if c.preset is None:
            cmd += ["--input", repr(c.input), "--output", repr(c.output), "--oversampling", c.oversampling,
                    "--power", "on" if c.power else "off"]
        self.run("tavo-render", cmd, check=True)
        _, ref = wavio.read_wav(ref_path)
        return src, dry, ref

    def control_values(self, c, every_input=False):
        """symbol -> value of the four parameters' ports for the render's settings; with
        every_input, of every control input in port order (the others at their defaults)."""
        values = collections.OrderedDict()
        for p in self.ports:
            if p["control"] and p["input"] and every_input:
                values[p["symbol"]] = p["default"]
        values.update(input=c.input, output=c.output, oversampling=float(CHOICES.index(c.oversampling)),
                      power=1.0 if c.power else 0.0)
        return values

    def compare(self, c, got, ref, shift, label=None):
        """Compares a host's output, `shift` samples late, with tavo-render; returns the largest difference."""
        label = label or c.name
        start = int(SETTLE_SECONDS * c.rate)
        res = self.res
        if not res.check(len(got) == len(ref), f"{label}: {len(got)} channels written, {len(ref)} expected"):
            return float("inf")
        n = len(ref[0])
        # Hosts that leave the latency in write the input's length or more.
        res.check(len(got[0]) >= n - shift, f"{label}: {len(got[0])} samples written, at least {n - shift} expected")
        worst = 0.0
        for ch in range(len(ref)):
            g = got[ch][shift:shift + n]
            d = max_diff(g, ref[ch][:len(g)], start)
            worst = max(worst, d)
            res.check(max((abs(v) for v in g[start:]), default=0.0) > 0.05, f"{label}: channel {ch} is (nearly) silent")
        res.check(worst <= TOLERANCE, f"{label}: max difference {worst:.3g} ({db(worst)} dB) from tavo-render "
                                      f"after removing {shift} samples, above {TOLERANCE:g}")
        return worst

    def measured_shift(self, c, got, ref):
        """The lag of the host's output against tavo-render, measured from the two signals: the
        onset of the material (after the silent lead-in) in each, refined to the lag where
        the two fit best."""
        return find_lag(got[0], ref[0], int(SETTLE_SECONDS * c.rate))

    def note_render(self, c, shift, worst, secs, extra=""):
        self.renders.append((c, shift, worst, secs, extra))
        print(f"  shift {shift} samples, max |{c.host} - tavo-render| = {worst:.3g} ({db(worst)} dB){extra}"
              f"  [{secs:.1f} s]", flush=True)

    # ---- lv2info and sord_validate -----------------------------------------------------------
    def lv2info_ports(self):
        code, info = self.run("lv2info", ["lv2info", LV2_URI])
        if code != 0 or "Plugin not found" in info:
            raise HostFailure("lv2info does not find the plug-in")
        ports = []
        for block in re.split(r"\n\s*Port \d+:\s*\n", "\n" + info)[1:]:
            field = lambda k: (re.search(rf"^\s*{k}:\s+(.*)$", block, re.M) or [None, None])[1]  # noqa: E731
            types = re.findall(r"#(\w+Port)\b", block.split("Symbol:")[0])
            num = lambda k: float(field(k)) if field(k) not in (None, "") else None  # noqa: E731
            points = re.findall(r"^\s*(-?[\d.]+) = \"(.*)\"$", block, re.M)
            ports.append({
                "symbol": field("Symbol"), "name": field("Name"), "types": types,
                "control": "ControlPort" in types, "audio": "AudioPort" in types,
                "input": "InputPort" in types, "output": "OutputPort" in types,
                "min": num("Minimum"), "max": num("Maximum"), "default": num("Default"),
                "points": [(float(v), label) for v, label in points], "block": block,
            })
        return info, ports

    def check_bundle(self):
        t0 = time.monotonic()
        print("[lv2-validate] sord_validate against Debian's LV2 schemas, lv2info", flush=True)
        res = self.res
        schemas = sorted(os.path.join(root, f) for root, _, files in os.walk("/usr/lib/lv2")
                         for f in files if f.endswith(".ttl") and root.endswith(".lv2")
                         and os.path.basename(root) in SCHEMA_BUNDLES)
        ttls = sorted(os.path.join(self.bundle, f) for f in os.listdir(self.bundle) if f.endswith(".ttl"))
        if shutil.which("sord_validate"):
            if not res.check(len(schemas) > 20, f"LV2: only {len(schemas)} schema files under /usr/lib/lv2 (lv2-dev)"):
                pass
            code, out = self.run("sord_validate", ["sord_validate"] + schemas + ttls)
            errors = [l for l in out.splitlines() if l.startswith("error:")]
            res.check(code == 0 and not errors,
                      f"LV2: sord_validate reports {len(errors)} error(s): " + "; ".join(errors[:5]))
            warnings = [l for l in out.splitlines() if l.startswith("warning:")]
            print(f"  sord_validate: {len(ttls)} data files against {len(schemas)} schema files, "
                  f"{len(errors)} errors, {len(warnings)} warnings", flush=True)
            for w in warnings[:10]:
                print(f"    {w.strip()}", flush=True)
        else:
            print("  SKIP sord_validate: not installed (package sordi)", flush=True)
        info, self.ports = self.lv2info_ports()
        by_sym = {p["symbol"]: p for p in self.ports}
        res.check(re.search(r"Has latency:\s+yes", info) is not None, "LV2: lv2info shows no latency port")
        for sym, (name, (lo, hi, default)) in PARAM_PORTS.items():
            p = by_sym.get(sym)
            if not res.check(p is not None and p["control"] and p["input"],
                             f"LV2: no control input port '{sym}' (lv2info ports: {sorted(by_sym)})"):
                continue
            res.check(p["name"] == name, f"LV2: port {sym} named {p['name']!r}, expected {name!r}")
            res.check((p["min"], p["max"], p["default"]) == (lo, hi, default),
                      f"LV2: port {sym} range {p['min']}..{p['max']} default {p['default']}, "
                      f"expected {lo}..{hi} default {default}")
        if "oversampling" in by_sym:
            labels = [label for _, label in sorted(by_sym["oversampling"]["points"])]
            res.check(labels == CHOICES, f"LV2: oversampling scale points {labels}, expected {CHOICES}")
            res.check("enumeration" in by_sym["oversampling"]["block"] and "integer" in by_sym["oversampling"]["block"],
                      "LV2: oversampling is not an integer enumeration")
        if "power" in by_sym:
            res.check("toggled" in by_sym["power"]["block"], "LV2: power is not a toggle")
        for sym in ("input", "output"):
            if sym in by_sym:
                res.check(re.search(r"Unit:.*db|units#db", by_sym[sym]["block"], re.I) is not None
                          or self.ttl_says_db(sym), f"LV2: port {sym} has no units:db")
        lat = by_sym.get("latency")
        res.check(lat is not None and lat["control"] and lat["output"], "LV2: no control output port 'latency'")
        res.check("reportsLatency" in info, "LV2: no lv2:reportsLatency port property")
        audio = sorted(p["symbol"] for p in self.ports if p["audio"])
        res.check(audio == ["audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2"], f"LV2: audio ports {audio}")
        atoms = [p["symbol"] for p in self.ports if not p["audio"] and not p["control"]]
        res.check(not atoms, f"LV2: ports neither audio nor control: {atoms}")
        m = re.search(r"Presets:\s*\n((?:\s{9,}.*\n)+)", info)
        listed = [l.strip() for l in m.group(1).splitlines()] if m else []
        res.check(listed == [PRESET], f"LV2: lv2info presets {listed}")
        outs = [p["symbol"] for p in self.ports if p["control"] and p["output"]]
        print(f"  control inputs {[p['symbol'] for p in self.ports if p['control'] and p['input']]}, "
              f"control outputs {outs}, presets {listed}  [{time.monotonic() - t0:.1f} s]", flush=True)

    def ttl_says_db(self, sym):
        text = "".join(open(os.path.join(self.bundle, f), encoding="utf-8", errors="replace").read()
                       for f in os.listdir(self.bundle) if f.endswith(".ttl"))
        # The port's description (presets name the symbol too, without units).
        return any(re.search(r"units:unit\s+units:db|units#db", m.group(1))
                   for m in re.finditer(rf'lv2:symbol\s+"{sym}"(.*?)\]', text, re.S))

    # ---- lv2file ------------------------------------------------------------------------------
    def run_lv2file(self, c):
        t0 = time.monotonic()
        print(f"[{c.name}] lv2file, {c.channels} ch at {c.rate} Hz, " + describe(c), flush=True)
        cdir = self.case_dir(c.name)
        src, dry, ref = self.material(c, cdir)
        out = os.path.join(cdir, "lv2file.wav")
        # lv2file clips its output to +-1 unless told not to; the plug-in's output may exceed
        # that (it is float), and so may tavo-render's.
        cmd = ["lv2file", "--ignore-clipping", "-i", src, "-o", out]
        if c.preset:
            cmd += ["-P", c.preset]
        else:
            for sym, v in self.control_values(c).items():
                cmd += ["-p", f"{sym}:{v!r}"]
        if c.channels == 1:
            cmd += ["-c", "1:audio_in_1"]
        cmd.append(LV2_URI)
        self.run("lv2file", cmd, check=True)
        _, got = wavio.read_wav(out)
        shift = self.measured_shift(c, got, ref)
        want = EXPECTED_LATENCY["4x" if c.preset else c.oversampling]
        self.res.check(shift == want, f"{c.name}: lv2file output {shift} samples late, the plug-in reports {want}")
        worst = self.compare(c, got, ref, shift)
        self.note_render(c, shift, worst, time.monotonic() - t0)
        return worst

    # ---- lv2apply (lilv-utils) -----------------------------------------------------------------
    def run_lv2apply(self, c):
        t0 = time.monotonic()
        print(f"[{c.name}] lv2apply, {c.channels} ch at {c.rate} Hz, " + describe(c), flush=True)
        cdir = self.case_dir(c.name)
        src, dry, ref = self.material(c, cdir)
        out = os.path.join(cdir, "lv2apply.wav")
        cmd = ["lv2apply", "-i", src, "-o", out]
        for sym, v in self.control_values(c).items():
            cmd += ["-c", sym, repr(v)]
        self.run("lv2apply", cmd + [LV2_URI], check=True)
        _, got = wavio.read_wav(out)
        shift = self.measured_shift(c, got, ref)
        want = EXPECTED_LATENCY[c.oversampling]
        self.res.check(shift == want, f"{c.name}: lv2apply output {shift} samples late, the plug-in reports {want}")
        worst = self.compare(c, got, ref, shift)
        self.note_render(c, shift, worst, time.monotonic() - t0)
        return worst

    # ---- ecasound -----------------------------------------------------------------------------
    def run_ecasound(self, c):
        t0 = time.monotonic()
        print(f"[{c.name}] ecasound -elv2, {c.channels} ch at {c.rate} Hz, " + describe(c), flush=True)
        cdir = self.case_dir(c.name)
        src, dry, ref = self.material(c, cdir)
        out = os.path.join(cdir, "ecasound.wav")
        # ecasound numbers an LV2's parameters over every control port in port order, outputs
        # included (its `copp-list` shows the latency and the meters among them), and a value
        # left out is 0, not the port's default: so a value for each port up to the last input,
        # the outputs' places held by 0.
        inputs = self.control_values(c, every_input=True)
        controls = [p for p in self.ports if p["control"]]
        last_input = max(i for i, p in enumerate(controls) if p["input"])
        values = ",".join(repr(inputs[p["symbol"]] if p["input"] else 0.0) for p in controls[:last_input + 1])
        cmd = ["ecasound", "-q", "-z:nodb", "-z:nointbuf", "-i", src, "-f", f"f32_le,{c.channels},{c.rate}",
               "-o", out, f"-elv2:{LV2_URI},{values}"]
        code, text = self.run("ecasound", cmd, check=True)
        if "ERROR" in text or not os.path.isfile(out):
            raise HostFailure(f"ecasound: {'; '.join(l for l in text.splitlines() if 'ERROR' in l)[:300]}")
        _, got = wavio.read_wav(out)
        shift = self.measured_shift(c, got, ref)
        want = EXPECTED_LATENCY[c.oversampling]
        self.res.check(shift == want, f"{c.name}: ecasound output {shift} samples late, the plug-in reports {want}")
        worst = self.compare(c, got, ref, shift)
        self.note_render(c, shift, worst, time.monotonic() - t0)
        return worst

    # ---- jalv on JACK -------------------------------------------------------------------------
    def jack_python(self):
        """An interpreter with python3-jack-client's `jack` module, or None."""
        for exe in (sys.executable, "/usr/bin/python3"):
            if exe and os.path.exists(exe) and subprocess.run([exe, "-c", "import jack"], stdout=subprocess.DEVNULL,
                                                              stderr=subprocess.DEVNULL).returncode == 0:
                return exe
        return None

    def jalv_window(self, c, env, jalv):
        """jalv.gtk3's window: made larger, keys typed into it, closed with Ctrl+Q (jalv's quit)."""
        def tool(*cmd):
            return subprocess.run([str(a) for a in cmd], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  text=True, timeout=20).stdout

        def until(condition, timeout):
            end = time.monotonic() + timeout
            while time.monotonic() < end:
                value = condition()
                if value:
                    return value
                time.sleep(0.1)
            return None

        found = until(lambda: tool("xdotool", "search", "--name", "^Tavo Kesto$").split(), 10)
        if not self.res.check(bool(found), f"{c.name}: no jalv.gtk3 window named Tavo Kesto"):
            return
        wid = int(found[0])

        def sizes():
            """(window, innermost child) sizes: the innermost is the plug-in's view."""
            out = tool("xwininfo", "-tree", "-id", wid)
            kids = [(int(w), int(h)) for w, h in re.findall(r"^\s+0x[0-9a-f]+ .*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+", out, re.M)]
            top = re.search(r"Width: (\d+)[\s\S]*Height: (\d+)", tool("xwininfo", "-id", wid))
            kids = [k for k in kids if k[0] >= 200]  # not jalv's 1x1 helper window
            return (int(top.group(1)), int(top.group(2))) if top else None, (kids[-1] if kids else None)

        (w0, h0), view0 = sizes()
        # No window manager on this display: the window is sized directly.
        tool("xdotool", "windowsize", wid, w0 + 160, h0 + 26)
        # The view follows once jalv has handed it the new size: wait for the window and the view
        # to have grown and to hold still for a moment.
        last = {"s": None}

        def settled():
            now, prev = sizes(), last["s"]
            last["s"] = now
            return now if (now == prev and now[0] and now[0][0] >= w0 + 150 and now[1]
                           and now[1][0] >= view0[0] + 100) else None

        grown = until(settled, 10)
        self.res.check(grown is not None and jalv.poll() is None,
                       f"{c.name}: jalv.gtk3's window made larger, the view does not follow: {last['s']} "
                       f"(window, view; before {(w0, h0)}, {view0}), jalv {jalv.poll()}")
        if grown:
            self.jalv_resize = f"window {w0}x{h0} -> {grown[0][0]}x{grown[0][1]}, view {view0} -> {grown[1]}"
            print(f"  jalv.gtk3 window made larger: {self.jalv_resize}", flush=True)
        tool("xdotool", "windowfocus", "--sync", wid)
        tool("xdotool", "key", "--delay", "40", "Tab", "Up", "Escape", "a")
        self.res.check(jalv.poll() is None, f"{c.name}: jalv.gtk3 ended after keys typed into its window")
        tool("xdotool", "key", "ctrl+q")
        try:
            code = jalv.wait(10)
        except subprocess.TimeoutExpired:
            code = None
        self.res.check(code == 0, f"{c.name}: jalv.gtk3 after Ctrl+Q: exit code {code}")
        print(f"  jalv.gtk3 closed with Ctrl+Q: exit code {code}", flush=True)

    def run_jalv(self, c, py):
        t0 = time.monotonic()
        print(f"[{c.name}] jalv on a JACK server with the dummy back end, " + describe(c), flush=True)
        cdir = self.case_dir(c.name)
        src, dry, ref = self.material(c, cdir)
        server = f"tavo-lv2hosts-{os.getpid()}"
        env = dict(self.env, JACK_DEFAULT_SERVER=server, JACK_NO_AUDIO_RESERVATION="1")
        period = 1024
        jackd = jalv = xvfb = None
        jlog = open(os.path.join(cdir, "jack.log"), "w")
        try:
            jackd = subprocess.Popen(["jackd", "-n", server, "-d", "dummy", "-r", str(c.rate), "-p", str(period)],
                                     env=env, stdout=jlog, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                     start_new_session=True)
            self.run("jack_wait", ["jack_wait", "-s", server, "-w", "-t", "20"], env=env, check=True)
            client = f"kesto-{os.getpid()}"
            # jalv's GTK front end on a virtual display shows the plug-in's own window (the
            # console jalv where there is no Xvfb or no jalv.gtk3).
            gui = shutil.which("jalv.gtk3") and shutil.which("Xvfb")
            if gui:
                xvfb = Xvfb(self.log)
                env["DISPLAY"] = xvfb.display
            # The two spell their options differently.
            cmd = (["jalv.gtk3", "--jack-name", client, "-x", "--print-controls"] if gui
                   else ["jalv", "-n", client, "-x", "-p"])
            for sym, v in self.control_values(c).items():
                cmd += ["-c", f"{sym}={v!r}"]
            cmd.append(LV2_URI)
            self.log.write("\n$ " + " ".join(cmd) + "\n")
            jalv_out = open(os.path.join(cdir, "jalv.log"), "w+")
            # jalv's console reads commands from stdin and ends at its end: keep it open.
            jalv = subprocess.Popen(cmd, env=env, stdout=jalv_out, stderr=subprocess.STDOUT, stdin=subprocess.PIPE,
                                    start_new_session=True)
            ports = [f"{client}:audio_in_1", f"{client}:audio_in_2", f"{client}:audio_out_1", f"{client}:audio_out_2"]
            deadline = time.monotonic() + 30
            listed = ""
            while time.monotonic() < deadline and jalv.poll() is None:
                _, listed = self.run("jack_lsp", ["jack_lsp", "-s", server], env=env)
                if all(p in listed.split() for p in ports):
                    break
                time.sleep(0.5)
            if jalv.poll() is not None or not all(p in listed.split() for p in ports):
                jalv_out.seek(0)
                raise HostFailure(f"jalv did not show its ports: {' | '.join(jalv_out.read().splitlines()[-4:])}")
            if gui:
                # The window takes a moment to draw; it covers a good part of the screen.
                lit = None
                for _ in range(20):
                    time.sleep(0.5)
                    lit = xvfb.screenshot(os.path.join(cdir, "jalv-window.png"))
                    if lit and lit > 0.05:
                        break
                jalv_out.seek(0)
                ui = re.search(r"^UI:\s+(\S+)", jalv_out.read(), re.M)
                ui = ui.group(1) if ui else None
                self.window = self.res.check(ui == LV2_URI + ":UI" and (lit or 0) > 0.05,
                                             f"{c.name}: jalv.gtk3 shows UI {ui}, {100 * (lit or 0):.0f} % of the "
                                             "screen drawn (a screenshot is jalv-window.png)")
                print(f"  jalv.gtk3 window: UI {ui}, {100 * (lit or 0):.0f} % of the virtual screen drawn", flush=True)
            want = EXPECTED_LATENCY[c.oversampling]
            # jalv gives JACK the latency the plug-in reports, for JACK's own compensation.
            _, lat_text = self.run("jack_lsp", ["jack_lsp", "-s", server, "-l", ports[2]], env=env)
            m = re.search(r"playback latency = \[ (\d+) (\d+) \]", lat_text)
            jack_lat = int(m.group(1)) if m else -1
            self.res.check(jack_lat == want, f"{c.name}: JACK shows a latency of {jack_lat} on {ports[2]}, "
                                             f"the plug-in reports {want}")
            out = os.path.join(cdir, "jalv.wav")
            got = None
            for attempt in (1, 2):
                code, text = self.run("play and record", [py, os.path.join(HERE, "jack_play_record.py"), src, out,
                                                          "--to", ",".join(ports[:2]), "--from", ",".join(ports[2:]),
                                                          "--name", f"tavo-rec-{os.getpid()}"],
                                      env=env, check=True, timeout=60)
                xruns = int((re.search(r"xruns (\d+)", text) or [0, "-1"])[1])
                if xruns == 0:
                    _, got = wavio.read_wav(out)
                    break
                # The dummy back end keeps real time; a starved machine drops a cycle now and
                # then, and the recording is no longer contiguous. Once more then.
                self.notes.append(f"{c.name}: {xruns} xrun(s) in JACK while recording (attempt {attempt})")
            if got is None:
                raise HostFailure("JACK dropped cycles in both recordings")
            jalv.stdin.close()
            if gui and shutil.which("xdotool") and shutil.which("xwininfo"):
                self.jalv_window(c, env, jalv)
            if gui and jalv.poll() is None:
                jalv.terminate()
            try:
                jalv.wait(10)
            except subprocess.TimeoutExpired:
                pass
            jalv_out.seek(0)
            jalv_text = jalv_out.read()
            self.log.write(jalv_text)
            unknown = re.findall(r"unknown control `?(\w+)", jalv_text)
            self.res.check(not unknown, f"{c.name}: jalv ignored the values of unknown controls {unknown}")
            # jalv prints the control outputs as they change: the meters must have moved.
            meters = [float(v) for v in re.findall(r"^meter_output_left\s*=\s*([-\d.e]+)", jalv_text, re.M)]
            self.res.check(meters and max(meters) > 0.01,
                           f"{c.name}: the output meter port never rose above 0.01 in jalv (printed {len(meters)} "
                           f"values, largest {max(meters, default=None)})")
        finally:
            for proc in (jalv, jackd):
                if proc is not None and proc.poll() is None:
                    proc.terminate()
                    try:
                        proc.wait(10)
                    except subprocess.TimeoutExpired:
                        proc.kill()
                        proc.wait()
            if xvfb is not None:
                xvfb.stop()
            jlog.close()
        shift = self.measured_shift(c, got, ref)
        # Our client feeds jalv and records it in one JACK cycle loop, which adds whole periods.
        self.res.check(shift >= want and (shift - want) % period == 0,
                       f"{c.name}: output {shift} samples late, not the plug-in's {want} plus whole JACK periods")
        worst = self.compare(c, got, ref, shift)
        self.note_render(c, shift, worst, time.monotonic() - t0,
                         f" (latency {want} + {(shift - want) // period} JACK period(s) of {period})")
        return worst

    # ---- Audacity -----------------------------------------------------------------------------
    def audacity_values(self, c):
        """Audacity keeps an LV2's settings as its control inputs by port name, every one of them."""
        values = self.control_values(c, every_input=True)
        return {p["name"]: values[p["symbol"]] for p in self.ports if p["control"] and p["input"]}

    def run_audacity(self, cases):
        t0 = time.monotonic()
        print("[audacity] Audacity 3.2 on a virtual display through mod-script-pipe: register, then "
              + "; ".join(describe(c) for c in cases), flush=True)
        cdir = self.case_dir("audacity")
        aud = Audacity(os.path.join(cdir, "audacity"), self.lv2_dir, self.log)
        result = {"loads": False, "params": False, "latency": None, "worst": None, "commands": None}
        try:
            entry = aud.register(LV2_URI)
            ok = entry.get("Valid") == "1" and entry.get("Enabled") == "1"
            result["loads"] = self.res.check(ok, f"audacity: registered as Valid={entry.get('Valid')} "
                                                 f"Enabled={entry.get('Enabled')} (listed as incompatible)")
            print(f"  registered in {time.monotonic() - t0:.1f} s: " + ("valid, enabled" if ok else "INCOMPATIBLE"),
                  flush=True)
            if not ok:
                return result
            aud.add_user_presets(entry.get("Vendor", ""), entry.get("Name", PLUGIN_NAME),
                                 {c.name: self.audacity_values(c) for c in cases if not c.preset})
            aud.start_driven()
            command = PLUGIN_NAME.replace(" ", "")
            info = aud.command("GetInfo: Type=Commands Format=JSON")
            self.res.check(audacity_lists(info, command), f"audacity: no command {command} in GetInfo")
            for c in cases:
                t1 = time.monotonic()
                src, dry, ref = self.material(c, self.case_dir(c.name))
                out = os.path.join(self.case_dir(c.name), "audacity.wav")
                aud.command(f"Import2: Filename={quote(src)}")
                aud.command("SelectAll:")
                if c.preset:
                    # By its name: Audacity must list it among the plug-in's factory presets,
                    # or the command fails. The case before left non-default values behind.
                    aud.command(f"{command}: Use_Preset={quote('Factory Preset:' + c.preset)}")
                else:
                    aud.command(f"{command}: Use_Preset={quote('User Preset:' + c.name)}")
                result["params"] = True
                aud.command(f"Export2: Filename={quote(out)} NumChannels={c.channels}")
                aud.command("SelectAll:")
                aud.command("RemoveTracks:")
                rate, got = wavio.read_wav(out)
                self.res.check(rate == c.rate, f"{c.name}: Audacity exported at {rate} Hz, not {c.rate}")
                shift = self.measured_shift(c, got, ref)
                want = EXPECTED_LATENCY["4x" if c.preset else c.oversampling]
                self.res.check(shift in (0, want), f"{c.name}: Audacity's output {shift} samples late, "
                                                   f"neither 0 nor the plug-in's latency {want}")
                result["latency"] = (shift == 0) if result["latency"] in (None, shift == 0) else "mixed"
                worst = self.compare(c, got, ref, shift)
                result["worst"] = max(result["worst"] or 0.0, worst)
                self.note_render(c, shift, worst, time.monotonic() - t1,
                                 " (Audacity compensates the latency)" if shift == 0 else
                                 " (Audacity leaves the latency in)")
        except AudacityError as e:
            self.res.check(False, f"audacity: {e}")
        finally:
            aud.close()
        print(f"  Audacity done  [{time.monotonic() - t0:.1f} s]", flush=True)
        return result


def audacity_lists(reply, command):
    """Whether GetInfo's JSON lists `command` (it shows no parameters for LV2 effects)."""
    try:
        commands = json.loads(reply.rsplit("BatchCommand finished", 1)[0])
    except ValueError:
        return False
    return any(cmd.get("id") == command for cmd in commands)


def find_lag(got, ref, start, search=16):
    """Samples by which `got` is late against `ref` (any size): onsets, then a fine search."""
    def onset(x):
        return next((i for i, v in enumerate(x) if abs(v) > 1e-3), None)
    a, b = onset(got), onset(ref)
    if a is None or b is None:
        return 0
    coarse = a - b
    n = len(ref)
    best = (float("inf"), coarse)
    for lag in range(coarse - search, coarse + search + 1):
        if lag < 0:
            continue
        seg = got[lag + start:lag + n]
        err = sum((x - y) ** 2 for x, y in zip(seg[::7], ref[start:n - 0][::7]))
        if err < best[0]:
            best = (err, lag)
    return best[1]


def describe(c):
    if c.preset:
        return f"preset '{c.preset}'"
    return (f"input {c.input:+g} dB, output {c.output:+g} dB, {c.oversampling}, "
            f"power {'on' if c.power else 'off'}")


# LV2 specifications under /usr/lib/lv2 (lv2-dev) that sord_validate reads with the bundle.
SCHEMA_BUNDLES = {
    "atom.lv2", "buf-size.lv2", "core.lv2", "data-access.lv2", "dynmanifest.lv2", "event.lv2",
    "instance-access.lv2", "log.lv2", "midi.lv2", "morph.lv2", "options.lv2", "parameters.lv2", "patch.lv2",
    "port-groups.lv2", "port-props.lv2", "presets.lv2", "resize-port.lv2", "schemas.lv2", "state.lv2",
    "time.lv2", "ui.lv2", "units.lv2", "uri-map.lv2", "urid.lv2", "worker.lv2",
}


class HostFailure(Exception):
    pass


# Trims chosen off the defaults and off each other, so swapped or ignored values show up.
LV2FILE_CASES = [
    render("lv2file-stereo-16x", "lv2file", 48000, 2, -4.5, 7.5, "16x"),
    render("lv2file-44k-OFF", "lv2file", 44100, 2, 6.0, -3.0, "OFF"),
    render("lv2file-preset", "lv2file", 48000, 2, 0.0, 0.0, "4x", preset=PRESET),
]
LV2APPLY_CASES = [render("lv2apply-stereo-16x", "lv2apply", 48000, 2, -7.5, 1.5, "16x")]
ECASOUND_CASES = [render("ecasound-stereo-8x", "ecasound", 48000, 2, 9.0, -6.0, "8x")]
JALV_CASES = [render("jalv-stereo-2x", "jalv", 48000, 2, 3.0, -1.5, "2x")]
AUDACITY_CASES = [
    render("audacity-stereo-16x", "Audacity", 48000, 2, 4.5, -6.0, "16x", power=True),
    # After the case above left non-default values: the factory preset must bring the defaults.
    render("audacity-preset", "Audacity", 48000, 2, 0.0, 0.0, "4x", preset=PRESET),
]


def print_summary(h, rows):
    print("\nLV2 hosts against tavo-render (same file and settings; compared from "
          f"{SETTLE_SECONDS} s on, after removing the shift the host leaves in; tolerance {TOLERANCE:g}):")
    print(f"  {'case':<22}{'host':<10}{'rate':>7}  {'settings':<40}{'shift':>7}{'max |diff|':>12}{'dB':>8}{'time':>8}")
    for c, shift, worst, secs, _ in h.renders:
        print(f"  {c.name:<22}{c.host:<10}{c.rate:>7}  {describe(c):<40}{shift:>7}{worst:>12.3g}{db(worst):>8}"
              f"{secs:>7.1f}s")
    print("\n  host      loads  parameters  latency compensated            window  max |diff| from tavo-render")
    for host, r in rows.items():
        worst = r.get("worst")
        print(f"  {host:<10}{yes(r.get('loads')):<7}{yes(r.get('params')):<12}{r.get('latency', '-'):<31}"
              f"{yes(r.get('window')):<8}" + ("-" if worst is None else f"{worst:.3g} ({db(worst)} dB)"))
    for n in h.notes:
        print(f"Note: {n}")


def yes(v):
    return "-" if v is None else ("yes" if v else "NO")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--lv2", required=True, help="Tavo Kesto.lv2 bundle")
    ap.add_argument("--render", required=True, help="tavo-render executable")
    ap.add_argument("--work", help="scratch folder (default: a new temporary folder)")
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder")
    ap.add_argument("--only", help="run only the parts whose name contains this text")
    args = ap.parse_args()
    t0 = time.monotonic()
    work = args.work or tempfile.mkdtemp(prefix="tavo-lv2-hosts-")
    os.makedirs(work, exist_ok=True)
    log_path = os.path.join(work, "hosts.log")
    selected = (lambda name: args.only is None or args.only in name)
    rows = collections.OrderedDict()
    with open(log_path, "w") as log:
        h = Lv2Hosts(args, work, log)
        res = h.res

        def attempt(label, fn, *a):
            try:
                return fn(*a)
            except (HostFailure, wavio.WavError) as e:
                res.check(False, f"{label}: {e}")
                return None

        try:
            h.check_bundle() if selected("lv2-validate") else setattr(h, "ports", h.lv2info_ports()[1])
        except HostFailure as e:
            res.check(False, str(e))

        def offline(host, tool, cases, fn):
            todo = [c for c in cases if selected(c.name)]
            if not todo:
                return
            if not shutil.which(tool):
                print(f"[{host}] SKIP: {tool} is not installed (scripts/install-deps.sh)", flush=True)
                return
            before = len(res.failures)
            diffs = [attempt(c.name, fn, c) for c in todo]
            ok = [d for d in diffs if d is not None]
            rows[host] = {"loads": bool(ok), "params": bool(ok) and len(res.failures) == before,
                          "latency": "no (measured shift = latency)", "worst": max(ok) if ok else None}

        offline("lv2file", "lv2file", LV2FILE_CASES, h.run_lv2file)
        offline("lv2apply", "lv2apply", LV2APPLY_CASES, h.run_lv2apply)
        offline("ecasound", "ecasound", ECASOUND_CASES, h.run_ecasound)

        todo = [c for c in JALV_CASES if selected(c.name)]
        if todo:
            missing = [t for t in ("jalv", "jackd", "jack_lsp", "jack_wait") if not shutil.which(t)]
            py = h.jack_python()
            if missing or not py:
                print(f"[jalv] SKIP: {', '.join(missing) or 'python3-jack-client'} not installed "
                      "(scripts/install-deps.sh)", flush=True)
            else:
                before = len(res.failures)
                diffs = [attempt(c.name, h.run_jalv, c, py) for c in todo]
                ok = [d for d in diffs if d is not None]
                rows["jalv"] = {"loads": bool(ok), "params": bool(ok) and len(res.failures) == before,
                                "latency": "reported to JACK", "worst": max(ok) if ok else None,
                                "window": h.window}

        todo = [c for c in AUDACITY_CASES if selected(c.name)]
        if todo:
            missing = [t for t in ("audacity", "Xvfb") if not shutil.which(t)]
            if missing or not os.path.exists("/usr/lib/audacity/modules/mod-script-pipe.so"):
                print(f"[audacity] SKIP: {', '.join(missing) or 'mod-script-pipe'} not installed "
                      "(scripts/install-deps.sh)", flush=True)
            else:
                r = h.run_audacity(todo)
                lat = r["latency"]
                rows["Audacity"] = {"loads": r["loads"], "params": r["params"],
                                    "latency": "-" if lat is None else ("yes" if lat is True else
                                                                        ("no (removed)" if lat is False else lat)),
                                    "worst": r["worst"]}
    print_summary(h, rows)
    elapsed = time.monotonic() - t0
    keep = args.keep or args.work or res.failures
    print(f"\n{res.checks} checks, {len(res.failures)} failed, {elapsed:.0f} s."
          + (f" Renders and the hosts' output ({os.path.basename(log_path)}) are in {work}" if keep else ""))
    if res.failures:
        print("FAILED:")
        for f in res.failures:
            print(f"  {f}")
    if not keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if res.failures else 0


if __name__ == "__main__":
    sys.exit(main())
