# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plots and the page of the measurement sheet (docs/measurements.md and docs/measurements/)."""

import json
import os

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import analysis as an  # noqa: E402
import make_sheet as ms  # noqa: E402

DPI = 100
COLOURS = ["#1f5fa8", "#d9822b", "#2f9e44", "#c92a2a", "#7048e8"]
plt.rcParams.update({
    "font.size": 12, "axes.titlesize": 13, "axes.labelsize": 12, "legend.fontsize": 11,
    "xtick.labelsize": 11, "ytick.labelsize": 11, "axes.grid": True, "grid.alpha": 0.35,
    "figure.dpi": DPI, "savefig.dpi": DPI, "svg.hashsalt": "tavo", "path.simplify": True,
})


def save(fig, folder, name):
    path = os.path.join(folder, name)
    fig.savefig(path, metadata={"Software": None})
    plt.close(fig)
    return "measurements/" + name


def legend_row(fig, gridspec_row, handles, labels, ncol):
    """A legend in an axis of its own (a row of the grid), so it never covers a curve."""
    ax = fig.add_subplot(gridspec_row)
    ax.axis("off")
    ax.legend(handles, labels, loc="center", ncol=ncol, frameon=False)


def hz_axis(ax, lo, hi):
    ax.set_xscale("log")
    ax.set_xlim(lo, hi)
    ticks = [t for t in (10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 40000) if lo <= t <= hi]
    ax.set_xticks(ticks)
    ax.set_xticklabels(["%gk" % (t / 1000) if t >= 1000 else "%g" % t for t in ticks])
    ax.minorticks_off()


def db_text(value):
    return "0 dB" if value == 0 else "%+g dB" % value


def oversampling_of(sheet, name):
    text = sheet.runner.results[name]["settings"]
    return text.split("oversampling ")[1].split(",")[0]


# ---------------------------------------------------------------------------------------
def plot_response(sheet, folder):
    fig, axes = plt.subplots(1, 2, figsize=(12, 5), sharey=True, constrained_layout=True)
    os_text = oversampling_of(sheet, "response-48000-in+0")
    for ax, rate in zip(axes, ms.RESPONSE_RATES):
        for colour, trim in zip(COLOURS, ms.RESPONSE_TRIMS):
            freqs, gain = sheet.data["response-%d-%s" % (rate, ms.trim_name(trim))]
            ax.plot(freqs, gain, color=colour, lw=2, label="input %s, output %s" % (db_text(trim), db_text(-trim)))
        hz_axis(ax, 10, 20000)
        ax.set_xlabel("frequency (Hz)")
        ax.set_title("%g kHz sample rate" % (rate / 1000))
    axes[0].set_ylabel("gain (dB)")
    axes[0].legend(loc="lower center")
    fig.suptitle("Small-signal frequency response (multitone, peak %g dBFS; oversampling %s)"
                 % (ms.RESPONSE_PEAK_DBFS, os_text))
    return save(fig, folder, "frequency-response.png")


def plot_harmonics(sheet, folder):
    fig, ax = plt.subplots(figsize=(12, 5.5), constrained_layout=True)
    width = 0.26
    bottom = -180.0
    x = np.arange(1, 11)
    for i, (colour, trim) in enumerate(zip(COLOURS, ms.HARMONIC_DRIVES)):
        levels, floor, _ = sheet.data[("harmonics", trim)]
        heights = np.array([level if level is not None else np.nan for level in levels])
        ax.bar(x + (i - 1) * width, heights - bottom, width, bottom=bottom, color=colour,
               label="input %+g dB" % trim)
        ax.hlines(floor, 0.5, 10.5, colors=colour, linestyles="--", lw=1.5,
                  label="noise floor, input %+g dB" % trim)
    ax.set_xticks(x)
    ax.set_xticklabels(["H%d\n%.0f Hz" % (n, n * ms.HARMONIC_TONE) if n == 1 else "H%d" % n for n in x])
    ax.set_xlim(0.5, 10.5)
    ax.set_ylim(bottom, 10)
    ax.set_ylabel("level re fundamental (dB)")
    ax.set_xlabel("harmonic")
    ax.legend(ncol=2, loc="upper right", fontsize=10)
    ax.set_title("Harmonics of a 1 kHz tone (%g Hz, %g dBFS) at three input trims; 48 kHz, oversampling %s"
                 % (ms.HARMONIC_TONE, ms.REFERENCE_DBFS, oversampling_of(sheet, "thd-1000-in+0")), fontsize=12)
    return save(fig, folder, "harmonics.png")


def plot_thd(sheet, folder):
    fig, ax = plt.subplots(figsize=(12, 5.5), constrained_layout=True)
    # 101 and 997 Hz nearly coincide: the lower tone is drawn wider, underneath.
    for colour, width, (nominal, freq) in zip(COLOURS, (6, 2.2, 2.2), ms.THD_TONES.items()):
        rows = np.array(sheet.data[("thd", nominal)])
        ax.plot(rows[:, 0], rows[:, 1], color=colour, lw=width, alpha=0.55 if width > 3 else 1,
                label="THD, %g Hz" % freq)
        ax.plot(rows[:, 0], rows[:, 2], color=colour, lw=1.5, ls="--", label="THD+N, %g Hz" % freq)
    ax.set_xlabel("input trim (dB), tone at %g dBFS" % ms.REFERENCE_DBFS)
    ax.set_ylabel("THD, THD+N (dB re fundamental)")
    ax.set_xlim(-18, 18)
    ax.set_xticks(np.arange(-18, 19, 3))
    percent = ax.secondary_yaxis("right", functions=(lambda d: 100 * 10 ** (d / 20), lambda p: 20 * np.log10(np.maximum(p, 1e-12) / 100)))
    percent.set_yticks([0.001, 0.01, 0.1, 1, 10])
    percent.set_yticklabels(["0.001 %", "0.01 %", "0.1 %", "1 %", "10 %"])
    ax.legend(ncol=3, loc="upper left", fontsize=10)
    ax.set_title("Distortion against input trim; output trim 0 dB, 48 kHz, oversampling %s"
                 % oversampling_of(sheet, "thd-1000-in+0"))
    return save(fig, folder, "thd-vs-level.png")


def plot_transfer(sheet, folder):
    fig, (left, right) = plt.subplots(1, 2, figsize=(12, 5.2), constrained_layout=True)
    for colour, trim in zip(COLOURS, ms.TRANSFER_TRIMS):
        rows = np.array(sheet.data[("transfer", trim)], dtype=float)
        label = "input trim %s" % db_text(trim)
        left.plot(rows[:, 0], rows[:, 1], color=colour, lw=2.2, marker="o", ms=3, label=label)
        right.plot(rows[:, 0], rows[:, 2], color=colour, lw=2.2, label="H2 (even), " + label)
        right.plot(rows[:, 0], rows[:, 3], color=colour, lw=1.5, ls="--", label="H3 (odd), " + label)
    lo, hi = sheet.transfer_levels[0], sheet.transfer_levels[-1]
    left.plot([lo, hi], [lo, hi], color="grey", ls=":", lw=1.5, label="unity (out = in)")
    left.set_xlabel("input tone level (dBFS)")
    left.set_ylabel("output level of the fundamental (dBFS)")
    left.set_title("Level transfer")
    left.legend(loc="lower right")
    right.set_xlabel("input tone level (dBFS)")
    right.set_ylabel("harmonic re fundamental (dB)")
    right.set_title("Asymmetry (H2) against symmetric saturation (H3)")
    right.set_ylim(-120, 0)
    right.legend(loc="lower right", fontsize=9, ncol=2)
    fig.suptitle("Static transfer, %g Hz tone, output trim 0 dB, 48 kHz, oversampling %s"
                 % (ms.HARMONIC_TONE, oversampling_of(sheet, "thd-1000-in+0")))
    return save(fig, folder, "transfer.png")


def plot_alias_spectra(sheet, folder, freq):
    fig = plt.figure(figsize=(12, 13.5), constrained_layout=True)
    grid = fig.add_gridspec(len(ms.CHOICES) + 1, 1, height_ratios=[0.25] + [1] * len(ms.CHOICES))
    axes = [fig.add_subplot(grid[i + 1]) for i in range(len(ms.CHOICES))]
    for ax in axes[:-1]:
        ax.sharex(axes[-1])
        ax.tick_params(labelbottom=False)
    for ax, choice in zip(axes, ms.CHOICES):
        s, lines, limit = sheet.data["alias-%s-%d" % (choice, freq)]
        level = an.db_power(s.power / s.component_power(freq) / s.enbw)
        ax.plot(s.freqs / 1000, level, color="#555555", lw=0.6, label="spectrum (per 1 Hz bin)")
        harm = [f for f in an.harmonic_frequencies(freq, s.fs)]
        ax.plot([f / 1000 for f in harm], [an.db_power(s.component_power(f) / s.component_power(freq)) for f in harm],
                "o", color=COLOURS[2], ms=7, label="harmonics of the tone")
        if lines:
            ax.plot([f / 1000 for f, _, _ in lines], [lv for _, lv, _ in lines], "x", color=COLOURS[3], ms=4, mew=1,
                    label="not a harmonic (alias)")
            f, lv, order = lines[0]
            ax.annotate("%.1f dB at %.0f Hz%s" % (lv, f, " (H%d folded)" % order if order else ""),
                        (f / 1000, lv), xytext=(8, 6), textcoords="offset points", color=COLOURS[3], fontsize=11)
        ax.set_ylim(-200, 15)
        ax.set_yticks([0, -50, -100, -150, -200])
        ax.set_ylabel("dB re tone")
        worst = "worst alias %.1f dB" % lines[0][1] if lines else "no alias above %.0f dB" % limit
        ax.set_title("%s: %s, latency %d samples" % (choice, worst, sheet.figures["latency.%s" % choice]),
                     fontsize=12, loc="left")
    handles, labels = axes[0].get_legend_handles_labels()
    legend_row(fig, grid[0], handles, labels, 3)
    axes[-1].set_xlabel("frequency (kHz)")
    axes[-1].set_xlim(0, 24)
    fig.suptitle("Aliasing: %g Hz tone at %g dBFS, input trim %+g dB, output 0 dB, 48 kHz"
                 % (freq, ms.REFERENCE_DBFS, ms.ALIAS_INPUT_DB))
    return save(fig, folder, "aliasing-%dk.png" % round(freq / 1000))


def plot_tradeoff(sheet, folder):
    fig, axes = plt.subplots(1, 3, figsize=(12, 4.8), constrained_layout=True)
    x = np.arange(len(ms.CHOICES))
    f = sheet.figures
    per_tone = [[f["alias.%s.%d.worst_dbc" % (c, t)] for c in ms.CHOICES] for t in ms.ALIAS_TONES]
    latency = [f["latency.%s" % c] for c in ms.CHOICES]
    cpu = [f.get("cpu.%s.ratio" % c, np.nan) for c in ms.CHOICES]
    bottom = -120
    for i, (tone, values) in enumerate(zip(ms.ALIAS_TONES, per_tone)):
        axes[0].bar(x + (i - 0.5) * 0.4, np.array(values) - bottom, 0.4, bottom=bottom,
                    color=[COLOURS[1], COLOURS[3]][i], label="%g kHz tone" % round(tone / 1000))
        for xi, v in zip(x, values):
            axes[0].annotate("%.0f" % v, (xi + (i - 0.5) * 0.4, v), xytext=(0, 3), textcoords="offset points",
                             ha="center", fontsize=9)
    axes[0].set_ylim(bottom, 0)
    axes[0].set_ylabel("loudest alias (dB re tone)")
    axes[0].set_title("Loudest alias")
    axes[0].legend(loc="upper center", bbox_to_anchor=(0.5, -0.2), ncol=2, fontsize=10, frameon=False)
    axes[1].bar(x, latency, color=COLOURS[0])
    axes[1].set_ylabel("latency (samples)")
    axes[1].set_title("Latency")
    ms_axis = axes[1].secondary_yaxis("right", functions=(lambda s: s / 48.0, lambda m: m * 48.0))
    ms_axis.set_ylabel("ms at 48 kHz")
    axes[2].bar(x, cpu, color=COLOURS[1])
    axes[2].set_ylabel("CPU time re cheapest choice (×)")
    axes[2].set_title("CPU cost")
    for ax, values, fmt in ((axes[0], None, ""), (axes[1], latency, "%d"), (axes[2], cpu, "%.1f×")):
        ax.set_xticks(x)
        ax.set_xticklabels(ms.CHOICES)
        ax.set_xlabel("oversampling")
        for xi, v in zip(x, values or []):
            if np.isfinite(v):
                ax.annotate(fmt % v, (xi, v), xytext=(0, 3), textcoords="offset points", ha="center", fontsize=10)
    fig.suptitle("What each oversampling choice costs and buys (48 kHz; aliasing at input trim %+g dB)"
                 % ms.ALIAS_INPUT_DB)
    return save(fig, folder, "oversampling-tradeoff.png")


def plot_crossfade(sheet, folder):
    out, wet, dry, start, end, off, on, result = sheet.data["crossfade"]
    fs = result["sampleRate"]
    fig = plt.figure(figsize=(12, 8.5), constrained_layout=True)
    grid = fig.add_gridspec(3, 1, height_ratios=[0.22, 1, 1])
    axes = [fig.add_subplot(grid[1]), fig.add_subplot(grid[2])]
    ramp = int(round(ms_ramp_seconds() * fs))
    for ax, at, title in ((axes[0], off, "power switched off"), (axes[1], on, "power switched on")):
        lo, hi = at - int(0.004 * fs), at + int(0.026 * fs)
        t = (np.arange(lo, hi) - at) / fs * 1000
        ax.axvspan(0, ramp / fs * 1000, color="#f1e2b0", alpha=0.6, label="18 ms crossfade")
        ax.plot(t, dry[lo:hi], color=COLOURS[0], lw=1.6, ls="--", label="dry input, delayed by the latency")
        if at == off:
            ax.plot(t, wet[lo:hi], color=COLOURS[1], lw=1.6, ls=":", label="processed (power on throughout)")
        ax.plot(t, out[lo:hi], color="black", lw=1.4, label="output")
        ax.set_xlim(t[0], t[-1])
        ax.set_ylabel("amplitude (full scale = 1)")
        ax.set_title(title, loc="left")
    axes[1].set_xlabel("time from the switch at the output (ms)")
    handles, labels = axes[0].get_legend_handles_labels()
    legend_row(fig, grid[0], handles, labels, 2)
    fig.suptitle("Power crossfade: %g Hz at %g dBFS, trims 0 dB, oversampling %s (latency %d samples), 48 kHz"
                 % (ms.CROSSFADE_TONE, ms.REFERENCE_DBFS, oversampling_of(sheet, "crossfade"), result["latency"]))
    return save(fig, folder, "power-crossfade.png")


def ms_ramp_seconds():
    return 0.018


# ---------------------------------------------------------------------------------------
def write(sheet, docs):
    folder = os.path.join(docs, "measurements")
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "response": plot_response(sheet, folder),
        "harmonics": plot_harmonics(sheet, folder),
        "thd": plot_thd(sheet, folder),
        "transfer": plot_transfer(sheet, folder),
        "alias7": plot_alias_spectra(sheet, folder, ms.ALIAS_TONES[0]),
        "alias15": plot_alias_spectra(sheet, folder, ms.ALIAS_TONES[1]),
        "tradeoff": plot_tradeoff(sheet, folder),
        "crossfade": plot_crossfade(sheet, folder),
    }
    with open(os.path.join(folder, "figures.json"), "w") as f:
        json.dump({"about": "Figures of docs/measurements.md, made by scripts/measurements.sh; "
                            "CI recomputes them (quick mode) and compares within the stated tolerances.",
                   "figures": {k: round(v, 6) if isinstance(v, float) else v for k, v in sheet.figures.items()}},
                  f, indent=1, sort_keys=True)
        f.write("\n")
    with open(os.path.join(docs, "measurements.md"), "w") as f:
        f.write(markdown(sheet, pictures))


def markdown(sheet, pictures):
    f = sheet.figures
    fs_text = "48 kHz"
    default_os = oversampling_of(sheet, "thd-1000-in+0")
    xf = sheet.data["crossfade"][-1]

    def row(cells):
        return "| " + " | ".join(cells) + " |\n"

    out = []
    w = out.append
    w("<!-- Made by scripts/measurements.sh from the plug-in's own processor: do not edit by hand. -->\n")
    w("# Tavo Kesto: measurements\n\n")
    w("Every figure on this page is computed from what Tavo Kesto's own processor puts out "
      "(`TavoSchematicPluginAudioProcessor`, driven offline by `tools/measure/tavo-measure`, the way a host "
      "renders), analysed by `tools/measure/sheet/`. Nothing is typed in. `scripts/measurements.sh` remakes the "
      "page; CI recomputes the figures and fails when one moves beyond its tolerance from "
      "[`measurements/figures.json`](measurements/figures.json) (see [How it is kept true](#how-it-is-kept-true)).\n\n")
    w("Unless a figure says otherwise: one mono channel at %s, oversampling %s (the default), output trim 0 dB, "
      "power on, 512-sample blocks, and the test tone at %g dBFS, the reference level of every drive measurement. "
      "Each run starts from a fresh processor with its parameters set before `prepareToPlay`, plays %.1f s to "
      "let the filters and the tube biases settle, then analyses the next %.0f s; the reported latency is "
      "removed so output and input line up sample for sample.\n\n"
      % (fs_text, default_os, ms.REFERENCE_DBFS, ms.SETTLE_SECONDS, ms.FRAME_SECONDS))

    # -- frequency response
    w("## Frequency response\n\n![Frequency response](%s)\n\n" % pictures["response"])
    w("*What to look at:* the curves' shape, not their height: the top shelf lifts the highs, the coupling "
      "filters roll off the lows, and driving the input harder raises the gain more than the output trim takes "
      "back (the tubes' gain grows with the drive).\n\n")
    w(row(["sample rate", "trims (in / out)", "gain at 1 kHz", "10 Hz", "20 Hz", "20 kHz", "20 Hz–20 kHz span"]))
    w(row(["---"] * 7))
    for rate in ms.RESPONSE_RATES:
        for trim in ms.RESPONSE_TRIMS:
            k = "response.%dk.%s." % (rate // 1000, ms.trim_name(trim))
            w(row(["%g kHz" % (rate / 1000), "%s / %s" % (db_text(trim), db_text(-trim)), "%+.2f dB" % f[k + "gain_1k_db"],
                   "%+.2f dB" % f[k + "at_10hz_db"], "%+.2f dB" % f[k + "at_20hz_db"], "%+.2f dB" % f[k + "at_20khz_db"],
                   "%+.2f to %+.2f dB" % (f[k + "min_20_20k_db"], f[k + "max_20_20k_db"])]))
    w("\nThe 10 Hz, 20 Hz and 20 kHz columns are relative to the gain at 1 kHz.\n\n")

    # -- harmonics
    w("## Harmonic spectrum\n\n![Harmonics](%s)\n\n" % pictures["harmonics"])
    w("*What to look at:* which harmonics lead and how they grow with the drive: even harmonics show an "
      "asymmetric curve, odd ones symmetric saturation. Gently driven the second leads; pushed, the odd ones take "
      "over.\n\n")
    w(row(["input trim"] + ["H%d" % n for n in range(2, 11)] + ["noise floor"]))
    w(row(["---"] * 11))
    for trim in ms.HARMONIC_DRIVES:
        k = "harmonics.%s." % ms.trim_name(trim)
        w(row(["%+g dB" % trim] + ["%.1f" % f[k + "h%d_dbc" % n] for n in range(2, 11)] + ["%.1f" % f[k + "floor_dbc"]]))
    w("\nLevels in dB re the fundamental; a harmonic below the noise floor is shown at the floor.\n\n")

    # -- THD
    rows5 = sheet.data[("thd", 5000)]
    thd5_peak = max(rows5, key=lambda r: r[1])[0]
    w("## Distortion against level\n\n![THD and THD+N against the input trim](%s)\n\n" % pictures["thd"])
    w("*What to look at:* where each curve bends upward: below it the colour is subtle, above it the drive is "
      "audible as saturation. THD+N (dashed) lies on THD wherever distortion, not noise, dominates. At 5 kHz only "
      "harmonics 2 to 4 lie below Nyquist, so above about %+g dB its THD stops rising: the rest of the distortion "
      "goes above 24 kHz or, folded, into the band, where only THD+N sees it.\n\n" % thd5_peak)
    w(row(["input trim"] + ["THD %g Hz" % freq for freq in ms.THD_TONES.values()]
          + ["THD+N %g Hz" % freq for freq in ms.THD_TONES.values()]))
    w(row(["---"] * 7))
    for trim in (-18.0, -12.0, -6.0, 0.0, 6.0, 12.0, 18.0):
        cells = ["%+g dB" % trim]
        for kind in ("thd", "thdn"):
            for nominal in ms.THD_TONES:
                cells.append("%.1f dB" % f["thd.%d.%s.%s_db" % (nominal, ms.trim_name(trim), kind)])
        w(row(cells))
    w("\n")

    # -- transfer
    dc = {trim: f["transfer.%s.%+gdbfs.dc_dbfs" % (ms.trim_name(trim), 0.0)] for trim in ms.TRANSFER_TRIMS}
    h2 = {trim: f["transfer.%s.%+gdbfs.h2_dbc" % (ms.trim_name(trim), ms.REFERENCE_DBFS)] for trim in ms.TRANSFER_TRIMS}
    w("## Static transfer and asymmetry\n\n![Level transfer and asymmetry](%s)\n\n" % pictures["transfer"])
    w("*What to look at:* where the level curve leaves its straight line (compression sets in) and how the "
      "second harmonic, the signature of the tubes' asymmetric curve, compares with the third, the signature "
      "of symmetric saturation.\n\n")
    w("At %g dBFS the second harmonic is %s dB re the fundamental at input trims %s dB. The output carries a "
      "small DC offset (the output saturation stage, which follows the last coupling filter, is slightly "
      "asymmetric): at a 0 dBFS input it is "
      "%s dBFS at the same trims.\n\n"
      % (ms.REFERENCE_DBFS, ", ".join("%.1f" % h2[t] for t in ms.TRANSFER_TRIMS),
         ", ".join("%+g" % t for t in ms.TRANSFER_TRIMS), ", ".join("%.1f" % dc[t] for t in ms.TRANSFER_TRIMS)))

    # -- aliasing
    a15 = [f["alias.%s.%d.worst_dbc" % (c, ms.ALIAS_TONES[1])] for c in ms.CHOICES]
    a7 = [f["alias.%s.%d.worst_dbc" % (c, ms.ALIAS_TONES[0])] for c in ms.CHOICES[1:]]
    steps7 = [a - b for a, b in zip(a7, a7[1:])]
    w("## Aliasing and the oversampling choice\n\n![Trade-off](%s)\n\n" % pictures["tradeoff"])
    w("*What to look at:* how much alias suppression each step up buys, against the latency the host must "
      "compensate and the CPU time it costs. \"OFF\" runs the same single 2x stage as \"2x\".\n\n")
    w(row(["choice", "worst alias, 7 kHz", "worst alias, 15 kHz", "latency", "CPU re cheapest"]))
    w(row(["---"] * 5))
    for c in ms.CHOICES:
        cpu = f.get("cpu.%s.ratio" % c)
        w(row([c, "%.1f dB" % f["alias.%s.%d.worst_dbc" % (c, ms.ALIAS_TONES[0])],
               "%.1f dB" % f["alias.%s.%d.worst_dbc" % (c, ms.ALIAS_TONES[1])],
               "%d samples (%.2f ms at 48 kHz)" % (f["latency.%s" % c], f["latency.%s" % c] / 48.0),
               "%.2f×" % cpu if cpu is not None else "—"]))
    w("\n![Aliasing, 7 kHz](%s)\n\n" % pictures["alias7"])
    w("*What to look at:* the red crosses: every line that is not a harmonic of the tone. The loudest is "
      "labelled with its level and the lowest harmonic whose fold lands on it.\n\n")
    w("![Aliasing, 15 kHz](%s)\n\n" % pictures["alias15"])
    w("*What to look at:* at 15 kHz only the fundamental is below Nyquist, so everything else in the band is "
      "aliasing (harmonic 2, 30 kHz, would fold to 18 kHz; harmonic 3, 45 kHz, to 3 kHz). A 15 kHz tone driven "
      "this hard is an extreme case: the loudest lines stay within %.0f to %.0f dB of the tone at every choice and "
      "shrink only slowly with more oversampling, while at 7 kHz each doubling of the rate from 2x on buys %.0f "
      "to %.0f dB.\n\n" % (-max(a15), -min(a15), min(steps7), max(steps7)))

    # -- crossfade
    w("## Power switch\n\n![Power crossfade](%s)\n\n" % pictures["crossfade"])
    w("*What to look at:* the output (black) slides from the processed signal to the dry one over 18 ms "
      "without a step, and after the fade it lies exactly on the delayed dry input.\n\n")
    w("Measured: the fade away from the processed signal starts %d samples after the switch and runs %.2f ms; "
      "after it the output differs from the input delayed by %d samples by at most %.3g (0: bit for bit). "
      "Switched back on, the "
      "output leaves the dry signal %d samples after the switch; the signal path restarts from rest, so its own "
      "short settling rides in under the fade.\n\n"
      % (f["crossfade.off_starts_at_switch"], f["crossfade.off_ms"], xf["latency"], f["crossfade.after_off_max_abs"],
         f["crossfade.on_starts_at_switch"]))

    # -- methods
    w("## How each figure is measured\n\n")
    w("- **Analysis, common to all tone measurements.** Frame: %.0f s (%d samples at 48 kHz, 1 Hz bins), after "
      "%.1f s of settling; one frame, no averaging (the test signals are synthetic and noise-free, so the only "
      "noise is the processor's own float arithmetic). Window: 4-term Blackman-Harris, FFT length = frame "
      "length. Every tone is placed on an FFT bin (a whole number of cycles per frame), so a component occupies "
      "exactly its 7 central bins; its power is the sum over those bins divided by the window's equivalent noise "
      "bandwidth (2.0 bins). The tones are 101, 997 and 4999 Hz rather than 100, 1000 and 5000 Hz: with a "
      "prime number of cycles per frame the rounding errors of float32 spread as noise instead of repeating "
      "every few samples and piling onto the harmonics.\n"
      % (ms.FRAME_SECONDS, 48000 * ms.FRAME_SECONDS, ms.SETTLE_SECONDS))
    w("- **Frequency response.** A multitone: %d tones, 12 to the octave from 10 Hz to 20 kHz, rounded to 1 Hz "
      "bins, equal amplitudes with Schroeder phases, peak %g dBFS, one 1 s period repeated twice; the second "
      "period of the output is divided by the input, tone by tone, with a rectangular window (both are periodic "
      "in the frame). At this level the chain is close to linear: its distortion products sit more than 60 dB "
      "down and mostly between the tones. Output trim = −input trim.\n"
      % (len(sheet.data[("multitone", 48000.0)][0]), ms.RESPONSE_PEAK_DBFS))
    w("- **Harmonic spectrum.** 997 Hz at %g dBFS, input trims %s dB; harmonics 1–10, each in dB re the "
      "fundamental. Noise floor: the level noise alone would read as a harmonic (mean noise power per bin, "
      "estimated as the median of the bins between 20 Hz and 20 kHz away from the harmonics divided by ln 2, "
      "times 7 bins, over the window's noise bandwidth). At 48 kHz every fold of a harmonic of a 997 Hz tone lands "
      "between the harmonics, so the harmonic bars hold no aliases.\n"
      % (ms.REFERENCE_DBFS, ", ".join("%+g" % t for t in ms.HARMONIC_DRIVES)))
    w("- **THD and THD+N.** Input trim −18 to +18 dB in 1 dB steps, tone at %g dBFS, output trim 0 dB. THD: "
      "the rms sum of harmonics 2–10 that lie below Nyquist, over the fundamental. THD+N: the power of everything "
      "between %g Hz and %g kHz except the fundamental's 7 bins (DC excluded by the lower limit), over the "
      "fundamental; no weighting.\n" % (ms.REFERENCE_DBFS, ms.THDN_BAND[0], ms.THDN_BAND[1] / 1000))
    w("- **Static transfer.** 997 Hz from −48 to 0 dBFS in 2 dB steps at input trims %s dB: the output level is "
      "the fundamental's peak amplitude (from its power) in dBFS; H2 and H3 as in the harmonic spectrum (at "
      "least the noise floor); DC is the frame's mean.\n"
      % ", ".join("%+g" % t for t in ms.TRANSFER_TRIMS))
    w("- **Aliasing.** 7001 Hz and 15001 Hz at %g dBFS, input trim %+g dB, for every oversampling choice. An "
      "alias is any spectral line between 20 Hz and 24 kHz outside the 7 bins of every harmonic of the tone that "
      "stands at least 20 dB above the median bin of that band (and above −200 dB, the arithmetic floor of the "
      "analysis); its level is in dB re the tone. A line is labelled with the smallest harmonic number n whose "
      "fold |n·f − m·48000| lands on it. A fold that lands exactly on a harmonic cannot be told apart and is not "
      "counted. The worst alias of a choice is the loudest over both tones; where none is found the detection "
      "limit is shown instead.\n" % (ms.REFERENCE_DBFS, ms.ALIAS_INPUT_DB))
    cpu_note = ""
    if getattr(sheet, "cpu_context", None):
        ctx = sheet.cpu_context
        load = ctx.get("load_avg") or []
        cpu_note = " This page's run: %s CPUs at %s MHz, load average %s while it ran." % (
            ctx.get("num_cpus", "?"), ctx.get("mhz_per_cpu", "?"), ", ".join("%.1f" % v for v in load[:1]) or "?")
    w("- **Latency and CPU cost.** Latency is what the processor reports to the host for each choice. CPU cost "
      "is the CPU time (not wall-clock time, which other programs on the machine inflate) of the fastest of five repetitions of the project's Google Benchmark case `processBlockBenchmark` "
      "(stereo noise, 48 kHz, 512-sample blocks, `--benchmark_min_time=0.2`), as a ratio to the cheapest choice; "
      "absolute times depend on the machine, the ratios much less. \"OFF\" and \"2x\" run the same code, so "
      "the difference between them shows how noisy the run was.%s\n" % cpu_note)
    w("- **Power crossfade.** %g Hz at %g dBFS with the default trims; the power parameter is switched off at "
      "%.2f s and on at %.2f s, the block split at the switch as a host splits it at an automation point. The "
      "processed reference is a second run with the power on throughout. The fade's start is the first sample "
      "where the output differs from that reference by more than 10⁻⁶; its end the first sample from which it "
      "equals the delayed dry input within 10⁻⁶.\n\n"
      % (ms.CROSSFADE_TONE, ms.REFERENCE_DBFS, ms.CROSSFADE_OFF_S, ms.CROSSFADE_ON_S))

    # -- tolerances
    w("## How it is kept true\n\n")
    w("`scripts/test.sh` runs the sheet in its quick mode after the unit tests: the same runs with the level "
      "sweeps in 3 and 6 dB steps instead of 1 and 2, no plots and no benchmark, and it fails when a figure "
      "moved from `figures.json` by more than:\n\n")
    w(row(["figure", "tolerance"]))
    w(row(["---", "---"]))
    for what, tol in ms.TOLERANCE_TEXT:
        w(row([what, tol]))
    w("\nA deliberate change of the sound runs `scripts/measurements.sh` and commits the new page, plots and "
      "figures with it. The analysis itself is tested on signals with known answers "
      "(`tools/measure/sheet/test_analysis.py`, part of the unit tests).\n")
    return "".join(out)
