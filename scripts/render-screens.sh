#!/usr/bin/env bash
# Renders the screens of the app frame (sign-in in its four forms, terms, home
# shell wide and narrow, in English and Hindi) to PNG against the local service.
#   scripts/render-screens.sh [output folder] [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-uiframe/screens}"
build="${2:-$root/build-uiframe}"
cmake --build "$build" --target render_screens zolmar-service >/dev/null
mkdir -p "$out"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bin/render_screens" "$out"
echo "Screens in $out"
