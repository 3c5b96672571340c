# The moments panel is a screen.
target_link_libraries(bench_moments PRIVATE tovi_ui)
