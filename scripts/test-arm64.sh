#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# 64-bit ARM (the Macs the Audio Unit is for, ARM Linux boards), cross-built with Debian's
# toolchains and run under qemu-aarch64 on this x86-64 machine:
#   1. the plain signal path and its JUCE-free tests (tests/dsp), built with GCC and with
#      clang with the product's own flags (TAVO_SIGNAL_PATH_ONLY): the NEON chain kernel,
#      the NEON oversampling lanes and the tangent against the scalar model, bit for bit,
#      and the contraction guard; no import of the C library's transcendental functions, and
#      the digests of the math functions and chain renders (tests/platform) equal to x86-64's;
#   2. the oversampling engine against JUCE's oversamplers (TavoEngineTests), the JUCE
#      modules cross-built with the same flags (GCC);
#   3. tavo-render (GCC) on the demo: the demo file and its render must equal the x86-64
#      ones byte for byte;
#   4. the plug-in formats (VST3, LV2, Standalone) built for arm64, as a build check
#      (scripts/build-arm64-formats.sh).
# The x86-64 side comes from BUILD_DIR (default build/, as scripts/test.sh leaves it); its
# tavo-render is built there if missing.
#
#   scripts/test-arm64.sh                  # everything above
#   TAVO_ARM64_FULL_TABLES=1 scripts/...   # the engine tests' full tables (slow: see below)
#
# Needs scripts/install-deps.sh --with-arm64 (cross compiler, qemu-user, arm64 libraries).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}
ARM_DIR=${ARM_DIR:-$ROOT/build-arm64}
QEMU=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
started=$SECONDS

step() { echo; echo "---- arm64: $* ($(date +%T), $((SECONDS - started)) s)"; }

# Runs a GoogleTest program under the emulator in JOBS shards at once (each emulated
# process uses one core), then prints each shard's report.
run_emulated() {
    local program=$1 logs=$ARM_DIR/logs status=0 i
    local pids=()
    mkdir -p "$logs"
    for ((i = 0; i < JOBS; ++i)); do
        GTEST_TOTAL_SHARDS=$JOBS GTEST_SHARD_INDEX=$i "${QEMU[@]}" "$program" --gtest_brief=1 \
            > "$logs/$(basename "$program").$i.log" 2>&1 &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" || status=1
        cat "$logs/$(basename "$program").$i.log"
    done
    return $status
}

# Launchers (ccache) and other settings pass through, as for the other build folders.
EXTRA_CMAKE=()
if [[ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]]; then
    EXTRA_CMAKE+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER" -DCMAKE_C_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER")
fi

# Emulated, the longest test tables are cut (TAVO_EMULATED_BUILD: a tenth of the signal in
# the chain's equivalence tests, as under the sanitizers, and fewer host conditions in the
# engine's); TAVO_ARM64_FULL_TABLES=1 runs them whole (most of an hour under qemu).
reduced=ON
if [[ "${TAVO_ARM64_FULL_TABLES:-0}" == "1" ]]; then reduced=OFF; fi

# The digests of the signal path's math functions and chain renders (tests/platform), natively:
# every arm64 build must print the same.
NATIVE_SIGNAL_DIR=${NATIVE_SIGNAL_DIR:-$ROOT/build-signal-path}
cmake -S . -B "$NATIVE_SIGNAL_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVO_SIGNAL_PATH_ONLY=ON "${EXTRA_CMAKE[@]}" > /dev/null
cmake --build "$NATIVE_SIGNAL_DIR" --target tavo-signal-digest -j"$JOBS"
"$NATIVE_SIGNAL_DIR/tavo-signal-digest" > "$NATIVE_SIGNAL_DIR/signal-digest.txt"

for compiler in gcc clang; do
    step "signal path with $compiler: build"
    dir=$ARM_DIR/signal-path-$compiler
    cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/aarch64-linux-gnu-$compiler.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DTAVO_SIGNAL_PATH_ONLY=ON -DTAVO_EMULATED_TESTS=$reduced "${EXTRA_CMAKE[@]}" > /dev/null
    cmake --build "$dir" --target TavoSignalPathTests tavo-signal-digest -j"$JOBS"
    bash tests/dsp/no_math_library_test.sh aarch64-linux-gnu-nm "$dir"/CMakeFiles/TavoSignalPath.dir/source/dsp/*.o
    step "signal path with $compiler: tests under qemu-aarch64"
    run_emulated "$dir/TavoSignalPathTests"
    step "signal path with $compiler: digests against x86-64"
    "${QEMU[@]}" "$dir/tavo-signal-digest" > "$dir/signal-digest.txt"
    if ! cmp "$NATIVE_SIGNAL_DIR/signal-digest.txt" "$dir/signal-digest.txt"; then
        paste "$NATIVE_SIGNAL_DIR/signal-digest.txt" "$dir/signal-digest.txt"
        exit 1
    fi
    echo "digests: the same as x86-64 ($(tail -1 "$dir/signal-digest.txt"))"
done

step "plug-in code with JUCE (gcc): build"
dir=$ARM_DIR/juce-gcc
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/aarch64-linux-gnu-gcc.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_TESTS=ON -DTAVO_BUILD_BENCHMARKS=OFF \
    -DTAVO_EMULATED_TESTS=$reduced "${EXTRA_CMAKE[@]}" > /dev/null
cmake --build "$dir" --target TavoEngineTests tavo-render -j"$JOBS"

step "engine against JUCE's oversamplers under qemu-aarch64"
run_emulated "$dir/tests/TavoEngineTests"

step "tavo-render: the demo on arm64 against x86-64, byte for byte"
if [[ ! -x "$BUILD_DIR/tools/render/tavo-render" ]]; then
    cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release > /dev/null
    cmake --build "$BUILD_DIR" --target tavo-render -j"$JOBS"
fi
out=$ARM_DIR/demo
rm -rf "$out"
mkdir -p "$out"
x86=("$BUILD_DIR/tools/render/tavo-render")
arm=("${QEMU[@]}" "$dir/tools/render/tavo-render")
"${x86[@]}" --make-demo "$out/dry-x86_64.wav" --quiet
"${arm[@]}" --make-demo "$out/dry-arm64.wav" --quiet
cmp "$out/dry-x86_64.wav" "$out/dry-arm64.wav"
# The product's settings, then the trims up and the highest oversampling (the chain deepest
# in its non-linear range, every half-band stage running).
for settings in "" "--input 12 --output -6 --oversampling 16x"; do
    # shellcheck disable=SC2086 # the settings are words on purpose
    "${x86[@]}" "$out/dry-x86_64.wav" "$out/wet-x86_64.wav" $settings --quiet
    # shellcheck disable=SC2086
    "${arm[@]}" "$out/dry-x86_64.wav" "$out/wet-arm64.wav" $settings --quiet
    cmp "$out/wet-x86_64.wav" "$out/wet-arm64.wav"
    echo "demo render ${settings:-(product settings)}: identical, $(stat -c %s "$out/wet-arm64.wav") bytes," \
         "sha256 $(sha256sum < "$out/wet-arm64.wav" | cut -c1-16)"
done

step "plug-in formats (VST3, LV2, Standalone): build check"
# The same build folder, so only the format wrappers are compiled here.
ARM_DIR="$ARM_DIR" JOBS="$JOBS" ./scripts/build-arm64-formats.sh

echo "arm64 stage: $((SECONDS - started)) s"
