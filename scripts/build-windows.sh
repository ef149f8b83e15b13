#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# The 64-bit Windows build, cross-compiled on Debian with MinGW-w64 and Debian's JUCE 7.0.5
# (JUCE 8 no longer builds with MinGW), into build-windows/:
#   1. libpng and libjpeg from Debian's source packages (scripts/build-windows-deps.sh),
#   2. the VST3 bundle, the Standalone and tavo-render (cmake/toolchains/x86_64-w64-mingw32.cmake),
#      the C and C++ runtimes linked in,
#   3. a check that every program and the plug-in import Windows' own DLLs only,
#   4. the installer (packaging/windows/installer.nsi, NSIS).
#
#   scripts/build-windows.sh                  # all of the above
#   WINDOWS_DIR=... TAVO_WINDOWS_TARGETS="..." scripts/build-windows.sh   # another folder, more targets
#
# Installs scripts/install-deps.sh's Windows group first (TAVO_SKIP_INSTALL_DEPS=1: not).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
WINDOWS_DIR=${WINDOWS_DIR:-$ROOT/build-windows}
mkdir -p "$WINDOWS_DIR"
WINDOWS_DIR=$(cd "$WINDOWS_DIR" && pwd)
JOBS=${JOBS:-$(nproc)}
started=$SECONDS

if [[ "${TAVO_SKIP_INSTALL_DEPS:-0}" != "1" ]]; then
    ./scripts/install-deps.sh --with-windows
fi

JOBS=$JOBS ./scripts/build-windows-deps.sh "$WINDOWS_DIR/deps"

EXTRA_CMAKE=()
if [[ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]]; then
    EXTRA_CMAKE+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER" -DCMAKE_C_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER")
fi
cmake -S . -B "$WINDOWS_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    -DTAVO_WINDOWS_DEPS_PREFIX="$WINDOWS_DIR/deps" -DCMAKE_BUILD_TYPE=Release \
    -DTAVO_BUILD_TESTS="${TAVO_WINDOWS_TESTS:-OFF}" -DTAVO_BUILD_BENCHMARKS=OFF "${EXTRA_CMAKE[@]}" > /dev/null
# shellcheck disable=SC2086 # a list of target names
cmake --build "$WINDOWS_DIR" --target TavoKesto_VST3 TavoKesto_Standalone tavo-render ${TAVO_WINDOWS_TARGETS:-} -j"$JOBS"

ARTEFACTS=$WINDOWS_DIR/source/TavoKesto_artefacts/Release
VST3="$ARTEFACTS/VST3/Tavo Kesto.vst3/Contents/x86_64-win/Tavo Kesto.vst3"
STANDALONE="$ARTEFACTS/Standalone/Tavo Kesto.exe"
RENDER="$WINDOWS_DIR/tools/render/tavo-render.exe"

# Windows' own DLLs, which every Windows 10 and 11 has; anything else (libstdc++-6.dll,
# libwinpthread-1.dll, zlib1.dll, ...) would have to be shipped and is refused.
SYSTEM_DLLS="advapi32 comctl32 comdlg32 crypt32 d2d1 dwmapi dwrite dxgi gdi32 imm32 kernel32 msvcrt ole32
oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 uxtheme version winhttp wininet winmm ws2_32 wsock32"
check_imports() {
    local file=$1 dll bad=()
    local dlls
    dlls=$(x86_64-w64-mingw32-objdump -p "$file" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
    [[ -n "$dlls" ]] || { echo "no import table in $file" >&2; return 1; }
    for dll in $dlls; do
        if ! grep -qw "${dll%.dll}" <<< "$SYSTEM_DLLS"; then bad+=("$dll"); fi
    done
    if ((${#bad[@]} > 0)); then
        echo "build-windows: $(basename "$file") needs DLLs Windows does not have: ${bad[*]}" >&2
        return 1
    fi
    echo "  $(basename "$file"): imports $(echo "$dlls" | tr '\n' ' ')"
}
echo "Imports (Windows' own DLLs only):"
for file in "$VST3" "$STANDALONE" "$RENDER"; do
    check_imports "$file"
done
# The plug-in's entry points a VST3 host looks up.
exports=$(x86_64-w64-mingw32-objdump -p "$VST3")
for symbol in GetPluginFactory InitDll ExitDll; do
    grep -qw "$symbol" <<< "$exports" || { echo "build-windows: the VST3 does not export $symbol" >&2; exit 1; }
done

# The factory preset: the same bytes on every platform, written by the native build (the
# Linux build folder, BUILD_DIR or build/), which is built for it when it lacks the file.
LINUX_BUILD_DIR=${BUILD_DIR:-$ROOT/build}
PRESET_NAME="Vazavor Ezered Azur.vstpreset"
PRESET="$LINUX_BUILD_DIR/source/TavoKesto_artefacts/Release/VST3 Presets/Tavo Audio/Tavo Kesto/$PRESET_NAME"
if [[ ! -f "$PRESET" ]]; then
    cmake -S . -B "$LINUX_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release > /dev/null
    cmake --build "$LINUX_BUILD_DIR" --target TavoKesto_VST3_preset -j"$JOBS"
fi

# The installer, from these files (packaging/windows/installer.nsi says what goes where).
VERSION=$(sed -n 's/^project(TavoKesto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SETUP=$WINDOWS_DIR/TavoKesto-$VERSION-Windows-x64-Setup.exe
rm -f "$WINDOWS_DIR"/TavoKesto-*-Setup.exe
makensis -V2 -DBUILD_DIR="$WINDOWS_DIR" -DSOURCE_DIR="$ROOT" -DVERSION="$VERSION" -DOUTFILE="$SETUP" \
    -DPRESET="$PRESET" -DPRESET_NAME="$PRESET_NAME" packaging/windows/installer.nsi

echo
echo "Windows build ($((SECONDS - started)) s):"
echo "  VST3        $ARTEFACTS/VST3/Tavo Kesto.vst3"
echo "  Standalone  $STANDALONE"
echo "  Renderer    $RENDER"
echo "  Installer   $SETUP"
