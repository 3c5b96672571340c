#!/usr/bin/env bash
# Runs inside dbus-run-session (see test.sh): starts an unlocked keyring, then ctest.
set -euo pipefail
BUILD_DIR=$1
shift

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/tovi-xdg.XXXXXX)}
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_DATA_HOME=$(mktemp -d /tmp/tovi-data.XXXXXX)
# The keyring daemon reads the unlock password from stdin; an empty one is fine here.
eval "$(printf '' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL

jobs=$(nproc)
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$jobs" "$@" || status=$?
rm -rf "$XDG_DATA_HOME"
exit $status
