# The chat screen against the dev server, with its test client helpers.
target_link_libraries(${name} PRIVATE tovi_ui)
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration)
