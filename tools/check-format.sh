#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what .clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run --Werror
echo "format: every source follows .clang-format"
