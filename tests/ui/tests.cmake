# The screenshot tool: opens the real window on demo data and saves images of every page and sheet
# (scripts/screenshot runs it under Xvfb).
add_executable(norvane_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/ui/screenshot/screenshottool.cpp)
target_link_libraries(norvane_screenshot PRIVATE norvane_ui Qt6::Test)

# The About box test compares with what the build and the source tree say.
target_compile_definitions(tst_aboutdialog PRIVATE
    NORVANE_EXPECTED_VERSION="${PROJECT_VERSION}" NORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
