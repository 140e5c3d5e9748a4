#!/usr/bin/env bash
# Makes the Windows .zip with cpack in the given Windows build folder and checks that it holds
# tidra.exe, tidra-cli.exe and README.md, and nothing else. The test command runs it as the CTest
# test "windows_zip".
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G ZIP -B "$out" >/dev/null)
zip=$(find "$out" -maxdepth 1 -name 'tidra-*.zip' | head -n 1)
[ -n "$zip" ] || { echo "cpack made no .zip" >&2; exit 1; }
names=$(unzip -Z1 "$zip" | grep -v '/$' | sed 's|.*/||' | sort | tr '\n' ' ')
if [ "$names" != "README.md tidra-cli.exe tidra.exe " ]; then
  echo "$zip holds: $names" >&2
  exit 1
fi
echo "windows_zip: $(basename "$zip") holds tidra.exe, tidra-cli.exe and README.md"
