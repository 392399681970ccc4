#!/usr/bin/env bash
# Builds everything and runs every test: tools/test.sh [preset] (default: default).
# The tsan preset builds and runs only the tests that start workers.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash tools/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset"
