#!/usr/bin/env bash
# Sets up, builds and runs every test: the headless ones of the release build (with the front-end
# tools on the node of the PATH, and the pixel-loop tests again on emulated older processors);
# the fuzz targets, each for a short time over its seeds (when clang is there); the headless ones
# again in a Debug build under AddressSanitizer and UBSan, whose embedded pages are built and
# tested with Debian's own node; then the end-to-end ones under Xvfb, on that build, and the X11
# capture tests of the release build on the emulated processors. JOBS sets the parallel jobs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc)}"
bash scripts/install-deps.sh --tests

# The C++ sources keep the project's format (.clang-format), so that a change shows only itself.
# They are listed from their folders, so that a tree unpacked from an archive is checked too.
find src tests bench fuzz config frontend/include frontend/tools -type f \
  \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror

# The benchmarks are built too, so that the test command compiles every source.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEK_BUILD_TESTS=ON \
  -DVARNEK_BUILD_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" -L unit

if command -v clang++ >/dev/null; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DVARNEK_BUILD_FUZZ=ON -DVARNEK_BUILD_DESKTOP=OFF
  cmake --build build-fuzz --target varnek_fuzz -j"$jobs"
  ctest --test-dir build-fuzz --output-on-failure -j"$jobs" -L fuzz
fi

# Every sanitizer finding ends the program with a report. Debian's own node (node 18 on Debian
# 12, the oldest the front-end tools run on) builds this tree's pages and runs their tests.
debian_node="$(bash scripts/debian-node.sh build-debian-node)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=1:strict_string_checks=1}"
# JavaScriptCore, built without RTTI, releases its shared pointers through our instrumented copy
# of libstdc++'s, whose type check cannot read its objects (e2e/ubsan.supp).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:suppressions=$root/tests/e2e/ubsan.supp}"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVARNEK_SANITIZE=ON -DVARNEK_BUILD_TESTS=ON \
  -DVARNEK_NODE="$debian_node"
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" -L unit
# The end-to-end cases run side by side, each on an X display, a session bus and a network
# namespace of its own; each drives a web view under the sanitizers, so half as many at once as
# there are jobs, two at least and four at most.
e2e_jobs=$((jobs / 2))
((e2e_jobs >= 2)) || e2e_jobs=2
((e2e_jobs <= 4)) || e2e_jobs=4
if ctest --test-dir build-asan -N -L e2e | grep -q 'Total Tests: [1-9]'; then
  ctest --test-dir build-asan --output-on-failure -j"$e2e_jobs" -L e2e
fi
ctest --test-dir build --output-on-failure -j"$jobs" -L e2e -L cpu_level
