#!/usr/bin/env bash
# Builds and runs every benchmark and prints their measures as one Markdown table: each row is
# a measure of the program beside its floor measured in the same run (the TABLE lines of
# bench/bench_table.h). Takes a few minutes; the servers, the program and the X server run in a
# network namespace of their own when the user may make one. Builds in a tree of its own
# (BUILD_DIR, default build-bench/) with JOBS parallel jobs; fails when a benchmark fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh --tests
build="${BUILD_DIR:-$root/build-bench}"
# The tests' tree gives the game window that the process benchmark starts.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEK_BUILD_BENCH=ON \
  -DVARNEK_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"${JOBS:-3}" --target settings_bench srvfs_bench capture_bench \
  death_bench dispatch_bench log_validation_bench tailer_bench x11_capture_bench startup_bench \
  minimal_webview varnek-overlay varnek-overlay-e2e scum_window

log="$(mktemp)"
failures="$(mktemp)"
trap 'rm -f "$log" "$failures"' EXIT
export BENCH_BUILD="$build" BENCH_ROOT="$root" BENCH_FAILURES="$failures"
# A benchmark that fails is reported and the others still run; the script fails at the end.
step() { "$@" || { echo "benchmark failed: $1"; echo "$1" >>"$BENCH_FAILURES"; }; }
run_all() {
  ip link set lo up 2>/dev/null || true
  step "$BENCH_BUILD/bench/settings_bench"
  step "$BENCH_BUILD/bench/srvfs_bench"
  step "$BENCH_BUILD/bench/capture_bench"
  step "$BENCH_BUILD/bench/death_bench"
  step "$BENCH_BUILD/bench/dispatch_bench"
  step "$BENCH_BUILD/bench/log_validation_bench"
  step "$BENCH_BUILD/bench/tailer_bench"
  # xvfb-run is a plain sh script, which does not pass bash functions on: step is defined anew.
  step xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash -c '
    step() { "$@" || { echo "benchmark failed: $1"; echo "$1" >>"$BENCH_FAILURES"; }; }
    step "$BENCH_BUILD/bench/x11_capture_bench"
    step "$BENCH_BUILD/bench/startup_bench" --benchmark_repetitions=11 \
      --overlay="$BENCH_BUILD/src/main/varnek-overlay" --minimal="$BENCH_BUILD/bench/minimal_webview" \
      --loopback-overlay="$BENCH_BUILD/src/main/varnek-overlay-e2e" \
      --page="$BENCH_BUILD/frontend/varnek_frontend_assets_e2e/dist/index.html"
    step python3 "$BENCH_ROOT/bench/process_bench.py" --overlay "$BENCH_BUILD/src/main/varnek-overlay" \
      --minimal "$BENCH_BUILD/bench/minimal_webview" --scum-window "$BENCH_BUILD/tests/scum_window"'
}
export -f step run_all
if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
  unshare -n bash -c run_all 2>&1 | tee "$log"
else
  bash -c run_all 2>&1 | tee "$log"
fi

echo
echo "| measure | now | reference, same run | ratio | goal |"
echo "|---|---|---|---|---|"
grep '^TABLE|' "$log" | sed -e 's/^TABLE|/| /' -e 's/|/ | /g' -e 's/  */ /g' -e 's/$/ |/' -e 's/^ | /| /'
if [[ -s $failures ]]; then
  echo "failed benchmarks: $(sort -u "$failures" | tr '\n' ' ')" >&2
  exit 1
fi
