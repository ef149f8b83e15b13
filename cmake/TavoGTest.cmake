# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# GoogleTest for the tests: Debian's libgtest-dev natively; for a cross build, GoogleTest
# built from the source Debian's googletest package ships, with the project's own flags and
# the target's compiler (no arm64 GoogleTest package needed).
if(TARGET GTest::gtest_main)
    return()
endif()
if(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest REQUIRED)
    return()
endif()
set(TAVO_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest's source, for cross builds")
if(NOT EXISTS "${TAVO_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "A cross build needs GoogleTest's source in ${TAVO_GOOGLETEST_SOURCE} "
                        "(Debian package googletest, see scripts/install-deps.sh)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${TAVO_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
