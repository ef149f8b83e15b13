#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every package the build, the tests and CI need, from Debian's archive.
# Idempotent: packages that are already present are skipped, so a second run is quick.
set -euo pipefail

PACKAGES=(
  # toolchain and build
  build-essential cmake pkg-config ninja-build
  # JUCE 7.0.5 from Debian and the libraries its modules link
  juce-modules-source juce-tools
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev
  libpng-dev libjpeg-dev zlib1g-dev libcurl4-gnutls-dev lv2-dev
  # tests, benchmark, sanitizers and fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # the correctly rounded reference the signal path's own math functions are measured against
  libmpfr-dev
  # headless window tests and a font for the printed legends
  xvfb xauth fonts-dejavu-core
  # host validation (tests/host: python3 drives Ardour and compares the renders)
  lilv-utils sordi python3
  # measurement sheet (scripts/measurements.sh): analysis and plots
  python3-numpy python3-matplotlib
  # LV2 hosts of the real-host tests (tests/host/lv2_hosts.py): Audacity driven through its
  # mod-script-pipe, jalv on a JACK server with the dummy back end, lv2file, ecasound;
  # sordi carries sord_validate, lv2-dev the LV2 schemas it checks against
  audacity jalv lv2file ecasound jackd2 python3-jack-client
  # JACK for the Standalone (headers only: libjack is loaded at run time), the Debian package
  # and the tests of the installed package (tests/package: lintian, desktop and AppStream
  # validators, man, a JACK server on the dummy back end driven from Python: jackd2 and
  # python3-jack-client with numpy, listed above)
  libjack-jackd2-dev dpkg-dev lintian desktop-file-utils appstream man-db
)

if [[ "${TAVO_WITH_ARDOUR:-1}" == "1" ]]; then
  PACKAGES+=(ardour)
fi

# 64-bit ARM cross builds run under emulation (scripts/test-arm64.sh): GCC's cross compiler
# (clang, above, targets ARM with its C++ library), qemu's user-mode emulator, and the
# arm64 libraries JUCE's modules link, from Debian's arm64 archive beside the amd64 ones
# (multiarch; apt brings amd64 libraries shared with them, libc6 for one, to the same
# version). GoogleTest is built for ARM from the googletest source package above.
if [[ "${TAVO_WITH_ARM64:-1}" == "1" ]]; then
  PACKAGES+=(g++-aarch64-linux-gnu qemu-user
    libasound2-dev:arm64 libfreetype-dev:arm64 libfontconfig1-dev:arm64 libx11-dev:arm64
    libxext-dev:arm64 libxinerama-dev:arm64 libxrandr-dev:arm64 libxcursor-dev:arm64
    libxcomposite-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64)
fi

# Windows: MinGW-w64's cross compiler and Wine, which run the signal path built against another
# C library and check it renders the same bits (scripts/test-windows-bits.sh).
if [[ "${TAVO_WITH_WINDOWS:-1}" == "1" ]]; then
  PACKAGES+=(g++-mingw-w64-x86-64-posix wine64)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: everything is already installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time scheduling for the audio group; the tests run JACK
# on its dummy back end and need none.
if command -v debconf-set-selections >/dev/null; then
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
fi
if [[ " ${missing[*]}" == *":arm64"* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
