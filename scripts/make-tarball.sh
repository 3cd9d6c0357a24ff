#!/usr/bin/env bash
# Builds the release preset, installs it into a staging folder and packs the
# installed tree (bin/postdesk, bin/data/, menu entry, icons, AppStream data)
# into one tarball that unpacks under any prefix, e.g. ~/.local or /usr/local.
#   scripts/make-tarball.sh [output.tar.gz]
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/postdesk-$(date +%Y%m%d).tar.gz}")"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

cmake --preset default >/dev/null
cmake --build --preset default --target postdesk app postdesk_icons
cmake --install build/default --prefix "$stage"
tar -C "$stage" -czf "$out" .
echo "$out"
