#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Build check: the plug-in formats (VST3, LV2, Standalone) and tavo-render cross-built for
# 64-bit ARM Linux with Debian's GCC cross compiler, in the same build folder as
# scripts/test-arm64.sh (so after that script only the format wrappers are compiled).
# Build steps that run a program built here (such as the LV2 bundle's description) run it
# under qemu-aarch64 through the toolchain file's CMAKE_CROSSCOMPILING_EMULATOR.
#
#   scripts/build-arm64-formats.sh [targets...]    # default: every format and tavo-render
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
ARM_DIR=${ARM_DIR:-$ROOT/build-arm64}
dir=$ARM_DIR/juce-gcc
started=$SECONDS

targets=("$@")
every_format=0
if ((${#targets[@]} == 0)); then
    targets=(TavoKesto_VST3 TavoKesto_LV2 TavoKesto_Standalone tavo-render)
    every_format=1
fi

EXTRA_CMAKE=()
if [[ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]]; then
    EXTRA_CMAKE+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER" -DCMAKE_C_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER")
fi
# The same settings as scripts/test-arm64.sh's build, so the two share every object.
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/aarch64-linux-gnu-gcc.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_TESTS=ON -DTAVO_BUILD_BENCHMARKS=OFF "${EXTRA_CMAKE[@]}" > /dev/null
cmake --build "$dir" --target "${targets[@]}" -j"$JOBS"

artefacts=$dir/source/TavoKesto_artefacts/Release
for f in "$artefacts/VST3/Tavo Kesto.vst3/Contents/aarch64-linux/Tavo Kesto.so" \
         "$artefacts/LV2/Tavo Kesto.lv2/libTavo Kesto.so" \
         "$artefacts/Standalone/Tavo Kesto" \
         "$dir/tools/render/tavo-render"; do
    if [[ ! -e "$f" ]]; then
        ((every_format)) || continue
        echo "arm64 formats: missing ${f#"$ROOT"/}" >&2
        exit 1
    fi
    echo "  $(file -b "$f" | cut -d, -f1-2): ${f#"$ROOT"/}"
done
echo "arm64 formats: $((SECONDS - started)) s"
