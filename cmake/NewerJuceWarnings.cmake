# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# JUCE 8's recommended warnings add -Wfloat-equal and -Wmissing-field-initializers to those of
# JUCE 7.0.5 (GCC and clang). CI builds with Debian's JUCE 7 only, so a comparison or an
# initialiser that only a JUCE 8 build (the macOS one) would warn about could land unseen.
# Built against JUCE 7, our own units get those two warnings as well; JUCE's module sources
# keep their own flags. scripts/test.sh fails the build on any warning from our files.

function(tavo_add_newer_juce_warnings)
    if(NOT TAVO_JUCE_VERSION VERSION_LESS 8 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        return()
    endif()
    # Every target of the project (the walk the contraction guard uses).
    _tavo_collect_targets("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        # The test programs compare floats exactly on purpose and turn that warning off.
        set(flags -Wfloat-equal -Wmissing-field-initializers)
        get_target_property(links ${target} LINK_LIBRARIES)
        if(links AND "TavoTestWarnings" IN_LIST links)
            set(flags -Wmissing-field-initializers)
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<")
                continue()
            endif()
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
            string(FIND "${path}" "${PROJECT_SOURCE_DIR}/" in_project)
            string(FIND "${path}" "${CMAKE_BINARY_DIR}/" in_build)
            if(in_project EQUAL 0 AND NOT in_build EQUAL 0 AND path MATCHES "\\.(cpp|cc|mm)$")
                set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${flags})
            endif()
        endforeach()
    endforeach()
endfunction()
