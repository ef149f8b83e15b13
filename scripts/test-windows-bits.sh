#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# One sound on every platform, checked against a second C library and compiler: the plain
# signal path (TAVO_SIGNAL_PATH_ONLY) built natively and with the MinGW-w64 cross compiler
# (Windows, its own C runtime and math library), the Windows build run under Wine. Both print
# digests of the signal path's math functions over every argument the product gives them and
# of renders of a test signal through the chain (tests/platform/SignalDigest.cpp); the two must
# be the same. The Windows objects must import no transcendental function of the C library
# either (tests/dsp/no_math_library_test.sh).
#
#   scripts/test-windows-bits.sh
#
# Needs scripts/install-deps.sh's Windows group (--with-windows: g++-mingw-w64-x86-64-posix,
# wine64). Wine runs in a private prefix inside the build folder, and its server is ended after.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
NATIVE_DIR=${NATIVE_DIR:-$ROOT/build-signal-path}
WINDOWS_DIR=${WINDOWS_DIR:-$ROOT/build-windows-signal-path}
started=$SECONDS

step() { echo; echo "---- windows bits: $* ($(date +%T), $((SECONDS - started)) s)"; }

EXTRA_CMAKE=()
if [[ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]]; then
    EXTRA_CMAKE+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER" -DCMAKE_C_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER")
fi

WINE=$(command -v wine64 || true)
[[ -n "$WINE" ]] || WINE=/usr/lib/wine/wine64
WINESERVER=$(command -v wineserver || true)
[[ -n "$WINESERVER" ]] || WINESERVER=/usr/lib/wine/wineserver
[[ -x "$WINE" ]] || { echo "wine64 is missing: scripts/install-deps.sh --with-windows"; exit 1; }

step "native signal path: build"
cmake -S . -B "$NATIVE_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVO_SIGNAL_PATH_ONLY=ON "${EXTRA_CMAKE[@]}" > /dev/null
cmake --build "$NATIVE_DIR" --target tavo-signal-digest -j"$JOBS"

step "Windows signal path (MinGW-w64): build"
cmake -S . -B "$WINDOWS_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTAVO_SIGNAL_PATH_ONLY=ON "${EXTRA_CMAKE[@]}" > /dev/null
cmake --build "$WINDOWS_DIR" --target tavo-signal-digest -j"$JOBS"
bash tests/dsp/no_math_library_test.sh x86_64-w64-mingw32-nm "$WINDOWS_DIR"/CMakeFiles/TavoSignalPath.dir/source/dsp/*.obj

step "digests: native, and Windows under Wine"
"$NATIVE_DIR/tavo-signal-digest" > "$NATIVE_DIR/signal-digest.txt"
export WINEPREFIX=$WINDOWS_DIR/wineprefix WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
"$WINE" "$WINDOWS_DIR/tavo-signal-digest.exe" 2>"$WINDOWS_DIR/wine.log" | tr -d '\r' > "$WINDOWS_DIR/signal-digest.txt"
"$WINESERVER" -k 2>/dev/null || true
trap - EXIT

paste "$NATIVE_DIR/signal-digest.txt" "$WINDOWS_DIR/signal-digest.txt" | awk '{ printf "%-12s native %s  windows %s\n", $1, $2, $4 }'
if ! cmp -s "$NATIVE_DIR/signal-digest.txt" "$WINDOWS_DIR/signal-digest.txt"; then
    echo "FAIL: the Windows build computes different bits from the native one"
    exit 1
fi
echo "Windows bits: the same as native ($((SECONDS - started)) s)"
