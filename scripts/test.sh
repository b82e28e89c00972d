#!/usr/bin/env bash
# Installs what is missing, builds Orbek with its tests and runs the whole suite.
# Tests run without a display (offscreen); those that need real windows start their own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/check-layers.sh
./scripts/build.sh -DORBEK_BUILD_TESTS=ON
cd "${ORBEK_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
