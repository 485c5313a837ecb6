# Common compile settings for every Lumora target.
function(lumora_target_settings target)
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_FOREACH QT_NO_KEYWORDS)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
    if(LUMORA_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(LUMORA_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    if(LUMORA_TSAN)
        target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=thread)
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
    lumora_target_settings(${name})
    # The test's own code (GoogleTest and GoogleMock templates, most of the build's compile time) builds
    # without optimisation and with line tables only; the libraries it tests keep the build's flags, and a
    # benchmark is built as they are.
    if(NOT "bench" IN_LIST ARG_LABELS)
        target_compile_options(${name} PRIVATE -O0 -g1)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    # Tests copy the delivered database into their data folder.
    if(TARGET lumora_delivered_db)
        add_dependencies(${name} lumora_delivered_db)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    set(env "LUMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "LUMORA_BUILD_DIR=${CMAKE_BINARY_DIR}"
            "LUMORA_SHARE=${LUMORA_BUILD_SHARE_DIR}" ${ARG_ENV})
    if(ARG_GUI AND NOT "e2e" IN_LIST ARG_LABELS)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
