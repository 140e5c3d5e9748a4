#!/usr/bin/env bash
# Checks that tidra.exe and tidra-cli.exe carry their icon, version and manifest (wrestool, from
# icoutils), that the version is the one tidra-cli.exe --version prints, and that the manifest asks
# for the system's visual styles and no more rights than the caller's. The test command runs it
# as the CTest test "windows_resources".
#   check-windows-resources.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
for program in tidra tidra-cli; do
  exe=$build/$program.exe
  listed=$(wrestool -l "$exe")
  for kind in 'type=group_icon' 'type=version' '--type=24 --name=1'; do
    grep -q -- "$kind" <<<"$listed" || { echo "$program.exe has no $kind resource" >&2; exit 1; }
  done
  strings -el <(wrestool -x --raw --type=16 "$exe") | grep -qx "$version" ||
    { echo "$program.exe's version resource does not say $version" >&2; exit 1; }
  manifest=$(wrestool -x --raw --type=24 --name=1 "$exe")
  for wanted in 'Microsoft.Windows.Common-Controls' 'level="asInvoker"'; do
    grep -q "$wanted" <<<"$manifest" || { echo "$program.exe's manifest lacks $wanted" >&2; exit 1; }
  done
done
printed=$("$(dirname "$0")/../cmake/wine-emulator.sh" "$build/wine-prefix" "$build/tidra-cli.exe" --version | tr -d '\r')
[ "$printed" = "tidra-cli $version" ] || { echo "tidra-cli.exe --version printed '$printed'" >&2; exit 1; }
echo "windows_resources: both programs carry their icon, version $version and manifest"
