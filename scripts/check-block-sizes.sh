#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Small host blocks must cost about what large ones cost: runs the benchmark's block-size
# table (processBlock, stereo, 48 kHz, still trims) at 32- and 512-sample blocks for every
# oversampling choice and fails when a choice's cost per frame at 32 exceeds LIMIT (1.15)
# times its cost at 512. The repetitions of all ten run interleaved in random order, each
# figure is the fastest of its repetitions, and a failing run is measured once more before it
# counts: other work on the machine only ever slows a measurement down, and the interleaving
# spreads a busy spell over both sizes. About half a minute.
#
#   scripts/check-block-sizes.sh [BUILD_DIR]     (the benchmark built: target TavoBenchmarks)
#
# A stage of scripts/test.sh, after the unit tests.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
LIMIT=${LIMIT:-1.15}
BENCH=$BUILD_DIR/bench/TavoBenchmarks
if [[ ! -x "$BENCH" ]]; then
    echo "no $BENCH: build the target TavoBenchmarks (-DTAVO_BUILD_BENCHMARKS=ON)" >&2
    exit 1
fi

measure() {
    "$BENCH" --benchmark_filter='^blockSizeBenchmark/[0-9]+/(32|512)/0$' \
        --benchmark_repetitions=15 --benchmark_min_time=0.05 --benchmark_enable_random_interleaving=true 2>&1
}

# Prints the table; succeeds when every choice is within the limit.
check() {
    local output
    output=$(measure)
    awk -v limit="$LIMIT" '
        /^processBlock, still trims/ { table = 1; next }
        /^processBlock, gliding trims/ { table = 0 }
        table && $1 == "size-ratio" {
            # slot, ns at 16 32 64 128 512, then the ratios 16/512 32/512 64/512 128/512
            ratio = $9
            verdict = (ratio != "-" && ratio + 0 <= limit + 0) ? "ok" : "TOO SLOW"
            if (verdict != "ok") failed = 1
            printf "%-4s 32-sample blocks: %s ns/frame, 512: %s ns/frame, ratio %s (limit %s) %s\n", $2, $4, $7, ratio, limit, verdict
            seen++
        }
        END { if (seen != 5) { print "expected 5 choices in the table, found " seen; exit 1 } exit failed }
    ' <<< "$output"
}

if check; then
    exit 0
fi
echo "over the limit: measuring once more"
check
