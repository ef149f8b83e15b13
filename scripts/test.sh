#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the whole test suite:
#   1. the unit tests (GoogleTest via ctest) in a Release build, and the small-block cost check
#      on the same build (scripts/check-block-sizes.sh),
#   2. the same tests under AddressSanitizer + UndefinedBehaviorSanitizer (clang),
#      plus one-minute libFuzzer runs on the saved-state loader and on tavo-render's input reading,
#   3. the concurrency test under ThreadSanitizer,
#   4. the real-host tests (Ardour headless, LV2 validation) against the built bundles,
#   5. the Debian package, installed: lintian, dpkg, the installed tools and the Standalone
#      under JACK,
#   6. 64-bit ARM under emulation (scripts/test-arm64.sh),
#   7. 64-bit Windows under Wine: the signal path built with MinGW-w64 computes the same bits
#      as here (scripts/test-windows-bits.sh), then the Windows build, renderer and installer
#      (scripts/test-windows.sh).
# Set TAVO_QUICK=1 to run only step 1; TAVO_SKIP_ARM64=1 and TAVO_SKIP_WINDOWS=1 leave those
# stages (and their tools) out.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

# The tests' own packages and the hosts, and the cross tools of the stages that run.
deps_groups=(--with-tests --with-hosts)
if [[ "${TAVO_SKIP_ARM64:-0}" != "1" ]]; then deps_groups+=(--with-arm64); fi
if [[ "${TAVO_SKIP_WINDOWS:-0}" != "1" ]]; then deps_groups+=(--with-windows); fi
./scripts/install-deps.sh "${deps_groups[@]}"

# The editor tests create windows and fonts: give them a virtual display when there is none.
run_headless() {
    if [[ -z "${DISPLAY:-}" ]]; then xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; else "$@"; fi
}
stage() { echo; echo "==== $* ($(date +%T))"; }

stage "Release build"
# Say what the tests need, whatever an earlier command (build.sh turns the tests off) left in
# the build folder's cache.
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_TESTS=ON -DTAVO_BUILD_BENCHMARKS=ON > /dev/null
cmake --build "$BUILD_DIR" -j"$JOBS" 2>&1 | tee "$BUILD_DIR/build.log"
# No warning from our own files: with JUCE 7 they are also built with the warnings JUCE 8
# adds (cmake/NewerJuceWarnings.cmake), so this catches what only the macOS build would show.
# Warnings located in JUCE's own files are JUCE's.
if grep -E "^$ROOT/(source|tools|tests|bench)/[^:]+:[0-9]+:[0-9]+: warning:" "$BUILD_DIR/build.log"; then
    echo "warnings from our own files (above)" >&2
    exit 1
fi

stage "Unit tests"
# A run that finds no tests is a broken set-up, not a pass.
(cd "$BUILD_DIR" && run_headless ctest --output-on-failure --no-tests=error -j"$JOBS")

# Small host blocks cost about what large ones cost: processBlock per frame at 32-sample
# blocks within 1.15 times its cost at 512 for every oversampling choice (the benchmark's
# block-size table, interleaved repetitions, the fastest of each, measured once more before a
# failure counts; about half a minute). Not a timed test: only the ratios count.
stage "Small host blocks"
./scripts/check-block-sizes.sh "$BUILD_DIR"

# The window on virtual displays at 1x and 2x, told their scale as Linux desktops tell it:
# the scale reaches the paint and the parts come from the density it asks for.
stage "Window on 1x and 2x displays"
tests/editor-display/run.sh "$BUILD_DIR"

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

# 64-bit Windows, first the signal path built with MinGW-w64 (another compiler and C library)
# and run under Wine, which must compute the same bits as here, for its math functions and
# for renders through the chain (scripts/test-windows-bits.sh); then the VST3, the Standalone,
# tavo-render and the installer cross-built with MinGW-w64 against Debian's JUCE 7, run under
# Wine in a prefix of the build tree: the signal path's and the engine's tests, tavo-render.exe
# byte for byte against this machine's, and the installer installing and uninstalling silently
# (scripts/test-windows.sh). TAVO_SKIP_WINDOWS=1 leaves the stage out.
if [[ "${TAVO_SKIP_WINDOWS:-0}" != "1" ]]; then
    stage "Windows signal path under Wine"
    JOBS="$JOBS" ./scripts/test-windows-bits.sh
    stage "64-bit Windows under Wine"
    BUILD_DIR="$BUILD_DIR" JOBS="$JOBS" ./scripts/test-windows.sh
fi

stage "All tests passed"
