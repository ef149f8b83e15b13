#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# The measurement sheet: runs test signals through the plug-in's own processor and writes
# docs/measurements.md, its plots (docs/measurements/*.png) and its figures
# (docs/measurements/figures.json).
#
#   scripts/measurements.sh            full sheet with plots and the CPU benchmark (a few minutes)
#   scripts/measurements.sh --check    quick mode for CI: recompute the figures and fail when one
#                                      moved beyond its tolerance from the committed figures.json
#
# BUILD_DIR (default build) is the Release build folder to build the tools in.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}
MODE=${1:-full}

# Debian's python3 has the numpy and matplotlib that install-deps.sh installs; another
# python3 earlier on the PATH may not.
PYTHON=""
for candidate in /usr/bin/python3 python3; do
    if command -v "$candidate" > /dev/null && "$candidate" -c "import numpy, matplotlib" 2> /dev/null; then
        PYTHON=$candidate
        break
    fi
done
if [[ -z "$PYTHON" ]]; then
    echo "measurements: no python3 with numpy and matplotlib; run scripts/install-deps.sh" >&2
    exit 1
fi

SHEET=(env MPLBACKEND=Agg "$PYTHON" tools/measure/sheet/make_sheet.py --measure "$BUILD_DIR/tools/measure/tavo-measure"
       --processes "$JOBS")

case "$MODE" in
    --check)
        cmake --build "$BUILD_DIR" --target tavo-measure -j"$JOBS" > /dev/null
        exec "${SHEET[@]}" --check docs/measurements/figures.json
        ;;
    full)
        if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]] || ! grep -q "TAVO_BUILD_BENCHMARKS:BOOL=ON" "$BUILD_DIR/CMakeCache.txt"; then
            cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_BENCHMARKS=ON > /dev/null
        fi
        cmake --build "$BUILD_DIR" --target tavo-measure TavoBenchmarks -j"$JOBS"
        exec "${SHEET[@]}" --bench "$BUILD_DIR/bench/TavoBenchmarks" --docs docs
        ;;
    *)
        echo "usage: scripts/measurements.sh [--check]" >&2
        exit 2
        ;;
esac
