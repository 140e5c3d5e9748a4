#!/usr/bin/env bash
# Compiles one language's catalogue (po/LANG.po) into the tidra.mo the programs read, checking
# it as it goes: msgfmt --check refuses a translation whose %s parts differ from the English, and
# a catalogue with an untranslated or fuzzy text is refused too, so that no text reaches a reader
# in English by oversight. Usage: build-catalogue.sh PO MO
set -euo pipefail
po=${1:?usage: build-catalogue.sh PO MO}
mo=${2:?usage: build-catalogue.sh PO MO}
mkdir -p "$(dirname "$mo")"
statistics=$(LC_ALL=C msgfmt --check --statistics --output-file="$mo.tmp" "$po" 2>&1) || {
  echo "$statistics" >&2
  rm -f "$mo.tmp"
  exit 1
}
if [[ $statistics == *fuzzy* || $statistics == *untranslated* ]]; then
  echo "$po: every text must be translated, and none fuzzy: $statistics" >&2
  rm -f "$mo.tmp"
  exit 1
fi
mv "$mo.tmp" "$mo"
