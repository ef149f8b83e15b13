# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""The high-density set: the pictures the window actually draws, made again at the pixel
density that 2x displays need, for resources/artwork/hidpi/.

usage: make_hidpi.py BUILD_DIR OUT_DIR

Densities are given against the catalogue pictures (x2 = twice as many pixels each way) and
chosen so that each part has at least about 2.4 source pixels per canvas unit, which covers a
2x display at the largest window and a 3x display at the opening size:

  realistic_bottom_panel_x2   1900 x 252   the panel spans 1510 canvas units, so the catalogue
                                           panel (950) is stretched even on a 1x display; x2
                                           covers 1x and 1.5x displays
  realistic_bottom_panel_x4   3800 x 504   2.5 pixels per canvas unit: 2x displays
  realistic_vu_meter_x2        538 x 302   2.4 per unit of the 220-unit meter window
  realistic_vu_meter_alt_x2    540 x 302
  realistic_pilot_light_x2     162 x 162   4.3 per unit of the 38-unit lamp
  lamp_ring_filmstrip_x1_56    200 x 25600 2.4 per unit of the 83-unit knob; frames rendered
                                           anew at 200 pixels from the same scene

The parts sheet, the meter photograph, the knob body, the cap knob, the levers and the pointer
knob strip are drawn only when the pictures above are missing, so they have no dense version.
"""
import os
import sys

import numpy as np
from PIL import Image

import artlib as al
import make_flat as mf
import make_parts as mp


def upsample_field(field, w, h):
    """A smooth noise field made at the catalogue size, resampled to w x h: its shapes stay
    where they are in the catalogue picture, so both densities show the same panel."""
    return np.asarray(Image.fromarray(field.astype(np.float32), "F").resize((w, h), Image.BICUBIC), np.float32)


def bottom_panel(k, seed=11):
    """The brushed panel of make_flat.bottom_panel at k times the size. The broad streaks come
    from the catalogue panel's own noise; the fine grain, the bevels and the screws are made
    at the new density."""
    w0, h0 = 950, 126
    w, h = w0 * k, h0 * k
    base = (0.150, 0.153, 0.150)
    grain = 0.06
    fine = al.value_noise((h, w), seed + 100 * k, 40.0 * k, 0.45 * k)
    mid = upsample_field(al.value_noise((h0, w0), seed + 1, 160.0, 1.2), w, h)
    streak = upsample_field(al.value_noise((h0, w0), seed + 2, 400.0, 3.0), w, h)
    rng = np.random.default_rng(seed + 3 + 100 * k)
    sparkle = rng.standard_normal((h, w)).astype(np.float32)
    v = 1 + grain * (1.1 * fine + 0.6 * mid + 0.4 * streak) + 0.012 * sparkle
    rgb = np.stack([np.full((h, w), c, np.float32) for c in base], axis=2) * v[..., None]

    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    light = 1.10 - 0.22 * (yy / h) - 0.04 * (xx / w)
    rgb *= light[..., None]
    top = np.exp(-yy / (1.6 * k)) * 0.30
    bot = np.exp(-(h - 1 - yy) / (2.2 * k)) * 0.55
    rgb = rgb * (1 - bot[..., None]) + top[..., None] * 0.8
    ends = np.exp(-xx / (2.0 * k)) * 0.25 + np.exp(-(w - 1 - xx) / (2.0 * k)) * 0.45
    rgb *= (1 - ends)[..., None]
    out = np.concatenate([rgb, np.ones((h, w, 1), np.float32)], axis=2)
    for i, (cx, cy) in enumerate([(22, 24), (22, 101), (927, 24), (927, 101)]):
        s = mf.screw(20 * k, seed + 10 + i, 18 + 37 * i)
        size = s.shape[0]
        x0, y0 = cx * k - size // 2, cy * k - size // 2
        region = out[y0:y0 + size, x0:x0 + size]
        yy2, xx2 = np.mgrid[0:size, 0:size].astype(np.float32) + 0.5
        rr = np.hypot(xx2 - size / 2, yy2 - size / 2)
        bore = np.clip((size / 2 * 0.93 - rr) / (1.0 * k), 0, 1) * 0.55
        dark = np.zeros_like(s)
        dark[..., 3] = np.clip(bore + al.drop_shadow(s[..., 3], offset=(k, k), sigma=1.0 * k, strength=0.7,
                                                     contact_sigma=1.0 * k), 0, 1)
        region[:] = al.over(s, al.over(dark, region))
    return out


def lamp_ring_strip(build, out_path, size=200):
    k = size / 128.0

    def post(a, f):
        return al.with_shadow(mp.lamp_glow(a, f), offset=(int(round(2 * k)), int(round(3 * k))), sigma=2.6 * k,
                              strength=0.8, contact_sigma=1.0 * k)

    mp.build_strip(os.path.join(build, "render", "lampring_%d" % size), size, post, out_path)


def main():
    build, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for k in (2, 4):
        al.save(al.to_image(bottom_panel(k)), os.path.join(out, "realistic_bottom_panel_x%d.png" % k))
    al.save(mf.vu_face(mf.face_geometry(538, 302), 21, tint=(238, 223, 174), style="main"),
            os.path.join(out, "realistic_vu_meter_x2.png"))
    al.save(mf.vu_face(mf.face_geometry(540, 302), 22, tint=(242, 219, 160), style="alt"),
            os.path.join(out, "realistic_vu_meter_alt_x2.png"))
    al.save(mp.pilot_lamp_image(build, 162), os.path.join(out, "realistic_pilot_light_x2.png"))
    if "--no-strip" not in sys.argv:
        lamp_ring_strip(build, os.path.join(out, "lamp_ring_filmstrip_x1_56.png"))


if __name__ == "__main__":
    main()
