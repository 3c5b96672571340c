# Starts the real program.
add_dependencies(${TEST_TARGET} tovi)
target_compile_definitions(${TEST_TARGET} PRIVATE TOVI_BINARY="$<TARGET_FILE:tovi>")
# Fifty starts of the sanitizer build take a while on a small machine.
set_tests_properties(${TEST_TARGET} PROPERTIES TIMEOUT 600)
