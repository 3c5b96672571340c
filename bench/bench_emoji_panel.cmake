# The panel is a widget: the benchmark needs the screens' library.
target_link_libraries(${name} PRIVATE tovi_ui)
