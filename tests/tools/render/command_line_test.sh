#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the tavo-render program itself: what the in-process tests cannot see is the shell
# around the render, i.e. exit codes, what goes to stdout and stderr, and Ctrl-C.
#   command_line_test.sh TAVO_RENDER WORK_DIR
set -uo pipefail

RENDER=$(realpath "$1")
WORK=$2
HERE=$(cd "$(dirname "$0")" && pwd)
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

# Hostile files (tests/tools/render/make_test_files.py reproduces every fault JUCE's readers
# had on crafted files): each is refused with its one-line message, or rendered when its only
# fault is in a metadata chunk we skip unread. Under a 1 GB address-space limit, as on a
# machine that does not overcommit, and with a time limit per file: the promise is an answer
# within a second; 3 s leaves room for a loaded CI machine.
python3 "$HERE/make_test_files.py" "$WORK/fixtures"
slowest=0
while IFS=$'\t' read -r name expected; do
    in="$WORK/fixtures/$name"
    out="$WORK/fixture-out.${name##*.}"
    rm -f "$out"
    started=$(date +%s%N)
    ( ulimit -v 1048576; timeout -s KILL 20 "$RENDER" "$in" "$out" --quiet --oversampling OFF ) > "$OUT" 2> "$ERR"
    rc=$?
    ms=$(( ($(date +%s%N) - started) / 1000000 ))
    (( ms > slowest )) && slowest=$ms
    (( ms < 3000 )) || fail "$name: took $ms ms"
    if [[ $expected == rendered ]]; then
        [[ $rc == 0 && -s "$out" ]] || fail "$name: not rendered (exit $rc): $(cat "$ERR")"
    else
        [[ $rc == 1 ]] || fail "$name: exit code $rc, expected 1: $(cat "$ERR")"
        [[ $(wc -l < "$ERR") == 1 ]] || fail "$name: stderr is not one line: $(cat "$ERR")"
        grep -qF -- "$expected" "$ERR" || fail "$name: stderr lacks '$expected': $(cat "$ERR")"
        [[ ! -e "$out" ]] || fail "$name: left an output"
    fi
done < "$WORK/fixtures/expected.tsv"
rm -f "$WORK"/fixture-out.*
echo "hostile and valid fixtures: slowest answer $slowest ms"

# The batch form: a folder with one broken file among good ones renders the others, exits 1,
# names the broken one in the table (stdout) and on stderr.
mkdir -p "$WORK/batch-in"
cp "$WORK/fixtures/valid/"*.wav "$WORK/fixtures/valid/"*.aif "$WORK/batch-in/"
cp "$WORK/fixtures/hostile/aiff-comm-0-bits.aif" "$WORK/batch-in/zero-bits.aif"
"$RENDER" "$WORK/batch-in" -o "$WORK/batch-out" -j 2 --oversampling OFF > "$OUT" 2> "$ERR"
rc=$?
[[ $rc == 1 ]] || fail "batch with a broken file: exit code $rc"
grep -q "zero-bits.aif .*FAILED: 0-bit integer samples" "$OUT" || fail "batch table lacks the failure: $(cat "$OUT")"
grep -q "8 of 9 files rendered, 1 failed" "$OUT" || fail "batch table lacks the count: $(cat "$OUT")"
[[ $(grep -c "tavo-render: error:" "$ERR") == 1 ]] || fail "batch stderr: $(cat "$ERR")"
[[ $(ls -A "$WORK/batch-out" | wc -l) == 8 ]] || fail "batch outputs: $(ls -A "$WORK/batch-out")"
# Again: every output exists now and is kept.
before=$(md5sum "$WORK/batch-out/"* | sort)
"$RENDER" "$WORK/batch-in" -o "$WORK/batch-out" --quiet > "$OUT" 2> "$ERR"
rc=$?
[[ $rc == 1 ]] || fail "batch over existing outputs: exit code $rc"
[[ $(grep -c "output exists, not replaced" "$ERR") == 8 ]] || fail "existing outputs: $(cat "$ERR")"
[[ $(md5sum "$WORK/batch-out/"* | sort) == "$before" ]] || fail "existing outputs were changed"
expect 2 "would both be written to" -- "$WORK/batch-in/wav16-stereo.wav" "$WORK/fixtures/valid/wav16-stereo.wav" -o "$WORK/collide"
[[ ! -e "$WORK/collide" ]] || fail "a refused batch created its output folder"

# A batch stopped by SIGTERM: exit 1, no partial output and no temporary file.
mkdir -p "$WORK/long-in"
for i in 1 2 3; do cp demo.wav "$WORK/long-in/demo$i.wav"; done
"$RENDER" "$WORK/long-in" -o "$WORK/long-out" -j 2 --block 1 --oversampling 16x > "$OUT" 2> "$ERR" &
pid=$!
sleep 1
kill -TERM "$pid"
started=$(date +%s%N)
wait "$pid"
rc=$?
ms=$(( ($(date +%s%N) - started) / 1000000 ))
[[ $rc == 1 ]] || fail "interrupted batch exit code $rc"
(( ms < 2000 )) || fail "interrupted batch took $ms ms to stop"
grep -q "^tavo-render: error: interrupted" "$ERR" || fail "interrupted batch message: $(cat "$ERR")"
[[ -z $(ls -A "$WORK/long-out") ]] || fail "interrupted batch left files: $(ls -A "$WORK/long-out")"
echo "interrupted batch stopped in $ms ms"

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all command-line checks passed"
