# The whole client (its window, shell and call screen) in a call with the call
# test's own executable in peer mode.
target_link_libraries(${name} PRIVATE tovi_ui)
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration
                                           ${CMAKE_SOURCE_DIR}/tests/e2e)
if(TARGET e2e_test_call_e2e)
  add_dependencies(${name} e2e_test_call_e2e)
  target_compile_definitions(${name} PRIVATE TOVI_CALL_PEER="$<TARGET_FILE:e2e_test_call_e2e>")
endif()
