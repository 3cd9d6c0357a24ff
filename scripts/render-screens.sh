#!/usr/bin/env bash
# Renders every screen of the app to PNG against the local service with demo
# data: sign-in in its four forms (and with a refused service address), terms,
# the home shell wide, narrow and with its drawer and language menu (English
# and Hindi), the self-update dialog and its notices, the mailbox (rows of
# every kind, a label, an empty folder, a search without match, the trash and
# its dialog, the error row, the offline strip), the conversation (open, shut
# and draft cards, attachments, its menu, the labels sheet, the new-label
# prompt), the account page (address button and
# confirmation, labels, blocked senders, the discard question, the owner's row),
# the outside-mail page (filled, load error), the compose page (chips,
# suggestions, error line, upload, outside-mail dialog), the help centre (an
# answer with its sources, the topic a source opens, a search, the contact form,
# the offline line), the placements around the inbox (every kind of item in
# its pop-ups and top and bottom strips; the calm demo set, also in Tamil and
# at 1280 × 720) and the suite apps page (shared details, an update offer,
# the catalogue, the button's badge), in English and Hindi, wide and narrow.
#   scripts/render-screens.sh [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/default/screens}"

cmake --preset default >/dev/null
cmake --build --preset default --target render_screens render_refused_address render_mail_screens \
  render_settings_screens render_compose_screens render_help_screens render_places_screens \
  render_apps_screens zolmar-service
mkdir -p "$out"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
build/default/bin/render_screens "$out"
build/default/bin/render_refused_address "$out"
build/default/bin/render_mail_screens "$out"
build/default/bin/render_settings_screens "$out"
build/default/bin/render_compose_screens "$out"
build/default/bin/render_help_screens "$out"
build/default/bin/render_places_screens "$out"
build/default/bin/render_apps_screens "$out"
echo "Screens in $out"
