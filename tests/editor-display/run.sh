#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# The window on virtual displays of 1x and 2x density, told their scale the ways Linux
# desktops tell it, and what JUCE makes of each: the display scale it reports, the scale the
# window is painted at, and the density each drawn part is taken from
# (tests/EditorOnScreenTests.cpp).
#   tests/editor-display/run.sh BUILD_DIR
#
#   default        Xvfb at 96 dpi, nothing else                         -> 1
#   dpi-192        Xvfb at 192 dpi (a 200 % screen with no desktop)     -> 2 (JUCE: dpi / 96, rounded)
#   xsettings-2    96 dpi screen, XSETTINGS Gdk/WindowScalingFactor 2   -> 2 (GNOME, Xfce and KDE's
#                  and Xft/DPI 192, as a desktop at 200 % serves them        settings daemons at 200 %)
#   dpi-144        Xvfb at 144 dpi (a 150 % screen with no desktop)     -> 2 (1.5 rounds up)
#   xsettings-150  XSETTINGS Gdk/WindowScalingFactor 1, Xft/DPI 144     -> 1 (JUCE 7 takes the whole
#                  (GNOME on X11 at 150 %: fonts scaled, windows not)       window factor only)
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
        TAVO_EXPECT_DISPLAY_SCALE=$EXPECTED "$TESTS" --gtest_filter=EditorOnScreen.* ; status=$?
        [[ -n "${daemon:-}" ]] && kill "$daemon"
        exit $status'
    if NAME=$name EXPECTED=$expected SETTINGS=$settings OUT=$OUT TESTS=$TESTS \
        xvfb-run -a -s "-screen 0 3840x2160x24 -dpi $dpi -nolisten tcp" bash -c "$script" > "$log" 2>&1; then
        echo "  $name: $(grep -m1 'display:' "$log" | sed 's/^ *//'); $(grep -m1 'painted at' "$log" | sed 's/^ *//')"
    else
        echo "  $name: FAILED (expected scale $expected), log:"; sed 's/^/    /' "$log"
        failures=$((failures + 1))
    fi
}

run_case default 1 96 ""
run_case dpi-192 2 192 ""
run_case xsettings-2 2 96 'Gdk/WindowScalingFactor 2\nXft/DPI 196608\n'
run_case dpi-144 2 144 ""
run_case xsettings-150 1 144 'Gdk/WindowScalingFactor 1\nXft/DPI 147456\n'

((failures == 0)) || { echo "editor-display: $failures case(s) failed" >&2; exit 1; }
echo "editor-display: every case drew from the density of its display"
