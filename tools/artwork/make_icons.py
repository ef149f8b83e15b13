# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the application icon of the Standalone from the finished rack artwork: the
lamp-ring knob of the parts atlas on a rounded, brushed faceplate square. Written in
the hicolor theme's layout, one PNG per size, ready to install under share/icons/.

usage: make_icons.py ARTWORK_DIR ICONS_DIR
  ARTWORK_DIR  resources/artwork (reads hardwareparts.png)
  ICONS_DIR    resources/icons (writes hicolor/NxN/apps/audio.tavo.kesto.png)
"""
import os
import sys

import numpy as np
from PIL import Image

import artlib as al

ICON_NAME = "audio.tavo.kesto"
SIZES = (16, 32, 48, 64, 128, 256)
MASTER = 768  # drawn once at 3x the largest size, then filtered down

# Where the parts sit in hardwareparts.png (pixels of the 1536 x 1024 atlas).
KNOB_CENTRE = (1245.0, 160.0)
KNOB_RADIUS = 124.0


def rounded_square_mask(size, box, radius):
    """Coverage of a rounded square inside `box` (x0, y0, x1, y1), anti-aliased over a pixel."""
    x0, y0, x1, y1 = box
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float32) + 0.5
    cx = np.clip(xx, x0 + radius, x1 - radius)
    cy = np.clip(yy, y0 + radius, y1 - radius)
    d = np.sqrt((xx - cx) ** 2 + (yy - cy) ** 2)
    return np.clip(radius - d + 0.5, 0.0, 1.0)


def disc_mask(size, centre, radius, feather):
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float32) + 0.5
    d = np.sqrt((xx - centre[0]) ** 2 + (yy - centre[1]) ** 2)
    return np.clip((radius - d) / feather + 0.5, 0.0, 1.0)


def layer(rgb, alpha):
    return np.concatenate([rgb, alpha[..., None]], axis=2).astype(np.float32)


def make_master(atlas):
    size = MASTER
    margin = size * 0.06
    box = (margin, margin, size - margin, size - margin)
    square = rounded_square_mask(size, box, size * 0.16)
    yy = (np.mgrid[0:size, 0:size][0].astype(np.float32) + 0.5) / size

    # The faceplate: dark brushed metal, a little lighter at the top, with a bevel.
    face = al.brushed_metal(size, size, seed=2126, base=(0.16, 0.162, 0.158), grain=0.07)
    face *= (1.2 - 0.45 * yy)[..., None]
    inner = al.blur(square, size * 0.008)
    rim = np.clip(square - inner, 0, 1)[..., None]
    face = np.clip(face + rim * (0.45 - 0.7 * yy)[..., None], 0, 1)
    plate = layer(face, square)
    shadow = layer(np.zeros((size, size, 3), np.float32), al.drop_shadow(
        square, offset=(0, int(size * 0.015)), sigma=size * 0.012, strength=0.55,
        contact_sigma=size * 0.004, contact=0.3))
    out = al.over(plate, shadow)

    # The lamp-ring knob, cut out of the atlas as a disc with a feathered edge.
    knob_r = (size - 2 * margin) * 0.41
    scale = knob_r / KNOB_RADIUS
    crop_r = KNOB_RADIUS + 4
    cx, cy = KNOB_CENTRE
    crop = atlas.crop((int(cx - crop_r), int(cy - crop_r), int(cx + crop_r), int(cy + crop_r)))
    px = int(round(2 * crop_r * scale))
    rgb = np.asarray(crop.resize((px, px), Image.LANCZOS), np.float32)[..., :3] / 255.0
    knob = np.zeros((size, size, 4), np.float32)
    o = int(round(size / 2 - px / 2))
    knob[o:o + px, o:o + px, :3] = rgb
    knob[..., 3] = disc_mask(size, (size / 2, size / 2), knob_r, 1.5 * scale)
    return al.over(al.with_shadow(knob, offset=(0, int(size * 0.02)), sigma=size * 0.02,
                                  contact_sigma=size * 0.004), out)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    art_dir, icons_dir = sys.argv[1:]
    atlas = Image.open(os.path.join(art_dir, "hardwareparts.png")).convert("RGB")
    master = al.to_image(make_master(atlas))
    for s in SIZES:
        folder = os.path.join(icons_dir, "hicolor", f"{s}x{s}", "apps")
        os.makedirs(folder, exist_ok=True)
        icon = master.resize((s, s), Image.LANCZOS)
        # No text chunks or times in the files: the same artwork gives the same bytes.
        icon.save(os.path.join(folder, ICON_NAME + ".png"), optimize=True)
    print(f"make_icons: {len(SIZES)} sizes written to {icons_dir}/hicolor")


if __name__ == "__main__":
    main()
