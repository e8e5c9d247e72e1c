#!/usr/bin/env bash
# Builds the benchmarks (Release), runs every one and prints one table: each
# measurement's time ratio to its reference in the same run (engine time over
# reference time; below 1 the engine is faster). Arguments are passed to every
# benchmark program, e.g. --benchmark_min_time=2 or --benchmark_filter=Xml.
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
rows = []
for name in sorted(os.listdir(sys.argv[1])):
    with open(os.path.join(sys.argv[1], name)) as f:
        text = f.read()
    # A program none of whose benchmarks the filter matched writes nothing.
    if not text.strip():
        continue
    data = json.loads(text)
    for b in data.get("benchmarks", []):
        for key, value in b.items():
            if key == "ratio" or key.endswith("_ratio"):
                rows.append((name[:-5], b["name"].replace("/manual_time", ""), key, value))
width = max([len(r[1]) for r in rows] + [9])
print(f"{'program':<16} {'benchmark':<{width}} {'counter':<12} {'ratio':>7}")
for program, bench, key, value in rows:
    print(f"{program:<16} {bench:<{width}} {key:<12} {value:7.2f}")
PY
