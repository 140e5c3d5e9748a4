#!/usr/bin/env python3
# The rounds of a benchmark script (hyperfine's JSON, round1.json ... roundN.json in a folder),
# each command's times taken together: median, quartiles and ratio to the baseline command's
# median. Usage: compare_rounds.py FOLDER ROUNDS BASELINE
import json
import statistics
import sys

work, rounds, baseline = sys.argv[1], int(sys.argv[2]), sys.argv[3]
times = {}
for r in range(1, rounds + 1):
    with open(f"{work}/round{r}.json") as f:
        for result in json.load(f)["results"]:
            times.setdefault(result["command"], []).extend(result["times"])
base = statistics.median(times[baseline])
width = max(len(name) for name in times)
print(f"{'':{width}} {'median':>10} {'quartiles':>19} {'÷ ' + 'baseline':>12}")
for name, t in times.items():
    q = statistics.quantiles(t, n=4)
    m = statistics.median(t)
    print(f"{name:{width}} {m * 1e3:7.2f} ms {q[0] * 1e3:7.2f}–{q[2] * 1e3:7.2f} ms {m / base:12.2f}")
print(f"({len(next(iter(times.values())))} runs of each, {rounds} rounds taken by turns; "
      f"baseline: {baseline})")
