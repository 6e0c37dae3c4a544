# Translations: every user-visible text goes through tr() / QCoreApplication::translate(), so a translator
# can start from a Qt Linguist file. `cmake --build <dir> --target norvane_lupdate` extracts the texts of
# src/ into translations/norvane.ts and the plural forms into translations/norvane_en.ts.
# The English translation holds only the plural forms of counted texts ("%n hosts" as "1 host"); it is
# compiled with lrelease and built into the UI library, which loads it at start (installTranslations()).
include_guard(GLOBAL)

find_package(Qt6 QUIET COMPONENTS LinguistTools)
# Debian's qt6-l10n-tools has the tools without the CMake package (that is qt6-tools-dev): look for Qt 6's
# own tools beside Qt's other tools, never Qt 5 ones on PATH.
set(_norvane_qt_tool_dirs /usr/lib/qt6/bin)
if(TARGET Qt6::moc)
    get_target_property(_norvane_moc Qt6::moc IMPORTED_LOCATION)
    if(_norvane_moc)
        get_filename_component(_norvane_moc_dir ${_norvane_moc} DIRECTORY)
        list(PREPEND _norvane_qt_tool_dirs ${_norvane_moc_dir}/../bin ${_norvane_moc_dir})
    endif()
endif()
if(TARGET Qt6::lupdate)
    set(NORVANE_LUPDATE Qt6::lupdate)
else()
    find_program(NORVANE_LUPDATE NAMES lupdate lupdate-qt6 PATHS ${_norvane_qt_tool_dirs} NO_DEFAULT_PATH)
endif()
if(TARGET Qt6::lrelease)
    set(NORVANE_LRELEASE Qt6::lrelease)
else()
    find_program(NORVANE_LRELEASE NAMES lrelease lrelease-qt6 PATHS ${_norvane_qt_tool_dirs} NO_DEFAULT_PATH)
endif()

set(NORVANE_TS_FILE ${PROJECT_SOURCE_DIR}/translations/norvane.ts)
set(NORVANE_EN_TS_FILE ${PROJECT_SOURCE_DIR}/translations/norvane_en.ts)

if(NORVANE_LUPDATE)
    add_custom_target(norvane_lupdate
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_SOURCE_DIR}/translations
        COMMAND ${NORVANE_LUPDATE} -extensions cpp,h -locations relative -no-obsolete -source-language en
                ${PROJECT_SOURCE_DIR}/src -ts ${NORVANE_TS_FILE}
        COMMAND ${NORVANE_LUPDATE} -extensions cpp,h -locations none -no-obsolete -pluralonly -source-language en
                -target-language en ${PROJECT_SOURCE_DIR}/src -ts ${NORVANE_EN_TS_FILE}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Extracting the texts of src/ into translations/"
        VERBATIM)
else()
    message(STATUS "Qt 6 lupdate not found: no norvane_lupdate target (Debian: qt6-l10n-tools)")
endif()

# norvane_embed_translations(<target>): compiles translations/norvane_en.ts and adds the .qm file to the
# target's resources as :/i18n/norvane_en.qm.
function(norvane_embed_translations target)
    if(NOT NORVANE_LRELEASE)
        message(FATAL_ERROR "Qt 6 lrelease not found (Debian: qt6-l10n-tools)")
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/i18n)
    set(qm ${dir}/norvane_en.qm)
    add_custom_command(OUTPUT ${qm}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${NORVANE_LRELEASE} -silent ${NORVANE_EN_TS_FILE} -qm ${qm}
        DEPENDS ${NORVANE_EN_TS_FILE}
        COMMENT "Compiling the English plural forms"
        VERBATIM)
    set(qrc ${dir}/translations.qrc)
    file(WRITE ${qrc}.in "<RCC>\n  <qresource prefix=\"/i18n\">\n    <file>norvane_en.qm</file>\n  </qresource>\n</RCC>\n")
    configure_file(${qrc}.in ${qrc} COPYONLY)
    target_sources(${target} PRIVATE ${qm} ${qrc})
endfunction()
