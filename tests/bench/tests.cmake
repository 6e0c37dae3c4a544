# The benchmark harness is built with the suite so that tst_benchsmoke can show that every workload still
# runs with tiny sizes. No figure is checked there: speed is measured by scripts/bench.
if(NOT NORVANE_BUILD_BENCHMARKS)
    add_subdirectory(${PROJECT_SOURCE_DIR}/bench ${CMAKE_BINARY_DIR}/bench)
endif()
target_compile_definitions(tst_benchsmoke PRIVATE NORVANE_BENCH_BINARY="$<TARGET_FILE:norvane_bench>")
add_dependencies(tst_benchsmoke norvane_bench)
# scripts/test runs the suite on a private session bus, so the application started by the start-up
# workload may use it.
set_property(TEST tst_benchsmoke APPEND PROPERTY ENVIRONMENT "NORVANE_BENCH_PRIVATE_BUS=1")
# The start-up with a saved login saves and removes the login in that session's keychain, which the
# tests of saving, restoring and forgetting use too: they take turns.
set_property(TEST tst_benchsmoke PROPERTY RESOURCE_LOCK session-keyring)
