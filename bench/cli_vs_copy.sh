#!/usr/bin/env bash
# Whole-process cost of `tidra-cli clean --all` on a fresh copy of the sample prefix, and of its
# dry run, side by side with copying the same three registry files (reading and writing the bytes
# with no parsing): plain `cp`, and a durable copy (`cp`, then `sync` of the copies), which is what
# a save must at least do.
#
# A shared machine is often slower for seconds at a time: the four are run by turns, in rounds of
# ten runs each, and compared by their medians over all rounds.
# Usage: bench/cli_vs_copy.sh [path/to/tidra-cli] (ROUNDS=n to change the number of rounds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/tidra-cli}
rounds=${ROUNDS:-6}
src=$root/testdata/wine-8.0-win64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for round in $(seq 1 "$rounds"); do
  hyperfine --warmup 2 --runs 10 --shell=bash --style none --export-json "$work/round$round.json" \
    -n "tidra-cli clean --all" \
    --prepare "rm -rf '$work/p' && mkdir '$work/p' && cp '$src'/*.reg '$work/p/'" \
    "'$cli' --prefix '$work/p' clean --all >/dev/null" \
    -n "tidra-cli clean --all --dry-run" \
    --prepare "rm -rf '$work/n' && mkdir '$work/n' && cp '$src'/*.reg '$work/n/'" \
    "'$cli' --prefix '$work/n' clean --all --dry-run >/dev/null" \
    -n "cp of the three files, then sync of the copies" \
    --prepare "rm -rf '$work/d' && mkdir '$work/d'" \
    "cp '$src'/*.reg '$work/d/' && sync '$work/d/'*.reg" \
    -n "cp of the three files" \
    --prepare "rm -rf '$work/q' && mkdir '$work/q'" \
    "cp '$src'/*.reg '$work/q/'" >/dev/null
done

"$root/bench/compare_rounds.py" "$work" "$rounds" "cp of the three files, then sync of the copies"
