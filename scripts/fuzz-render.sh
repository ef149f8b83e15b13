#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes tavo-render's reading path (our header check, then JUCE's reader over the checked
# view) with libFuzzer (clang, AddressSanitizer + UBSan).
#   scripts/fuzz-render.sh [SECONDS]     default 60; 0 runs until stopped
# Uses the sanitizer build in build-asan (built by scripts/test.sh, or here if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_TO_RUN=${1:-60}
BUILD_DIR=${ASAN_BUILD_DIR:-$ROOT/build-asan}
JOBS=${JOBS:-$(nproc)}
FUZZER=$BUILD_DIR/tests/TavoRenderInputFuzzer

if [[ ! -x "$FUZZER" ]]; then
    "$ROOT/scripts/configure-sanitizers.sh" "$BUILD_DIR"
    cmake --build "$BUILD_DIR" --target TavoRenderInputFuzzer -j"$JOBS"
fi

WORK="$BUILD_DIR/fuzz-render"
mkdir -p "$WORK/corpus" "$WORK/artifacts"
# Seeds: valid and broken WAV, BWF, RF64, AIFF and AIFF-C files from the test-file script,
# plus every input that once broke the reading path (tests/fuzz/render-regressions).
rm -rf "$WORK/generated"
python3 "$ROOT/tests/tools/render/make_test_files.py" "$WORK/generated" > /dev/null
mkdir -p "$WORK/seeds"
cp "$WORK/generated/valid/"* "$WORK/generated/hostile/"* "$WORK/seeds/"

ARGS=(-max_len=8192 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 -print_final_stats=1 -artifact_prefix="$WORK/artifacts/")
if [[ "$SECONDS_TO_RUN" != "0" ]]; then ARGS+=(-max_total_time="$SECONDS_TO_RUN"); fi
# The chunk ids and format codes of the two containers.
ARGS+=(-dict="$ROOT/tests/fuzz/render.dict")

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$FUZZER" "${ARGS[@]}" "$WORK/corpus" "$WORK/seeds" "$ROOT/tests/fuzz/render-regressions" 2>&1 | tee "$WORK/last-run.log" | grep -E "^#[0-9]+[[:space:]]+(INITED|DONE)|stat::|ERROR|SUMMARY" || true
if grep -qE "ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error|render input fuzzer:" "$WORK/last-run.log"; then
    echo "fuzz-render: the fuzzer found a problem, see $WORK/last-run.log and $WORK/artifacts" >&2
    exit 1
fi
