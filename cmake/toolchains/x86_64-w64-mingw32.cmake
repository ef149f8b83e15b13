# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# 64-bit Windows with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64-posix, GCC 12),
# for the whole product (scripts/build-windows.sh) or the plain signal path alone
# (-DTAVO_SIGNAL_PATH_ONLY=ON):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
#
#   target C/C++ runtime, zlib:   /usr/x86_64-w64-mingw32   (the cross toolchain, libz-mingw-w64-dev)
#   libpng, libjpeg:              TAVO_WINDOWS_DEPS_PREFIX  (cross-built from Debian's sources
#                                                            by scripts/build-windows-deps.sh)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

# The posix flavour: std::thread, std::mutex and std::condition_variable, which the tools and
# the tests use, exist only with the winpthreads threading model.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

# GCC does not realign the stack for 32- and 64-byte vector locals on 64-bit Windows (the ABI
# promises 16 bytes only), so spilled AVX2/AVX-512 vectors could be written with aligned moves
# to misaligned slots and fault. The assembler turns every aligned vector move into its
# unaligned form, which costs nothing on aligned data with these instruction sets.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# The C and C++ runtimes (libgcc, libstdc++, winpthreads) linked in, so the plug-in, the
# Standalone and the tools need nothing but Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Libraries, headers and packages for Windows only; programs from the build machine.
set(TAVO_WINDOWS_DEPS_PREFIX "" CACHE PATH "Prefix of the libraries cross-built for Windows (libpng, libjpeg)")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(TAVO_WINDOWS_DEPS_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${TAVO_WINDOWS_DEPS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib (libz-mingw-w64-dev) as its static archive: its import library would need zlib1.dll
# beside every program. (CMake's Windows platform file, read after this one, decides the
# search order of library suffixes, so the archive is named.)
if(EXISTS /usr/x86_64-w64-mingw32/lib/libz.a)
    set(ZLIB_LIBRARY /usr/x86_64-w64-mingw32/lib/libz.a CACHE FILEPATH "zlib for Windows, static")
endif()

# Programs built here run under Wine (ctest, GoogleTest's listing of the tests) when it is
# installed; the build itself never needs it.
find_program(TAVO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT TAVO_WINE64)
    find_program(TAVO_WINE64 wine64)
endif()
if(TAVO_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TAVO_WINE64}")
endif()

# Debian's JUCE (juce-modules-source, juce-tools) is source plus native helper programs: its
# CMake package, in the build machine's multiarch folder, runs the native juceaide.
if(NOT DEFINED JUCE_DIR)
    file(GLOB _tavo_juce_dirs LIST_DIRECTORIES true "/usr/lib/x86_64-linux-gnu/cmake/JUCE-*")
    if(_tavo_juce_dirs)
        list(GET _tavo_juce_dirs 0 _tavo_juce_dir)
        set(JUCE_DIR "${_tavo_juce_dir}" CACHE PATH "JUCE's CMake package (the build machine's)")
    endif()
endif()
