#!/usr/bin/env bash
# The layer check against a small tree with known bad includes: upward, lateral, through "..", and a file
# outside every layer. It must name each of them with file:line, pass the allowed ones and exit non-zero.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="$here/../../scripts/check-layers.sh"

output="$("$check" "$here/fixture" 2>/dev/null)"
status=$?
expected="common/upward.h:3: common includes orbek/widgets/panel.h (orbek/widgets)
orbek/models/slide.h:4: orbek/models includes core/client.h (core)
orbek/platform/channel.cpp:1: orbek/platform includes orbek/models/slide.h (orbek/models)
orbek/services/session.cpp:2: orbek/services includes orbek/widgets/panel.h (orbek/widgets)
stray.cpp: not in any layer (add it to scripts/check-layers.sh)"

failed=0
if [ "$status" -ne 1 ]; then
    echo "expected exit status 1, got $status"
    failed=1
fi
if [ "$output" != "$expected" ]; then
    echo "unexpected report:"
    diff <(echo "$expected") <(echo "$output")
    failed=1
fi

# A tree with only allowed includes passes.
clean="$(mktemp -d)"
trap 'rm -rf "$clean"' EXIT
cp -r "$here/fixture/." "$clean"
rm "$clean/common/upward.h" "$clean/orbek/models/slide.h" "$clean/orbek/platform/channel.cpp" \
    "$clean/orbek/services/session.cpp" "$clean/stray.cpp"
if ! "$check" "$clean" >/dev/null; then
    echo "a tree with allowed includes only was rejected:"
    "$check" "$clean"
    failed=1
fi
exit "$failed"
