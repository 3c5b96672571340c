# The chat controller lives with the screens.
target_link_libraries(${TEST_TARGET} PRIVATE tovi_ui)
