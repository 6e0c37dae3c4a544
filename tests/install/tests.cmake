# Checks of what `cmake --install` and `cpack` produce, run against the finished build. Each script works in
# a throw-away folder of its own, so they can run in parallel with the rest of the suite.
find_program(NORVANE_BASH bash REQUIRED)
set(NORVANE_INSTALL_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME install_layout
         COMMAND ${NORVANE_BASH} ${NORVANE_INSTALL_TEST_DIR}/check-install.sh
                 ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
add_test(NAME install_debian_package
         COMMAND ${NORVANE_BASH} ${NORVANE_INSTALL_TEST_DIR}/check-deb.sh
                 ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
# Needs an X server (xvfb-run) and xprop; skipped where they are missing.
add_test(NAME install_window_class
         COMMAND ${NORVANE_BASH} ${NORVANE_INSTALL_TEST_DIR}/check-window-class.sh
                 ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR})
set_tests_properties(install_layout install_debian_package install_window_class PROPERTIES
    TIMEOUT 300 LABELS install SKIP_RETURN_CODE 77)
