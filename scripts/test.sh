#!/usr/bin/env bash
# Installs what is missing, checks the C++ formatting, builds everything with
# warnings as errors and runs every test headless, then again under
# AddressSanitizer + UndefinedBehaviorSanitizer (POSTDESK_ASAN=0 skips that run).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

# The C++ sources keep the project's clang-format style.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

cmake --preset ci
cmake --build --preset ci
ctest --preset ci

if [ "${POSTDESK_ASAN:-1}" = 1 ]; then
  cmake --preset asan
  cmake --build --preset asan
  ctest --preset asan
fi
