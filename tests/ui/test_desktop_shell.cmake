# The test runs its own notification service under the well-known name; a bus
# of its own keeps it from meeting the other tests that do the same.
set_target_properties(${TEST_TARGET} PROPERTIES CROSSCOMPILING_EMULATOR "dbus-run-session;--")
