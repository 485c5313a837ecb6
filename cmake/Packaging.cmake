# The Debian package (cpack -G DEB in the build folder). Its Depends are the shared libraries the build links
# (found by dpkg-shlibdeps) and the run list of scripts/packages/, which scripts/deps.sh installs from too;
# Recommends and Suggests come from the lists of the same names.

function(lumora_read_package_list name out)
    file(STRINGS ${CMAKE_SOURCE_DIR}/scripts/packages/${name}.txt lines)
    set(packages "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "#.*" "" line "${line}")
        string(STRIP "${line}" line)
        if(line)
            list(APPEND packages ${line})
        endif()
    endforeach()
    list(JOIN packages ", " joined)
    set(${out} "${joined}" PARENT_SCOPE)
endfunction()

lumora_read_package_list(run LUMORA_RUN_DEPENDS)
lumora_read_package_list(recommends LUMORA_RECOMMENDS)
lumora_read_package_list(suggests LUMORA_SUGGESTS)

# The copyright file and the changelog every Debian package carries.
set(LUMORA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/lumora)
configure_file(${CMAKE_SOURCE_DIR}/resources/debian/copyright ${CMAKE_BINARY_DIR}/debian/copyright COPYONLY)
set(LUMORA_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${LUMORA_CHANGELOG}
                   COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/resources/debian/changelog > ${LUMORA_CHANGELOG}
                   DEPENDS ${CMAKE_SOURCE_DIR}/resources/debian/changelog
                   VERBATIM)
add_custom_target(lumora_changelog ALL DEPENDS ${LUMORA_CHANGELOG})
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${LUMORA_CHANGELOG} DESTINATION ${LUMORA_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Lumora developers <lumora@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text announcer for shop, mall and station loudspeakers")
set(CPACK_PACKAGE_DESCRIPTION "Lumora reads a text aloud, mostly Chinese, for shop, mall and station
loudspeakers and for spoken adverts: once, from the caret or a bookmark, or in
a loop with a pause between passes. Inline marks switch between six voice
roles, change the rate, insert pauses and speak the date. It exports WAV and
MP3 files, ducks background music under the voice, announces the time with a
chime, records the computer's own sound and keeps a library of drafts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/lumora/lumora)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${LUMORA_RUN_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${LUMORA_RECOMMENDS}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "${LUMORA_SUGGESTS}")
# The package holds the program and its data, stripped; the tests and benchmarks are not installed.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The manual pages, compressed as Debian installs them.
function(lumora_install_manual_page page)
    get_filename_component(name ${page} NAME)
    set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND gzip -9 -n -c ${page} > ${compressed}
                       DEPENDS ${page}
                       VERBATIM)
    add_custom_target(lumora_man_${name} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
lumora_install_manual_page(${CMAKE_SOURCE_DIR}/docs/lumora.1)
lumora_install_manual_page(${CMAKE_SOURCE_DIR}/docs/lumora-cli.1)
