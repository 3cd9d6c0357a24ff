#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, runs and tests with.
# Idempotent: packages already present are skipped, and apt is not touched at all
# when nothing is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git clang-format
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-httpserver-dev qt6-websockets-dev qt6-shadertools-dev libgl-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtquick-dialogs
  qml6-module-qtqml-workerscript qml6-module-qtqml-models qml6-module-qtcore
  qml6-module-qt-labs-platform qml6-module-qttest libqt6sql6-sqlite libqt6svg6
  qml6-module-qt-labs-folderlistmodel qt6-gtk-platformtheme
  qcoro-qt6-dev qtkeychain-qt6-dev libquazip1-qt6-dev libsodium-dev libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth gnome-keyring dbus dbus-x11 libsecret-tools
  fonts-noto-core fonts-dejavu-core fonts-material-design-icons-iconfont fonts-noto-color-emoji
  qml6-module-qt5compat-graphicaleffects curl python3
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 librsvg2-bin
  appstream desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
