#!/usr/bin/env bash
# Runs a command in a private network namespace whose only interface is loopback, so programs that
# bind every interface (OBS's WebSocket server) stay on this machine. Exits 77 (skipped) when no
# namespace can be made here.
set -euo pipefail
if [ "${ORBEK_NETNS_ISOLATED:-}" = "1" ]; then
  exec "$@"
fi
if [ "$(id -u)" -eq 0 ]; then
  flags=(-n)
else
  flags=(-r -n)
fi
if ! unshare "${flags[@]}" true 2>/dev/null; then
  echo "SKIPPED: cannot create a private network namespace here (unshare ${flags[*]} failed)" >&2
  exit 77
fi
exec unshare "${flags[@]}" env ORBEK_NETNS_ISOLATED=1 bash -c 'ip link set lo up && exec "$@"' bash "$@"
