#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the tavo-render program itself: what the in-process tests cannot see is the shell
# around the render, i.e. exit codes, what goes to stdout and stderr, and Ctrl-C.
#   command_line_test.sh TAVO_RENDER WORK_DIR
set -uo pipefail

RENDER=$1
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK/files"
cd "$WORK/files"
OUT=$WORK/stdout.txt
ERR=$WORK/stderr.txt

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect CODE MESSAGE -- ARGS...: exit code, one "tavo-render: error:" line naming the
# problem, nothing on stdout, and no file left beside the demo.
expect() {
    local code=$1 message=$2
    shift 3
    local before after
    before=$(ls -A)
    "$RENDER" "$@" > "$OUT" 2> "$ERR"
    local rc=$?
    after=$(ls -A)
    [[ $rc == "$code" ]] || fail "$*: exit code $rc, expected $code"
    [[ $(wc -l < "$ERR") == 1 ]] || fail "$*: stderr is not one line: $(cat "$ERR")"
    grep -q "^tavo-render: error: .*$message" "$ERR" || fail "$*: stderr lacks '$message': $(cat "$ERR")"
    [[ ! -s "$OUT" ]] || fail "$*: wrote to stdout: $(cat "$OUT")"
    [[ $before == "$after" ]] || fail "$*: left files behind: $after"
    rm -f "$OUT" "$ERR"
}

# Help: every option, exit 0.
"$RENDER" --help > "$WORK/help.txt" || fail "--help exit code $?"
for option in --input --output --oversampling --power --state --block --float --quiet --tail --make-demo; do
    grep -q -- "$option" "$WORK/help.txt" || fail "--help does not mention $option"
done

"$RENDER" --make-demo demo.wav --quiet > "$OUT" || fail "--make-demo exit code $?"
[[ -s demo.wav && ! -s "$OUT" ]] || fail "--make-demo did not write demo.wav quietly"
rm -f "$OUT"

# A render: one summary line on stdout; stderr is no terminal here, so no progress bar.
"$RENDER" demo.wav out.wav > "$OUT" 2> "$ERR" || fail "render exit code $?"
[[ $(wc -l < "$OUT") == 1 ]] || fail "summary is not one line: $(cat "$OUT")"
grep -q "x real time" "$OUT" || fail "summary lacks the real-time factor: $(cat "$OUT")"
[[ ! -s "$ERR" ]] || fail "stderr not empty without a terminal: $(cat "$ERR")"
[[ -s out.wav ]] || fail "no out.wav"
"$RENDER" demo.wav out.wav --quiet > "$OUT" || fail "--quiet exit code $?"
[[ ! -s "$OUT" ]] || fail "--quiet printed: $(cat "$OUT")"
rm -f "$OUT" "$ERR" out.wav

expect 2 "unknown option --nope" -- demo.wav out.wav --nope
expect 2 "out of range: allowed -18 to +18 dB" -- demo.wav out.wav --output 24
expect 2 "overwrite the input" -- demo.wav ./demo.wav
expect 1 "input file not found" -- missing.wav out.wav
expect 1 "not a supported audio file" -- "$RENDER" out.wav

# Stopped in the middle (SIGTERM: a background job of a script ignores SIGINT): exit 1, and neither the output nor the temporary file remains.
# One-sample blocks at 16x make the render slow enough to be caught running.
"$RENDER" demo.wav slow.wav --block 1 --oversampling 16x > /dev/null 2> "$ERR" &
pid=$!
sleep 1
if kill -0 "$pid" 2> /dev/null; then
    kill -TERM "$pid"
    wait "$pid"
    rc=$?
    [[ $rc == 1 ]] || fail "interrupted render exit code $rc"
    grep -q "^tavo-render: error: interrupted" "$ERR" || fail "interrupt message: $(cat "$ERR")"
    [[ $(ls -A) == demo.wav ]] || fail "interrupted render left files: $(ls -A)"
else
    wait "$pid"
    fail "the slow render finished within a second; cannot test the interruption"
fi

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all command-line checks passed"
