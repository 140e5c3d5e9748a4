#!/usr/bin/env bash
# Checks what an install holds and the .deb that cpack makes, for the build folder given (CTest
# runs it as the test "install"): every file in place in a scratch DESTDIR, a desktop entry that
# desktop-file-validate takes, compressed manual pages (tidra-cli's in English and in Japanese)
# that man reads without a warning, the Japanese catalogue that the installed tidra-cli finds, a
# completion that bash reads and that offers key roots whole, and a .deb that lintian passes,
# whose dependencies name Qt 6, ICU and the window's platform plugin, whose programs are stripped
# (their debugging information in the -dbgsym package) and whose tidra-cli runs.
set -euo pipefail
build=$(cd "${1:?usage: check-install.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tidra-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "check-install: $1" >&2
  failures=$((failures + 1))
}

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
root=$scratch/root/usr
for file in bin/tidra bin/tidra-cli share/applications/tidra.desktop \
            share/icons/hicolor/scalable/apps/tidra.svg share/man/man1/tidra.1.gz \
            share/man/man1/tidra-cli.1.gz share/bash-completion/completions/tidra-cli \
            share/doc/tidra/copyright share/doc/tidra/changelog.gz share/man/ja/man1/tidra-cli.1.gz \
            share/locale/ja/LC_MESSAGES/tidra.mo; do
  [ -f "$root/$file" ] || fail "the install lacks $file"
done
[ -x "$root/bin/tidra-cli" ] || fail "bin/tidra-cli is not executable"

desktop-file-validate "$root/share/applications/tidra.desktop" || fail "tidra.desktop does not validate"
# Each page as data/PAGE or data/ja/PAGE names it; the Japanese page is read in a UTF-8 locale,
# as a terminal that shows Japanese has one.
for page in tidra.1 tidra-cli.1 ja/tidra-cli.1; do
  installed=$root/share/man/${page%%/*}/man1/${page#*/}.gz
  locales=(C.UTF-8 ja_JP.UTF-8)
  if [[ $page != ja/* ]]; then
    installed=$root/share/man/man1/$page.gz
    locales=(C C.UTF-8)
  fi
  # Compressed as Debian's policy asks: the best compression, no name or time in the header.
  gzip -n -9 -c "$source_dir/data/$page" | cmp -s - "$installed" ||
    fail "$page.gz is not data/$page compressed with gzip -n -9"
  for locale in "${locales[@]}"; do
    warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$installed" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $page ($locale): $warnings"
  done
  # A backslash reaches the reader single: a key path reads as it is typed.
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$installed" 2>/dev/null)
  [[ $rendered != *'\\'* ]] || fail "$page shows a doubled backslash: $(grep -F '\\' <<<"$rendered")"
  [[ $rendered == *'HKEY_CURRENT_USER\Software'* ]] ||
    fail "$page does not show HKEY_CURRENT_USER\\Software"
done
bash -n "$root/share/bash-completion/completions/tidra-cli" || fail "the completion is no bash"
# What is typed | what the completion offers.
while IFS='|' read -r typed wanted; do
  completed=$(bash -c 'read -ra COMP_WORDS <<<"$2"; COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); source "$1"
                       _tidra_cli; echo "${COMPREPLY[*]}"' \
              _ "$root/share/bash-completion/completions/tidra-cli" "$typed")
  [ "$completed" = "$wanted" ] || fail "the completion gives '$completed' for '$typed'"
done <<'TYPED'
tidra-cli cle|clean
tidra-cli pre|prefixes
tidra-cli prefixes --j|--json
tidra-cli --every|--every-prefix
tidra-cli restore --f|--force
TYPED
# The installed tidra-cli finds its catalogue in share/locale: its usage errors read in Japanese.
said=$(LC_ALL= LANGUAGE= LANG=ja_JP.UTF-8 "$root/bin/tidra-cli" frobnicate 2>&1) || true
[[ $said == *"不明なコマンド 'frobnicate'"* ]] || fail "the installed tidra-cli says in Japanese: $said"
# Each key root is offered as the shell must read it to pass its backslash on: what the shell makes
# of each reply is a root with one backslash after it.
completed=$(bash -c 'source "$1"; COMP_WORDS=(tidra-cli export HKEY_CU); COMP_CWORD=2; _tidra_cli
                     for reply in "${COMPREPLY[@]}"; do eval "printf \"%s \" $reply"; done' \
            _ "$root/share/bash-completion/completions/tidra-cli")
[ "$completed" = 'HKEY_CURRENT_USER\ HKEY_CURRENT_CONFIG\ ' ] ||
  fail "the completion of export HKEY_CU reaches the program as '$completed'"
grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/tidra.svg" || fail "tidra.svg is no SVG"

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" >/dev/null 2>&1) ||
  fail "cpack failed"
deb=$(find "$scratch/deb" -maxdepth 1 -name 'tidra_*.deb' | head -n 1)
if [ -z "$deb" ]; then
  fail "cpack made no .deb"
else
  depends=$(dpkg-deb -f "$deb" Depends)
  # The window's X11 platform plugin is loaded, not linked: its package is named by hand.
  plugin_package=$(dpkg -S '*/qt6/plugins/platforms/libqxcb.so' | cut -d: -f1)
  for needed in libqt6widgets6 'libicu[0-9]*' libstdc++6 "$plugin_package"; do
    [[ ", $depends," == *", "$needed[\ ,]* ]] || fail "the .deb does not depend on $needed: $depends"
  done
  # Every error lintian finds fails the check; its warnings are printed for the reader.
  lintian_output=$(lintian --allow-root "$deb" 2>&1) || true
  grep '^W: ' <<<"$lintian_output" >&2 || true
  errors=$(grep '^E: ' <<<"$lintian_output") && fail "lintian finds errors in the .deb:"$'\n'"$errors"
  dpkg -x "$deb" "$scratch/unpacked"
  version=$("$scratch/unpacked/usr/bin/tidra-cli" --version) || fail "the unpacked tidra-cli does not run"
  [[ $version == "tidra-cli "* ]] || fail "the unpacked tidra-cli says '$version'"
  [ -f "$scratch/unpacked/usr/share/applications/tidra.desktop" ] || fail "the .deb lacks tidra.desktop"
  # The programs are stripped, and the -dbgsym package holds their debugging information under
  # their build IDs.
  dbgsym=$(find "$scratch/deb" -maxdepth 1 -name 'tidra-dbgsym_*.ddeb' | head -n 1)
  [ -n "$dbgsym" ] || fail "cpack made no -dbgsym package"
  for program in tidra tidra-cli; do
    binary=$scratch/unpacked/usr/bin/$program
    [[ $(file -b "$binary") == *", stripped"* ]] || fail "$program is not stripped in the .deb"
    build_id=$(readelf -n "$binary" | sed -n 's/.*Build ID: //p')
    debug=usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
    if [ -z "$dbgsym" ] || ! dpkg-deb -c "$dbgsym" | grep " ./$debug$" >/dev/null; then
      fail "the -dbgsym package lacks the debugging information of $program ($debug)"
    fi
  done
fi

if ((failures)); then
  echo "check-install: $failures failure(s)" >&2
  exit 1
fi
echo "check-install: the install and the .deb hold"
