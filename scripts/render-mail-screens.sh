#!/usr/bin/env bash
# Renders the mail reading screens (mailbox, thread, labels sheet, offline and
# error states) to PNG against the local service.
#   scripts/render-mail-screens.sh [output folder] [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-uimail/mail-screens}"
build="${2:-$root/build-uimail}"
cmake --build "$build" --target render_mail_screens zolmar-service >/dev/null
mkdir -p "$out"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bin/render_mail_screens" "$out"
echo "Screens in $out"
