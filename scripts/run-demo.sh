#!/usr/bin/env bash
# Installs what is missing, builds, starts the local ZOLMAR service with demo data
# on 127.0.0.1 and runs the app against it. The service stops with the app.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default

bin=build/default/bin
data="${POSTDESK_DEMO_DATA:-$(mktemp -d)}"
fifo="$(mktemp -u)"
mkfifo "$fifo"
"$bin/zolmar-service" --demo --port 0 --data "$data" >"$fifo" &
service=$!
trap 'kill $service 2>/dev/null || true; rm -f "$fifo"' EXIT

exec 3<"$fifo"
read -r first <&3
port="${first##* }"
# Show the demo accounts the service prints, then keep draining its output.
timeout 2 cat <&3 || true
cat <&3 >/dev/null &

echo "Local service on http://127.0.0.1:$port (data in $data)"
ZOLMAR_BASE_URL="http://127.0.0.1:$port" "$bin/postdesk" "$@"
