# The windows' texts in other languages. The Simplified Chinese texts of the .ui files are the source;
# English is written by hand in resources/translations/lumora_en.ts; Traditional Chinese for Taiwan and for
# Hong Kong is made from the source at build time by OpenCC (s2twp, s2hk), with the corrections of
# resources/translations/traditional-overrides.tsv. The .qm files go into target's resources under
# :/i18n/, so the installed program finds them wherever it is installed.
#
# The target lumora_update_translations brings lumora_en.ts up to date with the .ui files (new texts come
# in unfinished; the test test_uitranslations names every text that has no English yet).
find_package(Qt6 6.4 REQUIRED COMPONENTS LinguistTools)

function(lumora_add_translations target)
    set(dir ${CMAKE_SOURCE_DIR}/resources/translations)
    set(out ${CMAKE_BINARY_DIR}/translations)
    file(MAKE_DIRECTORY ${out})
    file(GLOB_RECURSE ui_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.ui)
    list(SORT ui_files)
    set(lupdate_args -no-obsolete -locations none -source-language zh_CN)

    # Every text of the .ui files, untranslated: the source of the generated languages and of the tests.
    set(source_ts ${out}/lumora_source.ts)
    add_custom_command(OUTPUT ${source_ts}
                       COMMAND Qt6::lupdate -silent ${lupdate_args} ${ui_files} -ts ${source_ts}
                       DEPENDS ${ui_files}
                       COMMENT "Collecting the texts of the windows"
                       VERBATIM)

    pkg_get_variable(opencc_prefix opencc prefix)
    set(overrides ${dir}/traditional-overrides.tsv)
    set(qm_files)
    foreach(pair "zh_TW;s2twp" "zh_HK;s2hk")
        list(GET pair 0 language)
        list(GET pair 1 config)
        set(ts ${out}/lumora_${language}.ts)
        add_custom_command(OUTPUT ${ts}
                           COMMAND lumora_tstraditional ${opencc_prefix}/share/opencc/${config}.json ${overrides}
                                   ${language} ${source_ts} ${ts}
                           DEPENDS lumora_tstraditional ${source_ts} ${overrides}
                           COMMENT "Converting the windows' texts to ${language}"
                           VERBATIM)
        list(APPEND generated_ts ${ts})
    endforeach()

    foreach(ts ${dir}/lumora_en.ts ${generated_ts})
        get_filename_component(name ${ts} NAME_WE)
        set(qm ${out}/${name}.qm)
        add_custom_command(OUTPUT ${qm}
                           COMMAND Qt6::lrelease -silent ${ts} -qm ${qm}
                           DEPENDS ${ts}
                           VERBATIM)
        list(APPEND qm_files ${qm})
    endforeach()
    qt_add_resources(${target} lumora_translations PREFIX /i18n BASE ${out} FILES ${qm_files})

    add_custom_target(lumora_update_translations
                      COMMAND Qt6::lupdate ${lupdate_args} -target-language en ${ui_files} -ts ${dir}/lumora_en.ts
                      COMMENT "Bringing lumora_en.ts up to date with the .ui files"
                      VERBATIM)
endfunction()
