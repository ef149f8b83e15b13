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
# One-sample blocks at 16x on the demo eight times over (outside the folder checked for
# leftovers) make the render slow enough to be caught running: several seconds, where the demo
# alone now renders in about one.
sox demo.wav demo.wav demo.wav demo.wav demo.wav demo.wav demo.wav demo.wav "$WORK/long.wav"
"$RENDER" "$WORK/long.wav" slow.wav --block 1 --oversampling 16x > /dev/null 2> "$ERR" &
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

# Files whose sizes were never filled in: rendered, exit 0, one note on stderr saying so.
"$RENDER" "$WORK/fixtures/valid/cut-mid-frame.wav" cut.wav --quiet > "$OUT" 2> "$ERR"
rc=$?
[[ $rc == 0 ]] || fail "cut-off recording: exit code $rc: $(cat "$ERR")"
[[ $(cat "$ERR") == "tavo-render: note: header sizes not filled in: read 399 frames to the end of the file" ]] \
    || fail "cut-off recording note: $(cat "$ERR")"
rm -f cut.wav

# The batch form: a folder with one broken file among good ones renders the others, exits 1,
# names the broken one in the table (stdout) and on stderr; a file whose sizes were repaired
# says so in its row.
mkdir -p "$WORK/batch-in"
cp "$WORK/fixtures/valid/"*.wav "$WORK/fixtures/valid/"*.aif "$WORK/batch-in/"
good=$(ls -A "$WORK/batch-in" | wc -l)
cp "$WORK/fixtures/hostile/aiff-comm-0-bits.aif" "$WORK/batch-in/zero-bits.aif"
"$RENDER" "$WORK/batch-in" -o "$WORK/batch-out" -j 2 --oversampling OFF > "$OUT" 2> "$ERR"
rc=$?
[[ $rc == 1 ]] || fail "batch with a broken file: exit code $rc"
grep -q "zero-bits.aif .*FAILED: 0-bit integer samples" "$OUT" || fail "batch table lacks the failure: $(cat "$OUT")"
grep -q "stream-size-2g.wav .*rendered (sizes repaired)" "$OUT" || fail "batch table lacks the repair: $(cat "$OUT")"
grep -q "$good of $((good + 1)) files rendered, 1 failed" "$OUT" || fail "batch table lacks the count: $(cat "$OUT")"
[[ $(grep -c "tavo-render: error:" "$ERR") == 1 ]] || fail "batch stderr: $(cat "$ERR")"
[[ $(ls -A "$WORK/batch-out" | wc -l) == "$good" ]] || fail "batch outputs: $(ls -A "$WORK/batch-out")"
# Again: every output exists now and is kept.
before=$(md5sum "$WORK/batch-out/"* | sort)
"$RENDER" "$WORK/batch-in" -o "$WORK/batch-out" --quiet > "$OUT" 2> "$ERR"
rc=$?
[[ $rc == 1 ]] || fail "batch over existing outputs: exit code $rc"
[[ $(grep -c "output exists, not replaced" "$ERR") == "$good" ]] || fail "existing outputs: $(cat "$ERR")"
[[ $(md5sum "$WORK/batch-out/"* | sort) == "$before" ]] || fail "existing outputs were changed"
expect 2 "would both be written to" -- "$WORK/batch-in/wav16-stereo.wav" "$WORK/fixtures/valid/wav16-stereo.wav" -o "$WORK/collide"
[[ ! -e "$WORK/collide" ]] || fail "a refused batch created its output folder"

expect 2 "cannot be part of a batch" -- - "$WORK/batch-in" -o "$WORK/dash"
expect 2 "a batch writes files into a folder" -- "$WORK/batch-in" -o -

# Pipelines: "-" reads a WAV or AIFF stream from standard input and writes a WAV stream to
# standard output. Through pipes on both sides the samples equal the file-to-file render's
# (compared as sox decodes them); into a regular file the header is exact, so the bytes are equal.
"$RENDER" demo.wav file.wav --quiet --oversampling 2x || fail "file render exit code $?"
cat demo.wav | "$RENDER" - - --oversampling 2x 2> "$ERR" | cat > piped.wav
[[ ${PIPESTATUS[1]} == 0 ]] || fail "- to - exit code ${PIPESTATUS[1]}: $(cat "$ERR")"
[[ $(wc -l < "$ERR") == 1 ]] && grep -q "^standard output: .*x real time" "$ERR" || fail "- to - stderr: $(cat "$ERR")"
cmp -s <(sox piped.wav -t f32 -) <(sox file.wav -t f32 -) || fail "- to - samples differ from the file render"
"$RENDER" - - --quiet --oversampling 2x < demo.wav > exact.wav || fail "- to a file exit code $?"
cmp -s exact.wav file.wav || fail "- into a regular file is not the file render byte for byte"
# The stream's placeholder sizes read back by tavo-render itself, from a file and from a pipe.
"$RENDER" piped.wav back.wav --quiet --power off 2> "$ERR" || fail "reading our own stream: exit code $?"
grep -q "note: header sizes not filled in: read [0-9]* frames to the end of the file" "$ERR" || fail "own stream note: $(cat "$ERR")"
"$RENDER" file.wav back-from-file.wav --quiet --power off || fail "power-off render exit code $?"
cmp -s back.wav back-from-file.wav || fail "our own stream read back differs from the file it came from"
# sox writing to a pipe: of a stream whose length it does not know, with its placeholder sizes
# (an extensible format chunk and a fact chunk before the data), as WAV and as AIFF.
sox demo.wav -t s24 - | sox -t s24 -r 48000 -c 2 - -t wav - 2> /dev/null \
    | "$RENDER" - from-sox.wav --quiet --oversampling 2x 2> "$ERR" || fail "sox | tavo-render - exit code $?"
grep -q "note: header sizes not filled in: read 288000 frames" "$ERR" || fail "sox stream note: $(cat "$ERR")"
cmp -s <(sox from-sox.wav -t f32 -) <(sox file.wav -t f32 -) || fail "sox stream render differs from the file render"
sox demo.wav -t s24 - | sox -t s24 -r 48000 -c 2 - -t aiff - 2> /dev/null \
    | "$RENDER" - from-sox-aiff.wav --quiet --oversampling 2x 2> "$ERR" || fail "sox AIFF | tavo-render - exit code $?"
grep -q "note: header sizes not filled in: read 288000 frames" "$ERR" || fail "sox AIFF stream note: $(cat "$ERR")"
cmp -s <(sox from-sox-aiff.wav -t f32 -) <(sox file.wav -t f32 -) || fail "sox AIFF stream render differs from the file render"
sox demo.wav -t s24 - | sox -t s24 -r 48000 -c 2 - -t wav - 2> /dev/null | cat > sox-stream.wav
"$RENDER" sox-stream.wav from-sox-file.wav --quiet --oversampling 2x 2> "$ERR" || fail "sox's stream as a file exit code $?"
grep -q "note: header sizes not filled in: read 288000 frames" "$ERR" || fail "sox's stream as a file note: $(cat "$ERR")"
cmp -s from-sox-file.wav file.wav || fail "sox's stream as a file: not the file render byte for byte"
# A stream cut short renders what arrived; one that puts the samples before the format is refused.
head -c 100000 demo.wav | "$RENDER" - cut-stream.wav --quiet 2> "$ERR" || fail "truncated stream exit code $?"
grep -q "note: header sizes not filled in: read 16649 frames" "$ERR" || fail "truncated stream note: $(cat "$ERR")"
expect_stdin() {
    local input=$1 message=$2
    "$RENDER" - stdin-out.wav < "$input" > "$OUT" 2> "$ERR"
    local rc=$?
    [[ $rc == 1 ]] || fail "stdin $input: exit code $rc"
    grep -q "^tavo-render: error: .*$message.*: standard input$" "$ERR" || fail "stdin $input: $(cat "$ERR")"
    [[ ! -e stdin-out.wav ]] || fail "stdin $input: left an output"
}
expect_stdin "$WORK/fixtures/hostile/wav-data-before-fmt.wav" "the 'data' chunk comes before the 'fmt ' chunk"
expect_stdin "$WORK/fixtures/hostile/text.wav" "not a supported audio file"
expect_stdin "$WORK/fixtures/hostile/aiff-comm-0-bits.aif" "the 'SSND' chunk comes before the 'COMM' chunk"
# An endless stream (a placeholder header, then zeros without end) under the 1 GB limit:
# memory stays flat while it renders; stopped after two seconds.
python3 -c 'import struct,sys; sys.stdout.buffer.write(b"RIFF"+struct.pack("<I",0)+b"WAVEfmt "+struct.pack("<IHHIIHH",16,1,2,48000,192000,4,16)+b"data"+struct.pack("<I",0))' > endless-header.wav
( ulimit -v 1048576; exec "$RENDER" - - --quiet --oversampling 16x ) < <(cat endless-header.wav /dev/zero) > /dev/null 2> "$ERR" &
pid=$!
sleep 2
hwm_kb=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status" 2> /dev/null)
kill -TERM "$pid" 2> /dev/null
wait "$pid"
[[ -n $hwm_kb ]] || fail "the endless stream ended early: $(cat "$ERR")"
(( ${hwm_kb:-0} < 200000 )) || fail "endless stream: peak memory ${hwm_kb} kB"
echo "endless stdin stream: peak resident memory ${hwm_kb:-?} kB after 2 s"
# FLAC: in from a file and from standard input, out by the output's name. FLAC to WAV, WAV to
# FLAC and FLAC to FLAC render the samples of the WAV to WAV render (file.wav), the FLAC
# outputs pass flac -t and keep the input's depth and Vorbis comments; an endless FLAC stream
# on standard input renders in bounded memory, as a WAV one does.
flac -s -f -T TITLE=demo -T "ARTIST=Tavo Audio" -o demo.flac demo.wav 2> /dev/null || fail "flac could not encode the demo"
"$RENDER" demo.flac flac-file.wav --quiet --oversampling 2x 2> "$ERR" || fail "FLAC to WAV exit code $?: $(cat "$ERR")"
[[ $(cat "$ERR") == "tavo-render: note: Vorbis comments not carried: WAV file cannot hold them" ]] || fail "FLAC to WAV note: $(cat "$ERR")"
cmp -s flac-file.wav file.wav || fail "FLAC to WAV is not the WAV render byte for byte"
"$RENDER" - flac-stdin.wav --quiet --oversampling 2x < demo.flac 2> /dev/null || fail "FLAC on standard input exit code $?"
cmp -s flac-stdin.wav file.wav || fail "FLAC from standard input is not the WAV render byte for byte"
"$RENDER" demo.wav wav.flac --quiet --oversampling 2x || fail "WAV to FLAC exit code $?"
cat demo.flac | "$RENDER" - flac.flac --quiet --oversampling 2x || fail "FLAC to FLAC exit code $?"
for f in wav.flac flac.flac; do
    flac -t -s "$f" || fail "$f: flac -t failed"
    cmp -s <(flac -d -s -c "$f" | sox -t wav - -t s32 -) <(sox file.wav -t s32 -) || fail "$f: samples differ from the WAV render"
    [[ $(metaflac --show-bps "$f") == 24 ]] || fail "$f: $(metaflac --show-bps "$f") bits, the demo has 24"
done
[[ $(metaflac --export-tags-to=- flac.flac) == $'TITLE=demo\nARTIST=Tavo Audio' ]] || fail "FLAC to FLAC tags: $(metaflac --export-tags-to=- flac.flac)"
[[ -z $(metaflac --export-tags-to=- wav.flac) ]] || fail "WAV to FLAC invented tags"
expect 2 "FLAC holds integer samples only" -- demo.wav float.flac --float
expect 1 "Ogg files (Ogg FLAC, Vorbis, Opus) are not supported" -- "$(flac -s -f --ogg -o demo.oga demo.flac && echo demo.oga)" out.wav
rm -f demo.oga
# A batch of FLAC files writes FLAC files, keeps them when they exist, and refuses --float at once.
mkdir -p "$WORK/flac-in" && cp demo.flac "$WORK/flac-in/"
"$RENDER" "$WORK/flac-in" -o "$WORK/flac-out" --quiet --oversampling 2x 2> "$ERR" || fail "FLAC batch exit code $?: $(cat "$ERR")"
cmp -s "$WORK/flac-out/demo.flac" flac.flac || fail "the batch's FLAC differs from the single render's"
"$RENDER" "$WORK/flac-in" -o "$WORK/flac-out" --quiet 2> "$ERR"
[[ $? == 1 ]] && grep -q "output exists, not replaced" "$ERR" || fail "FLAC batch over its outputs: $(cat "$ERR")"
expect 2 "would be written as FLAC, which holds integer samples only" -- "$WORK/flac-in" -o "$WORK/flac-float" --float
( ulimit -v 1048576; exec "$RENDER" - - --quiet --oversampling 16x ) \
    < <(flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=48000 -c - < /dev/zero 2> /dev/null) > /dev/null 2> "$ERR" &
pid=$!
sleep 2
hwm_kb=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status" 2> /dev/null)
kill -TERM "$pid" 2> /dev/null
wait "$pid"
[[ -n $hwm_kb ]] || fail "the endless FLAC stream ended early: $(cat "$ERR")"
(( ${hwm_kb:-0} < 200000 )) || fail "endless FLAC stream: peak memory ${hwm_kb} kB"
echo "endless FLAC stream on stdin: peak resident memory ${hwm_kb:-?} kB after 2 s"
rm -f demo.flac flac-file.wav flac-stdin.wav wav.flac flac.flac

rm -f file.wav piped.wav exact.wav back.wav back-from-file.wav from-sox.wav from-sox-aiff.wav from-sox-file.wav sox-stream.wav cut-stream.wav endless-header.wav

# A batch stopped by SIGTERM: exit 1, no partial output and no temporary file. Each file is the
# demo eight times over, as above, so that no file of the batch can be finished in the second
# before the signal, however fast the machine.
mkdir -p "$WORK/long-in"
for i in 1 2 3; do cp "$WORK/long.wav" "$WORK/long-in/demo$i.wav"; done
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
