#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# The main job: build every plug-in format and the command-line renderer, make the Debian
# package and the tarball from that build, install the plug-ins into the user's plug-in
# folders and render a demo through the default settings.
#   scripts/build.sh                  the above, installing only what it needs
#   scripts/build.sh --with-windows   and the 64-bit Windows build with its installer
#                                     (scripts/build-windows.sh, into build-windows/)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
BUILD_DIR=$(mkdir -p "$BUILD_DIR" && cd "$BUILD_DIR" && pwd)
JOBS=${JOBS:-$(nproc)}

with_windows=0
for arg in "$@"; do
    case "$arg" in
        --with-windows) with_windows=1 ;;
        *) echo "build.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

# Only what building the formats and the package needs; the test tools come with
# scripts/test.sh, the other groups on request (scripts/install-deps.sh --with-...).
./scripts/install-deps.sh

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_TESTS=OFF -DTAVO_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$BUILD_DIR" --target TavoKesto_VST3 TavoKesto_LV2 TavoKesto_Standalone tavo-render -j"$JOBS"

ARTEFACTS="$BUILD_DIR/source/TavoKesto_artefacts/Release"
VST3_DIR="$HOME/.vst3"
LV2_DIR="$HOME/.lv2"
mkdir -p "$VST3_DIR" "$LV2_DIR"
rm -rf "$VST3_DIR/Tavo Kesto.vst3" "$LV2_DIR/Tavo Kesto.lv2"
cp -R "$ARTEFACTS/VST3/Tavo Kesto.vst3" "$VST3_DIR/"
cp -R "$ARTEFACTS/LV2/Tavo Kesto.lv2" "$LV2_DIR/"
# The VST3's factory preset, where VST3 hosts look for this user's presets (building the VST3
# wrote it, in the same <vendor>/<plug-in> folders).
VST3_PRESET_DIR="$HOME/.vst3/presets/Tavo Audio/Tavo Kesto"
mkdir -p "$VST3_PRESET_DIR"
cp "$ARTEFACTS/VST3 Presets/Tavo Audio/Tavo Kesto/"*.vstpreset "$VST3_PRESET_DIR/"

echo
echo "Installed:"
echo "  VST3        $VST3_DIR/Tavo Kesto.vst3"
echo "  VST3 preset $VST3_PRESET_DIR"
echo "  LV2         $LV2_DIR/Tavo Kesto.lv2"
echo "  Standalone  $ARTEFACTS/Standalone/Tavo Kesto"

# The Debian package and the tarball of the same files, for every user of the machine
# (packaging/linux/CMakeLists.txt says what goes where).
rm -f "$BUILD_DIR"/tavo-kesto_*.deb "$BUILD_DIR"/tavo-kesto-*.tar.*
(cd "$BUILD_DIR" && cpack > cpack.log 2>&1) || { cat "$BUILD_DIR/cpack.log" >&2; exit 1; }
DEB=$(ls "$BUILD_DIR"/tavo-kesto_*.deb)
TARBALL=$(ls "$BUILD_DIR"/tavo-kesto-*.tar.*)
# apt takes a local file only as a path with a slash in it.
case "$DEB" in
  "$ROOT"/*) DEB_ARG="./${DEB#"$ROOT"/}" ;;
  *) DEB_ARG="$DEB" ;;
esac

# The demo: a few seconds of drums, bass and chords, rendered through the default settings
# by the same processor the plug-ins run.
RENDER="$BUILD_DIR/tools/render/tavo-render"
DEMO_DIR="$BUILD_DIR/demo"
mkdir -p "$DEMO_DIR"
"$RENDER" --make-demo "$DEMO_DIR/tavo-kesto-demo-dry.wav" --quiet
SUMMARY=$("$RENDER" "$DEMO_DIR/tavo-kesto-demo-dry.wav" "$DEMO_DIR/tavo-kesto-demo.wav")

echo "  Renderer    $RENDER"
echo
echo "Demo (default settings):"
echo "  dry         $DEMO_DIR/tavo-kesto-demo-dry.wav"
echo "  rendered    $DEMO_DIR/tavo-kesto-demo.wav"
echo "  $SUMMARY"
echo
echo "Package for all users of this machine (the plug-ins, the app with its menu entry, tavo-render):"
echo "  $DEB"
echo "  install it with:  sudo apt install $DEB_ARG"
echo "  (then remove the per-user copies above, or hosts list the plug-in twice)"
echo "  tarball of the same files for other distributions: $TARBALL"

if ((with_windows)); then
    echo
    JOBS="$JOBS" ./scripts/build-windows.sh
fi
