#!/usr/bin/env bash
# Builds the two programs (not the tests) and starts the copier from the
# build tree, on its embedded defaults (the built-in sample-page scanner, the
# PDF printer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target copiva_programs
exec build/bin/tovrin40 "$@"
