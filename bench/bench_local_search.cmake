# The search panel is a screen part.
target_link_libraries(${name} PRIVATE tovi_ui)
