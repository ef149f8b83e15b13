# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# What both 64-bit ARM Linux toolchain files share: Debian's cross toolchain
# (g++-aarch64-linux-gnu) and its multiarch layout, with qemu-aarch64 to run what is built.
#
#   target C/C++ runtime:   /usr/aarch64-linux-gnu             (the cross toolchain's own)
#   target libraries:       /usr/lib/aarch64-linux-gnu         (dpkg --add-architecture arm64)
#   headers:                /usr/include, /usr/include/aarch64-linux-gnu
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Test runs (ctest), gtest's test discovery and every build step that runs a program built
# here (add_custom_command with a target as COMMAND) go through the emulator. Programs of the
# build machine (JUCE's juceaide from the juce-tools package) are imported targets and run
# natively.
find_program(TAVO_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TAVO_QEMU_AARCH64};-L;/usr/aarch64-linux-gnu")

# Programs come from the build machine; libraries, headers and packages from the cross
# toolchain's folder and from Debian's multiarch folders of the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config (JUCE asks it for freetype2, alsa, ...) must see the arm64 .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Debian's JUCE (juce-modules-source, juce-tools) is architecture-independent source plus
# native helper programs; its CMake package lives in the build machine's multiarch folder,
# which a cross build does not search by itself.
if(NOT DEFINED JUCE_DIR)
    file(GLOB _tavo_juce_dirs LIST_DIRECTORIES true "/usr/lib/x86_64-linux-gnu/cmake/JUCE-*")
    if(_tavo_juce_dirs)
        list(GET _tavo_juce_dirs 0 _tavo_juce_dir)
        set(JUCE_DIR "${_tavo_juce_dir}" CACHE PATH "JUCE's CMake package (the build machine's)")
    endif()
endif()
