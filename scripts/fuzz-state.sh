#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes the saved-state loader with libFuzzer (clang, AddressSanitizer + UBSan).
#   scripts/fuzz-state.sh [SECONDS]     default 60; 0 runs until stopped
# Uses the sanitizer build in build-asan (built by scripts/test.sh, or here if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_TO_RUN=${1:-60}
BUILD_DIR=${ASAN_BUILD_DIR:-$ROOT/build-asan}
JOBS=${JOBS:-$(nproc)}

if [[ ! -x "$BUILD_DIR/tests/TavoStateFuzzer" ]]; then
    "$ROOT/scripts/configure-sanitizers.sh" "$BUILD_DIR"
    cmake --build "$BUILD_DIR" --target TavoStateFuzzer -j"$JOBS"
fi

WORK="$BUILD_DIR/fuzz"
mkdir -p "$WORK/corpus" "$WORK/seeds" "$WORK/artifacts"
# Real saved blocks as seeds, written by the fuzzer binary itself, plus every input that
# once broke the loader (tests/fuzz/regressions; libFuzzer only reads that folder).
TAVO_FUZZ_WRITE_SEEDS="$WORK/seeds" "$BUILD_DIR/tests/TavoStateFuzzer" -runs=0 "$WORK/seeds" > /dev/null 2>&1 || true

ARGS=(-max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$WORK/artifacts/")
if [[ "$SECONDS_TO_RUN" != "0" ]]; then ARGS+=(-max_total_time="$SECONDS_TO_RUN"); fi
# A dictionary of the block's own words helps the fuzzer reach the XML paths quickly.
ARGS+=(-dict="$ROOT/tests/fuzz/state.dict")

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
"$BUILD_DIR/tests/TavoStateFuzzer" "${ARGS[@]}" "$WORK/corpus" "$WORK/seeds" "$ROOT/tests/fuzz/regressions" 2>&1 | tee "$WORK/last-run.log" | grep -E "^#[0-9]+[[:space:]]+(INITED|DONE)|stat::|ERROR|SUMMARY" || true
if grep -qE "ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error|state fuzzer:" "$WORK/last-run.log"; then
    echo "fuzz-state: the fuzzer found a problem, see $WORK/last-run.log and $WORK/artifacts" >&2
    exit 1
fi
