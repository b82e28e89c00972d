#!/usr/bin/env bash
# Installs every Debian 12 package Orbek needs to build, run and test.
# Idempotent: packages already present are skipped; apt runs only when something is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build ccache g++ lld pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-httpserver-dev qt6-svg-dev qt6-pdf-dev
  libqt6svg6 qt6-qpa-plugins
  libmpv-dev libzip-dev libdeflate-dev libssl-dev libpoppler-cpp-dev nlohmann-json3-dev qtkeychain-qt6-dev libpq-dev
  # run
  ffmpeg tesseract-ocr wamerican fonts-dejavu-core fonts-noto-core
  # the built-in Bible, made at build time (scripts/make-kjv-bible.py)
  python3 sword-text-kjv libsword-utils
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libxcb1-dev libxtst-dev postgresql
  # the real OBS (with obs-websocket 5) for the OBS client test, run in a private network namespace
  obs-studio iproute2 util-linux
  # the browser that the overlay page tests drive over the DevTools protocol
  chromium
  # an independent WebSocket peer for the companion and co-pilot server tests
  python3-websockets
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "[setup] all packages present"
  exit 0
fi

echo "[setup] installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
