#!/usr/bin/env bash
# Cross-checks ChordProcessor's transposition against the npm package chordsheetjs.
# Usage: tests/oracle/chords_oracle.sh [BUILD_DIR]   (default: build)
# Skips (exit 0) when node or npm is missing or the npm registry cannot be reached. chordsheetjs is
# installed into build-oracle/ (ignored by git), never into the source tree.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="${1:-build}"
[[ "$build_dir" = /* ]] || build_dir="$root/$build_dir"
oracle_dir="$root/build-oracle"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "chords oracle: skipped (node or npm not installed)"
    exit 0
fi

cli="$build_dir/tests/oracle/chord_cli"
if [[ ! -x "$cli" ]]; then
    cmake --build "$build_dir" --target chord_cli >/dev/null || true
fi
if [[ ! -x "$cli" ]]; then
    echo "chords oracle: $cli not found; configure $build_dir with the tests and build target chord_cli" >&2
    exit 1
fi

if [[ ! -f "$oracle_dir/node_modules/chordsheetjs/package.json" ]]; then
    mkdir -p "$oracle_dir"
    if ! timeout 180 npm install --prefix "$oracle_dir" --no-audit --no-fund --no-save --loglevel=error \
        chordsheetjs@15 >"$oracle_dir/npm.log" 2>&1; then
        echo "chords oracle: skipped (could not install chordsheetjs, see $oracle_dir/npm.log)"
        exit 0
    fi
fi

version="$(node -p "require('$oracle_dir/node_modules/chordsheetjs/package.json').version")"
echo "chords oracle: chordsheetjs $version"
exec node "$root/tests/oracle/chords_oracle.mjs" "$cli" "$oracle_dir/node_modules"
