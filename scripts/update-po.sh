#!/usr/bin/env bash
# Gathers the texts for people that the programs translate (Tr, TrN, TrLater) into po/tidra.pot
# and merges them into each language's catalogue, po/LANG.po, where new ones wait untranslated
# (the build refuses a catalogue with any). Run it after adding or changing such a text.
# Usage: update-po.sh [--pot FILE] (FILE: write the template there and merge nothing; the test
# "catalogue" compares it with po/tidra.pot).
set -euo pipefail
cd "$(dirname "$0")/.."
pot=po/tidra.pot
merge=1
if [ "${1:-}" = --pot ]; then
  pot=${2:?usage: update-po.sh [--pot FILE]}
  merge=0
fi
# The sources in a stable order, so that the template changes only when a text does.
mapfile -t sources < <(find core platform backends ui programs -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
xgettext --from-code=UTF-8 --language=C++ --keyword= --keyword=Tr --keyword=TrN:1,2 --keyword=TrLater \
  --add-comments=TRANSLATORS: --add-location=file --sort-by-file --package-name=tidra \
  --msgid-bugs-address=tidra@tidra.invalid --copyright-holder="Tidra developers" \
  --output="$pot" "${sources[@]}"
# The creation date would make every run a change.
sed -i '/^"POT-Creation-Date: /d' "$pot"
if ((merge)); then
  for po in po/*.po; do
    msgmerge --quiet --update --backup=none --no-fuzzy-matching "$po" "$pot"
    msgattrib --no-obsolete --output-file="$po" "$po"  # a text the sources dropped goes too
  done
fi
