# The same test once more with no session bus: the keychain cannot answer and
# the token goes to the owner-only preferences file.
set(no_keyring_env ${TOVI_TEST_ENV})
list(APPEND no_keyring_env "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tovi-bus" "TOVI_TEST_KEYRING=0")
add_test(NAME ${TEST_TARGET}_no_keyring COMMAND ${TEST_TARGET})
set_tests_properties(${TEST_TARGET}_no_keyring PROPERTIES
  LABELS unit TIMEOUT 300 ENVIRONMENT "${no_keyring_env}")
