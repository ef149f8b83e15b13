# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# 64-bit ARM Linux with clang (the compiler closest here to the one the macOS builds use),
# on the C++ library and linker of Debian's GCC cross toolchain:
#   cmake -S . -B build-arm64-clang -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu-clang.cmake
include("${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu-common.cmake")
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
# clang finds the cross toolchain's GCC installation (headers, crt files, libstdc++) by the
# target triple; it has no linker of its own here, so it runs aarch64-linux-gnu-ld.
