# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# The guard that keeps every unit of the signal path free of fused multiply-adds (see
# source/dsp/FloatContractionProbe.h for why), in three parts:
#
#   tavo_guard_float_contraction(target)
#       Every unit of the target (ours and the JUCE modules compiled into it, present and
#       future) gets the probe header forced in and so enrols a probe compiled with its own
#       flags; the target gets the table they enrol in.
#   tavo_expect_guarded_units(test_target guarded_target [EXTRA name...] [NOT_LINKED name...])
#       Tells the test which units must have enrolled (every .cpp of the guarded target, and
#       the extra names), so a unit that escaped the guard fails the test too. A test that
#       links only part of a static guarded target names the units the linker leaves out as
#       NOT_LINKED.
#   tavo_check_float_contraction_guards()
#       At the end of configuring: any target that compiles a source of source/dsp without
#       the guard is a configuration error.

set(TAVO_FLOAT_CONTRACTION_PROBE "${CMAKE_CURRENT_LIST_DIR}/../source/dsp/FloatContractionProbe.h")
get_filename_component(TAVO_FLOAT_CONTRACTION_PROBE "${TAVO_FLOAT_CONTRACTION_PROBE}" ABSOLUTE)

function(tavo_guard_float_contraction target)
    get_filename_component(dir "${TAVO_FLOAT_CONTRACTION_PROBE}" DIRECTORY)
    target_sources(${target} PRIVATE "${dir}/FloatContractionProbe.cpp")
    # The header is C++ only inside #if __cplusplus, so C units take it too.
    target_compile_options(${target} PRIVATE "SHELL:-include \"${TAVO_FLOAT_CONTRACTION_PROBE}\"")
    set_property(TARGET ${target} PROPERTY TAVO_FLOAT_CONTRACTION_GUARDED TRUE)
endfunction()

function(tavo_expect_guarded_units test_target guarded_target)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXTRA;NOT_LINKED")
    get_target_property(sources ${guarded_target} SOURCES)
    set(units ${arg_EXTRA})
    foreach(source IN LISTS sources)
        if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx|mm)$")
            continue()
        endif()
        get_filename_component(name "${source}" NAME)
        # Empty on other processors, so a static library's link leaves it out there.
        if(name STREQUAL "HyperbolicTangentAvx512.cpp" AND NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64|i.86")
            continue()
        endif()
        list(APPEND units "${name}")
    endforeach()
    list(REMOVE_DUPLICATES units)
    if(arg_NOT_LINKED)
        list(REMOVE_ITEM units ${arg_NOT_LINKED})
    endif()
    list(JOIN units "," joined)
    target_compile_definitions(${test_target} PRIVATE TAVO_GUARDED_UNITS="${joined}")
endfunction()

function(_tavo_collect_targets dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _tavo_collect_targets("${sub}" more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(tavo_check_float_contraction_guards)
    _tavo_collect_targets("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(guarded ${target} TAVO_FLOAT_CONTRACTION_GUARDED)
        if(guarded)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(base ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            if(source MATCHES "\\$<")
                continue()
            endif()
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${base}")
            if(path MATCHES "^${PROJECT_SOURCE_DIR}/source/dsp/.*\\.(cpp|cc|cxx)$")
                message(FATAL_ERROR "${target} compiles ${source}, a unit of the signal path, without the "
                                    "contraction guard: call tavo_guard_float_contraction(${target}) "
                                    "(cmake/FloatContractionGuard.cmake).")
            endif()
        endforeach()
    endforeach()
endfunction()

# The test's control: one test unit built WITH contraction, which the probe must see fused
# wherever fusing is possible (else the guard would pass without looking). Call it in the
# folder that creates the test target.
function(tavo_contraction_control_unit file)
    set_source_files_properties("${file}" PROPERTIES COMPILE_OPTIONS "-ffp-contract=fast")
endfunction()
