#!/usr/bin/env bash
# The whole test suite on a fresh Debian machine: installs what is missing, builds, runs CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"

# The Windows programs' tests, under Wine in a scratch prefix inside build-windows/.
scripts/build-windows.sh
ctest --test-dir build-windows --output-on-failure -j "$(nproc)" "$@"
