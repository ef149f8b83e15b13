#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# libpng and libjpeg for 64-bit Windows, which JUCE's image code links, and libFLAC, which
# tavo-render links; Debian does not package them for MinGW: Debian's own source packages (apt-get source, needs the archive's deb-src
# entry that scripts/install-deps.sh enables), cross-built as static libraries with their
# own CMake builds into a prefix of the build tree.
#
#   scripts/build-windows-deps.sh <prefix>     (scripts/build-windows.sh calls it)
#
# A second run with the same source versions does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
PREFIX=${1:?prefix}
mkdir -p "$PREFIX"
PREFIX=$(cd "$PREFIX" && pwd)
WORK=$PREFIX/../deps-src
JOBS=${JOBS:-$(nproc)}
TOOLCHAIN=$ROOT/cmake/toolchains/x86_64-w64-mingw32.cmake

versions=$(apt-cache showsrc libpng1.6 libjpeg-turbo flac | awk '/^Package:/{p=$2} /^Version:/{print p "=" $2}' | sort -u | tr '\n' ' ')
if [[ -z "$versions" ]]; then
    echo "build-windows-deps: apt knows no source packages; run scripts/install-deps.sh" >&2
    exit 1
fi
if [[ -f "$PREFIX/.built" && "$(cat "$PREFIX/.built")" == "$versions" ]]; then
    echo "build-windows-deps: libpng, libjpeg and libFLAC for Windows are up to date ($versions)"
    exit 0
fi

rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK" "$PREFIX"
# Unpacked by dpkg-source with Debian's patches applied; nothing is built by apt.
(cd "$WORK" && apt-get source libpng1.6 libjpeg-turbo flac) > "$WORK/apt-source.log" 2>&1 || { cat "$WORK/apt-source.log" >&2; exit 1; }
png_src=$(find "$WORK" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)
jpeg_src=$(find "$WORK" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
flac_src=$(find "$WORK" -maxdepth 1 -type d -name 'flac-*' | head -1)
if [[ -z "$png_src" || -z "$jpeg_src" || -z "$flac_src" ]]; then
    echo "build-windows-deps: apt-get source did not unpack libpng1.6, libjpeg-turbo and flac in $WORK" >&2
    exit 1
fi

common=(-DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)

# libpng: the static library only, against the MinGW zlib; no tools, tests or tables to generate.
cmake -S "$png_src" -B "$WORK/build-png" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_FILES=ON -DPNG_BUILD_ZLIB=OFF > "$WORK/png.log" 2>&1 \
    || { cat "$WORK/png.log" >&2; exit 1; }
cmake --build "$WORK/build-png" --target install -j"$JOBS" >> "$WORK/png.log" 2>&1 || { cat "$WORK/png.log" >&2; exit 1; }

# libjpeg-turbo: static, the C code paths (its SIMD needs nasm, and the editor decodes no JPEG
# in the audio path).
cmake -S "$jpeg_src" -B "$WORK/build-jpeg" "${common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
    > "$WORK/jpeg.log" 2>&1 || { cat "$WORK/jpeg.log" >&2; exit 1; }
cmake --build "$WORK/build-jpeg" --target install -j"$JOBS" >> "$WORK/jpeg.log" 2>&1 || { cat "$WORK/jpeg.log" >&2; exit 1; }

# libFLAC: static, the C library only (no Ogg, programs, C++ library, tests or documents).
# The stack protector and fortified sources would need MinGW's libssp at link time.
cmake -S "$flac_src" -B "$WORK/build-flac" "${common[@]}" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULES=OFF -DINSTALL_CMAKE_CONFIG_MODULE=OFF \
    -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF > "$WORK/flac.log" 2>&1 \
    || { cat "$WORK/flac.log" >&2; exit 1; }
cmake --build "$WORK/build-flac" --target install -j"$JOBS" >> "$WORK/flac.log" 2>&1 || { cat "$WORK/flac.log" >&2; exit 1; }

# Two things JUCE's JPEG loader needs from the installed headers:
#  - it defines JPEG_INTERNALS, which reads jpegint.h; libjpeg-turbo's own install leaves it out.
#  - its Windows jconfig.h skips "typedef unsigned char boolean" once <windows.h> (rpcndr.h)
#    has declared one, but JUCE includes jpeglib.h inside its own namespace and needs the
#    typedef there: for C++ it is kept unconditional (the same type as rpcndr.h's).
cp "$jpeg_src/jpegint.h" "$PREFIX/include/"
sed -i 's/^#ifndef __RPCNDR_H__\b.*/#if !defined(__RPCNDR_H__) || defined(__cplusplus)/' "$PREFIX/include/jconfig.h"
grep -q 'defined(__cplusplus)' "$PREFIX/include/jconfig.h" || {
    echo "build-windows-deps: jconfig.h no longer has the expected boolean guard" >&2
    exit 1
}

echo "$versions" > "$PREFIX/.built"
echo "build-windows-deps: built $versions into $PREFIX"
