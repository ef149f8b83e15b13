#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the whole test suite:
#   1. the unit tests (GoogleTest via ctest) in a Release build,
#   2. the same tests under AddressSanitizer + UndefinedBehaviorSanitizer (clang),
#      plus one-minute libFuzzer runs on the saved-state loader and on tavo-render's input reading,
#   3. the concurrency test under ThreadSanitizer,
#   4. the real-host tests (Ardour headless, LV2 validation) against the built bundles,
#   5. the Debian package, installed: lintian, dpkg, the installed tools and the Standalone
#      under JACK,
#   6. 64-bit ARM under emulation (scripts/test-arm64.sh),
#   7. the signal path built for Windows with MinGW-w64 and run under Wine: the same bits as
#      here (scripts/test-windows-bits.sh).
# Set TAVO_QUICK=1 to run only step 1.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

./scripts/install-deps.sh

# The editor tests create windows and fonts: give them a virtual display when there is none.
run_headless() {
    if [[ -z "${DISPLAY:-}" ]]; then xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; else "$@"; fi
}
stage() { echo; echo "==== $* ($(date +%T))"; }

stage "Release build"
# Say what the tests need, whatever an earlier command (build.sh turns the tests off) left in
# the build folder's cache.
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_TESTS=ON -DTAVO_BUILD_BENCHMARKS=ON > /dev/null
cmake --build "$BUILD_DIR" -j"$JOBS"

stage "Unit tests"
# A run that finds no tests is a broken set-up, not a pass.
(cd "$BUILD_DIR" && run_headless ctest --output-on-failure --no-tests=error -j"$JOBS")

if [[ "${TAVO_QUICK:-0}" == "1" ]]; then exit 0; fi

stage "AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_DIR=$ROOT/build-asan
./scripts/configure-sanitizers.sh "$ASAN_DIR"
cmake --build "$ASAN_DIR" --target TavoTests TavoStateFuzzer TavoRenderInputFuzzer -j"$JOBS"

stage "Unit tests under ASan + UBSan"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One process for the whole suite: under the sanitizers start-up dominates per-test runs.
mkdir -p "$ASAN_DIR/test-output"
TAVO_TEST_OUTPUT="$ASAN_DIR/test-output" run_headless "$ASAN_DIR/tests/TavoTests"

# The saved-state loader and tavo-render's reading path (header check, then JUCE's reader over
# the checked view). Each fuzzer is one process on one core, so the two run side by side.
stage "State and render input fuzzing (${FUZZ_SECONDS} s each, side by side)"
fuzz_started=$SECONDS
ASAN_BUILD_DIR=$ASAN_DIR ./scripts/fuzz-state.sh "$FUZZ_SECONDS" > "$ASAN_DIR/fuzz-state.log" 2>&1 &
state_fuzzer=$!
render_status=0
ASAN_BUILD_DIR=$ASAN_DIR ./scripts/fuzz-render.sh "$FUZZ_SECONDS" > "$ASAN_DIR/fuzz-render.log" 2>&1 || render_status=$?
state_status=0
wait "$state_fuzzer" || state_status=$?
echo "-- saved-state loader"; cat "$ASAN_DIR/fuzz-state.log"
echo "-- tavo-render input"; cat "$ASAN_DIR/fuzz-render.log"
if ((state_status != 0 || render_status != 0)); then exit 1; fi
echo "Fuzzing stage: $((SECONDS - fuzz_started)) s"

stage "ThreadSanitizer build and concurrency test"
TSAN_DIR=$ROOT/build-tsan
SANITIZER=thread ./scripts/configure-sanitizers.sh "$TSAN_DIR"
cmake --build "$TSAN_DIR" --target TavoTests -j"$JOBS"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp" \
    run_headless "$TSAN_DIR/tests/TavoTests" --gtest_filter='Concurrency.*:PluginEditor.ClosingWhile*'

if [[ -x tests/host/run-host-tests.sh ]]; then
    stage "Real-host tests"
    run_headless tests/host/run-host-tests.sh "$BUILD_DIR"
fi

# ---- Measurement sheet: the figures of docs/measurements.md, recomputed from the Release
# build's processor, must stay within their stated tolerances of the committed figures.json.
stage "Measurement sheet check"
measurements_started=$SECONDS
BUILD_DIR=$BUILD_DIR JOBS=$JOBS ./scripts/measurements.sh --check
echo "Measurement sheet stage: $((SECONDS - measurements_started)) s"

# The Debian package and the tarball built from the Release build, then the installed package
# itself: lintian and the desktop/AppStream validators, dpkg -i / -r / -P (the machine is left
# as found), lv2info, tavo-render and man from /usr, and the installed Standalone under a JACK
# server of its own with saved and damaged settings (tests/package/run-package-tests.sh).
stage "Installed package tests"
package_started=$SECONDS
tests/package/run-package-tests.sh "$BUILD_DIR"
echo "Package stage: $((SECONDS - package_started)) s"

# 64-bit ARM, the processors of the Macs the Audio Unit is for and of ARM Linux boards: the
# NEON paths against the scalar model and JUCE's oversamplers, the contraction guard, and
# tavo-render's bytes against this machine's, cross-built with GCC and clang and run under
# qemu-aarch64 (scripts/test-arm64.sh). TAVO_SKIP_ARM64=1 leaves the stage out.
if [[ "${TAVO_SKIP_ARM64:-0}" != "1" ]]; then
    stage "64-bit ARM under emulation"
    BUILD_DIR="$BUILD_DIR" JOBS="$JOBS" ./scripts/test-arm64.sh
fi

# Windows: the signal path built with MinGW-w64 (another compiler and C library) and run under
# Wine must compute the same bits as here, for its math functions and for renders through the
# chain (scripts/test-windows-bits.sh). TAVO_SKIP_WINDOWS=1 leaves the stage out.
if [[ "${TAVO_SKIP_WINDOWS:-0}" != "1" ]]; then
    stage "Windows signal path under Wine"
    JOBS="$JOBS" ./scripts/test-windows-bits.sh
fi

# JUCE 8 is the framework of the macOS builds (and the Audio Unit). Build the plug-ins and the
# test suite against the tested release and run the unit tests, so the sources keep working
# on both versions. Only the benchmark and the tools the tests do not need are left out.
JUCE8_ARCHIVE=${JUCE8_ARCHIVE:-$ROOT/../shared/juce/juce-8.0.12.tar.xz}
if [[ -f "$JUCE8_ARCHIVE" ]]; then
    stage "JUCE 8 build and unit tests ($(basename "$JUCE8_ARCHIVE"))"
    juce8_started=$SECONDS
    JUCE8_DIR=$ROOT/build-juce8
    JUCE8_SRC=$JUCE8_DIR/juce-src
    if [[ ! -f "$JUCE8_SRC/.unpacked" || "$JUCE8_ARCHIVE" -nt "$JUCE8_SRC/.unpacked" ]]; then
        rm -rf "$JUCE8_SRC"
        mkdir -p "$JUCE8_SRC"
        tar -xJf "$JUCE8_ARCHIVE" -C "$JUCE8_SRC"
        touch "$JUCE8_SRC/.unpacked"
    fi
    cmake -S . -B "$JUCE8_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVO_JUCE_DIR="$JUCE8_SRC" -DTAVO_BUILD_TESTS=ON -DTAVO_BUILD_BENCHMARKS=OFF > /dev/null
    cmake --build "$JUCE8_DIR" --target TavoKesto_VST3 TavoKesto_LV2 TavoKesto_Standalone TavoTests -j"$JOBS"
    (cd "$JUCE8_DIR" && run_headless ctest --output-on-failure --no-tests=error -j"$JOBS")
    echo "JUCE 8 stage: $((SECONDS - juce8_started)) s"
else
    stage "JUCE 8 build skipped: no archive at $JUCE8_ARCHIVE"
fi

stage "All tests passed"
