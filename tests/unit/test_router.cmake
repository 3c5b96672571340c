# The router builds screens, so it needs the widget library.
target_link_libraries(${TEST_TARGET} PRIVATE tovi_ui)
