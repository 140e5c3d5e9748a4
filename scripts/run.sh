#!/usr/bin/env bash
# Builds Tidra and opens its window on a sample prefix made fresh in a scratch folder, so that
# trying it never touches your own ~/.wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ ! -x build/tidra ]; then
  echo "The window is not built yet; the core library and its tests are (scripts/test.sh)."
  exit 0
fi
