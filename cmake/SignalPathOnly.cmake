# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# TAVO_SIGNAL_PATH_ONLY: the plain signal path (source/dsp) and the tests of tests/dsp that
# need no JUCE, without JUCE, with the product's own compile flags. Small and quick to build
# for another processor (scripts/test-arm64.sh runs it under qemu-aarch64 with GCC and with
# clang); the plug-in itself compiles the same units in its shared-code target.
include("${CMAKE_CURRENT_LIST_DIR}/TavoGTest.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/Mpfr.cmake")
include(GoogleTest)

file(GLOB TAVO_SIGNAL_PATH_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/source/dsp/*.cpp")
list(FILTER TAVO_SIGNAL_PATH_SOURCES EXCLUDE REGEX "/FloatContractionProbe\\.cpp$") # the guard adds it
# An object library: every unit is linked, so every unit's probe enrols.
add_library(TavoSignalPath OBJECT ${TAVO_SIGNAL_PATH_SOURCES})
target_include_directories(TavoSignalPath PUBLIC "${PROJECT_SOURCE_DIR}/source")
# What JUCE's recommended configuration flags give the plug-in's units.
target_compile_options(TavoSignalPath PRIVATE $<$<CONFIG:Release>:-O3>)
tavo_guard_float_contraction(TavoSignalPath)

# The tests of tests/dsp that include no JUCE (no processor header).
file(GLOB TAVO_SIGNAL_PATH_TEST_CANDIDATES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/tests/dsp/*.cpp" "${PROJECT_SOURCE_DIR}/tests/dsp/support/*.cpp")
set(TAVO_SIGNAL_PATH_TESTS)
foreach(file IN LISTS TAVO_SIGNAL_PATH_TEST_CANDIDATES)
    file(STRINGS "${file}" juce_includes REGEX "#include [<\"](PluginProcessor|JuceHeader|juce_)")
    if(NOT juce_includes)
        list(APPEND TAVO_SIGNAL_PATH_TESTS "${file}")
    endif()
endforeach()
add_executable(TavoSignalPathTests ${TAVO_SIGNAL_PATH_TESTS})
target_include_directories(TavoSignalPathTests PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(TavoSignalPathTests PRIVATE TavoSignalPath GTest::gtest GTest::gtest_main)
tavo_contraction_control_unit("${PROJECT_SOURCE_DIR}/tests/dsp/support/ContractedMultiplyAdd.cpp")
tavo_expect_guarded_units(TavoSignalPathTests TavoSignalPath)
if(TAVO_EMULATED_TESTS)
    target_compile_definitions(TavoSignalPathTests PRIVATE TAVO_EMULATED_BUILD=1)
endif()
tavo_link_mpfr(TavoSignalPathTests OPTIONAL)
add_test(NAME TavoSignalPathTests COMMAND TavoSignalPathTests)
tavo_add_math_library_check(TavoSignalPath.NoMathLibrary $<TARGET_OBJECTS:TavoSignalPath>)

# Digests of the math functions' results and of renders through the chain, which another
# platform's build must reproduce (tests/platform, scripts/test-windows-bits.sh).
add_executable(tavo-signal-digest "${PROJECT_SOURCE_DIR}/tests/platform/SignalDigest.cpp")
target_include_directories(tavo-signal-digest PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(tavo-signal-digest PRIVATE TavoSignalPath)
