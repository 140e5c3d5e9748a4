#!/usr/bin/env bash
# Builds the installer (the target "msi") in the given Windows build folder, or takes the one
# named, and tries it under Wine in a scratch prefix of its own:
#   - an install puts both programs in %LOCALAPPDATA%\Programs\Tidra, the shortcut in the user's
#     Start menu and the entry in the installed-programs list (name, version, icon), for this
#     user only; the installed tidra-cli.exe runs;
#   - an uninstall takes all of it away again, the folders and the installer's registry values too;
#   - a later version replaces an earlier one, leaving one entry, and an earlier one does not
#     install over a later one;
#   - the settings (tidra.ini beside the program or in %APPDATA%\Tidra) and the backups in
#     %LOCALAPPDATA%\Tidra\backups outlive an upgrade and an uninstall, unchanged.
# The test command runs it as the CTest test "windows_msi".
#   check-windows-msi.sh BUILD_DIR [MSI]
set -euo pipefail
build=$(cd "$1" && pwd)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
if [ $# -ge 2 ]; then
  msi=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
else
  cmake --build "$build" --target msi >/dev/null
  msi=$build/tidra-$version-win64.msi
fi

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "windows_msi: $*" >&2; exit 1; }

run() { wine "$@" 2>/dev/null | tr -d '\r'; }
# Each install or uninstall waits until the last one's processes have ended: Wine's installer
# service outlives msiexec for a moment, and a second msiexec meanwhile finds an installation
# still in progress (1618) and fails.
msiexec() {
  wineserver -w >/dev/null 2>&1 || true
  wine msiexec "$@" >/dev/null 2>&1
}
unix_path() { run winepath -u "$1"; }
win_path() { run winepath -w "$1"; }

# The same installer a version later, made from the same .wxs: the upgrade to try.
later=$(awk -F. '{ printf "%d.%d.%d", $1, $2, $3 + 1 }' <<<"$version")
grep -q "Version=\"$version\"" "$build/tidra.wxs" || fail "tidra.wxs does not give version $version"
sed "s/Version=\"$version\"/Version=\"$later\"/" "$build/tidra.wxs" >"$scratch/later.wxs"
(cd "$build" && wixl -a x64 -o "$scratch/tidra-$later-win64.msi" "$scratch/later.wxs")

run wineboot --init >/dev/null
local_data=$(unix_path "$(run cmd /c echo %LOCALAPPDATA%)")
roaming=$(unix_path "$(run cmd /c echo %APPDATA%)")
[ -d "$local_data" ] && [ -d "$roaming" ] || fail "no profile folders in the scratch prefix"
installed=$local_data/Programs/Tidra
shortcut=$roaming/Microsoft/Windows/Start\ Menu/Programs/Tidra.lnk
had_programs_folder=$([ -d "$local_data/Programs" ] && echo yes || echo no)

# The versions of the entries whose name is Tidra in the installed-programs list, one a line.
# Windows lists a per-user product under HKEY_CURRENT_USER, Wine's installer lists every product
# under HKEY_LOCAL_MACHINE; both are read, and the per-user registration is checked on its own.
listed_versions() {
  for root in HKCU HKLM; do
    run reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s || true
  done | awk '/^HKEY_/ { if (name == "Tidra") print version; name = ""; version = "" }
              $1 == "DisplayName" { name = substr($0, index($0, "REG_SZ") + 10) }
              $1 == "DisplayVersion" { version = substr($0, index($0, "REG_SZ") + 10) }
              END { if (name == "Tidra") print version }'
}
# The product's registration for this user (the icon the list shows is its ProductIcon), and none
# for the machine.
user_registration() { run reg query 'HKCU\Software\Microsoft\Installer\Products' /s || true; }
machine_registration() { run reg query 'HKLM\Software\Classes\Installer\Products' /s || true; }

expect_installed() { # VERSION
  for program in tidra tidra-cli; do
    cmp -s "$build/$program.exe" "$installed/$program.exe" ||
      fail "$program.exe is not installed in $installed"
  done
  [ -f "$shortcut" ] || fail "no Start-menu shortcut $shortcut"
  [ "$(listed_versions)" = "$1" ] ||
    fail "the installed-programs list shows Tidra as '$(listed_versions)', not one entry of $1"
  local registration icon
  registration=$(user_registration)
  grep -q 'ProductName    REG_SZ    Tidra$' <<<"$registration" || fail "Tidra is not registered for the user"
  ! machine_registration | grep -q 'ProductName    REG_SZ    Tidra$' || fail "Tidra is registered for the machine"
  icon=$(sed -n 's/^ *ProductIcon    REG_SZ    //p' <<<"$registration")
  [[ $icon == *'\tidra.ico' ]] && [ -f "$(unix_path "$icon")" ] || fail "the list's icon is '$icon'"
  run reg query 'HKCU\Software\Tidra\Installer' >/dev/null || fail "no values of the installer's own"
}

expect_removed() {
  [ ! -e "$installed/tidra.exe" ] && [ ! -e "$installed/tidra-cli.exe" ] || fail "a program stayed installed"
  [ ! -e "$shortcut" ] || fail "the Start-menu shortcut stayed"
  [ -z "$(listed_versions)" ] || fail "the installed-programs list still shows Tidra"
  ! user_registration | grep -q 'ProductName    REG_SZ    Tidra$' || fail "Tidra is still registered"
  ! run reg query 'HKCU\Software\Tidra' >/dev/null || fail "the installer's registry key stayed"
}

# Install, run, uninstall: nothing stays.
msiexec /i "$(win_path "$msi")" /qn || fail "msiexec /i failed"
expect_installed "$version"
printed=$(run "$installed/tidra-cli.exe" --version)
[ "$printed" = "tidra-cli $version" ] || fail "the installed tidra-cli.exe --version printed '$printed'"
msiexec /x "$(win_path "$msi")" /qn || fail "msiexec /x failed"
expect_removed
[ ! -e "$installed" ] || fail "the folder $installed stayed"
[ $had_programs_folder = yes ] || [ ! -e "$local_data/Programs" ] || fail "the empty Programs folder stayed"

# Settings and backups outlive an upgrade and an uninstall, whole: bytes, mode, owner and time.
msiexec /i "$(win_path "$msi")" /qn || fail "msiexec /i failed a second time"
mkdir -p "$roaming/Tidra" "$local_data/Tidra/backups"
kept=("$installed/tidra.ini" "$roaming/Tidra/tidra.ini" "$local_data/Tidra/backups/registry-2026-12-14-093000.reg")
printf '[Settings]\r\nTimeZone=Tokyo\r\n' >"${kept[0]}"
printf '[Settings]\r\nCountry=81\r\n' >"${kept[1]}"
printf '\xff\xfeW\0i\0n\0' >"${kept[2]}"
identity() { for f in "${kept[@]}"; do stat -c '%n %s %a %u %g %Y' "$f" && sha256sum <"$f"; done; }
before=$(identity)

msiexec /i "$(win_path "$scratch/tidra-$later-win64.msi")" /qn || fail "the upgrade to $later failed"
expect_installed "$later"
! msiexec /i "$(win_path "$msi")" /qn || fail "version $version installed over $later"
expect_installed "$later"
msiexec /x "$(win_path "$scratch/tidra-$later-win64.msi")" /qn || fail "msiexec /x of $later failed"
expect_removed
[ "$(identity 2>&1)" = "$before" ] || fail "the settings or backups changed: $(identity 2>&1)"
echo "windows_msi: tidra-$version-win64.msi installs for the user, upgrades to $later and uninstalls, keeping settings and backups"
