#!/usr/bin/env bash
# Sets up, builds and runs every test: the headless ones first, then the end-to-end ones
# under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" -L unit
if ctest --test-dir build -N -L e2e | grep -q 'Total Tests: [1-9]'; then
  ctest --test-dir build --output-on-failure -L e2e
fi
