#!/usr/bin/env bash
# Checks the catalogues against the sources (CTest runs it as the test "catalogue"): po/tidra.pot
# holds exactly the texts that the sources mark today, and every one of them is translated in each
# po/LANG.po, none fuzzy, with the same %s parts.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tidra-catalogue-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "check-catalogue: $1" >&2
  failures=$((failures + 1))
}

scripts/update-po.sh --pot "$scratch/tidra.pot"
diff -u po/tidra.pot "$scratch/tidra.pot" >&2 ||
  fail "po/tidra.pot is not what the sources mark: run scripts/update-po.sh"
for po in po/*.po; do
  # Every text of the sources has its entry (msgcmp), and the catalogue compiles complete.
  msgcmp --use-untranslated "$po" "$scratch/tidra.pot" || fail "$po lacks texts of the sources"
  scripts/build-catalogue.sh "$po" "$scratch/$(basename "$po" .po).mo" || fail "$po is not complete"
done

if ((failures)); then
  echo "check-catalogue: $failures failure(s)" >&2
  exit 1
fi
echo "check-catalogue: the catalogues hold every text, translated"
