#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Keymox needs.
# Quick when everything is present already. Run as root (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-qpa-plugins libgl-dev libxkbcommon-dev
  libxcb1-dev libx11-dev
  libgtest-dev libgmock-dev
  clang-format clang-tidy
  xvfb xauth libxtst-dev
  fontconfig fonts-dejavu-core
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(cwdaemon python3)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
