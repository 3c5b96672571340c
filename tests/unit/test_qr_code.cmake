# The pictures are read back with zbar.
target_link_libraries(${TEST_TARGET} PRIVATE PkgConfig::ZBAR)
