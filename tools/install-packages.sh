#!/usr/bin/env bash
# Installs every Debian 12 package the build, the programs and the tests need.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev
          xvfb xauth fonts-dejavu-core fonts-liberation2 libavcodec-dev libavformat-dev libavutil-dev
          libswresample-dev libsndfile1-dev libsqlite3-dev unixodbc unixodbc-dev libsqliteodbc ffmpeg
          libgif-dev imagemagick libssl-dev locales qt6-multimedia-dev x11-utils xdotool)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
