#!/usr/bin/env bash
# Thirty Proton prefixes (each a copy of the sample prefix's registry files, with the game's
# manifest beside it) cleaned in one run, `tidra-cli --every-prefix clean --all --backup DIR`,
# side by side with a durable copy of all their registry files (`cp`, then `sync` of the copies),
# which is what saving them must at least do. Run by turns in rounds, compared by their medians.
# Usage: bench/many_prefixes.sh [path/to/tidra-cli] (ROUNDS=n, PREFIXES=n to change the counts)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/tidra-cli}
rounds=${ROUNDS:-3}
count=${PREFIXES:-30}
src=$root/testdata/wine-8.0-win64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A home whose Steam keeps the prefixes; made afresh before each run.
cat >"$work/make-home.sh" <<MAKE
set -e
rm -rf '$work/home' '$work/backups' && mkdir -p '$work/backups'
apps='$work/home/.local/share/Steam/steamapps'
for id in \$(seq 1000 \$((1000 + $count - 1))); do
  mkdir -p "\$apps/compatdata/\$id/pfx"
  cp '$src'/*.reg "\$apps/compatdata/\$id/pfx/"
  printf '"AppState"\n{\n\t"appid"\t\t"%s"\n\t"name"\t\t"Game %s"\n}\n' "\$id" "\$id" >"\$apps/appmanifest_\$id.acf"
done
# On disk before the run, as a user's prefixes are: the run's flushes do not pay for this.
sync
MAKE
cat >"$work/copy.sh" <<COPY
set -e
rm -rf '$work/copy' && mkdir '$work/copy'
for id in \$(seq 1000 \$((1000 + $count - 1))); do
  mkdir "$work/copy/\$id" && cp '$src'/*.reg "$work/copy/\$id/"
done
sync '$work/copy'/*/*.reg
COPY

for round in $(seq 1 "$rounds"); do
  hyperfine --warmup 1 --runs 5 --shell=bash --style none --export-json "$work/round$round.json" \
    -n "tidra-cli --every-prefix clean --all --backup DIR" \
    --prepare "bash '$work/make-home.sh'" \
    "env -u WINEPREFIX HOME='$work/home' '$cli' --every-prefix clean --all --backup '$work/backups' >/dev/null" \
    -n "cp of every prefix's three files, then sync of the copies" \
    --prepare "rm -rf '$work/copy' && sync" \
    "bash '$work/copy.sh'" >/dev/null
done

"$root/bench/compare_rounds.py" "$work" "$rounds" "cp of every prefix's three files, then sync of the copies"
