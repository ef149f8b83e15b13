#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak resident memory of tavo-render (GNU time's maximum RSS) on a 10-minute stereo 24-bit
# 48 kHz file, the same file through standard input and output, the same file with its sizes
# never filled in, and a batch of eight 1-minute files on two workers, oversampling off (the
# memory does not depend on it; the time does). Not a CI stage: the
# figures are for the README, and they must stay flat as the reading path changes.
#   measure_memory.sh TAVO_RENDER WORK_DIR
set -euo pipefail
RENDER=$(realpath "$1")
WORK=$2
mkdir -p "$WORK/batch-in"
cd "$WORK"
[[ -s ten-minutes.wav ]] || sox -n -r 48000 -c 2 -b 24 ten-minutes.wav synth 600 pinknoise vol 0.3 2> /dev/null
for i in 1 2 3 4 5 6 7 8; do
    [[ -s batch-in/take$i.wav ]] || sox -n -r 48000 -c 2 -b 24 "batch-in/take$i.wav" synth 60 pinknoise vol 0.3 2> /dev/null
done
peak() { /usr/bin/time -f "%M" -o rss.txt "$@" > /dev/null 2>&1 || true; echo "$(( $(tail -1 rss.txt) / 1024 )) MiB"; }
echo "10-minute file:             $(peak "$RENDER" ten-minutes.wav out.wav --quiet --oversampling OFF)"
echo "10-minute file, - to -:     $(peak sh -c "'$RENDER' - - --quiet --oversampling OFF < ten-minutes.wav > out-stream.wav")"
# sox writing a stream of unknown length leaves placeholder sizes.
sox ten-minutes.wav -t s24 - | sox -t s24 -r 48000 -c 2 - -t wav - 2> /dev/null | cat > placeholder.wav
echo "10-minute, sizes repaired:  $(peak "$RENDER" placeholder.wav out.wav --quiet --oversampling OFF)"
rm -rf batch-out
echo "batch, 8 x 1 minute, -j 2:  $(peak "$RENDER" batch-in -o batch-out -j 2 --quiet --oversampling OFF)"
