# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU MPFR, for the tests only: it gives the correctly rounded values that the signal path's own
# math functions (source/dsp/CorrectlyRounded.h) are measured against.
#
#   tavo_link_mpfr(target REQUIRED|OPTIONAL)
#       Links MPFR and defines TAVO_HAVE_MPFR=1 in the target. REQUIRED stops the configuration
#       without it (native builds: scripts/install-deps.sh installs libmpfr-dev); OPTIONAL
#       builds the tests without their reference (cross builds, which have no MPFR for the
#       target and check the same functions against x86-64 bit for bit instead).
function(tavo_link_mpfr target mode)
    find_path(TAVO_MPFR_INCLUDE_DIR mpfr.h)
    find_library(TAVO_MPFR_LIBRARY mpfr)
    find_library(TAVO_GMP_LIBRARY gmp)
    if(TAVO_MPFR_INCLUDE_DIR AND TAVO_MPFR_LIBRARY AND TAVO_GMP_LIBRARY)
        target_include_directories(${target} PRIVATE "${TAVO_MPFR_INCLUDE_DIR}")
        target_link_libraries(${target} PRIVATE "${TAVO_MPFR_LIBRARY}" "${TAVO_GMP_LIBRARY}")
        target_compile_definitions(${target} PRIVATE TAVO_HAVE_MPFR=1)
    elseif(mode STREQUAL "REQUIRED")
        message(FATAL_ERROR "GNU MPFR not found (libmpfr-dev): the tests measure the signal path's "
                            "math functions against it (scripts/install-deps.sh)")
    else()
        message(STATUS "GNU MPFR not found: ${target} runs without the correctly rounded reference")
    endif()
endfunction()

# The check that no unit of the signal path calls the C library's transcendental functions.
function(tavo_add_math_library_check name)
    add_test(NAME ${name}
        COMMAND bash "${PROJECT_SOURCE_DIR}/tests/dsp/no_math_library_test.sh" "${CMAKE_NM}" ${ARGN})
endfunction()
