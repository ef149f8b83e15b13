#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures a clang build with AddressSanitizer + UndefinedBehaviorSanitizer and the
# libFuzzer target (BUILD_DIR defaults to build-asan), or with ThreadSanitizer when
# SANITIZER=thread (BUILD_DIR defaults to build-tsan).
set -euo pipefail
cd "$(dirname "$0")/.."
SANITIZER=${SANITIZER:-address,undefined}
if [[ "$SANITIZER" == "thread" ]]; then
    BUILD_DIR=${1:-$PWD/build-tsan}
    EXTRA=(-DTAVO_BUILD_FUZZERS=OFF)
else
    BUILD_DIR=${1:-$PWD/build-asan}
    EXTRA=(-DTAVO_BUILD_FUZZERS=ON)
fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DTAVO_SANITIZERS="$SANITIZER" -DTAVO_BUILD_BENCHMARKS=OFF "${EXTRA[@]}" > /dev/null
