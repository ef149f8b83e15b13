#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the pictures of the window in docs/ with tavo-editor-snapshot:
#   docs/editor.png                   the README's picture: the opening size at 2x
#   docs/hidpi/{opening,largest}-{2x,3x}.png   the window at 2x and 3x display density
#   docs/hidpi/before-after.png       a meter face and a trim knob at 400 %: drawn from the
#                                     catalogue pictures alone (as before the dense set) and
#                                     from the densities the window now picks, at 2x
#   scripts/editor-pictures.sh [BUILD_DIR]      (after building tavo-editor-snapshot)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
SNAP="$BUILD_DIR/tools/editor-snapshot/tavo-editor-snapshot"
[[ -x "$SNAP" ]] || { echo "build tavo-editor-snapshot first" >&2; exit 1; }
run() { if [[ -z "${DISPLAY:-}" ]]; then xvfb-run -a "$@"; else "$@"; fi; }

STATE=(--input 4.5 --output -3 --oversampling 2 --power on --in-level 0.45,0.4 --out-level 0.62,0.58 --no-resizer)
mkdir -p docs/hidpi
run "$SNAP" "${STATE[@]}" --size 1224x194 --scale 2 -o docs/editor.png
for scale in 2 3; do
    run "$SNAP" "${STATE[@]}" --size 1224x194 --scale "$scale" -o "docs/hidpi/opening-${scale}x.png"
    run "$SNAP" "${STATE[@]}" --size 1536x244 --scale "$scale" -o "docs/hidpi/largest-${scale}x.png"
done

# Crops in window pixels of the opening size: the input meter and the input knob.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for what in meter knob; do
    crop=$([[ $what == meter ]] && echo 290,16,207,132 || echo 85,48,82,82)
    run "$SNAP" "${STATE[@]}" --size 1224x194 --scale 2 --crop "$crop" --catalogue-only -o "$tmp/$what-before.png"
    run "$SNAP" "${STATE[@]}" --size 1224x194 --scale 2 --crop "$crop" -o "$tmp/$what-after.png"
done
/usr/bin/python3 - "$tmp" docs/hidpi/before-after.png <<'PY'
import sys
from PIL import Image, ImageDraw
tmp, out = sys.argv[1], sys.argv[2]
rows = []
for what in ("meter", "knob"):
    pair = [Image.open("%s/%s-%s.png" % (tmp, what, when)).convert("RGB") for when in ("before", "after")]
    # 400 % of the window's pixels: the 2x picture enlarged twice more, pixel for pixel.
    rows.append([p.resize((p.width * 2, p.height * 2), Image.NEAREST) for p in pair])
gap, label = 16, 28
width = max(r[0].width + r[1].width for r in rows) + 3 * gap
height = sum(r[0].height for r in rows) + len(rows) * (gap + label) + gap
sheet = Image.new("RGB", (width, height), (30, 31, 30))
d = ImageDraw.Draw(sheet)
y = gap
for r in rows:
    d.text((gap, y + 6), "catalogue pictures only (before)", fill=(220, 220, 210))
    d.text((2 * gap + r[0].width, y + 6), "densities chosen for 2x (now)", fill=(220, 220, 210))
    y += label
    sheet.paste(r[0], (gap, y))
    sheet.paste(r[1], (2 * gap + r[0].width, y))
    y += r[0].height + gap
sheet.save(out, optimize=True)
PY
ls -la docs/editor.png docs/hidpi/
