#!/usr/bin/env bash
# Builds the fuzz entry points with clang's libFuzzer and runs each for a short time.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# FUZZ_BUILD_DIR chooses the build folder (default build-fuzz). Crashes are written to
# <build folder>/findings/<target>/. Not run by CI.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
dir="${FUZZ_BUILD_DIR:-build-fuzz}"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORBEK_BUILD_TESTS=OFF -DORBEK_BUILD_FUZZERS=ON > /dev/null
if [ $# -gt 0 ]; then
  cmake --build "$dir" --parallel "$(nproc)" --target "$@"
  targets=("$@")
else
  cmake --build "$dir" --parallel "$(nproc)"
  targets=()
  for bin in "$dir"/fuzz/*_fuzz; do targets+=("$(basename "$bin")"); done
fi
status=0
for name in "${targets[@]}"; do
  bin="$dir/fuzz/$name"
  mkdir -p "$dir/findings/$name" "$dir/corpus/$name"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds+=("fuzz/seeds/$name")
  echo "[fuzz] $name for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -artifact_prefix="$dir/findings/$name/" \
      "$dir/corpus/$name" "${seeds[@]}" > "$dir/findings/$name/log.txt" 2>&1; then
    echo "[fuzz] $name found a problem: see $dir/findings/$name/"
    status=1
  fi
  tail -n 2 "$dir/findings/$name/log.txt"
done
exit $status
