#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test headless, then again under
# AddressSanitizer + UndefinedBehaviorSanitizer (POSTDESK_ASAN=0 skips that run).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

cmake --preset ci
cmake --build --preset ci
ctest --preset ci

if [ "${POSTDESK_ASAN:-1}" = 1 ]; then
  cmake --preset asan
  cmake --build --preset asan
  ctest --preset asan
fi
