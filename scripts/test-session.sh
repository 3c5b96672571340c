#!/usr/bin/env bash
# Runs inside dbus-run-session (see test.sh): starts an unlocked keyring, then ctest.
set -euo pipefail
BUILD_DIR=$1
shift

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/tovi-xdg.XXXXXX)}
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_DATA_HOME=$(mktemp -d /tmp/tovi-data.XXXXXX)
# The keyring daemon reads the unlock password of a throwaway login keyring from stdin.
eval "$(printf 'tovi-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL
# Tell the keychain tests whether a Secret Service answers here.
if busctl --user status org.freedesktop.secrets >/dev/null 2>&1 ||
   dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
     org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
  export TOVI_TEST_KEYRING=1
else
  export TOVI_TEST_KEYRING=0
fi

jobs=$(nproc)
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$jobs" "$@" || status=$?
rm -rf "$XDG_DATA_HOME"
exit $status
