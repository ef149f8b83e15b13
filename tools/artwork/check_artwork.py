# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the embedded artwork set and optionally draws a contact sheet.

usage: check_artwork.py [ARTWORK_DIR] [--contact-sheet PNG]

Asserts for every image: pixel size, the kind of alpha the drawing code relies
on (opaque RGB, RGBA fully opaque, two-level 0/255 cut-out, or any alpha), and
the frame count of the strips. The contact sheet shows every picture, the VU
faces with needles drawn at levels 0, 0.5 and 1 exactly as the meter draws
them, and the strip frames that the switch positions use, with guide lines at
the angles the printed legends expect.
"""
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "artwork"))

OPAQUE_RGB, RGBA_OPAQUE, TWO_LEVEL, ANY_ALPHA = "opaque RGB", "RGBA fully opaque", "two-level alpha", "alpha"

CATALOGUE = [
    # file, (w, h), alpha kind, frames
    ("hardwareparts.png", (1536, 1024), OPAQUE_RGB, None),
    ("realistic_bottom_panel.png", (950, 126), RGBA_OPAQUE, None),
    ("realistic_pilot_light.png", (81, 81), ANY_ALPHA, None),
    ("realistic_knob_large.png", (169, 154), TWO_LEVEL, None),
    ("realistic_switch_frequency.png", (95, 142), TWO_LEVEL, None),
    ("realistic_switch_oversampling.png", (98, 151), TWO_LEVEL, None),
    ("realistic_vu_meter.png", (269, 151), RGBA_OPAQUE, None),
    ("realistic_vu_meter_alt.png", (270, 151), RGBA_OPAQUE, None),
    ("realistic_vu_meter_reference.png", (1536, 1024), RGBA_OPAQUE, None),
    ("tavo_knob_body_no_marker.png", (1536, 1024), ANY_ALPHA, None),
    ("cap_knob.png", (98, 98), ANY_ALPHA, None),
    ("chickenhead_filmstrip.png", (64, 8192), ANY_ALPHA, 128),
    ("lamp_ring_filmstrip.png", (128, 16384), ANY_ALPHA, 128),
]
MAX_TOTAL_BYTES = 10 * 1024 * 1024

# hidpi/: the drawn parts again at higher density. Each must be its catalogue picture's size
# times the density, with the same kind of alpha and the same frames.
HIDPI = [
    # file, catalogue file, density
    ("realistic_bottom_panel_x2.png", "realistic_bottom_panel.png", 2.0),
    ("realistic_bottom_panel_x4.png", "realistic_bottom_panel.png", 4.0),
    ("realistic_pilot_light_x2.png", "realistic_pilot_light.png", 2.0),
    ("realistic_vu_meter_x2.png", "realistic_vu_meter.png", 2.0),
    ("realistic_vu_meter_alt_x2.png", "realistic_vu_meter_alt.png", 2.0),
    ("lamp_ring_filmstrip_x1_56.png", "lamp_ring_filmstrip.png", 1.5625),
]
MAX_HIDPI_BYTES = 12 * 1024 * 1024


def check_hidpi(directory):
    hidpi = os.path.join(directory, "hidpi")
    failures = []
    total = 0
    catalogue = {c[0]: c for c in CATALOGUE}
    names = sorted(f for f in os.listdir(hidpi) if f.endswith(".png")) if os.path.isdir(hidpi) else []
    if names != sorted(h[0] for h in HIDPI):
        failures.append("hidpi file set differs: %s" % names)
    for name, base, density in HIDPI:
        path = os.path.join(hidpi, name)
        if not os.path.exists(path):
            continue
        total += os.path.getsize(path)
        img = Image.open(path)
        img.load()
        _, (w, h), kind, frames = catalogue[base]
        want = (int(round(w * density)), int(round(h * density)))
        problems = []
        if img.size != want:
            problems.append("size %s, want %s" % (img.size, want))
        got = alpha_kind(img)
        if got != kind and not (kind == ANY_ALPHA and got in (TWO_LEVEL, RGBA_OPAQUE)):
            problems.append("alpha %s, want %s" % (got, kind))
        if frames and img.height % frames:
            problems.append("not %d whole frames" % frames)
        print("hidpi/%-30s %5d x %-5d %-18s %8d bytes %s" % (name, img.width, img.height, got, os.path.getsize(path),
                                                           "OK" if not problems else "FAIL: " + "; ".join(problems)))
        failures += ["hidpi/%s: %s" % (name, p) for p in problems]
    print("hidpi total %d bytes (limit %d)" % (total, MAX_HIDPI_BYTES))
    if total > MAX_HIDPI_BYTES:
        failures.append("hidpi total size %d exceeds %d" % (total, MAX_HIDPI_BYTES))
    return failures


def alpha_kind(img):
    if img.mode == "RGB":
        return OPAQUE_RGB
    if img.mode != "RGBA":
        return img.mode
    a = np.asarray(img)[..., 3]
    if a.min() == 255:
        return RGBA_OPAQUE
    if np.isin(a, (0, 255)).all():
        return TWO_LEVEL
    return ANY_ALPHA


def check(directory):
    failures = []
    total = 0
    names = sorted(f for f in os.listdir(directory) if f.endswith(".png"))
    expected = sorted(c[0] for c in CATALOGUE)
    if names != expected:
        failures.append("file set differs: extra %s, missing %s"
                        % (sorted(set(names) - set(expected)), sorted(set(expected) - set(names))))
    for name, size, kind, frames in CATALOGUE:
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            continue
        total += os.path.getsize(path)
        img = Image.open(path)
        img.load()
        got = alpha_kind(img)
        problems = []
        if img.size != size:
            problems.append("size %s, want %s" % (img.size, size))
        if got != kind:
            problems.append("alpha %s, want %s" % (got, kind))
        if kind in (TWO_LEVEL, ANY_ALPHA) and got in (TWO_LEVEL, ANY_ALPHA):
            a = np.asarray(img)[..., 3]
            if a.max() < 255 or a.min() > 0:
                problems.append("alpha never reaches both 0 and 255")
        if frames:
            fh = img.height // frames
            if fh * frames != img.height or fh != img.width:
                problems.append("not %d square frames" % frames)
            else:
                a = np.asarray(img.convert("RGBA"))[..., 3].reshape(frames, fh, img.width)
                empty = [i for i in range(frames) if a[i].max() < 255]
                if empty:
                    problems.append("frames without an opaque part: %s" % empty[:5])
        print("%-36s %5d x %-5d %-18s %8d bytes %s" % (name, img.width, img.height, got, os.path.getsize(path),
                                                     "OK" if not problems else "FAIL: " + "; ".join(problems)))
        failures += ["%s: %s" % (name, p) for p in problems]
    print("total %d bytes (limit %d)" % (total, MAX_TOTAL_BYTES))
    if total > MAX_TOTAL_BYTES:
        failures.append("total size %d exceeds %d" % (total, MAX_TOTAL_BYTES))
    return failures


# ---------------------------------------------------------------- contact sheet

BG = (52, 54, 52)


def fit(img, box):
    img = img.convert("RGBA")
    s = min(box[0] / img.width, box[1] / img.height)
    return img.resize((max(1, int(img.width * s)), max(1, int(img.height * s))), Image.LANCZOS)


def needle(d, p, length, deg, inner=0.0, scale=1.0, width=1.35):
    a = math.radians(deg)
    x0, y0 = p[0] + inner * math.cos(a), p[1] + inner * math.sin(a)
    x1, y1 = p[0] + length * math.cos(a), p[1] + length * math.sin(a)
    d.line([(x0 * scale, y0 * scale), (x1 * scale, y1 * scale)], fill=(193, 56, 37, 255), width=max(1, int(width * scale)))


def meter_preview(face, w=258, h=164, zoom=3):
    """The face drawn as the meter component draws it, with needles at 0, 0.5 and 1."""
    bx, by, bw, bh = 0.02 * w, 0.05 * h, 0.96 * w, 0.90 * h
    ix, iy, iw, ih = bx + 0.055 * bw, by + 0.09 * bh, bw - 0.11 * bw, bh - 0.18 * bh
    r = [int(round(v)) for v in (ix, iy, iw, ih)]
    canvas = Image.new("RGBA", (w * zoom, h * zoom), (12, 12, 12, 255))
    canvas.alpha_composite(face.convert("RGBA").resize((r[2] * zoom, r[3] * zoom), Image.LANCZOS), (r[0] * zoom, r[1] * zoom))
    d = ImageDraw.Draw(canvas)
    p = (ix + 0.5 * iw, iy + 0.9 * ih)
    for level in (0.0, 0.5, 1.0):
        needle(d, p, 0.39 * 0.98 * iw, 208.0 + 114.0 * level, scale=zoom)
    return canvas


def reference_preview(ref, size=512):
    canvas = ref.convert("RGBA").resize((size, int(size * ref.height / ref.width)), Image.LANCZOS)
    d = ImageDraw.Draw(canvas)
    w = canvas.width
    p = (0.5 * w, 0.78 * canvas.height)
    for level in (0.0, 0.5, 1.0):
        needle(d, p, 0.362 * 0.96 * w, 232.0 + 88.0 * level, inner=0.362 * 0.19 * w, width=2)
    d.rectangle([0.075 * w, 0.16 * canvas.height, 0.925 * w, 0.67 * canvas.height], outline=(80, 200, 255, 255))
    return canvas


def strip_frames(strip, frames=(0, 32, 64, 95, 127), zoom=2):
    fh = strip.height // 128
    out = Image.new("RGBA", (len(frames) * (fh * zoom + 8), fh * zoom), BG + (255,))
    for i, f in enumerate(frames):
        fr = strip.crop((0, f * fh, strip.width, (f + 1) * fh)).convert("RGBA").resize((fh * zoom, fh * zoom), Image.LANCZOS)
        cell = Image.new("RGBA", fr.size, BG + (255,))
        cell.alpha_composite(fr)
        d = ImageDraw.Draw(cell)
        a = math.radians(150.0 + 240.0 * f / 127.0)
        c = fh * zoom / 2
        d.line([(c + 0.90 * c * math.cos(a), c + 0.90 * c * math.sin(a)), (c + 1.0 * c * math.cos(a), c + 1.0 * c * math.sin(a))],
               fill=(80, 200, 255, 255), width=2)
        out.alpha_composite(cell, (i * (fh * zoom + 8), 0))
    return out


def contact_sheet(directory, path):
    imgs = {name: Image.open(os.path.join(directory, name)) for name, *_ in CATALOGUE
            if os.path.exists(os.path.join(directory, name))}
    tiles = []
    for name, *_ in CATALOGUE:
        if name not in imgs:
            continue
        im = imgs[name]
        if name.endswith("filmstrip.png"):
            tiles.append((name + " frames 0 32 64 95 127", strip_frames(im)))
        elif im.width <= 300:
            tiles.append((name, fit(im, (im.width * 2, im.height * 2))))
        else:
            tiles.append((name, fit(im, (520, 360))))
    if "realistic_vu_meter.png" in imgs:
        tiles.append(("meter + needles 0/0.5/1", meter_preview(imgs["realistic_vu_meter.png"])))
    if "realistic_vu_meter_alt.png" in imgs:
        tiles.append(("alt meter + needles", meter_preview(imgs["realistic_vu_meter_alt.png"])))
    if "realistic_vu_meter_reference.png" in imgs:
        tiles.append(("reference + needles", reference_preview(imgs["realistic_vu_meter_reference.png"])))
    width = 1600
    x = y = 0
    row_h = 0
    placed = []
    for label, t in tiles:
        if x + t.width > width:
            x, y, row_h = 0, y + row_h + 30, 0
        placed.append((label, t, x, y))
        x += t.width + 16
        row_h = max(row_h, t.height)
    sheet = Image.new("RGBA", (width, y + row_h + 30), BG + (255,))
    d = ImageDraw.Draw(sheet)
    for label, t, x, y in placed:
        sheet.alpha_composite(t, (x, y + 14))
        d.text((x, y), label, fill=(230, 230, 220, 255))
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    sheet.convert("RGB").save(path)
    print("contact sheet: %s" % path)


def main(argv):
    directory = DEFAULT_DIR
    sheet = None
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--contact-sheet":
            sheet = args.pop(0)
        else:
            directory = a
    failures = check(directory) + check_hidpi(directory)
    if sheet:
        contact_sheet(directory, sheet)
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        return 1
    print("all artwork checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
