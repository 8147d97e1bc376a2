#!/usr/bin/env bash
# Runs a test program in a network namespace of its own, with its loopback up, so that the fixed
# ports it binds are free whatever else the machine runs (the user's own overlay, say). Where no
# namespace can be had (neither root nor user namespaces), the program runs as it is.
#   private_network.sh <program> [<argument>...]
set -euo pipefail
namespace=(unshare --net)
[[ $(id -u) -eq 0 ]] || namespace+=(--map-root-user)
if "${namespace[@]}" ip link set lo up 2>/dev/null; then
  exec "${namespace[@]}" bash -c 'ip link set lo up && exec "$@"' bash "$@"
fi
exec "$@"
