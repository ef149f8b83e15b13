#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# 64-bit Windows, cross-built on this machine (scripts/build-windows.sh) and run under Wine in
# a prefix of its own inside the build tree:
#   1. the signal path's tests (tests/dsp, TAVO_SIGNAL_PATH_ONLY) and the oversampling engine
#      and contraction guard with JUCE (TavoEngineTests), built for Windows;
#   2. tavo-render.exe against the Linux build's tavo-render (tests/windows/render_test.sh):
#      renders byte for byte, the hostile files' errors, names, replacing, -j;
#   3. the installer: silent install, the files in their places and the uninstaller
#      registered; while installed, the VST3 in our own VST3 host built for Windows against
#      the Linux build (tests/windows/vst3_host_test.sh); silent uninstall, nothing left.
# The Linux side comes from BUILD_DIR (default build/); what it lacks is built.
# Wine and the programs it starts are ended when the stage ends, whatever happens.
#
# Needs scripts/install-deps.sh --with-windows (scripts/build-windows.sh runs it).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
WINDOWS_DIR=${WINDOWS_DIR:-$ROOT/build-windows}
JOBS=${JOBS:-$(nproc)}
started=$SECONDS

step() { echo; echo "---- windows: $* ($(date +%T), $((SECONDS - started)) s)"; }

# A display for what opens windows under Wine; the whole stage runs inside one Xvfb, as large
# as a 4K monitor so the editor at 192 dpi (2444 pixels wide) fits on it.
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 3840x2160x24" "$0" "$@"
fi

step "build (VST3, Standalone, tavo-render, installer, test programs)"
WINDOWS_DIR="$WINDOWS_DIR" JOBS="$JOBS" TAVO_WINDOWS_TESTS=ON TAVO_WINDOWS_TARGETS="TavoEngineTests tavo-vst3-host" \
    ./scripts/build-windows.sh

EXTRA_CMAKE=()
if [[ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]]; then
    EXTRA_CMAKE+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER" -DCMAKE_C_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER")
fi
signal_dir=$WINDOWS_DIR/signal-path
cmake -S . -B "$signal_dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTAVO_SIGNAL_PATH_ONLY=ON "${EXTRA_CMAKE[@]}" > /dev/null
cmake --build "$signal_dir" --target TavoSignalPathTests -j"$JOBS"

# The Linux side of the comparisons: tavo-render, the VST3, the editor's picture and our VST3
# host (built only here), from the main build.
step "Linux side: tavo-render, VST3, editor snapshot, VST3 host"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_VST3_HOST=ON > /dev/null
cmake --build "$BUILD_DIR" --target tavo-render TavoKesto_VST3 tavo-editor-snapshot tavo-vst3-host -j"$JOBS"
WINDOWS_HOST=$WINDOWS_DIR/tests/vst3-host/tavo-vst3-host_artefacts/Release/tavo-vst3-host.exe

# ---- Wine: a prefix of its own, quiet, without the .NET and HTML engines it would offer to fetch.
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINE WINESERVER WINEPREFIX=$WINDOWS_DIR/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
end_wine() { "$WINESERVER" -k 2> /dev/null || true; }
trap end_wine EXIT
step "Wine prefix ($WINEPREFIX)"
# A fresh prefix each run: the installer test must start from a clean machine.
rm -rf "$WINEPREFIX"
"$WINE" wineboot --init > "$WINDOWS_DIR/wineboot.log" 2>&1 || { cat "$WINDOWS_DIR/wineboot.log"; exit 1; }
"$WINESERVER" -w
"$WINE" --version

# Runs a GoogleTest program under Wine in JOBS shards at once, then prints each report.
run_tests() {
    local program=$1 logs=$WINDOWS_DIR/test-logs status=0 i
    local pids=()
    mkdir -p "$logs"
    for ((i = 0; i < JOBS; ++i)); do
        GTEST_TOTAL_SHARDS=$JOBS GTEST_SHARD_INDEX=$i "$WINE" "$program" --gtest_brief=1 \
            > "$logs/$(basename "$program").$i.log" 2>&1 &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" || status=1
        tr -d '\r' < "$logs/$(basename "$program").$i.log"
    done
    return $status
}

step "signal path tests (tests/dsp) on Windows"
run_tests "$signal_dir/TavoSignalPathTests.exe"

step "engine against JUCE's oversamplers, contraction guard, on Windows"
run_tests "$WINDOWS_DIR/tests/TavoEngineTests.exe"

step "tavo-render.exe against Linux"
bash tests/windows/render_test.sh "$BUILD_DIR/tools/render/tavo-render" "$WINDOWS_DIR/tools/render/tavo-render.exe" \
    "$WINDOWS_DIR/render-test"

step "installer: silent install, the VST3 in our VST3 host against Linux, silent uninstall"
bash tests/windows/installer_test.sh "$(ls "$WINDOWS_DIR"/TavoKesto-*-Setup.exe)" \
    bash tests/windows/vst3_host_test.sh "$BUILD_DIR" "$WINDOWS_HOST" "$WINDOWS_DIR/vst3-host-test"

end_wine
trap - EXIT
echo "Windows stage: $((SECONDS - started)) s"
