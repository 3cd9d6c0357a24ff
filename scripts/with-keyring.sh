#!/usr/bin/env bash
# Runs a command against a private, unlocked Secret Service: its own D-Bus
# session bus, a throw-away home and an unlocked gnome-keyring login keyring
# whose password is a fixed test value. Nothing of the caller's own keyring or
# bus is touched, and everything is removed when the command ends.
#   scripts/with-keyring.sh <command> [args...]
set -euo pipefail

if [ -z "${ZOLMAR_KEYRING_BUS:-}" ]; then
  export ZOLMAR_KEYRING_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

export HOME="$home"
export XDG_DATA_HOME="$home/.local/share"
export XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Creates the login keyring with this password and leaves it unlocked. The
# command returns once the daemon serves org.freedesktop.secrets on this bus;
# the daemon ends with the bus.
printf '%s' "throw-away" | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null

"$@"
