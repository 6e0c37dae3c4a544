# tst_application starts the real norvane binary: give it the binary, the probe it preloads into it and the
# version the build gives the project. It also drives a window of its own, so it links the widget library.
add_library(norvane_dumpableprobe MODULE ${CMAKE_CURRENT_LIST_DIR}/dumpableprobe.cpp)
target_link_libraries(norvane_dumpableprobe PRIVATE Qt6::Core)
target_link_libraries(tst_application PRIVATE norvane_ui)
add_dependencies(tst_application norvane norvane_dumpableprobe)
target_compile_definitions(tst_application PRIVATE
    NORVANE_APP_BINARY="$<TARGET_FILE:norvane>"
    NORVANE_DUMPABLE_PROBE="$<TARGET_FILE:norvane_dumpableprobe>"
    NORVANE_EXPECTED_VERSION="${PROJECT_VERSION}")
