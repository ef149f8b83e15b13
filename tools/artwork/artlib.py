# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""Small numpy/PIL helpers shared by the artwork scripts.

Images are float32 arrays in 0..1, shape (h, w, 4) premultiplied=False, sRGB.
Everything is deterministic: noise comes from explicitly seeded generators.
"""
import os
import numpy as np
from PIL import Image

FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def font_path(name="DejaVuSans.ttf"):
    return os.path.join(FONT_DIR, name)


def load(path):
    return np.asarray(Image.open(path).convert("RGBA"), dtype=np.float32) / 255.0


def to_image(a):
    a = np.clip(a, 0.0, 1.0)
    mode = "RGBA" if a.shape[2] == 4 else "RGB"
    return Image.fromarray((a * 255.0 + 0.5).astype(np.uint8), mode)


def save(a_or_img, path):
    img = a_or_img if isinstance(a_or_img, Image.Image) else to_image(a_or_img)
    img.save(path, optimize=True)


def gaussian_kernel(sigma):
    r = max(1, int(np.ceil(sigma * 3)))
    x = np.arange(-r, r + 1, dtype=np.float32)
    k = np.exp(-0.5 * (x / sigma) ** 2)
    return k / k.sum()


def blur(a, sigma_x, sigma_y=None):
    """Separable gaussian blur of a 2-D or 3-D array (edges clamp)."""
    if sigma_y is None:
        sigma_y = sigma_x
    out = a.astype(np.float32)
    for axis, s in ((1, sigma_x), (0, sigma_y)):
        if s <= 0:
            continue
        k = gaussian_kernel(s)
        r = len(k) // 2
        pad = [(0, 0)] * out.ndim
        pad[axis] = (r, r)
        p = np.pad(out, pad, mode="edge")
        acc = np.zeros_like(out)
        for i, w in enumerate(k):
            sl = [slice(None)] * out.ndim
            sl[axis] = slice(i, i + out.shape[axis])
            acc += w * p[tuple(sl)]
        out = acc
    return out


def shift(a, dx, dy):
    """Shift a 2-D array by whole pixels, filling with zeros."""
    out = np.zeros_like(a)
    h, w = a.shape[:2]
    xs, xd = (0, dx) if dx >= 0 else (-dx, 0)
    ys, yd = (0, dy) if dy >= 0 else (-dy, 0)
    out[yd:h - ys if ys else h, xd:w - xs if xs else w] = a[ys:h - yd if yd else h, xs:w - xd if xd else w]
    return out


def over(top, bottom):
    """Porter-Duff 'over' of two straight-alpha RGBA arrays."""
    ta, ba = top[..., 3:4], bottom[..., 3:4]
    oa = ta + ba * (1 - ta)
    rgb = (top[..., :3] * ta + bottom[..., :3] * ba * (1 - ta)) / np.maximum(oa, 1e-6)
    return np.concatenate([rgb, oa], axis=2)


def drop_shadow(alpha, offset=(2, 3), sigma=2.5, strength=0.75, contact_sigma=1.0, contact=0.45):
    """Soft shadow alpha for a part photographed on a panel lit from the top left:
    a wide offset penumbra plus a tight dark contact line right under the edge."""
    far = blur(shift(alpha, offset[0], offset[1]), sigma) * strength
    near = blur(shift(alpha, int(round(offset[0] / 3)), int(round(offset[1] / 3))), contact_sigma) * contact
    return np.clip(1 - (1 - far) * (1 - near), 0, 1)


def with_shadow(rgba, **kw):
    sh = drop_shadow(rgba[..., 3], **kw)
    shadow = np.zeros_like(rgba)
    shadow[..., 3] = sh
    return over(rgba, shadow)


def downsample(a, factor):
    """Box-filter downsampling with alpha-weighted colour (no dark fringes)."""
    h, w = a.shape[0] // factor, a.shape[1] // factor
    a = a[:h * factor, :w * factor]
    al = a[..., 3:4]
    pm = np.concatenate([a[..., :3] * al, al], axis=2)
    pm = pm.reshape(h, factor, w, factor, 4).mean(axis=(1, 3))
    rgb = pm[..., :3] / np.maximum(pm[..., 3:4], 1e-6)
    return np.concatenate([rgb, pm[..., 3:4]], axis=2)


def value_noise(shape, seed, scale_x, scale_y):
    """Smooth random field: white noise blurred anisotropically, normalised to 0 mean, unit std."""
    rng = np.random.default_rng(seed)
    # generate with a margin and crop, so the borders get no clamped streaks
    mx, my = int(np.ceil(3 * scale_x)) + 1, int(np.ceil(3 * scale_y)) + 1
    n = rng.standard_normal((shape[0] + 2 * my, shape[1] + 2 * mx)).astype(np.float32)
    n = blur(n, scale_x, scale_y)[my:my + shape[0], mx:mx + shape[1]]
    return (n - n.mean()) / (n.std() + 1e-6)


def brushed_metal(h, w, seed, base=(0.145, 0.148, 0.145), grain=0.055):
    """Dark horizontally brushed metal as an RGB array (sRGB 0..1)."""
    fine = value_noise((h, w), seed, 40.0, 0.45)
    mid = value_noise((h, w), seed + 1, 160.0, 1.2)
    streak = value_noise((h, w), seed + 2, 400.0, 3.0)
    rng = np.random.default_rng(seed + 3)
    sparkle = rng.standard_normal((h, w)).astype(np.float32)
    v = 1 + grain * (1.1 * fine + 0.6 * mid + 0.4 * streak) + 0.012 * sparkle
    rgb = np.stack([np.full((h, w), c, np.float32) for c in base], axis=2) * v[..., None]
    return rgb


def shade_height(height, light=(-0.45, -0.6, 0.66), specular_power=40, specular=0.6, amb=0.25, diff=0.75):
    """Lambert + Blinn shading of a height field (pixels; y down). Returns (diffuse, specular)."""
    gy, gx = np.gradient(height)
    n = np.stack([-gx, -gy, np.ones_like(height)], axis=2)
    n /= np.linalg.norm(n, axis=2, keepdims=True)
    l = np.array(light, np.float32)
    l /= np.linalg.norm(l)
    hv = l + np.array([0, 0, 1], np.float32)
    hv /= np.linalg.norm(hv)
    d = np.clip((n * l).sum(axis=2), 0, 1)
    s = np.clip((n * hv).sum(axis=2), 0, 1) ** specular_power
    return amb + diff * d, specular * s
