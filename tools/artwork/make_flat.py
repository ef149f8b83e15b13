# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Paints the flat artwork with numpy + PIL: the lower rack panel, the two VU
meter faces and the complete meter photograph.

usage: make_flat.py BUILD_DIR OUT_DIR

VU scale geometry: a real VU scale is linear in voltage, with 0 VU at 100 %
and +3 VU at 141 % (full deflection). The meter component maps its linear level
0..1 onto the needle sweep, so a mark for d VU sits at the fraction
10^(d/20) / 10^(3/20) of the sweep.
"""
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

import artlib as al

VU_MARKS = [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3]
VU_MINOR = [-15, -9, -8, -6, -4, -2.5, -1.5, -0.5, 0.5, 1.5, 2.5]
FULL_SCALE_VU = 3.0

INK = (26, 24, 21)
RED = (178, 38, 26)


def vu_fraction(db):
    return 10 ** (db / 20.0) / 10 ** (FULL_SCALE_VU / 20.0)


# --------------------------------------------------------------------------
# brushed panel with screws

def screw(size, seed, slot_deg):
    """A stainless pan-head Phillips screw in its counterbore, RGBA float, lit top-left."""
    ss = 4
    n = size * ss
    c = n / 2.0
    yy, xx = np.mgrid[0:n, 0:n].astype(np.float32) + 0.5
    x, y = (xx - c) / c, (yy - c) / c
    r = np.hypot(x, y)
    head_r = 0.74
    # dome height
    h = np.where(r < head_r, np.sqrt(np.clip(1.0 - (r / head_r) ** 2, 0, 1)) ** 0.6 * 0.35 * n, 0.0)
    # Phillips recess
    a = math.radians(slot_deg)
    u = x * math.cos(a) + y * math.sin(a)
    v = -x * math.sin(a) + y * math.cos(a)
    w = 0.085
    cross = ((np.abs(u) < w) & (np.abs(v) < 0.42)) | ((np.abs(v) < w) & (np.abs(u) < 0.42))
    cone = np.clip(0.42 - np.maximum(np.abs(u), np.abs(v)) * 0.0 - r, 0, None)
    h = np.where(cross, h - 0.10 * n - cone * 0.3 * n, h)
    h = al.blur(h, 0.8 * ss)
    dif, specular = al.shade_height(h / ss, specular_power=30, specular=0.55, amb=0.22, diff=0.8)
    base = np.array([0.50, 0.50, 0.49], np.float32)
    rng = np.random.default_rng(seed)
    grain = 1 + 0.05 * al.value_noise((n, n), seed, 0.6, 6.0)
    rgb = base * (dif * grain)[..., None] + specular[..., None]
    # ambient occlusion in the recess
    rgb *= np.where(cross, 0.35, 1.0)[..., None]
    # soft reflection of the room in the dome: brighter top-left
    env = np.clip(0.5 - 0.5 * (x + y) / 1.4, 0, 1) * 0.12
    rgb += env[..., None] * (r < head_r)[..., None]
    alpha = np.clip((head_r - r) * c / 1.2, 0, 1)
    out = np.concatenate([np.clip(rgb, 0, 1), alpha[..., None]], axis=2)
    out = al.downsample(out, ss)
    return out


def bottom_panel(w=950, h=126, seed=11):
    rgb = al.brushed_metal(h, w, seed, base=(0.150, 0.153, 0.150), grain=0.06)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    # soft light from the top left; kept gentle across x so that copied patches match
    light = 1.10 - 0.22 * (yy / h) - 0.04 * (xx / w)
    rgb *= light[..., None]
    # bevels: bright top edge, dark bottom edge, darker ends
    top = np.exp(-yy / 1.6) * 0.30
    bot = np.exp(-(h - 1 - yy) / 2.2) * 0.55
    rgb = rgb * (1 - bot[..., None]) + top[..., None] * 0.8
    ends = np.exp(-xx / 2.0) * 0.25 + np.exp(-(w - 1 - xx) / 2.0) * 0.45
    rgb *= (1 - ends)[..., None]
    out = np.concatenate([rgb, np.ones((h, w, 1), np.float32)], axis=2)
    # four screws near the corners, each with a dark counterbore ring and shadow
    for i, (cx, cy) in enumerate([(22, 24), (22, 101), (927, 24), (927, 101)]):
        s = screw(20, seed + 10 + i, 18 + 37 * i)
        size = s.shape[0]
        x0, y0 = cx - size // 2, cy - size // 2
        region = out[y0:y0 + size, x0:x0 + size]
        yy2, xx2 = np.mgrid[0:size, 0:size].astype(np.float32) + 0.5
        rr = np.hypot(xx2 - size / 2, yy2 - size / 2)
        bore = np.clip((size / 2 * 0.93 - rr) / 1.0, 0, 1) * 0.55
        dark = np.zeros_like(s)
        dark[..., 3] = np.clip(bore + al.drop_shadow(s[..., 3], offset=(1, 1), sigma=1.0, strength=0.7), 0, 1)
        region[:] = al.over(s, al.over(dark, region))
    return out


# --------------------------------------------------------------------------
# VU faces

class Face:
    """Geometry of a printed VU scale inside a face image.
    pivot and length in face pixels; yk stretches the arc vertically so that the
    needle, drawn in screen space after the face is stretched, ends on the marks."""

    def __init__(self, w, h, pivot, length, yk, start_deg, span_deg):
        self.w, self.h = w, h
        self.pivot, self.L, self.yk = pivot, length, yk
        self.start, self.span = start_deg, span_deg

    def angle(self, frac):
        return self.start + self.span * frac

    def point(self, radius, deg, ss=1):
        a = math.radians(deg)
        return ((self.pivot[0] + radius * math.cos(a)) * ss, (self.pivot[1] + radius * self.yk * math.sin(a)) * ss)


def paper(w, h, seed, tint):
    rng = np.random.default_rng(seed)
    base = np.array(tint, np.float32) / 255.0
    fib = al.value_noise((h, w), seed, 1.2, 1.2) * 0.012 + al.value_noise((h, w), seed + 1, 8, 8) * 0.01
    rgb = base[None, None, :] * (1 + fib)[..., None]
    return rgb + rng.standard_normal((h, w, 1)).astype(np.float32) * 0.004


def draw_arc(d, f, radius, a0, a1, width, fill, ss):
    pts = [f.point(radius, a0 + (a1 - a0) * t / 96.0, ss) for t in range(97)]
    d.line(pts, fill=fill, width=max(1, int(round(width * ss))), joint="curve")


def draw_band(d, f, r0, r1, a0, a1, fill, ss):
    outer = [f.point(r1, a0 + (a1 - a0) * t / 96.0, ss) for t in range(97)]
    inner = [f.point(r0, a1 - (a1 - a0) * t / 96.0, ss) for t in range(97)]
    d.polygon(outer + inner, fill=fill)


def centred_text(d, xy, text, font, fill):
    box = d.textbbox((0, 0), text, font=font)
    d.text((xy[0] - (box[0] + box[2]) / 2, xy[1] - (box[1] + box[3]) / 2), text, font=font, fill=fill)


def vu_face(f, seed, tint=(238, 222, 172), style="main", ss=4, housing=True):
    """Renders a complete printed face (no needle) as an opaque RGBA array of f.w x f.h."""
    W, H = f.w * ss, f.h * ss
    img = Image.new("RGB", (W, H), (0, 0, 0))
    base = paper(f.w, f.h, seed, tint)
    img = al.to_image(base).resize((W, H), Image.BICUBIC)
    d = ImageDraw.Draw(img)
    L = f.L
    unit = L / 100.0  # sizes below are given for a needle of length 100
    r_line = 0.875 * L
    r_major = r_line + 0.10 * L
    r_minor = r_line + 0.055 * L
    r_label = r_line + 0.215 * L

    a_lo, a_hi = f.angle(vu_fraction(-20)), f.angle(1.0)
    a_zero = f.angle(vu_fraction(0))
    # red zone band above the line, from 0 to +3
    draw_band(d, f, r_line, r_line + 0.07 * L, a_zero, a_hi, RED, ss)
    draw_arc(d, f, r_line, a_lo, a_zero, 1.1 * unit, INK, ss)
    draw_arc(d, f, r_line, a_zero, a_hi, 1.1 * unit, RED, ss)
    # percent scale below, thin
    r_pct = 0.70 * L
    draw_arc(d, f, r_pct, f.angle(0.0), f.angle(100 / 141.25), 0.6 * unit, INK, ss)
    font_pct = ImageFont.truetype(al.font_path("DejaVuSansCondensed.ttf"), int(round(5.6 * unit * ss)))
    for p in range(0, 101, 10):
        a = f.angle(p / 141.25)
        long = p % 20 == 0
        d.line([f.point(r_pct, a, ss), f.point(r_pct - (0.05 if long else 0.028) * L, a, ss)], fill=INK,
               width=max(1, int(round(0.6 * unit * ss))))
        if long:
            centred_text(d, f.point(r_pct - 0.105 * L, a, ss), str(p), font_pct, INK)
    # VU ticks
    for db in VU_MINOR:
        a = f.angle(vu_fraction(db))
        col = RED if db > 0 else INK
        d.line([f.point(r_line, a, ss), f.point(r_minor, a, ss)], fill=col, width=max(1, int(round(0.8 * unit * ss))))
    font_lab = ImageFont.truetype(al.font_path("DejaVuSansCondensed-Bold.ttf"), int(round(9.2 * unit * ss)))
    font_sign = ImageFont.truetype(al.font_path("DejaVuSans-Bold.ttf"), int(round(11 * unit * ss)))
    for db in VU_MARKS:
        a = f.angle(vu_fraction(db))
        col = RED if db > 0 else INK
        d.line([f.point(r_line - 0.02 * L, a, ss), f.point(r_major, a, ss)], fill=col,
               width=max(1, int(round(1.25 * unit * ss))))
        text = str(abs(db))
        centred_text(d, f.point(r_label, a, ss), text, font_lab, col)
    # sign legends at the ends of the scale, as on classic meters
    centred_text(d, f.point(r_label + 0.02 * L, a_lo - 9, ss), "\u2212", font_sign, INK)
    centred_text(d, f.point(r_label + 0.02 * L, a_hi + 7, ss), "+", font_sign, RED)
    # legend
    font_vu = ImageFont.truetype(al.font_path("DejaVuSerif-Bold.ttf"), int(round(19 * unit * ss)))
    font_small = ImageFont.truetype(al.font_path("DejaVuSansCondensed.ttf"), int(round(5.0 * unit * ss)))
    px, py = f.pivot
    if style == "main":
        centred_text(d, (px * ss, (py - 0.40 * L * f.yk) * ss), "VU", font_vu, INK)
        centred_text(d, (px * ss, (py - 0.25 * L * f.yk) * ss), "TAVO AUDIO", font_small, INK)
    else:
        # legend in the lower corners, clear of the needle's path
        centred_text(d, (0.17 * f.w * ss, 0.80 * f.h * ss), "VU", font_vu, INK)
        centred_text(d, (0.83 * f.w * ss, 0.86 * f.h * ss), "REF +4 dBu", font_small, INK)
    # printed pivot housing at the bottom centre (covered by the meter's pivot mask)
    if housing:
        hx, hy, hr = px * ss, f.h * ss, 0.085 * f.w * ss
        d.ellipse([hx - hr, hy - 0.07 * f.h * ss, hx + hr, hy + 0.07 * f.h * ss], fill=(22, 20, 18))
    img = img.resize((f.w, f.h), Image.LANCZOS)
    rgb = np.asarray(img, np.float32) / 255.0

    # lighting: warm lamp behind the face (brighter in the middle), vignette,
    # and the bezel's shadow along the top and left edges
    yy, xx = np.mgrid[0:f.h, 0:f.w].astype(np.float32) + 0.5
    nx, ny = (xx - f.w * 0.5) / (f.w * 0.5), (yy - f.h * 0.62) / (f.h * 0.62)
    glow = np.exp(-(nx ** 2 * 0.9 + ny ** 2 * 1.1))
    light = 0.80 + 0.24 * glow
    edge = max(2.0, 0.035 * min(f.w, f.h))
    inner = 1 - 0.30 * np.exp(-yy / edge) - 0.18 * np.exp(-xx / edge) - 0.10 * np.exp(-(f.w - xx) / edge) \
        - 0.10 * np.exp(-(f.h - yy) / edge)
    warm = np.array([1.0, 0.97, 0.90], np.float32)
    rgb = rgb * (light * inner)[..., None] * warm
    return np.concatenate([np.clip(rgb, 0, 1), np.ones((f.h, f.w, 1), np.float32)], axis=2)


def face_geometry(w, h, yk=1.023):
    """The face images share one geometry: pivot at (0.5, 0.9), needle 0.39 * 0.98 of
    the width, sweep 208..322 degrees. yk makes up for the face being stretched a
    little more in x than in y inside the meter window (about 1.02 at every size)."""
    return Face(w, h, (0.5 * w, 0.9 * h), 0.39 * 0.98 * w, yk, 208.0, 114.0)


# --------------------------------------------------------------------------
# complete meter on a backdrop

def rounded_mask(w, h, rect, radius, ss=4):
    m = Image.new("L", (w * ss, h * ss), 0)
    x, y, rw, rh = rect
    ImageDraw.Draw(m).rounded_rectangle([x * ss, y * ss, (x + rw) * ss - 1, (y + rh) * ss - 1], radius * ss, fill=255)
    return np.asarray(m.resize((w, h), Image.LANCZOS), np.float32) / 255.0


def meter_reference(seed=31):
    W, H = 1536, 1024
    rgb = al.brushed_metal(H, W, seed, base=(0.125, 0.128, 0.125), grain=0.06)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    rgb *= (1.12 - 0.3 * yy / H - 0.08 * xx / W)[..., None]
    canvas = np.concatenate([rgb, np.ones((H, W, 1), np.float32)], axis=2)

    bezel = (64, 92, 1408, 852)
    inner = (100, 140, 1336, 560)  # face window, a little larger than the needle's clip rect
    # shadow of the whole meter on the panel
    bm = rounded_mask(W, H, bezel, 70)
    sh = np.zeros_like(canvas)
    sh[..., 3] = al.drop_shadow(bm, offset=(14, 22), sigma=22, strength=0.8, contact_sigma=4, contact=0.5)
    canvas = al.over(sh, canvas)
    # bezel: black lacquer, lit from the top left
    nx, ny = (xx - bezel[0]) / bezel[2], (yy - bezel[1]) / bezel[3]
    lac = 0.035 + 0.05 * np.clip(1 - (nx + ny) * 0.8, 0, 1)
    bez = np.stack([lac, lac * 0.98, lac * 0.95], axis=2)
    # bevel highlight and shadow around the rim
    rim_in = rounded_mask(W, H, (bezel[0] + 10, bezel[1] + 10, bezel[2] - 20, bezel[3] - 20), 60)
    rim = bm - rim_in
    gy, gx = np.gradient(al.blur(bm, 6))
    rim_light = np.clip(-(gx + gy) * 14, -1, 1)
    bez = bez + rim[..., None] * np.clip(rim_light, 0, 1)[..., None] * 0.35 - rim[..., None] * np.clip(-rim_light, 0, 1)[..., None] * 0.03
    layer = np.concatenate([np.clip(bez, 0, 1), bm[..., None]], axis=2)
    canvas = al.over(layer, canvas)
    # four black screws in the bezel corners
    for (cx, cy) in [(118, 146), (1418, 146), (118, 890), (1418, 890)]:
        s = screw(36, seed + cx + cy, 30 + cx % 50)
        s[..., :3] *= 0.45
        n = s.shape[0]
        region = canvas[cy - n // 2:cy - n // 2 + n, cx - n // 2:cx - n // 2 + n]
        region[:] = al.over(s, region)

    # the face, seen through the window; the needle's pivot lies below it, behind the lower cover
    fx, fy, fw, fh = inner
    pivot = (0.5 * W - fx, 0.78 * H - fy)
    f = Face(fw, fh, pivot, 0.362 * 0.96 * W, 1.0, 232.0, 88.0)
    face = vu_face(f, seed + 1, tint=(240, 225, 178), style="main", ss=2, housing=False)
    fm = rounded_mask(W, H, inner, 26)
    face_full = np.zeros_like(canvas)
    face_full[fy:fy + fh, fx:fx + fw] = face
    face_full[..., 3] = fm
    # recess shadow cast by the bezel onto the face
    recess = np.zeros_like(canvas)
    recess[..., 3] = np.clip(al.blur(1 - al.shift(fm, 10, 16), 10) * fm * 0.65, 0, 1)
    canvas = al.over(recess, al.over(face_full, canvas))
    # lower cover with the legend plate
    cover = (fx, fy + fh - 4, fw, 200)
    cm = rounded_mask(W, H, cover, 18) * rounded_mask(W, H, bezel, 70)
    cov = np.zeros_like(canvas)
    shade = 0.02 + 0.03 * np.clip(1 - (yy - cover[1]) / 200, 0, 1)
    cov[..., 0], cov[..., 1], cov[..., 2] = shade, shade, shade * 0.95
    cov[..., 3] = cm
    canvas = al.over(cov, canvas)
    img = al.to_image(canvas)
    d = ImageDraw.Draw(img)
    font = ImageFont.truetype(al.font_path("DejaVuSans.ttf"), 30)
    centred_text(d, (W / 2, 760), "V O L U M E   U N I T S", font, (205, 192, 150))
    # glass: a faint diagonal sheen over the face window
    arr = np.asarray(img, np.float32) / 255.0
    band = np.exp(-(((xx - fx) * 0.55 + (yy - fy) - 140) / 90.0) ** 2) * fm * 0.07
    arr[..., :3] = 1 - (1 - arr[..., :3]) * (1 - band[..., None])
    return arr


def main():
    build, out = sys.argv[1], sys.argv[2]
    al.save(al.to_image(bottom_panel()), os.path.join(out, "realistic_bottom_panel.png"))
    al.save(vu_face(face_geometry(269, 151), 21, tint=(238, 223, 174), style="main"),
            os.path.join(out, "realistic_vu_meter.png"))
    al.save(vu_face(face_geometry(270, 151), 22, tint=(242, 219, 160), style="alt"),
            os.path.join(out, "realistic_vu_meter_alt.png"))
    al.save(meter_reference(), os.path.join(out, "realistic_vu_meter_reference.png"))


if __name__ == "__main__":
    main()
