# The start-up benchmark watches windows on an X server of its own (Xvfb)
# through xcb and its DAMAGE extension, and compares the client with a
# minimal Qt Widgets window.
pkg_check_modules(XCB_DAMAGE REQUIRED IMPORTED_TARGET xcb xcb-damage)
target_link_libraries(${name} PRIVATE PkgConfig::XCB_DAMAGE)
add_executable(startup_floor ${dir}/startup_floor.cpp)
target_link_libraries(startup_floor PRIVATE Qt6::Widgets)
add_dependencies(${name} startup_floor tovi)
target_compile_definitions(${name} PRIVATE
  TOVI_BINARY="$<TARGET_FILE:tovi>"
  TOVI_FLOOR_BINARY="$<TARGET_FILE:startup_floor>")
# The signed-in rounds run against the dev server, with the tests' client helpers.
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration)
