#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed Windows VST3 as a host sees it, through our own VST3 host built for Windows
# (tests/vst3-host) under Wine, against the Linux build:
#   - the host finds the plug-in where the installer put it (%CommonProgramFiles%\VST3) and
#     reads the same name, vendor, parameters, texts and latencies as the Linux host reads
#     from the Linux VST3; the latencies are the expected ones;
#   - renders of the test signals at a table of settings, latency removed, equal to the Linux
#     tavo-render's sample for sample (32-bit float, so bit for bit);
#   - state: saved on Windows and restored there, saved by the Linux build and restored on
#     Windows (and the other way), each rendering what tavo-render renders at those settings;
#     the installed factory preset applied over another state renders the defaults;
#   - the editor opens in a window, follows the input trim's automation and a resize, and
#     each screenshot shows the faceplate: it matches the Linux build's picture of the window
#     at that size and setting, text and anti-aliasing aside; on a 192 dpi display it is
#     twice the size and drawn from the 2x pictures, as the Linux build draws it at scale 2.
#   vst3_host_test.sh LINUX_BUILD_DIR WINDOWS_HOST_EXE WORK_DIR
# Runs while the installer's files are in place (tests/windows/installer_test.sh runs it),
# with WINE and WINEPREFIX set by the caller (scripts/test-windows.sh) and an X display.
set -uo pipefail

BUILD=$(realpath "$1")
WINDOWS_HOST=$(realpath "$2")
WORK=$3
WINE=${WINE:-wine64}
HERE=$(cd "$(dirname "$0")" && pwd)
LINUX_HOST=$BUILD/tests/vst3-host/tavo-vst3-host_artefacts/Release/tavo-vst3-host
LINUX_VST3="$BUILD/source/TavoKesto_artefacts/Release/VST3/Tavo Kesto.vst3"
RENDER=$BUILD/tools/render/tavo-render
SNAPSHOT=$BUILD/tools/editor-snapshot/tavo-editor-snapshot
PRESET="$WINEPREFIX/drive_c/Program Files/Common Files/VST3 Presets/Tavo Audio/Tavo Kesto/Vazavor Ezered Azur.vstpreset"
# The latency at OFF, 2x, 4x, 8x and 16x, in samples (the same as the real-host tests expect).
LATENCIES=103,103,134,150,156

rm -rf "$WORK"
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
cd "$WORK"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
# The Windows host, finding the installed plug-in itself.
windows() { "$WINE" "$WINDOWS_HOST" "$@" 2> /dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
linux() { "$LINUX_HOST" "$@" --plugin "$LINUX_VST3"; }
# Two float WAVs hold the same samples, bit for bit (headers may differ).
same_samples() { /usr/bin/python3 "$HERE/same_samples.py" "$1" "$2"; }

# ---- What a host reads.
windows describe --latencies "$LATENCIES" > windows-describe.txt || fail "Windows host: $(grep FAIL windows-describe.txt)"
linux describe --latencies "$LATENCIES" > linux-describe.txt || fail "Linux host: $(grep FAIL linux-describe.txt)"
grep -q '^plugin: C:\\Program Files\\Common Files\\VST3\\Tavo Kesto.vst3' windows-describe.txt \
    || fail "the host did not find the installed plug-in: $(head -1 windows-describe.txt)"
diff <(sed 1d linux-describe.txt) <(sed 1d windows-describe.txt) > describe.diff \
    || fail "the Windows VST3 reads differently from the Linux one: $(cat describe.diff)"
sed 1d windows-describe.txt | sed 's/^/  /'

# ---- Renders: the test signals at a table of settings, against tavo-render on Linux.
"$RENDER" --make-demo demo.wav --quiet
python3 "$HERE/../tools/render/make_test_files.py" "$WORK/fixtures" > /dev/null
# Stereo WAV at 48 kHz, mono 24-bit WAV, and AIFF.
inputs=(demo.wav fixtures/valid/wav24-mono.wav fixtures/valid/aiff16.aif)
SETTINGS=(
    ""
    "--oversampling OFF"
    "--oversampling 2x --input 6"
    "--oversampling 8x --block 37"
    "--input 12 --output -6 --oversampling 16x"
    "--input -18 --output 18 --oversampling 4x"
    "--power off"
)
renders=0
for settings in "${SETTINGS[@]}"; do
    for input in "${inputs[@]}"; do
        rm -f windows.wav linux.wav
        # shellcheck disable=SC2086 # the settings are words on purpose
        windows render "$(winpath "$WORK/$input")" "$(winpath "$WORK/windows.wav")" $settings > /dev/null \
            || { fail "Windows host render of $input [$settings]"; continue; }
        # shellcheck disable=SC2086
        "$RENDER" "$input" linux.wav --float --quiet $settings || { fail "tavo-render $input [$settings]"; continue; }
        same_samples windows.wav linux.wav || fail "$input [$settings]: the hosted VST3 on Windows differs from tavo-render"
        renders=$((renders + 1))
    done
done

# ---- State.
A=(--input 7.5 --output -3.25 --oversampling 16x)
B=(--input -11.11 --output 4.4 --oversampling 8x --power off)
C_=(--input 2 --oversampling OFF)
"$RENDER" demo.wav linux-a.wav --float --quiet "${A[@]}"
"$RENDER" demo.wav linux-b.wav --float --quiet "${B[@]}"
"$RENDER" demo.wav linux-c.wav --float --quiet "${C_[@]}"
"$RENDER" demo.wav linux-default.wav --float --quiet

windows save-state "$(winpath "$WORK/windows-a.state")" "${A[@]}" > /dev/null || fail "Windows host: save-state"
windows render "$(winpath "$WORK/demo.wav")" "$(winpath "$WORK/restored-a.wav")" --state "$(winpath "$WORK/windows-a.state")" > /dev/null
same_samples restored-a.wav linux-a.wav || fail "a state saved on Windows does not restore there"

linux save-state linux-b.state "${B[@]}" > /dev/null || fail "Linux host: save-state"
windows describe --state "$(winpath "$WORK/linux-b.state")" > restored-b.txt || fail "Windows host, Linux state: $(grep FAIL restored-b.txt)"
for expected in "Input \[dB\].*value -11.1 dB" "Output \[dB\].*value 4.4 dB" "Oversampling.*value 8x" "Power.*value Off"; do
    grep -q "$expected" restored-b.txt || fail "the Linux state restored on Windows lacks: $expected"
done
windows render "$(winpath "$WORK/demo.wav")" "$(winpath "$WORK/restored-b.wav")" --state "$(winpath "$WORK/linux-b.state")" > /dev/null
same_samples restored-b.wav linux-b.wav || fail "a state saved by the Linux build renders differently on Windows"

windows save-state "$(winpath "$WORK/windows-c.state")" "${C_[@]}" > /dev/null
linux render demo.wav restored-c.wav --state windows-c.state > /dev/null
same_samples restored-c.wav linux-c.wav || fail "a state saved on Windows renders differently in the Linux build"

windows render "$(winpath "$WORK/demo.wav")" "$(winpath "$WORK/preset.wav")" --state "$(winpath "$WORK/windows-a.state")" \
    --vstpreset "$(winpath "$PRESET")" > /dev/null || fail "Windows host: the installed factory preset"
same_samples preset.wav linux-default.wav || fail "the installed factory preset does not render the defaults"

# ---- The editor: opened; then the input trim automated while it is open and the editor
# resized, as a host does. Each time the screen must show the Linux build's picture of the
# window at that size and setting.
check_picture() { # WINDOWS_PNG [tavo-editor-snapshot settings]
    local shot=$1 size
    shift
    size=$(/usr/bin/python3 -c "from PIL import Image; print('%dx%d' % Image.open('$shot').size)")
    "$SNAPSHOT" --size "$size" "$@" -o "linux-$shot" > /dev/null || { fail "tavo-editor-snapshot --size $size $*"; return; }
    /usr/bin/python3 "$HERE/compare_pictures.py" "$shot" "linux-$shot" || fail "the editor on Windows ($size $*) does not show the faceplate"
}
windows editor --screenshot "$(winpath "$WORK/editor.png")" > editor.txt || fail "Windows host: editor: $(cat editor.txt)"
[[ -f editor.png ]] && check_picture editor.png
windows editor --then-input 18 --size 1536x244 --screenshot "$(winpath "$WORK/editor-resized.png")" > editor-resized.txt \
    || fail "Windows host: resized editor: $(cat editor-resized.txt)"
grep -q "after resizing: 1536 x 244" editor-resized.txt || fail "the editor did not take 1536 x 244: $(cat editor-resized.txt)"
[[ -f editor-resized.png ]] && check_picture editor-resized.png --input 18
# Where the knob at +18 dB differs from the knob at 0 dB, the screen shows +18 dB.
if [[ -f editor-resized.png ]]; then
    "$SNAPSHOT" --size 1536x244 -o linux-editor-resized-0dB.png > /dev/null
    /usr/bin/python3 "$HERE/compare_pictures.py" editor-resized.png linux-editor-resized.png linux-editor-resized-0dB.png \
        || fail "the input knob did not follow the automation"
fi

# ---- The editor on a 192 dpi display (Windows at 200 %). The host tells the plug-in the
# display's scale, as a DPI-aware host does; the window takes twice the pixels and draws from
# the 2x pictures: the screen shows the Linux build's picture at scale 2, and where that
# differs from the catalogue pictures enlarged (--catalogue-only), it shows the former.
set_dpi() { "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f > /dev/null 2>&1; }
set_dpi 192 || fail "cannot set Wine's DPI"
windows editor --screenshot "$(winpath "$WORK/editor-192dpi.png")" > editor-192dpi.txt \
    || fail "Windows host: editor at 192 dpi: $(cat editor-192dpi.txt)"
set_dpi 96
grep -q '^host scale: 2$' editor-192dpi.txt || fail "the host did not read 192 dpi: $(cat editor-192dpi.txt)"
if [[ -f editor-192dpi.png ]]; then
    size=$(/usr/bin/python3 -c "from PIL import Image; w, h = Image.open('editor-192dpi.png').size; print('%dx%d' % (w // 2, h // 2))")
    [[ $size == 1222x194 ]] || fail "the editor at 192 dpi is not twice its opening size: $size"
    "$SNAPSHOT" --size "$size" --scale 2 -o linux-editor-2x.png > /dev/null
    "$SNAPSHOT" --size "$size" --scale 2 --catalogue-only -o linux-editor-2x-catalogue.png > /dev/null
    /usr/bin/python3 "$HERE/compare_pictures.py" editor-192dpi.png linux-editor-2x.png linux-editor-2x-catalogue.png \
        || fail "the editor at 192 dpi is not drawn from the 2x pictures"
fi
sed 's/^/  /' editor.txt editor-resized.txt editor-192dpi.txt

if ((failures > 0)); then
    echo "VST3 host: $failures failure(s)"
    exit 1
fi
echo "VST3 host: the installed plug-in found and read as on Linux; $renders renders equal to tavo-render; state restored both ways; the factory preset; the editor shown, also at 192 dpi"
