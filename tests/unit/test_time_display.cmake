# The labels are computed in Beijing time whatever the machine's zone: run the
# same cases on a machine set to New York (daylight saving, other date) and to
# Shanghai.
set_property(TEST ${TEST_TARGET} APPEND PROPERTY ENVIRONMENT "TZ=America/New_York")
add_test(NAME ${TEST_TARGET}_shanghai COMMAND ${TEST_TARGET})
set_tests_properties(${TEST_TARGET}_shanghai PROPERTIES
  LABELS unit
  TIMEOUT 300
  ENVIRONMENT "${TOVI_TEST_ENV};TZ=Asia/Shanghai")
