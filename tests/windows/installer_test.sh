#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer under Wine: a silent install puts every file in its place, registers
# the uninstaller with Add/Remove Programs and adds the Start-menu entry; the installed
# programs run; a silent uninstall removes every file, the entry and the registration.
#   installer_test.sh SETUP_EXE [COMMAND ARGS...]   (needs an X display, for the Standalone's window)
# COMMAND, when given, runs while everything is installed (the VST3 host's checks); it fails
# the test when it fails, and whatever it leaves on drive C counts as left behind.
# Runs with WINE, WINESERVER and WINEPREFIX set by the caller (scripts/test-windows.sh).
set -uo pipefail

SETUP=$(realpath "$1")
shift
WINE=${WINE:-wine64}
WINESERVER=${WINESERVER:-wineserver}
C="$WINEPREFIX/drive_c"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavo Kesto'

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

INSTALLED=(
    "Program Files/Tavo Kesto/Tavo Kesto.exe"
    "Program Files/Tavo Kesto/tavo-render.exe"
    "Program Files/Tavo Kesto/LICENSE.txt"
    "Program Files/Tavo Kesto/Uninstall.exe"
    "Program Files/Common Files/VST3/Tavo Kesto.vst3/Contents/x86_64-win/Tavo Kesto.vst3"
    "ProgramData/Microsoft/Windows/Start Menu/Programs/Tavo Kesto.lnk"
    "Program Files/Common Files/VST3 Presets/Tavo Audio/Tavo Kesto/Vazavor Ezered Azur.vstpreset"
)

# Every file below drive C, for the before/after comparison (Wine's own files and temporary
# folders aside: the uninstaller runs from a copy of itself in the temporary folder).
snapshot() { (cd "$C" && find . -type f | LC_ALL=C sort); }
before=$(snapshot)

"$WINE" "$SETUP" /S
rc=$?
"$WINESERVER" -w
[[ $rc == 0 ]] || fail "silent install: exit $rc"
for file in "${INSTALLED[@]}"; do
    [[ -f "$C/$file" ]] || fail "not installed: C:/$file"
done
cmp -s "$C/Program Files/Common Files/VST3/Tavo Kesto.vst3/Contents/x86_64-win/Tavo Kesto.vst3" \
    "${TAVO_WINDOWS_VST3:-/dev/null}" || [[ -z "${TAVO_WINDOWS_VST3:-}" ]] || fail "the installed VST3 is not the built one"

registry=$("$WINE" reg query "$KEY" 2>/dev/null | tr -d '\r')
for value in DisplayName DisplayVersion Publisher UninstallString QuietUninstallString InstallLocation; do
    grep -q "$value" <<< "$registry" || fail "Add/Remove Programs entry lacks $value"
done
grep -q 'DisplayName.*Tavo Kesto' <<< "$registry" || fail "Add/Remove Programs: wrong name: $registry"

# The installed Standalone starts and shows its window (on the caller's X display). Under Wine
# there is no sound card here, so it runs without an audio device and says so in its bar.
"$WINE" "$C/Program Files/Tavo Kesto/Tavo Kesto.exe" > /dev/null 2>&1 &
app=$!
shown=0
for _ in $(seq 60); do
    if xwininfo -root -tree 2> /dev/null | grep -q '"Tavo Kesto"'; then shown=1; break; fi
    sleep 0.5
done
((shown)) || fail "the Standalone showed no window within 30 s"
"$WINE" taskkill /F /IM "Tavo Kesto.exe" > /dev/null 2>&1
wait "$app" 2> /dev/null

if (($# > 0)); then
    "$@" || fail "while installed: $*"
    "$WINESERVER" -w
fi

# The installed renderer runs from where it was put.
version=$("$WINE" "$C/Program Files/Tavo Kesto/tavo-render.exe" --help 2>&1 | head -1 | tr -d '\r')
[[ -n $version ]] || fail "the installed tavo-render.exe does not run"

"$WINE" "$C/Program Files/Tavo Kesto/Uninstall.exe" /S
rc=$?
# The uninstaller copies itself away and runs from there: wait for every program of the prefix.
"$WINESERVER" -w
[[ $rc == 0 ]] || fail "silent uninstall: exit $rc"
after=$(snapshot)
left=$(comm -13 <(echo "$before") <(echo "$after") | grep -v -e '^./windows/' -e '/Temp/' || true)
[[ -z $left ]] || fail "left after uninstalling: $left"
[[ ! -d "$C/Program Files/Tavo Kesto" ]] || fail "the program folder is left"
[[ ! -d "$C/Program Files/Common Files/VST3/Tavo Kesto.vst3" ]] || fail "the VST3 bundle is left"
[[ ! -d "$C/Program Files/Common Files/VST3 Presets/Tavo Audio" ]] || fail "the factory preset's folder is left"
"$WINE" reg query "$KEY" > /dev/null 2>&1 && fail "the Add/Remove Programs entry is left"

if ((failures > 0)); then
    echo "installer: $failures failure(s)"
    exit 1
fi
echo "installer: ${#INSTALLED[@]} files installed silently and registered; uninstalled silently, nothing left"
