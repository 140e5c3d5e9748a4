#!/usr/bin/env bash
# Builds the Windows programs and their tests into build-windows/ with MinGW-w64, installing what
# is missing first. Run the tests under Wine with: ctest --test-dir build-windows
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build-windows -j "$(nproc)"
