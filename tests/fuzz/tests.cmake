# Replays every saved fuzzing input (fuzz/corpus/<target>/) through its target's entry function, so that
# the ordinary suite keeps each input that once showed a fault.
file(GLOB NORVANE_FUZZ_HARNESSES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
foreach(harness ${NORVANE_FUZZ_HARNESSES})
    get_filename_component(name ${harness} NAME_WE)
    string(REGEX REPLACE "^fuzz_" "" target ${name})
    add_executable(replay_${target} ${harness} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(replay_${target} PRIVATE norvane_core)
    add_test(NAME fuzz_replay_${target} COMMAND replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target})
    set_tests_properties(fuzz_replay_${target} PROPERTIES TIMEOUT 300)
endforeach()
