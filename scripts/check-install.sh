#!/usr/bin/env bash
# Checks what an install holds and the .deb that cpack makes, for the build folder given (CTest
# runs it as the test "install"): every file in place in a scratch DESTDIR, a desktop entry that
# desktop-file-validate takes, manual pages that man reads without a warning, a completion that
# bash reads, and a .deb whose dependencies name Qt 6 and ICU and whose tidra-cli runs.
set -euo pipefail
build=$(cd "${1:?usage: check-install.sh BUILD_DIR}" && pwd)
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
            share/icons/hicolor/scalable/apps/tidra.svg share/man/man1/tidra.1 \
            share/man/man1/tidra-cli.1 share/bash-completion/completions/tidra-cli; do
  [ -f "$root/$file" ] || fail "the install lacks $file"
done
[ -x "$root/bin/tidra-cli" ] || fail "bin/tidra-cli is not executable"

desktop-file-validate "$root/share/applications/tidra.desktop" || fail "tidra.desktop does not validate"
for page in tidra.1 tidra-cli.1; do
  for locale in C C.UTF-8; do
    warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $page ($locale): $warnings"
  done
done
bash -n "$root/share/bash-completion/completions/tidra-cli" || fail "the completion is no bash"
completed=$(bash -c 'source "$1"; COMP_WORDS=(tidra-cli cle); COMP_CWORD=1; _tidra_cli; echo "${COMPREPLY[*]}"' \
            _ "$root/share/bash-completion/completions/tidra-cli")
[ "$completed" = clean ] || fail "the completion gives '$completed' for 'cle'"
grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/tidra.svg" || fail "tidra.svg is no SVG"

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" >/dev/null 2>&1) ||
  fail "cpack failed"
deb=$(find "$scratch/deb" -maxdepth 1 -name 'tidra_*.deb' | head -n 1)
if [ -z "$deb" ]; then
  fail "cpack made no .deb"
else
  depends=$(dpkg-deb -f "$deb" Depends)
  for needed in libqt6widgets6 libicu libstdc++6; do
    [[ $depends == *"$needed"* ]] || fail "the .deb does not depend on $needed: $depends"
  done
  dpkg -x "$deb" "$scratch/unpacked"
  version=$("$scratch/unpacked/usr/bin/tidra-cli" --version) || fail "the unpacked tidra-cli does not run"
  [[ $version == "tidra-cli "* ]] || fail "the unpacked tidra-cli says '$version'"
  [ -f "$scratch/unpacked/usr/share/applications/tidra.desktop" ] || fail "the .deb lacks tidra.desktop"
fi

if ((failures)); then
  echo "check-install: $failures failure(s)" >&2
  exit 1
fi
echo "check-install: the install and the .deb hold"
