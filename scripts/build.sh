#!/usr/bin/env bash
# Configures and builds Orbek into build/ (or $ORBEK_BUILD_DIR). Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ORBEK_BUILD_DIR:-build}"
build_type="${ORBEK_BUILD_TYPE:-RelWithDebInfo}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@"
cmake --build "$build_dir" --parallel "$(nproc)"
