#!/usr/bin/env bash
# Pictures of the start-up and sign-in screens for review (a tool, not a test).
# Runs the client on a virtual screen (Xvfb) against a dev server seeded with
# the demo data and saves PNGs of: the sign-in screen (number, then code), the
# onboarding of a new account, and the splash screen (a restart with the saved
# session while the server does not answer yet).
#
#   bash scripts/screenshot.sh [output folder]     (default: screenshots/)
#
# TOVI_BUILD_DIR names the build folder (default build-test, else build).
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything runs inside a private session bus, as on a desktop.
if [ -z "${TOVI_SHOT_INNER:-}" ]; then
  exec dbus-run-session -- env TOVI_SHOT_INNER=1 bash "$0" "$@"
fi

OUT=$(realpath -m "${1:-screenshots}")
BUILD_DIR=${TOVI_BUILD_DIR:-}
if [ -z "$BUILD_DIR" ]; then
  for d in build-test build; do
    if [ -x "$d/src/tovi" ] && [ -x "$d/server/tovi-devserver" ]; then BUILD_DIR=$d; break; fi
  done
fi
if [ -z "$BUILD_DIR" ] || [ ! -x "$BUILD_DIR/src/tovi" ]; then
  echo "screenshot: build the client and the dev server first (scripts/run-dev.sh or test.sh)" >&2
  exit 1
fi
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$OUT"

WIDTH=1000
HEIGHT=680
NEW_PHONE=13900000001   # not in the demo data: signs up, so onboarding follows
CODE=123456

work=$(mktemp -d /tmp/tovi-shot.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Sanitizer builds: leaks of a killed client are not news here.
export ASAN_OPTIONS=detect_leaks=0
unset QT_QPA_PLATFORM

# The dev server with the demo data.
mkdir -p "$work/server"
"$BUILD_DIR/server/tovi-devserver" --port 0 --data "$work/server" --seed demo --sms-code "$CODE" \
  >"$work/server.log" 2>&1 &
pids+=($!)
url=""
for _ in $(seq 1 100); do
  url=$(head -n 1 "$work/server.log" 2>/dev/null || true)
  case "$url" in http*) break ;; esac
  sleep 0.1
done
case "$url" in http*) ;; *) echo "screenshot: the dev server did not start" >&2; exit 1 ;; esac

# A virtual screen the size of the window, so that the window fills it; its
# frame buffer is a file (XWD) that we turn into PNGs.
display=""
for n in $(seq 140 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
mkdir -p "$work/fb"
Xvfb "$display" -screen 0 "${WIDTH}x${HEIGHT}x24" -fbdir "$work/fb" -nolisten tcp -noreset \
  >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 1 50); do
  xdotool getmouselocation >/dev/null 2>&1 && break
  sleep 0.1
done

# XWD frame buffer to PNG, standard library only.
cat >"$work/xwd2png.py" <<'PY'
import struct, sys, zlib
src, dst = sys.argv[1], sys.argv[2]
data = open(src, 'rb').read()
h = struct.unpack('>25I', data[:100])
header_size, width, height = h[0], h[4], h[5]
byte_order, bpp, bpl, ncolors = h[7], h[11], h[12], h[19]
off = header_size + ncolors * 12
rows = []
for y in range(height):
    line = data[off + y * bpl: off + y * bpl + width * (bpp // 8)]
    out = bytearray(b'\0')
    for x in range(width):
        px = line[x * 4: x * 4 + 4]
        v = int.from_bytes(px, 'little' if byte_order == 0 else 'big')
        out += bytes(((v >> 16) & 255, (v >> 8) & 255, v & 255))
    rows.append(bytes(out))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b''.join(rows), 6)) + chunk(b'IEND', b'')
open(dst, 'wb').write(png)
PY

shot() {
  # Let the screen settle (animations, the field's caret) before taking it.
  sleep "${2:-1.5}"
  python3 "$work/xwd2png.py" "$work/fb/Xvfb_screen0" "$OUT/$1.png"
  echo "screenshot: $OUT/$1.png"
}

client_pid=""
start_client() {
  TOVI_DATA_HOME="$work/home" "$BUILD_DIR/src/tovi" --server "$1" >>"$work/client.log" 2>&1 &
  client_pid=$!
  pids+=("$client_pid")
  local wid=""
  for _ in $(seq 1 100); do
    wid=$(xdotool search --pid "$client_pid" --onlyvisible 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  # No window manager: give the window the keyboard ourselves, and keep the
  # pointer in a corner, out of the pictures.
  xdotool mousemove $((WIDTH - 1)) $((HEIGHT - 1))
  [ -n "$wid" ] && xdotool windowfocus --sync "$wid" 2>/dev/null || true
}
stop_client() {
  kill "$client_pid" 2>/dev/null || true
  wait "$client_pid" 2>/dev/null || true
}

# 1. A fresh start: the sign-in screen, asking for the number.
mkdir -p "$work/home"
start_client "$url"
shot login-phone 2.5
# 2. Number typed, code requested: the second step with its countdown.
# (The window fills the screen; the field and the button sit in its middle.)
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.3; xdotool mousemove $((WIDTH - 1)) $((HEIGHT - 1)); }
click $((WIDTH / 2)) 395
xdotool type --delay 40 "$NEW_PHONE"
click $((WIDTH / 2)) 457
shot login-code 2
# 3. The code of a new account (the code field has the focus now): onboarding.
xdotool type --delay 40 "$CODE"
xdotool key Return
shot onboarding 2.5
stop_client

# 4. A restart with that saved session while the server does not answer:
# the splash screen stays up during the session check.
python3 - "$work/blackhole.port" <<'PY' &
import socket, sys, time
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(16)
open(sys.argv[1], 'w').write(str(s.getsockname()[1]))
held = []
while True:
    c, _ = s.accept()
    held.append(c)
PY
pids+=($!)
for _ in $(seq 1 50); do [ -s "$work/blackhole.port" ] && break; sleep 0.1; done
start_client "http://127.0.0.1:$(cat "$work/blackhole.port")"
shot splash 1.5
stop_client

echo "screenshot: done; client log in $OUT/client.log"
cp "$work/client.log" "$OUT/client.log"
