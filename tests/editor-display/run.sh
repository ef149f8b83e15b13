#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# The window on virtual displays of 1x and 2x density, told their scale the ways Linux
# desktops tell it, and what JUCE makes of each for the Standalone: the display scale it
# reports, the scale the window is painted at, and the density each drawn part is taken from
# (tests/EditorOnScreenTests.cpp). JUCE reads a display's scale only in a standalone app and
# only under a window manager (the root window's _NET_WORKAREA, set here as one would); in a
# plug-in the host's scale factor decides, which the unit tests cover.
#   tests/editor-display/run.sh BUILD_DIR
#
#   default        Xvfb at 96 dpi, nothing else                         -> 1
#   xsettings-2    96 dpi screen, XSETTINGS Gdk/WindowScalingFactor 2   -> 2 (GNOME's, Xfce's and KDE's
#                  and Xft/DPI 192, as a desktop at 200 % serves them        settings daemons at 200 %)
#   xsettings-150  XSETTINGS Gdk/WindowScalingFactor 1, Xft/DPI 144     -> 1 (JUCE takes the whole
#                  (GNOME on X11 at 150 %: fonts scaled, windows not)       window factor only)
#   dpi-192        Xvfb at 192 dpi, no settings daemon                  -> round(192 / 96) = 2, but 1
#   dpi-144        Xvfb at 144 dpi, no settings daemon                  -> round(1.5) = 2, but 1
#                  wherever GLib's gsettings is installed: JUCE asks it before the DPI, and
#                  GNOME's "automatic" scaling-factor (0) there counts as 1.
set -euo pipefail
BUILD_DIR=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
TESTS="$BUILD_DIR/tests/TavoTests"
OUT="$BUILD_DIR/test-output/editor-display"
mkdir -p "$OUT"

failures=0
run_case() {
    local name=$1 expected=$2 dpi=$3 settings=$4
    local log="$OUT/$name.log"
    local script='
        # What every desktop window manager puts on the root window, and JUCE needs before it
        # reads a display'"'"'s scale at all.
        xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 3840, 2160"
        if [[ -n "$SETTINGS" ]]; then
            printf "%b" "$SETTINGS" > "$OUT/$NAME.xsettingsd"
            xsettingsd -c "$OUT/$NAME.xsettingsd" 2> "$OUT/$NAME.xsettingsd.log" &
            daemon=$!
            # JUCE reads the settings once, when it opens the display: wait for the daemon to own them.
            for _ in $(seq 50); do
                grep -q "Took ownership" "$OUT/$NAME.xsettingsd.log" 2>/dev/null && break
                sleep 0.1
            done
        fi
        TAVO_ON_SCREEN_TESTS=1 TAVO_EXPECT_DISPLAY_SCALE=$EXPECTED "$TESTS" --gtest_filter="$FILTER" ; status=$?
        [[ -n "${daemon:-}" ]] && kill "$daemon"
        exit $status'
    # The host's scale factor once, on the plain display; the display's scale in every case.
    local filter='EditorOnScreen.TheStandalone*'
    [[ $name == default ]] && filter='EditorOnScreen.*'
    if NAME=$name EXPECTED=$expected SETTINGS=$settings OUT=$OUT TESTS=$TESTS FILTER=$filter \
        xvfb-run -a -s "-screen 0 3840x2160x24 -dpi $dpi -nolisten tcp -noreset" bash -c "$script" > "$log" 2>&1; then
        echo "  $name: $(grep -m1 'display:' "$log" | sed 's/^ *//'); $(grep -m1 'painted at' "$log" | sed 's/^ *//')"
    else
        echo "  $name: FAILED (expected scale $expected), log:"; sed 's/^/    /' "$log"
        failures=$((failures + 1))
    fi
}

# What JUCE makes of a screen's DPI alone depends on whether it can ask gsettings.
dpi_scale() {
    if [[ -x /usr/bin/gsettings ]]; then echo 1; else echo "$1"; fi
}

run_case default 1 96 ""
run_case xsettings-2 2 96 'Gdk/WindowScalingFactor 2\nXft/DPI 196608\n'
run_case xsettings-150 1 144 'Gdk/WindowScalingFactor 1\nXft/DPI 147456\n'
run_case dpi-192 "$(dpi_scale 2)" 192 ""
run_case dpi-144 "$(dpi_scale 2)" 144 ""

((failures == 0)) || { echo "editor-display: $failures case(s) failed" >&2; exit 1; }
echo "editor-display: every case drew from the density of its display"
