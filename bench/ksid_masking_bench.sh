#!/usr/bin/env bash
# Measures the login key's masking beside the masking of commit 3f68920, which the masking must be no
# slower than: that masking's sources are taken from the commit into a temporary folder, renamed into a
# namespace of their own, and built into one program with the masking of the tree and
# bench/ksid_masking_bench.cpp (g++, -O2, as the RelWithDebInfo build). Prints Google Benchmark's table,
# then the masking's time per character over that masking's for each text and size. Arguments go to the
# benchmark (for example: --benchmark_filter=Order); KIVRA_BENCH_WRAPPER runs it under a tool (for example:
# "perf record -g").
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
replaced_commit=3f68920
work=$(mktemp -d /tmp/kivra-ksid-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The replaced masking: its header as replaced_masking/ksid_blanking.h, its sources under src/, all in the
# namespace replaced_masking.
mkdir -p "$work/replaced/include/replaced_masking" "$work/replaced/src/ksid" "$work/objects"
rename_namespace() {
  sed -e 's/namespace toolbox/namespace replaced_masking/g' -e 's/toolbox::/replaced_masking::/g' \
    -e 's|toolbox/ksid_blanking.h|replaced_masking/ksid_blanking.h|g'
}
git -C "$root" show "$replaced_commit:toolbox/include/toolbox/ksid_blanking.h" | rename_namespace \
  > "$work/replaced/include/replaced_masking/ksid_blanking.h"
git -C "$root" show "$replaced_commit:toolbox/src/ksid_blanking.cpp" | rename_namespace \
  > "$work/replaced/src/ksid_blanking.cpp"
for file in $(git -C "$root" ls-tree --name-only "$replaced_commit" toolbox/src/ksid/); do
  git -C "$root" show "$replaced_commit:$file" | rename_namespace > "$work/replaced/src/ksid/$(basename "$file")"
done

# shellcheck disable=SC2207
qt=($(pkg-config --cflags Qt5Core))
flags=(-std=c++17 -O2 -g -DNDEBUG -fPIC -Wall -Wextra "${qt[@]}")
for source in "$work"/replaced/src/ksid_blanking.cpp "$work"/replaced/src/ksid/*.cpp; do
  g++ "${flags[@]}" -I"$work/replaced/include" -I"$work/replaced/src" -c "$source" \
    -o "$work/objects/replaced_$(basename "$source" .cpp).o"
done
for source in "$root"/toolbox/src/ksid_*.cpp "$root"/toolbox/src/ksid/*.cpp; do
  g++ "${flags[@]}" -I"$root/toolbox/include" -I"$root/toolbox/src" -c "$source" \
    -o "$work/objects/$(basename "$source" .cpp).o"
done
# shellcheck disable=SC2046
g++ "${flags[@]}" -I"$root/toolbox/include" -I"$work/replaced/include" "$root/bench/ksid_masking_bench.cpp" \
  "$work"/objects/*.o $(pkg-config --libs Qt5Core) -lbenchmark -lbenchmark_main -lpthread \
  -o "$work/ksid_masking_bench"

# shellcheck disable=SC2086
${KIVRA_BENCH_WRAPPER:-} "$work/ksid_masking_bench" --benchmark_out="$work/figures.json" --benchmark_out_format=json "$@"

# The masking's time per character over that of the masking of 3f68920, on the same text and size.
python3 - "$work/figures.json" <<'EOF'
import json, sys
rows = {}
for row in json.load(open(sys.argv[1]))["benchmarks"]:
    name = row["name"]
    if name.startswith("masked/") or name.startswith("maskedAsBefore/"):
        kind, text, size = name.split("/")[:3]
        rows.setdefault((text, int(size)), {})[kind] = row["per_char"]
    elif name.startswith("BM_ProfileRequest"):
        rows.setdefault(("ProfileRequest", 0), {})[
            "maskedAsBefore" if name.endswith("AsBefore") else "masked"] = row["per_char"]
print("\n%-18s %9s %12s %12s %7s" % ("text", "chars", "ns/char", "3f68920", "ratio"))
for (text, size), figures in sorted(rows.items()):
    if "masked" in figures and "maskedAsBefore" in figures:
        ratio = figures["masked"] / figures["maskedAsBefore"]
        print("%-18s %9d %12.3f %12.3f %7.2f" % (text, size, figures["masked"] * 1e9,
                                               figures["maskedAsBefore"] * 1e9, ratio))
EOF
