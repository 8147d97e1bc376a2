#!/usr/bin/env bash
# Runs a test program in a network namespace of its own, with its loopback up, so that the fixed
# ports it binds are free whatever else the machine runs (the user's own overlay, say). Where no
# namespace can be had (neither root nor user namespaces), the program runs as it is. A user
# who is not root gets the namespace from a user namespace of their own, in which the program
# runs under the user's own ids again, without the privileges that brought loopback up.
#   private_network.sh <program> [<argument>...]
set -euo pipefail
namespace=(unshare --net)
as_user=()
if [[ $(id -u) -ne 0 ]]; then
  namespace+=(--map-root-user)
  as_user=(unshare --map-user="$(id -u)" --map-group="$(id -g)")
fi
if "${namespace[@]}" ip link set lo up 2>/dev/null; then
  exec "${namespace[@]}" bash -c 'ip link set lo up && exec "$@"' bash "${as_user[@]}" "$@"
fi
exec "$@"
