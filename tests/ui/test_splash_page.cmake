# These screens navigate through the router; until its implementation is in
# the tree the test is built and run only where it exists.
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/router.cpp)
  set_target_properties(${TEST_TARGET} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  set_tests_properties(${TEST_TARGET} PROPERTIES DISABLED TRUE)
endif()
