# Starts the real program.
add_dependencies(${TEST_TARGET} tovi)
target_compile_definitions(${TEST_TARGET} PRIVATE TOVI_BINARY="$<TARGET_FILE:tovi>")
