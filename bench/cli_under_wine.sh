#!/usr/bin/env bash
# Whole-process cost of `wine tidra-cli.exe clean --all` on a prefix holding the sample registry,
# against `wine reg query` of one key on the same prefix (Wine's own start and registry load).
# Usage: bench/cli_under_wine.sh [path/to/tidra-cli.exe]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build-windows/tidra-cli.exe}
src=$root/testdata/wine-8.0-win64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A prefix of the sample's files whose system folder links Wine's built-in programs, so that Wine
# starts at once without wineboot (as testing/sample_prefix does).
builtin=
for dir in /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows; do
  [ -e "$dir/kernel32.dll" ] && builtin=$dir && break
done
make_prefix="rm -rf '$work/w' && mkdir -p '$work/w/drive_c/windows/system32' '$work/w/dosdevices' &&
  cp '$src'/*.reg '$work/w/' && ln -s ../drive_c '$work/w/dosdevices/c:' && ln -s / '$work/w/dosdevices/z:' &&
  ln -s '$builtin'/* '$work/w/drive_c/windows/system32/' && echo disable > '$work/w/.update-timestamp'"
wine_env="WINEPREFIX='$work/w' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' TZ=UTC0"

hyperfine --warmup 2 --runs 10 --shell=bash \
  -n "wine tidra-cli.exe clean --all" --prepare "$make_prefix" \
  "$wine_env wine '$exe' clean --all >/dev/null 2>&1" \
  -n "wine reg query of one key" --prepare "$make_prefix" \
  "$wine_env wine reg query 'HKLM\\Software\\Wine' >/dev/null 2>&1"
