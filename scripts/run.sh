#!/usr/bin/env bash
# Builds Tidra and opens its window on a sample prefix made fresh in a scratch folder, so that
# trying it never touches your own ~/.wine. Arguments are passed on to tidra (e.g. "msg").
set -euo pipefail
cd "$(dirname "$0")/.."

# The display first: the build takes minutes, and the window cannot open without one.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display to open the window on (DISPLAY is not set)." >&2
  if command -v xvfb-run >/dev/null; then
    echo "Run it on a virtual X server instead:  xvfb-run -a scripts/run.sh" >&2
  else
    echo "Install a virtual X server (apt-get install xvfb xauth), then:  xvfb-run -a scripts/run.sh" >&2
  fi
  exit 1
fi

scripts/setup.sh
scripts/build.sh

# The sample prefix: the registry files of a new Wine 8.0 prefix, drive C: and drive Z: (/).
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tidra-sample.XXXXXX")
prefix="$scratch/prefix"
mkdir -p "$prefix/drive_c/windows" "$prefix/dosdevices"
cp testdata/wine-8.0-win64/*.reg "$prefix/"
ln -s ../drive_c "$prefix/dosdevices/c:"
ln -s / "$prefix/dosdevices/z:"
echo "Sample prefix: $prefix (kept after the window closes, to look at)"

WINEPREFIX="$prefix" build/tidra "$@"
