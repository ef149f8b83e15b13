#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# tavo-render.exe under Wine against the Linux build's tavo-render:
#   - the demo and the valid test files rendered at a table of settings, byte for byte equal;
#   - the hostile-file table: the same exit code and the same one-line error (paths spelled
#     the Windows way are compared as the same path);
#   - paths with spaces and characters outside any ANSI code page, in and out;
#   - Windows' file semantics: no-overwrite in a batch, --overwrite and the single-file form
#     replacing, no temporary file left behind; -j over several files; Ctrl-C.
#   render_test.sh LINUX_TAVO_RENDER WINDOWS_TAVO_RENDER_EXE WORK_DIR
# Runs with WINEPREFIX and the rest of Wine's environment set by the caller
# (scripts/test-windows.sh).
set -uo pipefail

LINUX=$(realpath "$1")
WINDOWS=$(realpath "$2")
WORK=$3
WINE=${WINE:-wine64}
HERE=$(cd "$(dirname "$0")" && pwd)
rm -rf "$WORK"
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Wine sees the whole Unix file system as drive Z:.
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
win() { "$WINE" "$WINDOWS" "$@"; }
# An error line with the Windows spelling of this folder's paths turned back into Unix ones.
unixify() { sed -e "s|Z:\\\\|/|g" -e 's|\\|/|g'; }

# ---- The renders: every input at every setting, byte for byte.
cd "$WORK"
"$LINUX" --make-demo demo-linux.wav --quiet
win --make-demo demo-windows.wav --quiet
cmp demo-linux.wav demo-windows.wav || fail "the demo file differs"
python3 "$HERE/../tools/render/make_test_files.py" "$WORK/fixtures" > /dev/null
inputs=(demo-linux.wav)
while IFS=$'\t' read -r name expected; do
    [[ $expected == rendered && $name == valid/* ]] && inputs+=("fixtures/$name")
done < fixtures/expected.tsv

SETTINGS=(
    ""
    "--oversampling OFF"
    "--oversampling 2x --input 6"
    "--oversampling 4x --output -12 --float"
    "--oversampling 8x --block 37"
    "--input 12 --output -6 --oversampling 16x"
    "--power off"
)
compared=0
mkdir -p out
for settings in "${SETTINGS[@]}"; do
    for input in "${inputs[@]}"; do
        # WAV outputs: the input's format is kept, and AIFF holds no float (--float).
        rm -f out/linux.wav out/windows.wav
        # shellcheck disable=SC2086 # the settings are words on purpose
        "$LINUX" "$input" out/linux.wav $settings --quiet 2> linux.err || { fail "Linux: $input $settings: $(cat linux.err)"; continue; }
        # shellcheck disable=SC2086
        win "$input" out/windows.wav $settings --quiet 2> windows.err || { fail "Windows: $input $settings: $(cat windows.err)"; continue; }
        cmp -s out/linux.wav out/windows.wav || fail "$input ${settings:-(product settings)}: the renders differ"
        [[ "$(tr -d '\r' < windows.err)" == "$(cat linux.err)" ]] || fail "$input $settings: other warnings: $(cat windows.err)"
        compared=$((compared + 1))
    done
done
echo "renders compared: $compared (${#inputs[@]} inputs x ${#SETTINGS[@]} settings)"

# ---- FLAC outputs: each valid FLAC fixture rendered to FLAC on both systems. The samples
# must be equal; the bytes are compared and counted (libFLAC's encoder could pick other
# predictor coefficients in another build of it without changing a sample).
flac_same=0 flac_count=0
for input in fixtures/valid/*.flac; do
    rm -f out/linux.flac out/windows.flac
    "$LINUX" "$input" out/linux.flac --quiet 2> /dev/null || { fail "Linux: $input to FLAC"; continue; }
    win "$input" out/windows.flac --quiet 2> /dev/null || { fail "Windows: $input to FLAC"; continue; }
    flac -t -s out/windows.flac || fail "$input: the Windows FLAC does not pass flac -t"
    cmp -s <(flac -d -s -c out/linux.flac) <(flac -d -s -c out/windows.flac) || fail "$input: the FLAC renders' samples differ"
    cmp -s out/linux.flac out/windows.flac && flac_same=$((flac_same + 1))
    flac_count=$((flac_count + 1))
done
echo "FLAC outputs: $flac_count with equal samples, $flac_same of them byte for byte"

# ---- Hostile files: the same refusal on both systems.
hostile=0
while IFS=$'\t' read -r name expected; do
    [[ $expected == rendered ]] && continue
    in="$WORK/fixtures/$name"
    rm -f out/refused.wav
    "$LINUX" "$in" "$WORK/out/refused.wav" --quiet --oversampling OFF > linux.out 2> linux.err
    linux_rc=$?
    win "$(winpath "$in")" "$(winpath "$WORK/out/refused.wav")" --quiet --oversampling OFF > windows.out 2> windows.err
    windows_rc=$?
    [[ $windows_rc == "$linux_rc" ]] || fail "$name: exit code $windows_rc on Windows, $linux_rc on Linux"
    [[ $(wc -l < windows.err) == 1 ]] || fail "$name: stderr is not one line: $(cat windows.err)"
    [[ "$(unixify < windows.err | tr -d '\r')" == "$(cat linux.err)" ]] \
        || fail "$name: Windows says '$(cat windows.err)', Linux '$(cat linux.err)'"
    [[ ! -e out/refused.wav ]] || fail "$name: left an output"
    hostile=$((hostile + 1))
done < fixtures/expected.tsv
echo "hostile files: $hostile refused alike"

# ---- Names: spaces and characters no ANSI code page holds, as folder and file names.
odd="$WORK/with space/ĉambro ünï 音"
mkdir -p "$odd"
cp demo-linux.wav "$odd/take 1 — ŝtono 🎸.wav"
win "$(winpath "$odd/take 1 — ŝtono 🎸.wav")" "$(winpath "$odd/out ĉ 音.wav")" --quiet \
    || fail "a path with spaces and non-ASCII characters: exit $?"
"$LINUX" demo-linux.wav out/names.wav --quiet
cmp -s out/names.wav "$odd/out ĉ 音.wav" || fail "the render under a non-ASCII name is missing or differs"
# Relative names too (the arguments arrive as the wide command line).
(cd "$odd" && win "take 1 — ŝtono 🎸.wav" "relative ŝ.wav" --quiet) || fail "relative non-ASCII names"
cmp -s out/names.wav "$odd/relative ŝ.wav" || fail "the relative non-ASCII render is missing or differs"

# ---- Replacing and not replacing, batches and -j.
batch_in="$WORK/batch in"
mkdir -p "$batch_in"
for i in 1 2 3 4; do cp demo-linux.wav "$batch_in/track ñ $i.wav"; done
"$LINUX" "$batch_in" -o "$WORK/batch linux" --quiet --oversampling 2x || fail "Linux batch"
win "$(winpath "$batch_in")" -o "$(winpath "$WORK/batch windows")" -j 2 --quiet --oversampling 2x \
    || fail "batch with -j 2: exit $?"
for i in 1 2 3 4; do
    cmp -s "$WORK/batch linux/track ñ $i.wav" "$WORK/batch windows/track ñ $i.wav" || fail "batch: track $i differs"
done
# One output already there: that file fails and keeps its bytes, the others render.
rm "$WORK/batch windows/track ñ 2.wav" "$WORK/batch windows/track ñ 3.wav"
echo "mine" > "$WORK/batch windows/track ñ 2.wav"
win "$(winpath "$batch_in")" -o "$(winpath "$WORK/batch windows")" --quiet --oversampling 2x > /dev/null 2> batch.err
rc=$?
[[ $rc == 1 ]] || fail "batch onto an existing output: exit $rc, expected 1"
grep -q "output exists, not replaced" batch.err || fail "batch onto an existing output: $(cat batch.err)"
[[ "$(cat "$WORK/batch windows/track ñ 2.wav")" == mine ]] || fail "an existing output was replaced without --overwrite"
cmp -s "$WORK/batch linux/track ñ 3.wav" "$WORK/batch windows/track ñ 3.wav" || fail "the other outputs were not rendered"
# --overwrite replaces it.
win "$(winpath "$batch_in")" -o "$(winpath "$WORK/batch windows")" --overwrite -j 1 --quiet --oversampling 2x \
    || fail "batch --overwrite: exit $?"
cmp -s "$WORK/batch linux/track ñ 2.wav" "$WORK/batch windows/track ñ 2.wav" || fail "--overwrite did not replace"
# The single-file form replaces its output.
echo "old" > out/replaced.wav
win demo-linux.wav out/replaced.wav --quiet --oversampling 2x || fail "single-file replace: exit $?"
cmp -s "$WORK/batch linux/track ñ 1.wav" out/replaced.wav || fail "the single-file form did not replace its output"
# Ctrl-C in the middle of a render (Wine turns the signal into the console's Ctrl-C event):
# it stops, says so, and leaves neither the output nor its temporary file.
python3 - "$WORK/long.wav" <<'PY'
import struct, sys, wave
frames = 48000 * 120
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(struct.pack("<2h", 3000, -3000) * frames)
PY
"$WINE" "$WINDOWS" "$(winpath "$WORK/long.wav")" "$(winpath "$WORK/out/stopped é.wav")" --oversampling 16x --quiet \
    2> interrupted.err &
render=$!
started=0
for _ in $(seq 100); do
    if compgen -G "$WORK/out/.stopped*" > /dev/null; then started=1; break; fi
    sleep 0.2
done
if ((started)); then
    pkill -INT -f "tavo-render.exe .*long.wav" || true
    wait "$render"
    rc=$?
    [[ $rc == 1 ]] || fail "Ctrl-C: exit $rc, expected 1"
    grep -q "interrupted" interrupted.err || fail "Ctrl-C: $(tr -d '\r' < interrupted.err)"
    [[ ! -e "$WORK/out/stopped é.wav" ]] || fail "Ctrl-C left an output"
else
    fail "the long render never started writing"
    wait "$render"
fi
rm -f "$WORK/long.wav"

# No hidden temporary file anywhere.
leftovers=$(find "$WORK" -name '.*' ! -name '.' | head -5)
[[ -z $leftovers ]] || fail "temporary files left: $leftovers"

if ((failures > 0)); then
    echo "tavo-render on Windows: $failures failure(s)"
    exit 1
fi
echo "tavo-render on Windows: equal to Linux"
