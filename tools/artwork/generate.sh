#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates every picture in resources/artwork from the scripts in this folder.
#   tools/artwork/generate.sh            render everything (a few minutes)
#   ARTWORK_FORCE=1 tools/artwork/generate.sh   also redo renders that look up to date
# A render is reused when it is newer than its scene and the shared includes.
# 3D parts are ray-traced with POV-Ray (pov/*.pov), flat parts are painted with
# numpy + PIL (*.py). Intermediate renders go to build-artwork/ (not committed);
# the finished PNGs are written to resources/artwork/ and checked at the end; the
# application icons (resources/icons/hicolor/) are made from them.
# Install the tools first with tools/artwork/install-tools.sh.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="$ROOT/build-artwork"
OUT="$ROOT/resources/artwork"
PY=/usr/bin/python3
JOBS="${ARTWORK_JOBS:-2}"

for tool in povray "$PY"; do
  command -v "$tool" >/dev/null || { echo "generate: $tool missing, run tools/artwork/install-tools.sh" >&2; exit 1; }
done

mkdir -p "$BUILD/render" "$OUT"
start=$(date +%s)

# One POV-Ray render: pov <scene> <output png> <width> <height> [Declare=...]
# On a busy machine POV-Ray now and then fails to start its worker threads,
# so a failed render is retried before giving up.
pov() {
  local scene=$1 out=$2 w=$3 h=$4; shift 4
  local attempt
  if [[ "${ARTWORK_FORCE:-0}" != 1 && -s "$out" && "$out" -nt "$HERE/pov/$scene" \
        && "$out" -nt "$HERE/pov/common.inc" && "$out" -nt "$HERE/pov/knob.inc" ]]; then
    return 0  # render is up to date
  fi
  for attempt in 1 2 3; do
    if nice -n 10 povray +I"$HERE/pov/$scene" +L"$HERE/pov" "$@" +W"$w" +H"$h" \
         +A0.02 +AM2 +R3 -J +UA +FN +Q9 -D -GA +O"$out" >/dev/null 2>"$out.log"; then
      return 0
    fi
    sleep 2
  done
  cat "$out.log" >&2
  return 1
}

# Frames of a strip, split over $JOBS parallel POV-Ray processes.
strip() {
  local scene=$1 prefix=$2 size=$3
  local per=$(( (128 + JOBS - 1) / JOBS )) pids=()
  for ((j = 0; j < JOBS; j++)); do
    (
      for ((f = j * per; f < (j + 1) * per && f < 128; f++)); do
        pov "$scene" "$(printf '%s%03d.png' "$prefix" "$f")" "$size" "$size" Declare=Frame=$f
      done
    ) &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
}

R="$BUILD/render"
# ARTWORK_ONLY=hidpi renders and composes only the high-density set (resources/artwork/hidpi),
# ARTWORK_ONLY=1x only the catalogue itself; by default both.
ONLY="${ARTWORK_ONLY:-all}"

if [[ "$ONLY" != hidpi ]]; then
echo "generate: rendering single parts"
pov knob_body.pov        "$R/knob_body_640.png" 640 640 Declare=HalfW=1.063 Declare=HalfH=1.063 &
pov knob_body.pov        "$R/knob_body_392.png" 392 392 Declare=HalfW=1.0 Declare=HalfH=1.0
wait
pov knob_body.pov        "$R/knob_large_676.png" 676 616 Declare=HalfW=1.1267 Declare=HalfH=1.0267 &
pov lever.pov            "$R/lever_frequency.png" 380 568 Declare=Style=1 Declare=HalfW=0.95 Declare=HalfH=1.42
wait
pov lever.pov            "$R/lever_oversampling.png" 392 604 Declare=Style=2 Declare=HalfW=0.98 Declare=HalfH=1.51 &
pov pilot_lamp.pov       "$R/pilot_lamp_324.png" 324 324 Declare=HalfW=1.0 Declare=HalfH=1.0
wait
pov knob_lampring.pov    "$R/lampring_sheet.png" 360 360 Declare=Frame=80 &
pov knob_chickenhead.pov "$R/chickenhead_sheet.png" 256 256 Declare=Frame=40
wait

echo "generate: rendering the lamp-ring strip (128 frames)"
mkdir -p "$R/lampring" "$R/chickenhead"
strip knob_lampring.pov "$R/lampring/f" 128
echo "generate: rendering the pointer-knob strip (128 frames, at twice the size)"
strip knob_chickenhead.pov "$R/chickenhead/f" 128

echo "generate: compositing"
"$PY" "$HERE/make_parts.py" "$BUILD" "$OUT"
"$PY" "$HERE/make_flat.py" "$BUILD" "$OUT"
"$PY" "$HERE/make_sheet.py" "$BUILD" "$OUT"
"$PY" "$HERE/make_icons.py" "$OUT" "$ROOT/resources/icons"
fi

# The high-density set: the parts the window actually draws, again at the density a 2x display
# needs (see make_hidpi.py for each part's density and why). The lamp-ring frames are rendered
# anew at 200 pixels from the same scene; everything else is composed from the renders above
# or painted again at the higher size.
if [[ "$ONLY" != 1x ]]; then
  mkdir -p "$OUT/hidpi" "$R/lampring_200"
  if [[ ! -s "$R/pilot_lamp_324.png" ]]; then
    pov pilot_lamp.pov "$R/pilot_lamp_324.png" 324 324 Declare=HalfW=1.0 Declare=HalfH=1.0
  fi
  echo "generate: rendering the lamp-ring strip at 200 pixels a frame (128 frames)"
  strip knob_lampring.pov "$R/lampring_200/f" 200
  echo "generate: composing the high-density set"
  "$PY" "$HERE/make_hidpi.py" "$BUILD" "$OUT/hidpi"
fi

"$PY" "$HERE/check_artwork.py" "$OUT" --contact-sheet "$BUILD/contact_sheet.png"
echo "generate: done in $(( $(date +%s) - start )) s"
