#!/usr/bin/env bash
# Installs the build into a scratch prefix and asks the desktop, as a browser
# or a file manager would, which program opens "tovi:" links.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

# Only the scratch prefix is searched: no user or system choice interferes.
export XDG_DATA_DIRS="$prefix/share"
export XDG_DATA_HOME="$prefix/data-home"
export XDG_CONFIG_HOME="$prefix/config-home"
export XDG_CONFIG_DIRS="$prefix/config-dirs"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID

handler="$(xdg-mime query default x-scheme-handler/tovi)"
if [ "$handler" != "cn.tovi.Tovi.desktop" ]; then
  echo "handler of tovi: links is '$handler', expected cn.tovi.Tovi.desktop"
  exit 1
fi
entry="$prefix/share/applications/$handler"
exec_line="$(grep '^Exec=' "$entry")"
if [ "$exec_line" != "Exec=tovi %u" ]; then
  echo "launcher does not hand the link over: $exec_line"
  exit 1
fi
if [ ! -x "$prefix/bin/tovi" ]; then
  echo "the program is not installed"
  exit 1
fi
echo "tovi: links open $handler ($exec_line)"
