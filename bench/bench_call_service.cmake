# The other party of each call is the call test's own executable in peer mode.
if(TARGET e2e_test_call_e2e)
  add_dependencies(${name} e2e_test_call_e2e)
  target_compile_definitions(${name} PRIVATE TOVI_CALL_PEER="$<TARGET_FILE:e2e_test_call_e2e>")
  target_link_libraries(${name} PRIVATE tovi_ui)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration
                                             ${CMAKE_SOURCE_DIR}/tests/e2e)
endif()

# Two short rounds under the test environment (sanitizers in the test build):
# the figures are not checked, only that the program ends cleanly, since its
# exit tears down a call stack that has carried a hundred calls.
if(TARGET e2e_test_call_e2e AND DEFINED TOVI_TEST_ENV)
  add_test(NAME bench_call_service_exit COMMAND ${name})
  set_tests_properties(bench_call_service_exit PROPERTIES
    LABELS e2e
    TIMEOUT 300
    ENVIRONMENT "${TOVI_TEST_ENV};TOVI_BENCH_CYCLES=2")
endif()
