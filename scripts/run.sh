#!/usr/bin/env bash
# Installs what is missing, builds Orbek and starts it. Arguments go to the program (a document path, say).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh -DORBEK_BUILD_TESTS=OFF
exec "${ORBEK_BUILD_DIR:-build}/bin/orbek" "$@"
