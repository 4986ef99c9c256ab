#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when any is missing.
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libgl1-mesa-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
    libsqlite3-dev sqlite3
    libopencore-amrnb-dev
    libcurl4-openssl-dev libcpp-httplib-dev
    fonts-noto-cjk fonts-dejavu-core
    xvfb xauth
    ffmpeg
    pulseaudio
    libimobiledevice-dev libusbmuxd-dev libplist-dev
    libxlsxwriter-dev python3 python3-xlrd chromium fonts-noto-color-emoji
    libreoffice-calc-nogui
    libzstd-dev libavcodec-dev libavutil-dev libswscale-dev libssl-dev libimobiledevice-utils qt6-translations-l10n
    nodejs
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# SILK voice messages decode through the npm package silk-wasm, pinned by libs/silk/package-lock.json
# and installed into libs/silk/node_modules (never globally). Debian's nodejs comes without npm.
if ! command -v npm >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends npm
fi
silk="$(cd "$(dirname "$0")/.." && pwd)/libs/silk"
if ! npm ls --prefix "$silk" --depth=0 >/dev/null 2>&1; then
    echo "Installing silk-wasm into $silk/node_modules"
    npm ci --prefix "$silk" --omit=dev --no-audit --no-fund
fi
