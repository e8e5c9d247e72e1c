#!/usr/bin/env bash
# Builds the benchmarks (Release), runs every one and prints each
# measurement's time ratio to its reference in the same run (engine time over
# reference time; below 1 the engine is faster), one table per kind of
# reference, each row naming its reference. Arguments are passed to every
# benchmark program, e.g. --benchmark_min_time=2, --benchmark_filter=Xml or
# --benchmark_repetitions=5 (then the medians are shown).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
targets=()
for source in bench/*.cpp; do
  name=$(basename "$source" .cpp)
  targets+=("bench_$name")
done
cmake --build build/release --target "${targets[@]}" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for target in "${targets[@]}"; do
  echo "running $target" >&2
  "build/release/bench/$target" --benchmark_out="$out/$target.json" --benchmark_out_format=json "$@" >/dev/null
done
python3 - "$out" <<'PY'
import json, os, sys
# Each benchmark names what its ratios compare against in its label,
# "<kind>: <reference>"; rows of different kinds go in separate tables.
kinds = {
    "library": "engine time / another library doing the same job",
    "baseline": "engine time / a plain loop written here doing the same work",
    "bound": "engine time / memcpy of as many bytes (what no code can beat)",
    "self": "engine time / another path of the engine",
}
tables = {}
for name in sorted(os.listdir(sys.argv[1])):
    with open(os.path.join(sys.argv[1], name)) as f:
        text = f.read()
    if not text.strip():
        continue  # a filter that matched none of this program's benchmarks
    data = json.loads(text)
    runs = data.get("benchmarks", [])
    # With repetitions, only the medians
    if any(b.get("run_type") == "aggregate" for b in runs):
        runs = [b for b in runs if b.get("aggregate_name") == "median"]
    for b in runs:
        kind, _, reference = b.get("label", "").partition(": ")
        if kind not in kinds:
            kind, reference = "unlabelled", b.get("label", "")
        for key, value in b.items():
            if key == "ratio" or key.endswith("_ratio"):
                bench = b.get("run_name", b["name"]).replace("/manual_time", "").replace("/real_time", "")
                tables.setdefault(kind, []).append((name[:-5], bench, key, reference, value))
for kind in list(kinds) + ["unlabelled"]:
    rows = tables.get(kind)
    if not rows:
        continue
    print(f"\n{kind}: {kinds.get(kind, 'no reference named')} (below 1: the engine is faster)")
    width = max(len(r[1]) for r in rows)
    refwidth = max([len(r[3]) for r in rows] + [9])
    print(f"{'program':<16} {'benchmark':<{width}} {'counter':<12} {'reference':<{refwidth}} {'ratio':>7}")
    for program, bench, key, reference, value in rows:
        print(f"{program:<16} {bench:<{width}} {key:<12} {reference:<{refwidth}} {value:7.2f}")
PY
