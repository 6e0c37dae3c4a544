# Translations: every user-visible text goes through tr() / QCoreApplication::translate(), so a translator
# can start from a Qt Linguist file. `cmake --build <dir> --target norvane_lupdate` extracts the texts of
# src/ into translations/norvane.ts. Only English is shipped: no .qm file is built or installed.
find_package(Qt6 QUIET COMPONENTS LinguistTools)
if(TARGET Qt6::lupdate)
    set(NORVANE_LUPDATE Qt6::lupdate)
else()
    # Debian's qt6-l10n-tools has the tool without the CMake package (that is qt6-tools-dev): look for
    # Qt 6's own lupdate beside Qt's other tools, never a Qt 5 one on PATH.
    set(_norvane_qt_tool_dirs /usr/lib/qt6/bin)
    if(TARGET Qt6::moc)
        get_target_property(_norvane_moc Qt6::moc IMPORTED_LOCATION)
        if(_norvane_moc)
            get_filename_component(_norvane_moc_dir ${_norvane_moc} DIRECTORY)
            list(PREPEND _norvane_qt_tool_dirs ${_norvane_moc_dir}/../bin ${_norvane_moc_dir})
        endif()
    endif()
    find_program(NORVANE_LUPDATE NAMES lupdate lupdate-qt6 PATHS ${_norvane_qt_tool_dirs} NO_DEFAULT_PATH)
endif()

if(NORVANE_LUPDATE)
    set(NORVANE_TS_FILE ${PROJECT_SOURCE_DIR}/translations/norvane.ts)
    add_custom_target(norvane_lupdate
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_SOURCE_DIR}/translations
        COMMAND ${NORVANE_LUPDATE} -extensions cpp,h -locations relative -no-obsolete -source-language en
                ${PROJECT_SOURCE_DIR}/src -ts ${NORVANE_TS_FILE}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Extracting the texts of src/ into translations/norvane.ts"
        VERBATIM)
else()
    message(STATUS "Qt 6 lupdate not found: no norvane_lupdate target (Debian: qt6-l10n-tools)")
endif()
