# The screenshot tool: opens the real window on demo data and saves images of every page and sheet
# (scripts/screenshot runs it under Xvfb).
add_executable(norvane_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/ui/screenshot/screenshottool.cpp)
target_link_libraries(norvane_screenshot PRIVATE norvane_ui Qt6::Test)
