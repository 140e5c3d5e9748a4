#!/usr/bin/env bash
# Makes the Windows .zip with cpack in the given Windows build folder and checks that it holds
# tidra.exe, tidra-cli.exe and README.txt, and nothing else (no .debug file above all); that each
# program is stripped (under 3 MB, no debugging sections, a debug link to its .debug file); and
# that README.txt is what Notepad reads: UTF-8 with a byte-order mark and CRLF line ends, in
# Japanese and English, naming where the settings and backups live and how to undo a run. The
# test command runs it as the CTest test "windows_zip".
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "windows_zip: $*" >&2; exit 1; }

(cd "$build" && cpack -G ZIP -B "$out" >/dev/null)
zip=$(find "$out" -maxdepth 1 -name 'tidra-*.zip' | head -n 1)
[ -n "$zip" ] || fail "cpack made no .zip"
names=$(unzip -Z1 "$zip" | grep -v '/$' | sed 's|.*/||' | sort | tr '\n' ' ')
[ "$names" = "README.txt tidra-cli.exe tidra.exe " ] || fail "$(basename "$zip") holds: $names"
unzip -q -j "$zip" -d "$out/files"

for program in tidra tidra-cli; do
  exe=$out/files/$program.exe
  size=$(stat -c %s "$exe")
  ((size < 3 * 1024 * 1024)) || fail "$program.exe is $size bytes, not under 3 MB"
  sections=$(x86_64-w64-mingw32-objdump -h "$exe")
  ! grep -q '\.debug_' <<<"$sections" || fail "$program.exe has debugging sections"
  grep -q '\.gnu_debuglink' <<<"$sections" || fail "$program.exe has no debug link"
  grep -q '\.rsrc' <<<"$sections" || fail "$program.exe lost its resources"
done

readme=$out/files/README.txt
[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
  fail "README.txt does not start with UTF-8's byte-order mark"
iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null || fail "README.txt is not UTF-8"
lines=$(grep -c '' "$readme")
[ "$(grep -c $'\r$' "$readme")" = "$lines" ] || fail "README.txt has lines not ending in CRLF"
for wanted in 'tidra-cli.exe restore' 'regedit /S' '%APPDATA%\Tidra\tidra.ini' \
              '%LOCALAPPDATA%\Tidra\backups\' '設定' 'バックアップ' 'Undoing a run'; do
  grep -qF -- "$wanted" "$readme" || fail "README.txt does not say $wanted"
done
echo "windows_zip: $(basename "$zip") holds the stripped tidra.exe and tidra-cli.exe and README.txt"
