# The slot tests run real copies of a small stand-in program.
add_executable(profile_probe ${dir}/profile_probe.cpp)
target_link_libraries(profile_probe PRIVATE tovi_core)
add_dependencies(${TEST_TARGET} profile_probe)
target_compile_definitions(${TEST_TARGET} PRIVATE
  TOVI_PROFILE_PROBE="$<TARGET_FILE:profile_probe>")
