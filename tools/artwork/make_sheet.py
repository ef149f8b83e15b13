# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Lays out the opaque parts sheet: rack parts on a dark rubber bench mat.

usage: make_sheet.py BUILD_DIR OUT_DIR   (needs the renders and make_flat/make_parts outputs)

Three rectangles are cut out of the sheet by the editor and stretched onto
controls, so they must hold exactly their part, tightly framed:
  large knob (44, 532, 166, 142): drawn onto a square 2.6 R wide for a knob of
      radius R, so the knob is an ellipse 2/2.6 of the rectangle, pre-squeezed;
  VU meter (762, 532, 280, 140): stretched over a whole meter component, needle
      pivot at (0.5, 0.9), needle 0.39 * 0.98 of the width, 208..322 degrees;
  pilot lamp (1392, 568, 84, 84).
"""
import os
import sys

import numpy as np
from PIL import Image

import artlib as al
import make_flat as mf
import make_parts as mp

W, H = 1536, 1024
KNOB_RECT = (44, 532, 166, 142)
METER_RECT = (762, 532, 280, 140)
LAMP_RECT = (1392, 568, 84, 84)


def resized(a, size):
    img = al.to_image(a).resize(size, Image.LANCZOS)
    return np.asarray(img, np.float32) / 255.0


def place(canvas, part, x, y, shadow=True, **kw):
    h, w = part.shape[:2]
    pad = 40
    layer = np.zeros((h + 2 * pad, w + 2 * pad, 4), np.float32)
    layer[pad:pad + h, pad:pad + w] = part
    if shadow:
        layer = al.with_shadow(layer, **kw)
    x0, y0 = x - pad, y - pad
    cx0, cy0 = max(0, x0), max(0, y0)
    cx1, cy1 = min(W, x0 + layer.shape[1]), min(H, y0 + layer.shape[0])
    sub = layer[cy0 - y0:cy1 - y0, cx0 - x0:cx1 - x0]
    canvas[cy0:cy1, cx0:cx1] = al.over(sub, canvas[cy0:cy1, cx0:cx1])


def mat(seed=41):
    rng = np.random.default_rng(seed)
    n = al.value_noise((H, W), seed, 1.0, 1.0) * 0.05 + al.value_noise((H, W), seed + 1, 30, 30) * 0.04
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    light = 1.15 - 0.35 * (xx / W * 0.5 + yy / H * 0.5)
    v = 0.050 * (1 + n) * light + rng.standard_normal((H, W)).astype(np.float32) * 0.002
    rgb = np.stack([v, v * 1.0, v * 0.96], axis=2)
    return np.concatenate([rgb, np.ones((H, W, 1), np.float32)], axis=2)


def meter_part(seed=51):
    """A complete small meter filling the meter rectangle: bezel and face."""
    w, h = METER_RECT[2], METER_RECT[3]
    b = 7
    face_w, face_h = w - 2 * b, h - 2 * b
    # pivot and needle as the meter draws them over the whole part, in face pixels
    pivot = (0.5 * w - b, 0.9 * h - b)
    yk = (258.0 / w) / (164.0 / h)  # component 258 x 164: x is stretched less than y
    f = mf.Face(face_w, face_h, pivot, 0.39 * 0.98 * w, yk, 208.0, 114.0)
    face = mf.vu_face(f, seed, tint=(236, 221, 170), style="main")
    part = np.zeros((h, w, 4), np.float32)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    lac = 0.03 + 0.06 * np.clip(1 - (xx / w + yy / h) * 0.7, 0, 1)
    part[..., 0], part[..., 1], part[..., 2], part[..., 3] = lac, lac, lac * 0.95, 1.0
    # bevel: light top/left edges, dark bottom/right
    part[:2, :, :3] += 0.18
    part[:, :2, :3] += 0.10
    part[-2:, :, :3] *= 0.4
    part[:, -2:, :3] *= 0.5
    part[b:b + face_h, b:b + face_w] = face
    return np.clip(part, 0, 1)


def main():
    build, out = sys.argv[1], sys.argv[2]
    r = os.path.join(build, "render")
    canvas = mat()

    # --- decorative parts --------------------------------------------------
    panel = al.load(os.path.join(out, "realistic_bottom_panel.png"))
    place(canvas, panel, 40, 44, offset=(6, 9), sigma=7, strength=0.85)
    ring = al.load(os.path.join(r, "lampring_sheet.png"))
    ring = mp.lamp_glow(ring, 80)
    place(canvas, resized(ring, (270, 270)), 1110, 30, offset=(6, 9), sigma=6)
    body = al.load(os.path.join(r, "knob_body_640.png"))
    place(canvas, resized(body, (250, 250)), 60, 230, offset=(7, 10), sigma=7)
    cap = al.load(os.path.join(out, "cap_knob.png"))
    place(canvas, resized(al.load(os.path.join(r, "knob_body_392.png")), (150, 150)), 360, 290, offset=(5, 8), sigma=5)
    place(canvas, resized(cap, (110, 110)), 560, 320, offset=(4, 6), sigma=4)
    chick = al.load(os.path.join(r, "chickenhead_sheet.png"))
    place(canvas, resized(chick, (200, 200)), 720, 250, offset=(4, 6), sigma=4)
    for name, x in (("lever_frequency.png", 900), ("lever_oversampling.png", 1040)):
        lev = al.downsample(al.load(os.path.join(r, name)), 3)
        place(canvas, lev, x, 215, offset=(5, 8), sigma=5)
    for i, (x, y) in enumerate([(1290, 400), (1340, 430), (1300, 470), (1380, 395), (1430, 455)]):
        place(canvas, mf.screw(26, 60 + i, 20 + 33 * i), x, y, offset=(2, 3), sigma=1.5)
    lamp_big = mp.pilot_lamp_image(build, size=81)
    place(canvas, resized(lamp_big, (120, 120)), 1400, 200, shadow=False)
    ref = al.load(os.path.join(out, "realistic_vu_meter_reference.png"))
    place(canvas, resized(ref, (480, 320)), 60, 720, offset=(6, 9), sigma=6)
    face = al.load(os.path.join(out, "realistic_vu_meter_alt.png"))
    place(canvas, resized(face, (405, 227)), 600, 760, offset=(6, 9), sigma=6)
    strip = Image.open(os.path.join(out, "lamp_ring_filmstrip.png")).convert("RGBA")
    for i, fr in enumerate((0, 64, 127)):
        f = np.asarray(strip.crop((0, fr * 128, 128, fr * 128 + 128)), np.float32) / 255.0
        place(canvas, f, 1060 + i * 150, 800, shadow=False)

    # --- the three parts the editor cuts out --------------------------------
    x, y, w, h = KNOB_RECT
    kw, kh = int(round(w / 1.3)), int(round(h / 1.3))  # 128 x 109
    knob = resized(body, (kw, kh))
    place(canvas, knob, x + (w - kw) // 2, y + (h - kh) // 2, offset=(3, 4), sigma=3)
    x, y, w, h = METER_RECT
    place(canvas, meter_part(), x, y, offset=(4, 6), sigma=4)
    x, y, w, h = LAMP_RECT
    place(canvas, resized(lamp_big, (w, h)), x, y, shadow=False)

    al.save(al.to_image(canvas[..., :3]), os.path.join(out, "hardwareparts.png"))


if __name__ == "__main__":
    main()
