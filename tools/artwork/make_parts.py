# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns the POV-Ray renders into the finished 3D-part images:
lamp-ring and pointer-knob frame strips, knob body, cap knob, large-knob
highlight cut-out, the two switch levers and the pilot lamp.

usage: make_parts.py BUILD_DIR OUT_DIR
"""
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

import artlib as al

FRAMES = 128


def strip_angle(frame):
    """Pointer angle in degrees, clockwise from 3 o'clock (150 at frame 0, 390 at 127)."""
    return 150.0 + 240.0 * frame / (FRAMES - 1)


def lamp_glow(frame_rgba, frame):
    """Adds the light spill of the lit lamps onto the bezel plate around them.
    Lamp layout must match pov/knob_lampring.pov (21 lamps, radius 0.79)."""
    h, w = frame_rgba.shape[:2]
    half = w / 2.0
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32) + 0.5
    deg = strip_angle(frame)
    step = 240.0 / 20
    glow = np.zeros((h, w), np.float32)
    for i in range(21):
        a = 150.0 + i * step
        b = min(1.0, max(0.0, (deg - a) / step + 1.0))
        if b <= 0:
            continue
        cx = half + half * 0.79 * math.cos(math.radians(a))
        cy = half + half * 0.79 * math.sin(math.radians(a))
        d2 = (xx - cx) ** 2 + (yy - cy) ** 2
        s1, s2 = 0.045 * half, 0.11 * half
        glow += b * (0.55 * np.exp(-d2 / (2 * s1 * s1)) + 0.16 * np.exp(-d2 / (2 * s2 * s2)))
    amber = np.array([1.0, 0.52, 0.14], np.float32)
    out = frame_rgba.copy()
    out[..., :3] = 1 - (1 - out[..., :3]) * (1 - np.clip(glow[..., None] * amber, 0, 1))
    return out


def build_strip(render_dir, size, post, out_path, supersample=1):
    frames = []
    for f in range(FRAMES):
        a = al.load(os.path.join(render_dir, "f%03d.png" % f))
        assert a.shape[:2] == (size * supersample,) * 2, "frame %d has size %s" % (f, a.shape)
        if supersample > 1:
            a = al.downsample(a, supersample)
        frames.append(post(a, f))
    al.save(np.concatenate(frames, axis=0), out_path)


def knob_body(build, out):
    """1536 x 1024 transparent canvas with the knob disc at x 468..1070, y 174..774."""
    body = al.load(os.path.join(build, "render", "knob_body_640.png"))
    canvas = np.zeros((1024, 1536, 4), np.float32)
    canvas[154:154 + 640, 449:449 + 640] = body
    al.save(canvas, os.path.join(out, "tavo_knob_body_no_marker.png"))


def cap_knob(build, out):
    """98 x 98 knob with a printed ivory triangle pointing to the lower left
    (about 224 degrees clockwise from 12 o'clock)."""
    big = al.load(os.path.join(build, "render", "knob_body_392.png"))
    n = big.shape[0]
    c, r = n / 2.0, n / 2.0
    beta = math.radians(224.5)
    d = np.array([math.sin(beta), -math.cos(beta)])
    p = np.array([d[1], -d[0]])
    apex = (c + r * 0.74 * d[0], c + r * 0.74 * d[1])
    b1 = (c + r * (0.40 * d[0] + 0.075 * p[0]), c + r * (0.40 * d[1] + 0.075 * p[1]))
    b2 = (c + r * (0.40 * d[0] - 0.075 * p[0]), c + r * (0.40 * d[1] - 0.075 * p[1]))
    m = Image.new("L", (n, n), 0)
    ImageDraw.Draw(m).polygon([apex, b1, b2], fill=255)
    mask = np.asarray(m, np.float32) / 255.0
    # The paint takes the dome's reflections: brighten it where the render is bright.
    lum = big[..., :3].mean(axis=2)
    paint = np.array([0.90, 0.87, 0.78], np.float32)[None, None, :] * (0.86 + 0.6 * lum[..., None])
    big[..., :3] = big[..., :3] * (1 - mask[..., None]) + np.clip(paint, 0, 1) * mask[..., None]
    al.save(al.downsample(big, 4), os.path.join(out, "cap_knob.png"))


def knob_large(build, out):
    """Two-level cut-out: only the knob's highlights stay, the black body is transparent."""
    a = al.downsample(al.load(os.path.join(build, "render", "knob_large_676.png")), 4)
    lum = a[..., :3].max(axis=2)
    keep = (a[..., 3] > 0.5) & (lum > 0.16)
    a[..., 3] = np.where(keep, 1.0, 0.0)
    a[..., :3] = np.where(keep[..., None], a[..., :3], 0.0)
    al.save(a, os.path.join(out, "realistic_knob_large.png"))


def lever(build, out, src, dst):
    a = al.downsample(al.load(os.path.join(build, "render", src)), 4)
    keep = a[..., 3] >= 0.5
    a[..., 3] = np.where(keep, 1.0, 0.0)
    a[..., :3] = np.where(keep[..., None], a[..., :3], 0.0)
    al.save(a, os.path.join(out, dst))


def pilot_lamp_image(build, size=81):
    """The lit pilot lamp with its amber halo, as an RGBA array of size x size. Sizes that
    divide the 324-pixel render are box-filtered from it; others are resampled from 81."""
    a = al.load(os.path.join(build, "render", "pilot_lamp_324.png"))
    k = size / 81.0
    if 324 % size == 0:
        a = al.downsample(a, 324 // size)
    else:
        a = al.downsample(a, 4)
    if a.shape[0] != size:
        a = np.asarray(Image.fromarray((a * 255).astype(np.uint8), "RGBA").resize((size, size), Image.LANCZOS),
                       np.float32) / 255.0
    h = a.shape[0]
    c = h / 2.0
    yy, xx = np.mgrid[0:h, 0:h].astype(np.float32) + 0.5
    rr = np.hypot(xx - c, yy - c) / c  # 1.0 = half the image
    # bloom on the jewel
    jewel = np.clip((0.60 - rr) / 0.1, 0, 1)
    a[..., :3] = 1 - (1 - a[..., :3]) * (1 - 0.18 * jewel[..., None] * np.array([1, 0.8, 0.5], np.float32))
    # halo outside the bezel, fading to nothing at the image border
    halo_a = np.clip(0.62 * np.exp(-((rr - 0.70) / 0.13) ** 2 * 0.9), 0, 1) * np.clip((1.0 - rr) / 0.12, 0, 1)
    halo = np.zeros_like(a)
    halo[..., 0], halo[..., 1], halo[..., 2] = 1.0, 0.55, 0.16
    halo[..., 3] = halo_a
    shadow = np.zeros_like(a)
    shadow[..., 3] = al.drop_shadow(a[..., 3], offset=(int(round(k)), int(round(2 * k))), sigma=1.6 * k, strength=0.6)
    return al.over(a, al.over(halo, shadow))


def main():
    build, out = sys.argv[1], sys.argv[2]
    render = os.path.join(build, "render")

    def lamp_post(a, f):
        return al.with_shadow(lamp_glow(a, f), offset=(2, 3), sigma=2.6, strength=0.8)

    def chicken_post(a, f):
        return al.with_shadow(a, offset=(1, 2), sigma=1.6, strength=0.75)

    build_strip(os.path.join(render, "lampring"), 128, lamp_post, os.path.join(out, "lamp_ring_filmstrip.png"))
    build_strip(os.path.join(render, "chickenhead"), 64, chicken_post, os.path.join(out, "chickenhead_filmstrip.png"),
                supersample=2)
    knob_body(build, out)
    cap_knob(build, out)
    knob_large(build, out)
    lever(build, out, "lever_frequency.png", "realistic_switch_frequency.png")
    lever(build, out, "lever_oversampling.png", "realistic_switch_oversampling.png")
    al.save(pilot_lamp_image(build), os.path.join(out, "realistic_pilot_light.png"))


if __name__ == "__main__":
    main()
