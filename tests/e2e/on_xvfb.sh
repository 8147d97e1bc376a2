#!/usr/bin/env bash
# Runs a program on an Xvfb of its own, with a cookie made for the run (DISPLAY and XAUTHORITY
# set), and stops the server when the program ends; its status is the program's.
#   on_xvfb.sh <width>x<height> <program> [<argument>...]
#
# The display number is claimed the way X servers claim theirs, by linking a lock file that
# holds this script's process id into /tmp/.X<n>-lock, which fails where another holds it; so
# runs started side by side never share one, whatever network namespace each is in. A number
# whose socket is there is passed over too. Started with -displayfd, which takes no lock of its
# own, the server tells on that descriptor when it is ready. The numbers begin at 500, above
# those that xvfb-run and the X servers' own search begin with.
set -euo pipefail
screen=$1
shift
work="$(mktemp -d /tmp/varnek-xvfb-XXXXXX)"
lock=""
server=""
finish() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  if [[ -n $lock ]]; then rm -f "$lock"; fi
  rm -rf "$work"
}
trap finish EXIT

printf '%10d\n' $$ >"$work/lock"
mkfifo "$work/ready"
export XAUTHORITY="$work/Xauthority"
failed=0
for ((number = 500; number < 1000 && failed < 8; number++)); do
  [[ -e /tmp/.X11-unix/X$number ]] && continue
  ln "$work/lock" "/tmp/.X$number-lock" 2>/dev/null || continue
  lock="/tmp/.X$number-lock"
  : >"$XAUTHORITY"
  xauth -q add ":$number" . "$(mcookie)"
  Xvfb ":$number" -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 "${screen}x24" \
    3>"$work/ready" 2>"$work/xvfb.log" &
  server=$!
  if read -r _ <"$work/ready"; then
    export DISPLAY=":$number"
    status=0
    "$@" || status=$?
    exit "$status"
  fi
  # The server could not listen there (a server that takes no lock may hold the number).
  failed=$((failed + 1))
  wait "$server" || true
  server=""
  rm -f "$lock"
  lock=""
done
if [[ -e $work/xvfb.log ]]; then cat "$work/xvfb.log" >&2; fi
echo "on_xvfb.sh: Xvfb could not be started on a free display from :500 on" >&2
exit 1
