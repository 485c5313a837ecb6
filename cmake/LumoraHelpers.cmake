# Precompiled headers: the Qt and standard headers nearly every file includes (and GoogleTest for the
# tests) are parsed once per build folder instead of once per file. Two owners, lumora_pch with the
# flags of the libraries and programs and lumora_test_pch with those of the tests; every other target
# reuses one of them. Only with LUMORA_PCH=ON.
set(LUMORA_PCH_HEADERS <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QList> <QObject> <QPointer> <QString>
    <QStringList> <QTimer> <algorithm> <atomic> <cstdint> <functional> <map> <memory> <mutex> <optional> <string>
    <vector>)
set(LUMORA_TEST_PCH_HEADERS ${LUMORA_PCH_HEADERS} <QCoreApplication> <QTemporaryDir> <gmock/gmock.h> <gtest/gtest.h>)

function(lumora_add_pch_owners)
    if(NOT LUMORA_PCH)
        return()
    endif()
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/lumora_pch.cpp CONTENT "// Owner of a precompiled header.\n")
    add_library(lumora_pch OBJECT ${CMAKE_BINARY_DIR}/lumora_pch.cpp)
    target_link_libraries(lumora_pch PRIVATE Qt6::Core)
    lumora_target_settings(lumora_pch NO_PCH)
    target_precompile_headers(lumora_pch PRIVATE ${LUMORA_PCH_HEADERS})
    if(LUMORA_TESTS AND TARGET GTest::gtest)
        add_library(lumora_test_pch OBJECT ${CMAKE_BINARY_DIR}/lumora_pch.cpp)
        target_link_libraries(lumora_test_pch PRIVATE Qt6::Core GTest::gtest GTest::gmock)
        lumora_target_settings(lumora_test_pch NO_PCH)
        lumora_test_code_flags(lumora_test_pch)
        target_precompile_headers(lumora_test_pch PRIVATE ${LUMORA_TEST_PCH_HEADERS})
    endif()
endfunction()

# The test's own code (GoogleTest and GoogleMock templates, most of the build's compile time) builds
# without optimisation and with line tables only; the libraries it tests keep the build's flags, and a
# benchmark is built as they are.
function(lumora_test_code_flags target)
    target_compile_options(${target} PRIVATE -O0 -g1)
endfunction()

# Common compile settings for every Lumora target. NO_PCH: without the shared precompiled header.
function(lumora_target_settings target)
    cmake_parse_arguments(ARG "NO_PCH" "" "" ${ARGN})
    if(LUMORA_PCH AND NOT ARG_NO_PCH AND TARGET lumora_pch)
        target_precompile_headers(${target} REUSE_FROM lumora_pch)
    endif()
    # _REENTRANT comes with libpulse's flags; every target has it, so that one precompiled header fits all.
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_FOREACH QT_NO_KEYWORDS _REENTRANT)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
    if(LUMORA_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(LUMORA_SANITIZE OR LUMORA_TSAN)
        # Line tables are all a sanitizer's reports need, and cost less to build than full debug info.
        target_compile_options(${target} PRIVATE -g1)
    endif()
    if(LUMORA_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    if(LUMORA_TSAN)
        target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=thread)
        # A child process that Qt starts runs as a fork there, not in the parent's memory (see the file).
        get_target_property(type ${target} TYPE)
        if(type STREQUAL EXECUTABLE)
            target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/tsan/vforkasfork.cpp)
            target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
        endif()
    endif()
endfunction()

# lumora_add_library(<name> SOURCES files... LINKS libs... [PRIVATE_LINKS libs...])
# A static logic library from the files listed (a folder's ui/ stays out: only the windows library
# compiles it). LINKS are the libraries its headers need, PRIVATE_LINKS those only its sources use. It is
# added to lumora_core.
function(lumora_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "lumora_add_library(${name}): list its SOURCES")
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
    lumora_target_settings(${name})
    set_property(GLOBAL APPEND PROPERTY LUMORA_CORE_LIBRARIES ${name})
endfunction()

# What every test of a ThreadSanitizer build runs with: a race fails it; races inside the libraries built
# without the sanitizer are not looked for, and the handovers of Lumora's data that only Qt orders are
# suppressed (see the file).
set(LUMORA_TSAN_OPTIONS "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp ignore_noninstrumented_modules=1 \
halt_on_error=1 exitcode=66 second_deadlock_stack=1")

# lumora_build_only_labelled(<target> labels...)
# A build folder that runs only some labels (LUMORA_TEST_LABELS, say "unit" in the sanitizer builds) leaves
# the executables of the other tests out of its default build; they stay registered and build on request.
function(lumora_build_only_labelled target)
    if(NOT LUMORA_TEST_LABELS)
        return()
    endif()
    foreach(label IN LISTS ARGN)
        if(label IN_LIST LUMORA_TEST_LABELS)
            return()
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
endfunction()

# lumora_add_test(<name> SOURCES files... LINKS libs... LABELS labels... [GUI] [TIMEOUT s] [ENV k=v...])
# A GoogleTest executable registered with ctest. GUI tests get a QApplication (offscreen unless the
# harness gave them a display), the others a QCoreApplication.
function(lumora_add_test name)
    cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LINKS;LABELS;ENV" ${ARGN})
    if(ARG_GUI AND NOT LUMORA_GUI)
        return() # a build without the windows (the sanitizer build of the logic) has no widget tests
    endif()
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE lumora_testsupport_gui)
    else()
        target_link_libraries(${name} PRIVATE lumora_testsupport)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LINKS})
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    if("bench" IN_LIST ARG_LABELS)
        lumora_target_settings(${name})
    else()
        lumora_target_settings(${name} NO_PCH)
        lumora_test_code_flags(${name})
        if(TARGET lumora_test_pch)
            target_precompile_headers(${name} REUSE_FROM lumora_test_pch)
        endif()
    endif()
    lumora_build_only_labelled(${name} ${ARG_LABELS})
    add_test(NAME ${name} COMMAND ${name})
    # Tests copy the delivered database into their data folder.
    if(TARGET lumora_delivered_db)
        add_dependencies(${name} lumora_delivered_db)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(env "LUMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "LUMORA_BUILD_DIR=${CMAKE_BINARY_DIR}"
            "LUMORA_SHARE=${LUMORA_BUILD_SHARE_DIR}"
            # A desktop that asks for Simplified Chinese first, whatever the machine's locale: the program starts in
            # the windows' own language.
            "LANGUAGE=zh_CN" ${ARG_ENV})
    if(LUMORA_TSAN)
        list(APPEND env "${LUMORA_TSAN_OPTIONS}")
    endif()
    if(ARG_GUI AND NOT "e2e" IN_LIST ARG_LABELS)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
