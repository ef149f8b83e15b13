# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the measurement sheet: writes the test signals, runs them through the plug-in's own
processor with tavo-measure, analyses what comes out and writes docs/measurements.md, its
plots and docs/measurements/figures.json.

    make_sheet.py --measure build/tools/measure/tavo-measure [--bench build/bench/TavoBenchmarks]
    make_sheet.py --measure ... --check docs/measurements/figures.json   (quick mode, for CI)

The quick mode skips the plots, the page and the CPU benchmark, thins the level sweeps and
fails when a figure moved from the committed file by more than its stated tolerance.
"""

import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import analysis as an  # noqa: E402

REFERENCE_DBFS = -18.0     # the tone level every drive measurement starts from
SETTLE_SECONDS = 0.5       # played before the analysed frame: filters and biases settle
FRAME_SECONDS = 1.0        # analysed frame: 1 Hz bins
CHOICES = ["OFF", "2x", "4x", "8x", "16x"]
THD_TONES = {100: 101.0, 1000: 997.0, 5000: 4999.0}  # nominal: exact frequency used
HARMONIC_TONE = 997.0
HARMONIC_DRIVES = [-12.0, 0.0, 12.0]
ALIAS_TONES = [7001.0, 15001.0]
ALIAS_INPUT_DB = 12.0
RESPONSE_TRIMS = [0.0, 9.0, 18.0]
RESPONSE_RATES = [48000.0, 96000.0]
RESPONSE_PEAK_DBFS = -40.0
TRANSFER_TRIMS = [0.0, 9.0, 18.0]
CROSSFADE_TONE = 200.0
CROSSFADE_OFF_S, CROSSFADE_ON_S, CROSSFADE_END_S = 0.25, 0.5, 0.75
THDN_BAND = (20.0, 20000.0)

# Tolerances of the CI check, by kind of figure (see tolerance()).
TOLERANCE_TEXT = [
    ("latency", "exact"),
    ("gains and levels (dB, dBFS): frequency response, level transfer", "±0.05 dB"),
    ("distortion and alias levels (dBc, THD, THD+N) and the DC offset (dBFS), above −100 dB", "±0.5 dB"),
    ("the same from −100 to −130 dB", "±3 dB"),
    ("the same below −130 dB (the float arithmetic's own noise: a reading there only says it is still "
     "that low)", "±15 dB"),
    ("crossfade length", "±0.05 ms; the output after the fade must equal the delayed input exactly"),
    ("CPU cost", "not checked (machine- and load-dependent); rewritten by the full run only"),
]


def tolerance(key, value):
    if key.startswith("cpu."):
        return None
    if key.startswith("latency."):
        return 0.0
    if key.startswith("crossfade."):
        return 0.05 if key.endswith("_ms") else 0.0
    if key.endswith("_dbc") or key.endswith("dc_dbfs") or ".thd" in key or key.startswith("alias."):
        return 0.5 if value > -100.0 else 3.0 if value > -130.0 else 15.0
    return 0.05


def dbfs(db):
    return 10.0 ** (db / 20.0)


def trim_name(db):
    return "in%+g" % db if db != 0 else "in+0"


class Runner:
    """Collects jobs, writes their signals, runs tavo-measure (split over processes) and hands
    back the aligned outputs."""

    def __init__(self, tool, workdir, processes):
        self.tool, self.workdir, self.processes = tool, workdir, processes
        self.jobs, self.inputs, self.results = [], {}, {}
        os.makedirs(os.path.join(workdir, "in"), exist_ok=True)
        os.makedirs(os.path.join(workdir, "out"), exist_ok=True)

    def signal(self, name, samples):
        if name not in self.inputs:
            path = os.path.join("in", name + ".f32")
            np.asarray(samples, dtype=np.float32).tofile(os.path.join(self.workdir, path))
            self.inputs[name] = path
        return self.inputs[name]

    def add(self, name, signal_name, **settings):
        job = {"name": name, "input": self.inputs[signal_name], "output": os.path.join("out", name + ".f32")}
        job.update(settings)
        self.jobs.append(job)

    def run(self):
        groups = [self.jobs[i::self.processes] for i in range(self.processes)]
        running = []
        for i, group in enumerate(groups):
            if not group:
                continue
            jobs_file = os.path.join(self.workdir, "jobs-%d.json" % i)
            results_file = os.path.join(self.workdir, "results-%d.json" % i)
            with open(jobs_file, "w") as f:
                json.dump({"jobs": group}, f)
            running.append((subprocess.Popen([self.tool, jobs_file, results_file]), results_file))
        for process, results_file in running:
            if process.wait() != 0:
                sys.exit("tavo-measure failed")
            with open(results_file) as f:
                for result in json.load(f)["results"]:
                    self.results[result["name"]] = result
        self.jobs = []

    def output(self, name):
        """The processor's output with its latency removed: sample n lines up with input n."""
        result = self.results[name]
        raw = np.fromfile(os.path.join(self.workdir, "out", name + ".f32"), dtype=np.float32)
        return raw[result["latency"]:].astype(np.float64)

    def raw_output(self, name):
        """The processor's output as it left the processor, latency included."""
        raw = np.fromfile(os.path.join(self.workdir, "out", name + ".f32"), dtype=np.float32)
        return raw.astype(np.float64)

    def input(self, name):
        return np.fromfile(os.path.join(self.workdir, self.inputs[name]), dtype=np.float32).astype(np.float64)


def frame(y, fs):
    start = int(SETTLE_SECONDS * fs)
    return y[start:start + int(FRAME_SECONDS * fs)]


def tone_signal(freq, fs, level_dbfs):
    length = int((SETTLE_SECONDS + FRAME_SECONDS) * fs)
    return an.sine(freq, dbfs(level_dbfs), length, fs)


# ---------------------------------------------------------------------------------------
# Measurements: each adds its jobs, then analyses once the runner has run.

class Sheet:
    def __init__(self, runner, quick):
        self.runner, self.quick = runner, quick
        self.figures = {}
        self.data = {}
        self.thd_trims = list(np.arange(-18.0, 18.01, 3.0 if quick else 1.0))
        self.transfer_levels = list(np.arange(-48.0, 0.01, 6.0 if quick else 2.0))

    # -- jobs ---------------------------------------------------------------------------
    def add_jobs(self):
        r = self.runner
        fs = 48000.0
        for rate in RESPONSE_RATES:
            n = int(rate * FRAME_SECONDS)
            bins = an.multitone_bins(rate, n, 10.0, 20000.0, 12)
            period = an.multitone(bins, n, dbfs(RESPONSE_PEAK_DBFS))
            self.data[("multitone", rate)] = (bins, period)
            sig = "multitone-%d" % rate
            r.signal(sig, np.tile(period, 2))
            for trim in RESPONSE_TRIMS:
                r.add("response-%d-%s" % (rate, trim_name(trim)), sig, sampleRate=rate, inputDb=trim, outputDb=-trim)

        for nominal, freq in THD_TONES.items():
            sig = "tone-%d" % nominal
            r.signal(sig, tone_signal(freq, fs, REFERENCE_DBFS))
            trims = sorted(set(self.thd_trims) | (set(HARMONIC_DRIVES) if nominal == 1000 else set()))
            for trim in trims:
                r.add("thd-%d-%s" % (nominal, trim_name(trim)), sig, inputDb=float(trim))

        for level in self.transfer_levels:
            sig = "transfer-%g" % level
            r.signal(sig, tone_signal(HARMONIC_TONE, fs, level))
            for trim in TRANSFER_TRIMS:
                r.add("transfer-%s-%g" % (trim_name(trim), level), sig, inputDb=trim)

        for freq in ALIAS_TONES:
            sig = "alias-%d" % freq
            r.signal(sig, tone_signal(freq, fs, REFERENCE_DBFS))
            for choice in CHOICES:
                r.add("alias-%s-%d" % (choice, freq), sig, inputDb=ALIAS_INPUT_DB, oversampling=choice)

        length = int(CROSSFADE_END_S * fs)
        r.signal("crossfade", an.sine(CROSSFADE_TONE, dbfs(REFERENCE_DBFS), length, fs))
        r.add("crossfade", "crossfade", powerEvents=[{"at": int(CROSSFADE_OFF_S * fs), "power": False},
                                                     {"at": int(CROSSFADE_ON_S * fs), "power": True}])
        r.add("crossfade-wet", "crossfade")

    # -- analysis -----------------------------------------------------------------------
    def analyse(self):
        self.analyse_response()
        self.analyse_thd()
        self.analyse_transfer()
        self.analyse_aliases()
        self.analyse_crossfade()
        self.figures = dict(sorted(self.figures.items()))

    def analyse_response(self):
        for rate in RESPONSE_RATES:
            bins, period = self.data[("multitone", rate)]
            n = len(period)
            freqs = bins * rate / n
            for trim in RESPONSE_TRIMS:
                name = "response-%d-%s" % (rate, trim_name(trim))
                y = self.runner.output(name)[n:2 * n]
                gain = an.db_amplitude(an.transfer(period, y, bins))
                self.data[name] = (freqs, gain)
                key = "response.%dk.%s." % (rate // 1000, trim_name(trim))
                at = lambda f: float(np.interp(math.log(f), np.log(freqs), gain))  # noqa: E731
                ref = at(1000.0)
                band = (freqs >= 20.0) & (freqs <= 20000.0)
                self.figures[key + "gain_1k_db"] = ref
                self.figures[key + "at_10hz_db"] = at(10.0) - ref
                self.figures[key + "at_20hz_db"] = at(20.0) - ref
                self.figures[key + "at_20khz_db"] = at(20000.0) - ref
                self.figures[key + "max_20_20k_db"] = float(np.max(gain[band]) - ref)
                self.figures[key + "min_20_20k_db"] = float(np.min(gain[band]) - ref)

    def analyse_thd(self):
        fs = 48000.0
        for nominal, freq in THD_TONES.items():
            rows = []
            for trim in self.thd_trims + ([] if nominal != 1000 else HARMONIC_DRIVES):
                name = "thd-%d-%s" % (nominal, trim_name(trim))
                if any(row[0] == trim for row in rows):
                    continue
                s = an.Spectrum(frame(self.runner.output(name), fs), fs)
                thd = an.db_amplitude(an.thd(s, freq))
                thdn = an.db_amplitude(an.thd_n(s, freq, *THDN_BAND))
                rows.append((trim, float(thd), float(thdn)))
                if trim in self.thd_trims:
                    self.figures["thd.%d.%s.thd_db" % (nominal, trim_name(trim))] = float(thd)
                    self.figures["thd.%d.%s.thdn_db" % (nominal, trim_name(trim))] = float(thdn)
                if nominal == 1000 and trim in HARMONIC_DRIVES:
                    levels = an.harmonics(s, freq)
                    floor = an.noise_floor_dbc(s, freq)
                    self.data[("harmonics", trim)] = (levels, floor, s)
                    key = "harmonics.%s." % trim_name(trim)
                    for h, level in enumerate(levels[1:], start=2):
                        if level is not None:
                            self.figures[key + "h%d_dbc" % h] = max(level, floor)
                    self.figures[key + "floor_dbc"] = floor
            rows.sort()
            self.data[("thd", nominal)] = rows

    def analyse_transfer(self):
        fs = 48000.0
        for trim in TRANSFER_TRIMS:
            rows = []
            for level in self.transfer_levels:
                y = frame(self.runner.output("transfer-%s-%g" % (trim_name(trim), level)), fs)
                s = an.Spectrum(y, fs)
                out = 10 * math.log10(s.component_power(HARMONIC_TONE) * 2.0)  # dBFS of the fundamental's peak
                dc = float(np.mean(y))
                floor = an.noise_floor_dbc(s, HARMONIC_TONE)
                h2, h3 = (max(level_, floor) for level_ in an.harmonics(s, HARMONIC_TONE, 3)[1:])
                rows.append((level, out, h2, h3, dc))
                key = "transfer.%s.%+gdbfs." % (trim_name(trim), level)
                self.figures[key + "out_dbfs"] = out
                self.figures[key + "h2_dbc"] = h2
                self.figures[key + "h3_dbc"] = h3
                self.figures[key + "dc_dbfs"] = float(an.db_amplitude(dc))
            self.data[("transfer", trim)] = rows


    def analyse_aliases(self):
        fs = 48000.0
        for choice in CHOICES:
            worst = None
            for freq in ALIAS_TONES:
                name = "alias-%s-%d" % (choice, freq)
                s = an.Spectrum(frame(self.runner.output(name), fs), fs)
                lines = an.find_non_harmonics(s, freq)
                limit = an.detection_limit_dbc(s, freq)
                self.data[name] = (s, lines, limit)
                top = lines[0][1] if lines else limit
                self.figures["alias.%s.%d.worst_dbc" % (choice, freq)] = top
                worst = top if worst is None else max(worst, top)
            self.figures["alias.%s.worst_dbc" % choice] = worst
            self.figures["latency.%s" % choice] = self.runner.results["alias-%s-%d" % (choice, ALIAS_TONES[0])]["latency"]

    def analyse_crossfade(self):
        # On the output's own timeline, as the host plays it: the switch acts at the block it
        # arrives in, and the dry signal is the input delayed by the reported latency.
        fs = 48000.0
        result = self.runner.results["crossfade"]
        latency = result["latency"]
        out = self.runner.raw_output("crossfade")
        wet = self.runner.raw_output("crossfade-wet")
        dry = np.concatenate([np.zeros(latency), self.runner.input("crossfade")])[:len(out)]
        off, on = int(CROSSFADE_OFF_S * fs), int(CROSSFADE_ON_S * fs)
        start, end = an.crossfade_span(out[:on], wet[:on], dry[:on])
        # From the last wholly processed sample to the first wholly dry one.
        self.figures["crossfade.off_ms"] = (end - start + 1) / fs * 1000.0
        self.figures["crossfade.off_starts_at_switch"] = float(start - off)
        self.figures["crossfade.after_off_max_abs"] = float(np.max(np.abs(out[end:on] - dry[end:on])))
        leaves = np.nonzero(np.abs(out[on:] - dry[on:]) > 1e-6)[0]
        self.figures["crossfade.on_starts_at_switch"] = float(leaves[0]) if len(leaves) else -1.0
        self.data["crossfade"] = (out, wet, dry, start, end, off, on, result)


# ---------------------------------------------------------------------------------------
# CPU cost from the benchmark

def measure_cpu(bench):
    """ns per host frame of processBlock for every choice: the fastest of five repetitions,
    the one least disturbed by whatever else the machine runs."""
    with tempfile.NamedTemporaryFile(suffix=".json") as f:
        subprocess.run([bench, "--benchmark_filter=^processBlockBenchmark/[0-4]$", "--benchmark_min_time=0.2",
                        "--benchmark_repetitions=5", "--benchmark_out=" + f.name, "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        report = json.load(open(f.name))
    ns = {}
    for b in report["benchmarks"]:
        if b.get("run_type") == "iteration":
            slot = int(b["run_name"].split("/")[1])
            value = b["cpu_time"] * 1000.0 / 512  # µs of CPU per 512-frame block -> ns per frame
            ns[CHOICES[slot]] = min(ns.get(CHOICES[slot], value), value)
    cheapest = min(ns.values())
    context = report.get("context", {})
    return {c: ns[c] / cheapest for c in CHOICES}, {c: ns[c] for c in CHOICES}, context


# ---------------------------------------------------------------------------------------
# Quick check against the committed figures

def check(figures, committed_path):
    with open(committed_path) as f:
        committed = json.load(f)["figures"]
    failures, checked, worst = [], 0, (0.0, "")
    for key, value in figures.items():
        tol = tolerance(key, committed.get(key, value))
        if tol is None:
            continue
        if key not in committed:
            failures.append("%s: %.4g is not in the committed file" % (key, value))
            continue
        moved = abs(value - committed[key])
        checked += 1
        if tol > 0 and moved / tol > worst[0]:
            worst = (moved / tol, key)
        if moved > tol:
            failures.append("%s: %.4f, committed %.4f (moved %.4f, tolerance %.4g)" % (key, value, committed[key], moved, tol))
    print("measurements: %d figures checked against %s; %s"
          % (checked, committed_path, "largest move %.0f%% of its tolerance (%s)" % (worst[0] * 100, worst[1])
             if worst[1] else "none moved"))
    for line in failures:
        print("  MOVED " + line)
    if failures:
        print("measurements: %d figures moved. If the sound changed on purpose, run scripts/measurements.sh "
              "and commit the new page and figures with the change." % len(failures))
    return not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--measure", required=True, help="the tavo-measure program")
    parser.add_argument("--bench", help="TavoBenchmarks, for the CPU cost (full run)")
    parser.add_argument("--docs", default="docs", help="folder of measurements.md (full run)")
    parser.add_argument("--check", help="quick mode: compare with this figures file and write nothing")
    parser.add_argument("--processes", type=int, default=2)
    parser.add_argument("--keep", help="keep the signals and outputs in this folder")
    args = parser.parse_args()

    started = time.time()
    workdir = args.keep or tempfile.mkdtemp(prefix="tavo-measure-")
    try:
        runner = Runner(os.path.abspath(args.measure), workdir, args.processes)
        sheet = Sheet(runner, quick=bool(args.check))
        sheet.add_jobs()
        jobs = len(runner.jobs)
        runner.run()
        measured = time.time()
        sheet.analyse()
        print("measurements: %d runs through the processor in %.1f s, analysis %.1f s"
              % (jobs, measured - started, time.time() - measured))

        if args.check:
            return 0 if check(sheet.figures, args.check) else 1

        if args.bench:
            ratios, ns, context = measure_cpu(args.bench)
            for c in CHOICES:
                sheet.figures["cpu.%s.ratio" % c] = ratios[c]
                sheet.figures["cpu.%s.ns_per_frame" % c] = ns[c]
            sheet.cpu_context = context
        else:
            sheet.cpu_context = None
            # Keep the committed CPU figures: they need the benchmark to be remade.
            path = os.path.join(args.docs, "measurements", "figures.json")
            if os.path.exists(path):
                old = json.load(open(path))["figures"]
                sheet.figures.update({k: v for k, v in old.items() if k.startswith("cpu.")})

        import page  # matplotlib only where pictures are drawn
        page.write(sheet, args.docs)
        print("measurements: sheet written to %s in %.0f s" % (os.path.join(args.docs, "measurements.md"),
                                                               time.time() - started))
        return 0
    finally:
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
