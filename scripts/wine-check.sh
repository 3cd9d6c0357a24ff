#!/usr/bin/env bash
# Runs a Windows test program under Wine on a private X display, in a Wine
# prefix kept beside it (made on the first run), with the title-bar theme value
# set to dark apps as a user's registry would hold it.
#   scripts/wine-check.sh path/to/program.exe
# WINE_CHECK_DISPLAY names the first X display number to try (default 99).
set -euo pipefail
program="$(realpath "$1")"
export WINEPREFIX="$(dirname "$program")/../wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko: the checks need neither, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
cd "$(dirname "$program")"
status=0
xvfb-run -a -n "${WINE_CHECK_DISPLAY:-99}" -s "-screen 0 2560x1600x24" sh -c '
  wine reg add "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize" \
    /v AppsUseLightTheme /t REG_DWORD /d 0 /f >/dev/null &&
  wine "$0"' "$(basename "$program")" || status=$?
wineserver -k 2>/dev/null || true
exit "$status"
