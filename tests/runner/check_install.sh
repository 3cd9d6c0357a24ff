#!/usr/bin/env bash
# Installs the build into a throw-away prefix, checks the desktop entry and the
# AppStream data, and starts the installed program: it must find its
# application library and keep its window open (still running after a few
# seconds), not exit with 1.
#   check_install.sh <build folder>
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
desktop-file-validate "$prefix/share/applications/app.zolmar.postdesk.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/app.zolmar.postdesk.metainfo.xml"
for size in 16 24 32 48 64 128 256; do
  test -s "$prefix/share/icons/hicolor/${size}x${size}/apps/postdesk.png"
done
test -s "$prefix/share/icons/hicolor/scalable/apps/postdesk.svg"
test -f "$prefix/bin/data/libapp.so"

# Its own runtime folder too: a postdesk running meanwhile must not take this start.
export HOME="$prefix/home" XDG_DATA_HOME="$prefix/home/data" XDG_CONFIG_HOME="$prefix/home/config" \
  XDG_RUNTIME_DIR="$prefix/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
status=0
timeout 4 "$prefix/bin/postdesk" || status=$?
if [ "$status" -ne 124 ]; then
  echo "installed postdesk ended with $status instead of running" >&2
  exit 1
fi
echo "installed copy runs"
