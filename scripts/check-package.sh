#!/usr/bin/env bash
# Builds the Debian package from a configured build folder and checks it: the
# control fields, the files it holds, the launcher entry and AppStream data as
# installed, and that the desktop finds it as the handler of tovi: links.
#   bash scripts/check-package.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$(cd "${1:?build folder}" && pwd)
APP_ID=cn.tovi.Tovi

fail() {
  echo "check-package: $*" >&2
  exit 1
}

work=$(mktemp -d /tmp/tovi-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT

(cd "$BUILD_DIR" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/out/tovi_*.deb)
[ -f "${debs[0]}" ] || fail "no package written"
deb=${debs[0]}
echo "check-package: $(basename "$deb") ($(du -h "$deb" | cut -f1))"

# Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tovi ] || fail "Package is '$(field Package)'"
[ -n "$(field Version)" ] || fail "no Version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# From dpkg-shlibdeps: the libraries the program links.
# (libqt6multimedia6 through the players' module, loaded on first use.)
for lib in libqt6core6 libqt6widgets6 libqt6network6 libqt6websockets6 libqt6multimedia6 \
  libsqlite3-0 libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# Loaded at run time without being linked.
for lib in gstreamer1.0-nice libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 \
  libgstreamer-plugins-bad1.0-0 libnice10 libcanberra0 libqrencode4; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# Contents: the program, the launcher entry, the metadata and the icons; nothing
# outside /usr and none of the dev server, tests or build helpers.
dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
media_module=$(grep -x '/usr/lib/.*tovi/libtovi_media\.so' "$work/contents" || true)
[ -n "$media_module" ] || fail "package lacks the players' module libtovi_media.so"
for f in /usr/bin/tovi /usr/share/applications/$APP_ID.desktop \
  /usr/share/metainfo/$APP_ID.metainfo.xml /usr/share/icons/hicolor/scalable/apps/$APP_ID.svg \
  /usr/share/icons/hicolor/48x48/apps/$APP_ID.png /usr/share/icons/hicolor/256x256/apps/$APP_ID.png; do
  grep -qx "$f" "$work/contents" || fail "package lacks $f"
done
if grep -v '^/$' "$work/contents" | grep -v '^/usr\(/\|$\)' >"$work/outside"; then
  fail "files outside /usr: $(tr '\n' ' ' <"$work/outside")"
fi
if grep -E 'devserver|render-icon|/test_|/bench_' "$work/contents"; then
  fail "development files in the package"
fi

# The installed files, checked where they land.
root=$work/root
dpkg-deb -x "$deb" "$root"
[ -x "$root/usr/bin/tovi" ] || fail "/usr/bin/tovi is not executable"
desktop=$root/usr/share/applications/$APP_ID.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -q '^MimeType=.*x-scheme-handler/tovi;' "$desktop" || fail "no tovi: scheme in $desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$APP_ID.metainfo.xml" >"$work/as.log" 2>&1 ||
  { cat "$work/as.log" >&2; fail "appstreamcli validate"; }

# A desktop that knows only this package: the tovi: scheme goes to our entry.
update-desktop-database "$root/usr/share/applications"
mkdir -p "$work/data-home" "$work/config-home"
handler=$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
  XDG_DATA_HOME="$work/data-home" XDG_CONFIG_HOME="$work/config-home" XDG_CONFIG_DIRS="$work/config-home" \
  XDG_DATA_DIRS="$root/usr/share" xdg-mime query default x-scheme-handler/tovi)
[ "$handler" = "$APP_ID.desktop" ] || fail "xdg-mime gives '$handler' for x-scheme-handler/tovi"
echo "check-package: control, contents, desktop entry, metadata and tovi: handler are right"
