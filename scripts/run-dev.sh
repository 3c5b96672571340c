#!/usr/bin/env bash
# Builds the client and the dev server, starts the dev server with demo data on a
# free port and the client pointed at it. Extra arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
BUILD_DIR=${TOVI_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVI_BUILD_TESTS=OFF
cmake --build "$BUILD_DIR"

server_args=()
if [ -x "$BUILD_DIR/server/tovi-devserver" ]; then
  data_dir=${TOVI_DEV_DATA:-$HOME/.local/share/tovi-devserver}
  mkdir -p "$data_dir"
  log=$(mktemp /tmp/tovi-devserver.XXXXXX.log)
  "$BUILD_DIR/server/tovi-devserver" --port 0 --data "$data_dir" --seed demo --sms-code 123456 >"$log" 2>&1 &
  server_pid=$!
  trap 'kill $server_pid 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    url=$(head -n 1 "$log" 2>/dev/null || true)
    case "$url" in http*) break ;; esac
    sleep 0.1
  done
  echo "dev server: $url (log: $log)"
  server_args=(--server "$url")
fi

"$BUILD_DIR/src/tovi" "${server_args[@]}" "$@"
