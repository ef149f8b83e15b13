# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""compare_pictures.py SCREENSHOT.png REFERENCE.png [OTHER.png]: exit 0 when a screenshot of
the editor shows the faceplate of the reference picture (the Linux build's rendering of the
window at the same size and settings). Fonts differ between the systems and the screen may
dither, so the pictures are not compared exactly: nearly every pixel must be close, and the
whole must correlate. With OTHER (the same window in another state, e.g. a knob elsewhere),
where REFERENCE and OTHER differ the screenshot must be far closer to REFERENCE: it shows
that state, not the other. Prints the figures either way."""

import sys

import numpy as np
from PIL import Image


def load(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.float64)


def main():
    shot = load(sys.argv[1])
    ref = load(sys.argv[2])
    if shot.shape != ref.shape:
        print(f"sizes differ: {shot.shape[1]}x{shot.shape[0]} against {ref.shape[1]}x{ref.shape[0]}")
        return 1
    diff = np.abs(shot - ref).max(axis=2)
    close = float((diff <= 48).mean())
    mean = float(diff.mean())
    a, b = shot.mean(axis=2).ravel(), ref.mean(axis=2).ravel()
    correlation = float(np.corrcoef(a, b)[0, 1]) if a.std() > 0 and b.std() > 0 else 0.0
    ok = close >= 0.95 and mean <= 12 and correlation >= 0.95
    print(f"  {sys.argv[1]}: {close * 100:.1f} % of pixels within 48 levels, mean difference {mean:.1f}, "
          f"correlation {correlation:.3f}{'' if ok else ' (too far from the faceplate)'}")
    if ok and len(sys.argv) > 3:
        other = load(sys.argv[3])
        changed = np.abs(ref - other).max(axis=2) > 48
        to_ref = float(np.abs(shot - ref).max(axis=2)[changed].mean())
        to_other = float(np.abs(shot - other).max(axis=2)[changed].mean())
        ok = changed.sum() > 0 and to_ref * 4 < to_other
        print(f"  where the two states differ ({int(changed.sum())} pixels): mean difference {to_ref:.1f} "
              f"to the expected state, {to_other:.1f} to the other{'' if ok else ' (shows the wrong state)'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
