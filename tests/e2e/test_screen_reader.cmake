# The screen-reader client and the virtual screen it reads. The client needs
# the distribution's Python, where python3-pyatspi lives, not one found first
# on PATH.
if(EXISTS /usr/bin/python3)
  set(TOVI_A11Y_PYTHON /usr/bin/python3)
else()
  set(TOVI_A11Y_PYTHON python3)
endif()
target_compile_definitions(${TEST_TARGET} PRIVATE
  TOVI_A11Y_PROBE="${CMAKE_CURRENT_SOURCE_DIR}/e2e/screen_reader_probe.py"
  TOVI_A11Y_PYTHON="${TOVI_A11Y_PYTHON}")
target_link_libraries(${TEST_TARGET} PRIVATE Qt6::DBus)
set_tests_properties(${TEST_TARGET} PROPERTIES SKIP_RETURN_CODE 77)
