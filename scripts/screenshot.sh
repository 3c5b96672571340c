#!/usr/bin/env bash
# Pictures of the start-up and sign-in screens for review (a tool, not a test).
# Runs the client on a virtual screen (Xvfb) against a dev server seeded with
# the demo data and saves PNGs of: the sign-in screen (number, then code), the
# onboarding of a new account, the splash screen (a restart with the saved
# session while the server does not answer yet), then, signed in with the demo
# account: the shell with no chat open, the right pane of the other tabs, a chat
# showing every kind of bubble, the emoji panel and the user card; the contacts
# panel with its dialogs and requests, and a chat's settings panel; then the
# phone-layout add-friend, user card, chat info, QR code, moments and chat screens.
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
  local server="$1"
  shift
  TOVI_DATA_HOME="$work/home" "$BUILD_DIR/src/tovi" --server "$server" "$@" >>"$work/client.log" 2>&1 &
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

# 5. The demo account signed in. Its friend 陈墨 first sends (and it answers)
# one message of every kind, so that this chat is on top and shows them all.
DEMO_PHONE=13800138000
FRIEND_PHONE=13800138001
cat >"$work/bubbles.py" <<'PY'
import io, json, struct, sys, urllib.request, uuid, wave, zlib
base, me_phone, friend_phone, code = sys.argv[1:5]
api = base.rstrip('/') + '/api/v1'

def call(method, path, token=None, body=None, raw=None, ctype='application/json'):
    data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
    req = urllib.request.Request(api + path, data=data, method=method)
    if data is not None:
        req.add_header('Content-Type', ctype)
    if token:
        req.add_header('Authorization', 'Bearer ' + token)
    out = json.loads(urllib.request.urlopen(req, timeout=10).read() or b'null')
    return out.get('data', out) if isinstance(out, dict) else out

def login(phone):
    r = call('POST', '/auth/login-sms', body={'phone': phone, 'code': code})
    return r['token'], str(r['user']['id']), r['user']

def upload(token, kind, name, data):
    b = uuid.uuid4().hex
    body = (f'--{b}\r\nContent-Disposition: form-data; name="file"; filename="{name}"\r\n'
            'Content-Type: application/octet-stream\r\n\r\n').encode() + data + f'\r\n--{b}--\r\n'.encode()
    return call('POST', '/upload/' + kind, token, raw=body,
                ctype='multipart/form-data; boundary=' + b)['url']

def png(w, h):
    rows = b''.join(b'\0' + b''.join(
        bytes((int(120 + 100 * x / w), int(170 + 60 * y / h), int(230 - 80 * x / w)))
        for x in range(w)) for y in range(h))
    chunk = lambda k, d: struct.pack('>I', len(d)) + k + d + struct.pack('>I', zlib.crc32(k + d))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))

def wav(seconds):
    buf = io.BytesIO()
    with wave.open(buf, 'wb') as f:
        f.setnchannels(1); f.setsampwidth(2); f.setframerate(8000)
        f.writeframes(b'\0\0' * 8000 * seconds)
    return buf.getvalue()

me_token, me_id, me = login(me_phone)
fr_token, fr_id, fr = login(friend_phone)
to_me = {'chat_type': 1, 'receiver_id': me_id}
to_fr = {'chat_type': 1, 'receiver_id': fr_id}
def say(token, target, **msg):
    return call('POST', '/messages', token, body={**target, **msg})

picture = upload(fr_token, 'image', 'sunset.png', png(320, 200))
voice = upload(me_token, 'voice', 'voice.wav', wav(4))
doc = '周末徒步路线\n1. 断桥集合\n2. 宝石山\n'.encode()
file_url = upload(fr_token, 'file', '路线.txt', doc)
say(fr_token, to_me, msg_type='system', content='[语音通话] 时长 01:05')
asked = say(fr_token, to_me, msg_type='text', content='周六去爬山吗？\n早上八点出发，下午三点前回来')
say(me_token, to_fr, msg_type='text', content='好呀，我带相机', reply_to=asked['id'])
say(fr_token, to_me, msg_type='image', media_url=picture,
    media_meta={'name': 'sunset.png', 'size': 4000, 'width': 320, 'height': 200})
say(me_token, to_fr, msg_type='voice', media_url=voice, media_meta={'duration': 4})
say(fr_token, to_me, msg_type='file', content='路线.txt', media_url=file_url,
    media_meta={'name': '路线.txt', 'size': len(doc)})
say(me_token, to_fr, msg_type='card', content=me['nickname'],
    media_meta={'user_id': me_id, 'nickname': me['nickname'], 'xid': me.get('xid', ''),
                'avatar_url': me.get('avatar_url', '')})
gone = say(me_token, to_fr, msg_type='text', content='发错了')
call('POST', '/messages/%s/recall' % gone['id'], me_token, body={})
say(fr_token, to_me, msg_type='text', content='👍')
say(me_token, to_fr, msg_type='text', content='那就这么定了，周六见 🎒')
print(fr_id)
PY
FRIEND_ID=$(python3 "$work/bubbles.py" "$url" "$DEMO_PHONE" "$FRIEND_PHONE" "$CODE")

rm -rf "$work/home"
mkdir -p "$work/home"
start_client "$url"
sleep 2.5
click $((WIDTH / 2)) 395
xdotool type --delay 40 "$DEMO_PHONE"
click $((WIDTH / 2)) 457
sleep 1
xdotool type --delay 40 "$CODE"
xdotool key Return
shot shell 3
# The rail's tabs: 通讯录, 朋友圈 and 设置 (their right pane), then back to 消息.
RAIL_X=32
click $RAIL_X 184
shot shell-contacts 1.5
# The contacts panel's two dialogs (a search by phone number) and its requests.
click 238 60
shot add-friend 1.5
xdotool type --delay 40 "$FRIEND_PHONE"
xdotool key Return
shot add-friend-result 2
xdotool key Escape
sleep 0.5
click 270 60
shot create-group 1.5
xdotool key Escape
sleep 0.5
click 281 135
shot contacts-requests 1.5
click 108 135
click $RAIL_X 240
shot shell-moments 1.5
# The publish dialog from the panel's header.
click 264 60
shot moments-publish 1.5
xdotool key Escape
sleep 0.5
click $RAIL_X $((HEIGHT - 40))
shot shell-settings 1.5
# 退出登录 asks first: the confirmation sheet; Esc keeps the session.
click 195 284
shot confirm 1.5
xdotool key Escape
sleep 0.5
click $RAIL_X 128
# The newest chat, 陈墨's, is the first row of the list.
click 200 166
shot chat 3
# The user card from the friend's avatar beside a received bubble (the file).
click ${AVATAR_X:-359} ${AVATAR_Y:-180}
shot user-card 2
xdotool key Escape
sleep 0.5
# The older half of the new bubbles: scrolled up over the timeline.
xdotool mousemove 660 300
for _ in 1 2 3 4; do xdotool click 4; sleep 0.1; done
xdotool mousemove $((WIDTH - 1)) $((HEIGHT - 1))
shot chat-earlier 1.5
# The emoji panel from the composer's first tool.
click ${EMOJI_X:-349} ${EMOJI_Y:-547}
shot emoji-panel 1.5
xdotool key Escape
sleep 0.5
# The one-to-one chat's settings beside it, from the header's "⋯".
click ${SETTINGS_X:-946} ${SETTINGS_Y:-64}
shot p2p-settings 2
stop_client

# The phone-layout contact screens, each opened over the shell at start.
for page in "add-friend-page:/add-friend" "user-card-page:/user/$FRIEND_ID/card" \
            "chat-info-page:/chat-info/p2p:$FRIEND_ID?peer=$FRIEND_ID" "qrcode-page:/me/qrcode" \
            "moments-feed-page:/moments/feed" "moments-user-page:/moments/user/$FRIEND_ID" \
            "moments-publish-page:/moments/publish" \
            "chat-page:/chat/p2p:$FRIEND_ID?name=%E9%99%88%E5%A2%A8&peer=$FRIEND_ID"; do
  start_client "$url" --route "${page#*:}"
  shot "${page%%:*}" 3
  stop_client
done

echo "screenshot: done; client log in $OUT/client.log"
cp "$work/client.log" "$OUT/client.log"
