#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the packages the build, the tests and CI need, from Debian's archive, in groups:
#
#   scripts/install-deps.sh                  building the Linux formats and the Debian package
#                                            (what scripts/build.sh needs)
#   scripts/install-deps.sh --with-tests     + the unit tests, sanitizers, fuzzers, window tests,
#                                            measurement sheet and package checks
#   scripts/install-deps.sh --with-hosts     + the real LV2/VST3 hosts of the host tests
#                                            (Ardour unless TAVO_WITH_ARDOUR=0)
#   scripts/install-deps.sh --with-arm64     + the 64-bit ARM cross tools and arm64 libraries
#                                            (adds the arm64 architecture to dpkg)
#   scripts/install-deps.sh --with-windows   + MinGW-w64, Wine, NSIS and Debian's source entries
#   scripts/install-deps.sh --all            every group (scripts/test.sh); TAVO_WITH_ARM64=0,
#                                            TAVO_WITH_WINDOWS=0 leave a group out
#   scripts/install-deps.sh --list [...]     print the packages of those groups, install nothing
#
# Idempotent: packages that are already present are skipped, so a second run is quick.
set -euo pipefail

with_tests=0 with_hosts=0 with_arm64=0 with_windows=0 list_only=0
for arg in "$@"; do
  case "$arg" in
    --with-tests) with_tests=1 ;;
    --with-hosts) with_hosts=1 ;;
    --with-arm64) with_arm64=1 ;;
    --with-windows) with_windows=1 ;;
    --all) with_tests=1 with_hosts=1 with_arm64=${TAVO_WITH_ARM64:-1} with_windows=${TAVO_WITH_WINDOWS:-1} ;;
    --list) list_only=1 ;;
    *) echo "install-deps: unknown option $arg (see the comment at the top)" >&2; exit 2 ;;
  esac
done

PACKAGES=(
  # toolchain and build
  build-essential cmake pkg-config ninja-build
  # JUCE 7.0.5 from Debian and the libraries its modules link
  juce-modules-source juce-tools
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev
  libpng-dev libjpeg-dev zlib1g-dev libcurl4-gnutls-dev lv2-dev
  # libFLAC: tavo-render reads and writes FLAC through it
  libflac-dev
  # JACK for the Standalone (headers only: libjack is loaded at run time); dpkg-dev for the
  # Debian package's library dependencies (cpack)
  libjack-jackd2-dev dpkg-dev
)

if ((with_tests)); then
  PACKAGES+=(
    # tests, benchmark, sanitizers and fuzzing
    googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
    # the correctly rounded reference the signal path's own math functions are measured against
    libmpfr-dev
    # headless window tests and a font for the printed legends
    xvfb xauth fonts-dejavu-core python3
    # the window on a virtual display at 2x, told its scale as desktops tell it (XSETTINGS,
    # and the work area a window manager sets on the root window)
    xsettingsd x11-utils
    # measurement sheet (scripts/measurements.sh): analysis and plots
    python3-numpy python3-matplotlib
    # tavo-render's tests decode the same files with sox and libsndfile and compare the samples
    sox libsndfile1 sndfile-programs
    # and FLAC files with the reference decoder (flac -d, flac -t)
    flac
    # the tests of the installed package (tests/package: lintian, desktop and AppStream
    # validators, man, a JACK server on the dummy back end driven from Python)
    lintian desktop-file-utils appstream man-db jackd2 python3-jack-client)
fi

if ((with_hosts)); then
  PACKAGES+=(
    # host validation (tests/host: python3 drives Ardour and compares the renders)
    lilv-utils sordi python3
    # LV2 hosts of the real-host tests (tests/host/lv2_hosts.py): Audacity driven through its
    # mod-script-pipe, jalv on a JACK server with the dummy back end, lv2file, ecasound;
    # sordi carries sord_validate, lv2-dev the LV2 schemas it checks against
    audacity jalv lv2file ecasound jackd2 python3-jack-client xvfb xauth
    # Ardour's own window with the plug-in's (tests/host/ardour_gui.py): a light window manager
    # under Xvfb, keys, clicks and window commands sent from outside, screenshots compared
    # with numpy
    openbox xdotool wmctrl x11-utils python3-pil python3-numpy)
  if [[ "${TAVO_WITH_ARDOUR:-1}" == "1" ]]; then
    PACKAGES+=(ardour)
  fi
fi

# 64-bit ARM cross builds run under emulation (scripts/test-arm64.sh): GCC's cross compiler
# (clang, in the tests group, targets ARM with its C++ library), qemu's user-mode emulator,
# and the arm64 libraries JUCE's modules link, from Debian's arm64 archive beside the amd64
# ones (multiarch; apt brings amd64 libraries shared with them, libc6 for one, to the same
# version). GoogleTest is built for ARM from the googletest source package.
if ((with_arm64)); then
  PACKAGES+=(g++-aarch64-linux-gnu qemu-user clang googletest
    libasound2-dev:arm64 libfreetype-dev:arm64 libfontconfig1-dev:arm64 libx11-dev:arm64
    libxext-dev:arm64 libxinerama-dev:arm64 libxrandr-dev:arm64 libxcursor-dev:arm64
    libxcomposite-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64 libflac-dev:arm64)
fi

# 64-bit Windows (scripts/build-windows.sh, scripts/test-windows.sh): Debian's MinGW-w64 cross
# compiler with its zlib, Wine to run what it builds (under Xvfb), NSIS for the installer,
# GoogleTest's source for the test programs. libpng, libjpeg and libFLAC for Windows are not
# packaged: the build fetches Debian's source packages (apt-get source, which dpkg-dev unpacks)
# and cross-builds them, so the archive's source entries are enabled below.
TAVO_WINDOWS_SOURCES=/etc/apt/sources.list.d/tavo-debian-sources.sources
if ((with_windows)); then
  PACKAGES+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev wine64 nsis dpkg-dev googletest xvfb xauth x11-utils procps python3 python3-numpy python3-pil)
fi

if ((list_only)); then
  printf '%s\n' "${PACKAGES[@]}" | awk '!seen[$0]++'
  exit 0
fi

# Whether apt knows a source package (a deb-src entry for Debian's archive is enabled).
has_debian_sources() {
  apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Package: libpng1.6'
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

need_sources=0
if ((with_windows)) && ! has_debian_sources; then need_sources=1; fi

if ((${#missing[@]} == 0 && need_sources == 0)); then
  echo "install-deps: everything is already installed"
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
if ((need_sources)); then
  # The same archive and suites as the binary entries, for source packages only.
  echo "install-deps: enabling Debian's source packages ($TAVO_WINDOWS_SOURCES)"
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
    "Suites: bookworm bookworm-updates" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
    $SUDO tee "$TAVO_WINDOWS_SOURCES" > /dev/null
  if ((${#missing[@]} == 0)); then
    $SUDO apt-get update -qq
    exit 0
  fi
fi
echo "install-deps: installing ${missing[*]}"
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
